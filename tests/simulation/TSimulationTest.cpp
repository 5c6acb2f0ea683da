/*
 * Tests TSimulation end to end: the fixture writes day files of index lines (Day, Race, Pay,
 * SetField), each case edits a PatternRec that starts from WinRank1, and BuildSimulationConditions
 * turns it into conditions for one simulation run. Most tests go through Run and check the
 * returned SimulationResult: totals, rows per race or period, the profit curve, skipped lines and
 * the result code with its message. One test instead drives CollectIndexLines and RunSimulation on
 * a shared IndexLineStore to see how the day files are read. Other tests swap in a failing file
 * system or a cancelled token to check the error paths.
 */
#include "simulation/TSimulation.h"

#include "SimulationFixture.h"

#include "support/FaultFileSystem.h"

#include <functional>

using namespace varnello;
using namespace varnello::test;

namespace {

class SimulationTest : public SimulationFixture {
protected:
    // Builds a new TSimulation over the fixture's sisu on each call, so no read or state carries
    // from one case to the next. excludeScratched goes into the conditions, while odds and cancel
    // go straight to Simulate, with nullptr meaning no odds source and no cancel token.
    SimulationResult Run(const PatternRec& rec, bool excludeScratched = false, RaceOdds* odds = nullptr,
                         const CancelToken* cancel = nullptr) {
        TSimulation sim(sisu);
        return sim.Simulate(BuildSimulationConditions(rec, excludeScratched), odds, cancel);
    }
};

// ---------------------------------------------------------------------------------------------
// Judging: points, hits and payouts of one race by bet type and marks.

struct JudgeCase {
    const char* name;
    // Copied into rec.betType and rec.betForm. In the cases below, 1 is win, 2 place, 4 quinella,
    // 6 exacta, 7 trio and 8 trifecta, going by the case names.
    int type, form;
    std::vector<std::vector<int>> marks; // ranks marked per position
    // Adds the case's Pay entries to the race line before the line is stored.
    std::function<void(std::string&)> payouts;
    // Expected totals. Purchase is left out because the loop derives it as points * 100.
    int64_t races, points, hits, payout;
};

// Worked cases: the dead heat adds 300 to the line's own 250 win payout for 550. The exacta marks
// rank 2 first and rank 1 second, so "0102" misses. The trifecta wheel fixes rank 1 and takes
// second and third from three ranks: 3 * 2 = 6 points. The trio box of four ranks is C(4,3) = 4
// points. A quinella with one mark has no point, and neither that race nor an unsold type counts
// as a race.
TEST_F(SimulationTest, JudgesEveryPayoutOfTheBetType) {
    const std::vector<JudgeCase> cases = {
        {"place on three placed horses adds all three",
         2,
         0,
         {{1, 2, 3}},
         [](std::string& l) { Pay(l, 2, 0, "01", 110), Pay(l, 2, 1, "02", 150), Pay(l, 2, 2, "03", 200); },
         1,
         3,
         3,
         460},
        {"win dead heat pays both", 1, 0, {{1, 2}}, [](std::string& l) { Pay(l, 1, 1, "02", 300); }, 1, 2, 2, 550},
        {"quinella box hits whatever order the payout lists",
         4,
         2,
         {{1, 2, 3}},
         [](std::string& l) { Pay(l, 4, 0, "0201", 1230); },
         1,
         3,
         1,
         1230},
        {"exacta is ordered", 6, 0, {{2}, {1}}, [](std::string& l) { Pay(l, 6, 0, "0102", 900); }, 1, 1, 0, 0},
        {"trio box", 7, 2, {{1, 2, 3, 4}}, [](std::string& l) { Pay(l, 7, 0, "010203", 4560); }, 1, 4, 1, 4560},
        {"trifecta first-place wheel",
         8,
         3,
         {{1}, {2, 3, 4}},
         [](std::string& l) { Pay(l, 8, 0, "010302", 15670); },
         1,
         6,
         1,
         15670},
        {"no sale of the type is not counted", 4, 0, {{1, 2}}, [](std::string&) {}, 0, 0, 0, 0},
        {"no point is not counted", 4, 0, {{1}}, [](std::string& l) { Pay(l, 4, 0, "0102", 500); }, 0, 0, 0, 0},
    };
    for (const JudgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line = Race("20240309", 1);
        c.payouts(line);
        Day("NKNJRA", {line});
        PatternRec rec = WinRank1();
        rec.betType = c.type;
        rec.betForm = c.form;
        // Clears the rank-1 mark that WinRank1 sets, so only the case's marks count.
        rec.bets[0].marks = {};
        for (size_t pos = 0; pos < c.marks.size(); ++pos)
            for (int rank : c.marks[pos])
                rec.bets[0].marks[pos][static_cast<size_t>(rank - 1)] = true;
        const SimulationResult r = Run(rec);
        ASSERT_EQ(r.result, 0);
        EXPECT_EQ(r.totals.races, c.races);
        EXPECT_EQ(r.totals.points, c.points);
        EXPECT_EQ(r.totals.hits, c.hits);
        EXPECT_EQ(r.totals.payout, c.payout);
        // 100 is the stake per point, so purchase follows points directly.
        EXPECT_EQ(r.totals.purchase, c.points * 100);
    }
}

// Stake 9999900 is 99999 units of 100, so each payout per 100 is multiplied by 99999. Race 1's
// 999999999 becomes about 1e14, far past 32 bits. Race 2 adds the default 250 * 99999, and
// largestPayout is race 1's scaled payout alone.
TEST_F(SimulationTest, TotalsScaleWithTheStakeIn64Bits) {
    std::string line = Race("20240309", 1);
    Pay(line, 1, 0, "01", 999999999); // the largest payout the field holds
    Day("NKNJRA", {line, Race("20240309", 2)});
    PatternRec rec = WinRank1();
    rec.stake = "9999900";
    const SimulationResult r = Run(rec);
    EXPECT_EQ(r.totals.purchase, 2 * 9999900LL);
    EXPECT_EQ(r.totals.payout, 999999999LL * 99999 + 250LL * 99999);
    EXPECT_EQ(r.largestPayout, 999999999LL * 99999);
}

// ---------------------------------------------------------------------------------------------
// Race and index conditions.

struct RaceCase {
    const char* name;
    // Edits a fresh WinRank1 record with aggregation 1 before the run.
    std::function<void(PatternRec&)> change;
    std::vector<std::string> races; // "course+race" of the counted races
};

// Three races: course 05 race 1 with 10 runners, course 05 race 3 with 12 runners and course 06
// race 11 with 14 runners. Each case expects exactly the listed races, in stored order.
TEST_F(SimulationTest, RaceAndIndexConditionsChooseTheRaces) {
    std::string east = Race("20240309", 1, 10), west = Race("20240309", 3, 12), other = Race("20240309", 11, 14, "06");
    // Sets the one-character field at offset 25 to "2". The east/west filter "2" then picks only
    // this race.
    SetField(west, 25, 1, "2");
    SetField(other, 19, 1, "2"); // dirt
    // Sets the 4-digit distance field to 1200, so the distance 1600 case drops this race and keeps
    // the other two.
    SetField(other, 20, 4, "1200");
    // The race name field is 20 bytes of CP932. "記念" matches it as a part but not exactly, because
    // the field holds more than the part.
    SetField(other, 26, 20, Utf8ToCp932("有馬記念"));
    Day("NKNJRA", {east, west, other});
    // ABV has only race 3, where its rank 1 has 60.
    std::string abv = MakeIndexRecord({"20240309", "05", 3}, {{4, 60}, {5, 55}});
    Pay(abv, 1, 0, "01", 250);
    Day("ABVJRA", {abv});

    // Notes on the cases: "0" is read as race number 0, not as blank, so nothing matches. A
    // runners range from 12 with no top keeps the 12- and 14-runner races. A rank-12 condition
    // drops the 10-runner race. Ranks 1 and 2 differ by 80 - 78 = 2, which falls outside 3 to 9.
    // Only race 3 has an ABV line, and its rank 1 has 60, inside 55 to 65.
    const std::vector<RaceCase> cases = {
        {"everything open", [](PatternRec&) {}, {"0501", "0503", "0611"}},
        {"east/west west", [](PatternRec& r) { r.eastWest = "2"; }, {"0503"}},
        {"racecourse", [](PatternRec& r) { r.courseCode = "06"; }, {"0611"}},
        {"race number typed as 3", [](PatternRec& r) { r.raceFrom = "3"; }, {"0503"}},
        {"race number 0 is a value", [](PatternRec& r) { r.raceFrom = "0"; }, {}},
        {"race number range",
         [](PatternRec& r) { r.raceFrom = "2", r.raceTo = "11", r.raceRange = true; },
         {"0503", "0611"}},
        {"runners range open at the top",
         [](PatternRec& r) { r.runnersFrom = "12", r.runnersRange = true; },
         {"0503", "0611"}},
        {"track", [](PatternRec& r) { r.track = "2"; }, {"0611"}},
        {"distance", [](PatternRec& r) { r.distanceFrom = "1600"; }, {"0501", "0503"}},
        {"race name part", [](PatternRec& r) { r.raceName = Utf8ToCp932("記念"); }, {"0611"}},
        {"race name exact", [](PatternRec& r) { r.raceName = Utf8ToCp932("記念"), r.raceNameExact = true; }, {}},
        {"rank 12 needs 12 runners",
         [](PatternRec& r) {
             r.conditions[0].kind = "NKN";
             r.conditions[0].ranks[0] = {"12", "0", "999", true};
         },
         {"0503", "0611"}},
        {"rank 1 index single value",
         [](PatternRec& r) {
             r.conditions[0].kind = "NKN";
             r.conditions[0].ranks[0] = {"1", "80", "", false};
         },
         {"0501", "0503", "0611"}},
        {"difference of ranks 1 and 2 is 2",
         [](PatternRec& r) {
             r.conditions[1].kind = "NKN";
             r.conditions[1].diffs[0] = {"1", "2", "3", "9", true};
         },
         {}},
        {"a kind without the race's line fails it",
         [](PatternRec& r) {
             r.conditions[2].kind = "ABV";
             r.conditions[2].ranks[0] = {"1", "55", "65", true};
         },
         {"0503"}},
    };
    for (const RaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        PatternRec rec = WinRank1();
        rec.aggregation = 1;
        c.change(rec);
        const SimulationResult r = Run(rec);
        std::vector<std::string> got;
        for (const SimulationRow& row : r.rows)
            got.push_back(row.course + ZeroPad(row.race, 2));
        EXPECT_EQ(got, c.races);
    }
}

// Stored days: 2023-12-31, 2024-01-01, 2024-03-15, 2024-12-31 and 2025-01-01, one race each. Year
// 2024 alone keeps the three 2024 days. A range from 2023-12-31 to year 2024 ends on 2024-12-31,
// giving 4. An open start up to 2024-01-01 gives 2.
TEST_F(SimulationTest, DateBoundsReadAsTheIssueSettles) {
    for (const char* d : {"20231231", "20240101", "20240315", "20241231", "20250101"})
        Day("NKNJRA", {Race(d, 1)});
    struct Case {
        const char *y1, *m1, *d1, *y2, *m2, *d2;
        bool range;
        int64_t races;
    };
    const Case cases[] = {
        {"2024", "", "", "", "", "", false, 3},        // a year alone is the whole year
        {"2024", "3", "", "", "", "", false, 1},       // a month alone is the whole month
        {"2024", "", "", "", "", "", true, 4},         // range without an end runs open
        {"2023", "12", "31", "2024", "", "", true, 4}, // an end year alone ends on its last day
        {"", "", "", "2024", "01", "01", true, 2},     // open start
    };
    for (const Case& c : cases) {
        PatternRec rec = WinRank1();
        rec.startYear = c.y1, rec.startMonth = c.m1, rec.startDay = c.d1;
        rec.endYear = c.y2, rec.endMonth = c.m2, rec.endDay = c.d2;
        rec.dateRange = c.range;
        EXPECT_EQ(Run(rec).totals.races, c.races) << c.y1 << c.m1 << c.d1 << "-" << c.y2 << c.m2 << c.d2;
    }
}

// ---------------------------------------------------------------------------------------------
// Bet pages.

TEST_F(SimulationTest, BetPagesChooseTheHorsesEveryPageChooses) {
    // Race 1: the NKN page marks ranks 1 and 2 (horses 1 and 2), and the ABV page marks rank 1,
    // which is horse 2. Only horse 2 stays, and it misses the 01 win. Race 3: ABV rank 1 is horse
    // 1, which hits.
    Day("NKNJRA", {Race("20240309", 1), Race("20240309", 2), Race("20240309", 3)});
    // ABV: race 1 ranks horse 2 first; no line for race 2; race 3 is its last line.
    std::string abv1 = MakeIndexRecord({"20240309", "05", 1}, {{2, 70}, {1, 60}});
    std::string abv3 = MakeIndexRecord({"20240309", "05", 3}, {{1, 70}, {2, 60}});
    Pay(abv1, 1, 0, "01", 250);
    Pay(abv3, 1, 0, "01", 250);
    Day("ABVJRA", {abv1, abv3});

    PatternRec rec = WinRank1();
    rec.aggregation = 1;
    rec.bets[0].marks[0][1] = true; // NKN ranks 1 and 2: horses 1, 2
    rec.bets[1].kind = "ABV";
    rec.bets[1].mode = kSelectMarks;
    rec.bets[1].marks[0][0] = true; // ABV rank 1
    SimulationResult r = Run(rec);
    ASSERT_EQ(r.rows.size(), 2u); // race 2 has no ABV line: skipped
    EXPECT_EQ(r.rows[0].race, 1);
    EXPECT_EQ(r.rows[0].figures.points, 1); // horse 2 only
    EXPECT_EQ(r.rows[0].figures.hits, 0);
    EXPECT_EQ(r.rows[1].race, 3);
    EXPECT_EQ(r.rows[1].figures.hits, 1);
    EXPECT_EQ(r.rows[1].betText, "単勝 01");

    rec.bets[1].mode = kSelectNone; // a page with a kind and no mode chooses nothing
    EXPECT_EQ(Run(rec).totals.races, 0);

    // After the ABV list ran out the page no longer restricts.
    Day("ABVJRA", {abv1});
    rec.bets[1].mode = kSelectMarks;
    r = Run(rec);
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[1].figures.points, 2);
}

TEST_F(SimulationTest, IndexAndPercentageModes) {
    Day("NKNJRA", {Race("20240309", 1, 10)}); // index values 80, 78, ..., 62
    PatternRec rec = WinRank1();
    rec.bets[0].mode = kSelectIndex;
    // Index range 70 to 78 inclusive against the values 80, 78, ..., 62.
    rec.bets[0].positions[0] = {"70", "78", true, ""};
    EXPECT_EQ(Run(rec).totals.points, 5); // 78, 76, 74, 72, 70
    rec.bets[0].positions[0] = {"", "", false, ""};
    EXPECT_EQ(Run(rec).totals.points, 10); // open: 0 to 90
    // The percent mode takes the top share of the runners: 10 runners at 35% is 3.5, truncated to
    // 3.
    rec.bets[0].mode = kSelectPercent;
    rec.bets[0].positions[0].percent = "35";
    EXPECT_EQ(Run(rec).totals.points, 3); // Trunc(10 * 35 / 100)
}

TEST_F(SimulationTest, ScratchedHorsesLeftOutOnRequest) {
    // The trailing {1} marks horse 1 as scratched in the index record.
    std::string line = MakeIndexRecord({"20240309", "05", 1}, {{1, 80}, {2, 70}, {3, 60}}, {1});
    Pay(line, 1, 0, "02", 300);
    Pay(line, 2, 0, "02", 130);
    Pay(line, 2, 1, "03", 170);
    Day("NKNJRA", {line});
    PatternRec rec = WinRank1();
    rec.betType = 2;
    rec.bets[0].marks[0] = {true, true, true};
    EXPECT_EQ(Run(rec, false).totals.points, 3);
    // With scratched horses left out, only horses 2 and 3 are bet on place, so the payout is 130 +
    // 170 = 300.
    const SimulationResult r = Run(rec, true);
    EXPECT_EQ(r.totals.points, 2);
    EXPECT_EQ(r.totals.payout, 300);
}

// Odds are stored in tenths, keyed by bet type and horse: horse 1 is 2.5 and horse 2 is 10.0.
// Horse 3 has no entry and must never pass the filter.
TEST_F(SimulationTest, OddsFilterNeedsTheRangeAndAnUpperBound) {
    Day("NKNJRA", {Race("20240309", 1)});
    MapOdds odds;
    odds.odds[{1, 1, 0, 0}] = 25;
    odds.odds[{1, 2, 0, 0}] = 100;
    PatternRec rec = WinRank1();
    rec.bets[0].marks[0] = {true, true, true}; // horse 3 has no odds
    rec.aggregation = 1;
    rec.oddsFrom = "3.0";
    EXPECT_EQ(Run(rec, false, &odds).totals.points, 3); // a lower bound alone filters nothing
    // With no upper bound the odds are never loaded.
    EXPECT_EQ(odds.loads, 0);
    rec.oddsRange = true;
    rec.oddsTo = "10";
    const SimulationResult r = Run(rec, false, &odds);
    EXPECT_EQ(r.totals.points, 1); // 10.0 inclusive; 2.5 below; no odds never
    EXPECT_EQ(r.rows.at(0).betText, "単勝 02");
}

// ---------------------------------------------------------------------------------------------
// Aggregation, both sides, figures.

TEST_F(SimulationTest, PeriodRowsForEveryPeriodWithARacePassingTheTests) {
    // Place pays 120 on the January race and on both March races. February's race passes the race
    // test but sold no place. It still gets a period row, with zero races and zero points.
    std::string feb = Race("20240210", 1); // passes the race test, but no place was sold
    std::string jan = Race("20240105", 1), mar1 = Race("20240302", 1), mar2 = Race("20240302", 2);
    for (std::string* l : {&jan, &mar1, &mar2})
        Pay(*l, 2, 0, "01", 120);
    Day("NKNJRA", {jan});
    Day("NKNJRA", {feb});
    Day("NKNJRA", {mar1, mar2});
    PatternRec rec = WinRank1();
    rec.betType = 2;
    // 3 groups rows by month ("202401"), 2 by day, and 0 gives no rows at all.
    rec.aggregation = 3;
    SimulationResult r = Run(rec);
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[0].date, "202401");
    EXPECT_EQ(r.rows[1].date, "202402");
    EXPECT_EQ(r.rows[1].figures.races, 0);
    EXPECT_EQ(r.rows[1].figures.points, 0);
    EXPECT_EQ(r.rows[2].date, "202403");
    EXPECT_EQ(r.rows[2].figures.races, 2);
    EXPECT_EQ(r.rows[2].figures.payout, 240);
    EXPECT_TRUE(r.rows[2].isPeriod);

    rec.aggregation = 2;
    r = Run(rec);
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[2].date, "20240302");
    rec.aggregation = 0;
    EXPECT_TRUE(Run(rec).rows.empty());
}

// East/west "5" runs the JRA days first and then the southern Kanto day, so rows come in that
// order. Three win hits at 250 make 750. "0" keeps the two JRA races and "4" keeps only the
// southern Kanto race.
TEST_F(SimulationTest, BlankEastWestRunsJraThenSouthernKantoOfTheSameKindPosition) {
    Day("NKNJRA", {Race("20240309", 1), Race("20240310", 1)});
    std::string nar = Race("20240309", 2, 10, "44");
    // The field at offset 25 set to "4" marks this line as southern Kanto for the east/west
    // filter.
    SetField(nar, 25, 1, "4");
    Day("NKNNAN", {nar});
    PatternRec rec = WinRank1();
    rec.eastWest = "5";
    rec.aggregation = 1;
    rec.bets[2].kind = "NKN"; // an AND page of the same kind matches the NAR race in the joined list
    rec.bets[2].mode = kSelectMarks;
    rec.bets[2].marks[0][0] = true;
    const SimulationResult r = Run(rec);
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[0].date, "20240309");
    EXPECT_EQ(r.rows[1].date, "20240310");
    EXPECT_EQ(r.rows[2].course, "44");
    EXPECT_EQ(r.totals.payout, 750);

    rec.eastWest = "0"; // JRA only
    EXPECT_EQ(Run(rec).totals.races, 2);
    rec.eastWest = "4";
    EXPECT_EQ(Run(rec).totals.races, 1);
}

TEST_F(SimulationTest, DrawdownStreakAndCurveInDateOrder) {
    // Win 250 on a 100 stake per race: +150 on a hit, -100 on a miss.
    auto miss = [](const char* d, int race) {
        std::string l = Race(d, race);
        Pay(l, 1, 0, "02", 400);
        return l;
    };
    Day("NKNJRA", {Race("20240101", 1)});                      // +150 -> 150 (peak)
    Day("NKNJRA", {miss("20240102", 1), miss("20240102", 2)}); // 50, -50
    Day("NKNJRA", {miss("20240103", 1)});                      // -150 (drawdown 300, streak 3)
    Day("NKNJRA", {Race("20240104", 1)});                      // 0
    const SimulationResult r = Run(WinRank1());
    EXPECT_EQ(r.maxDrawdown, 300);
    EXPECT_EQ(r.longestLosingStreak, 3);
    EXPECT_EQ(r.largestPayout, 250);
    // One curve point per race day. The last point has bought 5 races * 100 = 500 and is back to a
    // profit of 0.
    ASSERT_EQ(r.curve.size(), 4u);
    EXPECT_EQ(r.curve[1].date, 20240102);
    EXPECT_EQ(r.curve[1].Profit(), -50);
    EXPECT_EQ(r.curve[3].Profit(), 0);
    EXPECT_EQ(r.curve[3].purchase, 500);
}

// ---------------------------------------------------------------------------------------------
// Bad input, order on disk, cancel.

TEST_F(SimulationTest, MalformedLinesAreSkippedAndCounted) {
    std::string good = Race("20240309", 1);
    // One character short of a full line, which the fixture's line length makes 687.
    std::string shortLine = Race("20240309", 2).substr(0, 686);
    std::string shifted = Race("20240309", 3);
    shifted.insert(100, "X").resize(687); // a field pushed one place: a non-digit in the entries
    std::string garbledPayout = Race("20240309", 4);
    // Puts a non-digit into the 9-digit payout field at offset 193.
    SetField(garbledPayout, 193, 9, "00000A250");
    Day("NKNJRA", {good, shortLine, shifted, garbledPayout});
    const SimulationResult r = Run(WinRank1());
    // Three of the four lines are skipped. Only the good race counts, with its 250 win payout.
    EXPECT_EQ(r.skippedLines, 3);
    EXPECT_EQ(r.totals.races, 1);
    EXPECT_EQ(r.totals.payout, 250);
    EXPECT_EQ(SkippedLinesMessage(r.skippedLines), "読み飛ばした行: 3");
}

TEST_F(SimulationTest, DayFilesWalkInDateOrderAndSlotsOfOneKindShareOneRead) {
    // Year folders and day files named so that creation order and name order differ.
    Day("NKNJRA", {Race("20241201", 1)});
    Day("NKNJRA", {Race("20240105", 1)});
    Day("NKNJRA", {Race("20230601", 1)});
    // A file in the year folder that is not a day file. It must not add to the three files read.
    WriteFile(dir / "NKNJRA" / "2024" / "notes.txt", "x");
    PatternRec rec = WinRank1();
    rec.dateRange = true;
    rec.startYear = "2023";
    // Three slots read NKN: the WinRank1 bet page, this condition slot and bet page 1. The test
    // expects a single list with three files read, not one read per slot.
    rec.conditions[0].kind = "NKN";
    rec.conditions[0].ranks[0] = {"1", "0", "999", true};
    rec.bets[1].kind = "NKN";
    rec.bets[1].mode = kSelectMarks;
    rec.bets[1].marks[0][0] = true;

    // The store is passed to the simulation, so the lines collected here are the ones the later
    // RunSimulation on the same sim works on.
    IndexLineStore store(sisu);
    TSimulation sim(sisu, &store);
    CollectStatus status;
    ASSERT_EQ(sim.CollectIndexLines(BuildSimulationConditions(rec, false), nullptr, status), 0);
    const IndexLineList* list = store.Find(Side::JRA, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->files, 3); // one read for three slots
    std::vector<int32_t> dates;
    for (const IndexLine& l : sim.SlotLines(3))
        dates.push_back(l.Date());
    // Lines come out in date order even though the files were written newest first.
    EXPECT_EQ(dates, (std::vector<int32_t>{20230601, 20240105, 20241201}));
    EXPECT_EQ(sim.RunSimulation(BuildSimulationConditions(rec, false), nullptr, nullptr).totals.races, 3);
}

TEST_F(SimulationTest, ReadErrorsStopTheRunWithTheirMessage) {
    Day("NKNJRA", {Race("20240309", 1)});
    Day("NKNJRA", {Race("20240310", 1)});
    // Calls: list the kind folder, list the year folder, open the first day file.
    const std::pair<int, const char*> cases[] = {
        {1, "年フォルダ検索例外"}, {2, "ファイル検索例外"}, {3, "ファイル読込例外"}};
    for (const auto& [call, message] : cases) {
        FaultFileSystem files;
        files.FailAt(call);
        // Installs the faulty file system for this iteration only.
        ScopedFileSystem use(files);
        const SimulationResult r = Run(WinRank1());
        EXPECT_TRUE(files.Fired()) << files.TraceText();
        EXPECT_EQ(r.result, -999) << message;
        EXPECT_EQ(r.message.substr(0, std::string(message).size()), message);
        EXPECT_EQ(r.totals.races, 0);
    }
}

TEST_F(SimulationTest, CancelEndsTheRun) {
    Day("NKNJRA", {Race("20240309", 1)});
    CancelToken cancel;
    // Cancelled before the run starts, so the run ends with -901 and its fixed message.
    cancel.Cancel();
    const SimulationResult r = Run(WinRank1(), false, nullptr, &cancel);
    EXPECT_EQ(r.result, -901);
    EXPECT_EQ(r.message, "シミュレーションがキャンセルされました。");
}

} // namespace
