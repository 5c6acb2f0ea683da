#include "racelist/RaceListBuilder.h"

#include "RaceListFixture.h"
#include "acquisition/LinkFetchJob.h"
#include "frame/CodeTables.h"
#include "platform/FolderLink.h"
#include "support/LayoutRecords.h"
#include "support/LinkRecordFixtures.h"

using namespace varnello;
using namespace varnello::test;
namespace fs = std::filesystem;

namespace {

class RaceListBuilderTest : public RaceListFixture {};

TEST_F(RaceListBuilderTest, DayRowsCarryRanksOddsPayoutsAndGroupedPatternColumns) {
    StoreStandardDay();
    SavePattern("sub/a", MarksPattern(1, 0, {{1}}));       // win on rank 1: horse 5 won
    SavePattern("sub/b", MarksPattern(4, 2, {{1, 2, 3}})); // quinella box: 03-05 came in
    SavePattern("top", MarksPattern(2, 0, {{1, 2}}));      // place on ranks 1 and 2, both placed
    SavePattern("nohit", MarksPattern(6, 0, {{3}, {1}}));  // exacta 8>5: missed

    const RaceListResult r = Build();
    ASSERT_TRUE(r.dayFileFound);
    EXPECT_TRUE(r.oddsStored);
    EXPECT_EQ(r.title, "2024年 03月 09日（土）");
    ASSERT_EQ(r.rows.size(), 2u);

    const RaceListRow& race1 = r.rows[0];
    EXPECT_EQ(race1.courseCode, "05");
    EXPECT_EQ(race1.raceNumber, 1);
    EXPECT_EQ(race1.raceName, "中山記念");
    ASSERT_EQ(race1.ranks.size(), 6u);
    EXPECT_EQ(race1.ranks[0].horse, 5);
    EXPECT_EQ(race1.ranks[0].index, 82);
    EXPECT_EQ(race1.ranks[0].finish, 1);
    EXPECT_EQ(race1.ranks[0].winOddsTenths, WinOddsOf(5));
    EXPECT_EQ(race1.payoutText, kRace1Payouts);

    // list order: top-level files first, then the subfolder; the folder's two patterns share one
    // column and both hits land in its cell; a place bet on two placed horses hits the first place
    ASSERT_EQ(race1.columns.size(), 3u);
    EXPECT_EQ(race1.columns[0].label, "nohit");
    EXPECT_EQ(race1.columns[0].hitText, "");
    EXPECT_EQ(race1.columns[1].label, "top");
    EXPECT_EQ(race1.columns[1].hitText, "150円的中");
    EXPECT_EQ(race1.columns[2].label, "sub");
    EXPECT_TRUE(race1.columns[2].folder);
    EXPECT_EQ(race1.columns[2].patterns.size(), 2u);
    EXPECT_EQ(race1.columns[2].hitText, "的中340円 1230円");
    EXPECT_EQ(Match(race1, "sub/b")->points, 3);
    EXPECT_EQ(Match(race1, "sub/b")->hitPayout, 1230);
    EXPECT_EQ(Match(race1, "nohit")->hitPayout, 0);
    EXPECT_EQ(RaceRowCells(race1, r.patternColumns)[kColMatched], "0,1,2,3");

    // race 2: not run, no odds; the patterns still match, nothing hits
    const RaceListRow& race2 = r.rows[1];
    EXPECT_EQ(race2.payoutText, "");
    EXPECT_EQ(race2.ranks[0].winOddsTenths, 0);
    EXPECT_EQ(race2.matches.size(), 4u);
    for (const RaceListPatternColumn& c : race2.columns)
        EXPECT_EQ(c.hitText, "");

    EXPECT_EQ(r.patternColumns, 3);
    EXPECT_EQ(r.patternEntries, (std::vector<std::string>{kAllPatternsEntry, "nohit", "top", "sub"}));
}

TEST_F(RaceListBuilderTest, GridCellsOfTheThreeRowKinds) {
    StoreStandardDay();
    SavePattern("sub/a", MarksPattern(1, 0, {{1}}));
    const RaceListResult r = Build();
    const RaceListRow& row = r.rows[0];

    const std::vector<std::string> race = RaceRowCells(row, r.patternColumns);
    ASSERT_EQ(race.size(), 87u);
    EXPECT_EQ(race[kColDate], "2024/03/09");
    EXPECT_EQ(race[kColCourse], "東京");
    EXPECT_EQ(race[kColStart], "15:30");
    EXPECT_EQ(race[kColTrack], "芝1600");
    EXPECT_EQ(race[kColGoing], "良");
    EXPECT_EQ(race[kColRank1],
              "<body><p align=\"center\">⑤<br><b><font face=\"Verdana\" color=\"\">82</font></b></p></body>");
    EXPECT_EQ(race[kColRank1 + 6], ""); // no seventh runner
    EXPECT_EQ(race[kColRowKind], "0");
    EXPECT_EQ(race[kColIndex1 + 1], "75");
    EXPECT_EQ(race[kColFinish1 + 2], "3");
    EXPECT_EQ(race[kColPattern1], "sub");

    const std::vector<std::string> odds = OddsRowCells(row, r.patternColumns);
    EXPECT_EQ(odds[kColRowKind], "2");
    EXPECT_EQ(odds[kColRank1], OddsCellText(WinOddsOf(5)));
    EXPECT_EQ(odds[kColKeyRace], "1");

    const std::vector<std::string> pay = PayoutRowCells(row, r.patternColumns, false);
    EXPECT_EQ(pay[kColRowKind], "1");
    EXPECT_EQ(pay[kColCourse], kRace1Payouts);
    EXPECT_EQ(pay[kColPattern1], "的中340円");
    EXPECT_EQ(PayoutRowCells(row, r.patternColumns, true)[kColDate], kRace1Payouts);
}

TEST_F(RaceListBuilderTest, CellTexts) {
    struct {
        int32_t tenths;
        const char* text;
    } odds[] = {{0, ""}, {34, "3.4"}, {10, "1.0"}, {999, "99.9"}, {1000, "100"}, {1234, "123"}, {9999, "999"}};
    for (const auto& c : odds)
        EXPECT_EQ(OddsCellText(c.tenths), c.text) << c.tenths;
    EXPECT_EQ(StartTimeText("0950"), "9:50");
    EXPECT_EQ(PatternColumnTitle(0), "一致ﾊﾟﾀｰﾝ(1)");

    // the summary is written only once the first win horse is known, and says when no trifecta
    // was sold
    std::string line = RaceLine(1, SixRunners(true));
    EXPECT_EQ(PayoutSummaryText(line), "");
    SetPayout(line, 1, 0, "05", 340);
    SetPayout(line, 1, 1, "03", 520); // dead heat
    EXPECT_EQ(PayoutSummaryText(line), "単 340円 520円  複  馬連  ﾜｲﾄﾞ  馬単  ３複  ３単 発売なし");
}

TEST_F(RaceListBuilderTest, PatternsThatMustNotMatch) {
    StoreStandardDay();
    PatternRec abv = MarksPattern(1, 0, {{1}});
    abv.conditions[0].kind = "ABVJRA"; // no ABV file for the day
    abv.conditions[0].ranks[0] = {"1", "0", "99", true};
    SavePattern("abv", abv);
    PatternRec hi = MarksPattern(1, 0, {});
    hi.bets[0].mode = kSelectIndex;
    hi.bets[0].positions[0] = {"95", "99", true, ""}; // nobody has 95-99
    SavePattern("high", hi);
    PatternRec nar = MarksPattern(1, 0, {{1}});
    nar.bets[0].kind = "NKNNAN"; // a kind of the other side chooses nobody
    SavePattern("nar", nar);
    PatternRec far = MarksPattern(1, 0, {{1}});
    far.distanceFrom = "2400"; // the races are 1600 m
    SavePattern("far", far);

    const RaceListResult r = Build();
    ASSERT_EQ(r.rows.size(), 2u);
    for (const RaceListRow& row : r.rows)
        EXPECT_TRUE(row.matches.empty());
    EXPECT_TRUE(r.patternEntries.empty());
}

TEST_F(RaceListBuilderTest, BadInputShowsWhatCanBeRead) {
    std::string shortLine = FinishedRace(2).substr(0, 300);
    std::string garbled = FinishedRace(3);
    garbled.replace(0, 4, "20x4");
    StoreDay("NKNJRA", {FinishedRace(1), shortLine, garbled, RaceLine(4, SixRunners(false))});
    SavePattern("good", MarksPattern(1, 0, {{1}}));
    WriteFile(pattern->PatternDir() / "broken.DAT", "1,2,3\r\n");

    const RaceListResult r = Build();
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0].raceNumber, 1);
    EXPECT_EQ(r.rows[1].raceNumber, 4);
    EXPECT_EQ(r.badLines.size(), 2u);
    EXPECT_EQ(r.skippedPatterns, std::vector<std::string>{"broken.DAT"});
    EXPECT_EQ(r.rows[0].matches.size(), 1u);
    EXPECT_FALSE(r.oddsStored); // no odds table of the day
    bool logged = false;
    for (const std::string& l : log.Lines())
        logged = logged || l.find("読み込めないレース行") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(RaceListBuilderTest, MissingDayFileGivesAnEmptyList) {
    StoreStandardDay();
    const RaceListResult r = Build(Side::JRA, 1); // ABVJRA has no file
    EXPECT_FALSE(r.dayFileFound);
    EXPECT_TRUE(r.rows.empty());
    EXPECT_EQ(r.kindCode, "ABVJRA");
}

TEST_F(RaceListBuilderTest, CancelStopsTheBuild) {
    StoreStandardDay();
    SavePattern("a", MarksPattern(1, 0, {{1}}));
    CancelToken cancel;
    cancel.Cancel();
    builder.SetCancel(&cancel);
    const RaceListResult r = Build();
    EXPECT_TRUE(r.cancelled);
    EXPECT_LE(r.rows.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// ConstructKaime

TEST_F(RaceListBuilderTest, ConstructKaimeChoosesHorsesByPageMode) {
    StoreStandardDay();
    std::vector<IndexEntry> abv = SixRunners(true);
    std::reverse(abv.begin(), abv.end()); // ABV ranks 4, 2, 1, 8, 3, 5
    StoreDay("ABVJRA", {RaceLine(1, abv)});

    PatternRec pct = MarksPattern(1, 0, {});
    pct.bets[0].mode = kSelectPercent;
    pct.bets[0].positions[0].percent = "50"; // Trunc(6 * 50 / 100) = 3 ranks
    SavePattern("pct", pct);
    PatternRec exact = MarksPattern(1, 0, {});
    exact.bets[0].mode = kSelectIndex;
    exact.bets[0].positions[0] = {"75", "", false, ""}; // without the range box: index 75 only
    SavePattern("exact", exact);
    PatternRec open = MarksPattern(1, 0, {});
    open.bets[0].mode = kSelectIndex;
    open.bets[0].positions[0] = {"70", "", true, ""}; // range 70..(999)
    SavePattern("open", open);
    PatternRec twoPages = MarksPattern(1, 0, {{1, 2, 3}});
    twoPages.bets[1].kind = "ABVJRA";
    twoPages.bets[1].mode = kSelectMarks;
    twoPages.bets[1].marks[0][2] = true; // ABV ranks 3 and 6: horses 1 and 5
    twoPages.bets[1].marks[0][5] = true;
    SavePattern("two", twoPages);
    PatternRec noKindPage = MarksPattern(1, 0, {{2}});
    noKindPage.bets[2].mode = kSelectMarks; // a page without kind restricts nothing
    SavePattern("nokind", noKindPage);

    Build();
    const std::string line = FinishedRace(1);
    auto horses = [&](const char* name) {
        const KaimeBuild kb = builder.ConstructKaime(pattern->FindPattern(name), line);
        std::vector<int> out;
        for (const auto& c : kb.matrix.Combinations(1))
            out.push_back(c[0]);
        EXPECT_EQ(kb.points, static_cast<int>(out.size()));
        return out;
    };
    EXPECT_EQ(horses("pct"), (std::vector<int>{3, 5, 8}));
    EXPECT_EQ(horses("exact"), (std::vector<int>{3}));
    EXPECT_EQ(horses("open"), (std::vector<int>{3, 5, 8}));
    EXPECT_EQ(horses("two"), (std::vector<int>{5})); // NKN ranks 1-3 AND ABV ranks 3, 6
    EXPECT_EQ(horses("nokind"), (std::vector<int>{3}));
    EXPECT_EQ(builder.ConstructKaime(-1, line).result, -1);
}

TEST_F(RaceListBuilderTest, OddsConditionFiltersBetsAndJudgement) {
    StoreStandardDay();
    // win odds of horse h are (10 + 13h) / 10: horse 3 = 4.9, horse 5 = 7.5, horse 8 = 11.4
    PatternRec r = MarksPattern(1, 0, {{1, 2, 3}});
    r.oddsFrom = "5.0";
    r.oddsTo = "10.0";
    r.oddsRange = true;
    SavePattern("odds", r);
    const RaceListResult res = Build();
    ASSERT_EQ(res.rows[0].matches.size(), 1u);
    EXPECT_EQ(res.rows[0].matches[0].points, 1); // horse 5 only
    EXPECT_EQ(res.rows[0].matches[0].hitPayout, 340);
    EXPECT_TRUE(res.rows[1].matches.empty()); // race 2 has no odds: nothing is valid
}

// ---------------------------------------------------------------------------------------------
// Hand-off to the voting screen

TEST_F(RaceListBuilderTest, HandOffRowsFollowFormExpansionAndRearrangement) {
    StoreStandardDay();
    SavePattern("f/form", MarksPattern(4, 1, {{1}, {2, 3}}));    // quinella formation: 2 points
    SavePattern("f/wheel", MarksPattern(6, 4, {{1}, {2, 3}}));   // exacta 2着流し, axis rank 1
    SavePattern("trio2", MarksPattern(7, 6, {{2, 1}, {3, 4}}));  // trio two axes: horses 3, 5
    SavePattern("single", MarksPattern(6, 0, {{1}, {2}}, true)); // exacta single, multi
    PatternRec oddsForm = MarksPattern(4, 2, {{1, 2, 3}});
    oddsForm.oddsFrom = "1.0";
    SavePattern("oddsbox", oddsForm); // no quinella odds stored: nothing valid, never matches
    const RaceListResult res = Build();
    const DateTime before{{2024, 3, 9}, 10, 0};

    TohyoHandOff h = builder.HandOffRows(res.rows, {"f"}, false, before);
    ASSERT_EQ(h.result, 0);
    ASSERT_EQ(h.rows.size(), 4u); // two races x (formation row + wheel row)
    const TohyoHandOffRow& form = h.rows[0];
    EXPECT_EQ(form.patternName, "f/form");
    EXPECT_EQ(form.betType, 4);
    EXPECT_EQ(form.betForm, 1);
    EXPECT_EQ(form.points, 2);
    EXPECT_EQ(form.selections[0], "000010000000000000");
    EXPECT_EQ(form.selections[1], "001000010000000000");
    EXPECT_EQ(form.date, "20240309");
    EXPECT_EQ(form.courseCode, "05");
    EXPECT_EQ(form.raceNumber, 1);
    const TohyoHandOffRow& wheel = h.rows[1];
    EXPECT_EQ(wheel.betForm, 4);
    EXPECT_EQ(wheel.selections[0], "000010000000000000"); // the axis first
    EXPECT_EQ(wheel.selections[1], kEmptySelection);
    EXPECT_EQ(wheel.selections[2], "001000010000000000"); // partners last
    EXPECT_FALSE(h.raceStarted);

    h = builder.HandOffRows(res.rows, {"trio2"}, false, before);
    ASSERT_EQ(h.rows.size(), 2u);
    EXPECT_EQ(h.rows[0].selections[0], "001000000000000000"); // lower axis 3
    EXPECT_EQ(h.rows[0].selections[1], "000010000000000000"); // axis 5
    EXPECT_EQ(h.rows[0].selections[2], "100000010000000000"); // partners 1, 8
    EXPECT_EQ(h.rows[0].points, 2);

    // "展開" sends every combination alone; a single bet is always sent combination by combination
    h = builder.HandOffRows(res.rows, {"f"}, true, before);
    EXPECT_EQ(h.rows.size(), 2u * (2 + 2));
    EXPECT_EQ(h.rows[0].betForm, 0);
    EXPECT_EQ(h.rows[0].points, 1);
    EXPECT_EQ(h.rows[0].selections[0], "001010000000000000"); // quinella 03-05 in the first position
    h = builder.HandOffRows(res.rows, {"single"}, false, before);
    ASSERT_EQ(h.rows.size(), 4u);
    EXPECT_EQ(h.rows[0].selections[0], "001000000000000000"); // 03>05, then 05>03
    EXPECT_EQ(h.rows[0].selections[1], "000010000000000000");
    EXPECT_FALSE(h.rows[0].multi);

    // every pattern; after 15:30 the races have started
    h = builder.HandOffRows(res.rows, {kAllPatternsEntry}, false, {{2024, 3, 9}, 15, 31});
    EXPECT_EQ(h.rows.size(), 2u * (1 + 1 + 1 + 2));
    EXPECT_TRUE(h.raceStarted);

    // a pattern file removed and the list read again: nothing is sent
    fs::remove(pattern->PatternDir() / "trio2.DAT");
    pattern->LoadPatternList();
    h = builder.HandOffRows(res.rows, {kAllPatternsEntry}, false, before);
    EXPECT_EQ(h.result, -900);
    EXPECT_TRUE(h.rows.empty());
    EXPECT_EQ(h.message, "一致するレースが見つかりません\r\n\r\nパターン名 = trio2");
}

// ---------------------------------------------------------------------------------------------
// Sorting

TEST_F(RaceListBuilderTest, SortingKeepsRacesWholeAndRanksSortHighestFirst) {
    std::vector<IndexEntry> weak = SixRunners(false);
    weak[0].index = 60;
    StoreDay("NKNJRA", {RaceLine(1, SixRunners(false)), RaceLine(2, weak), RaceLine(3, SixRunners(false), "06")});
    RaceListResult r = Build();
    ASSERT_EQ(r.rows.size(), 3u);

    EXPECT_TRUE(SortsDescendingFirst(kColRank1));
    EXPECT_FALSE(SortsDescendingFirst(kColRace));
    SortRaceRows(r.rows, kColRank1, true);
    // 82, 82 (racecourse 05 before 06 as the further key), then 60
    EXPECT_EQ(r.rows[0].raceNumber, 1);
    EXPECT_EQ(r.rows[1].raceNumber, 3);
    EXPECT_EQ(r.rows[2].raceNumber, 2);
    EXPECT_EQ(r.rows[2].ranks[0].index, 60);

    SortRaceRows(r.rows, kColRace, true);
    EXPECT_EQ(r.rows[0].raceNumber, 3);
    EXPECT_EQ(r.rows[2].raceNumber, 1);
    SortRaceRows(r.rows, kColCourse, false);
    EXPECT_EQ(r.rows[0].raceNumber, 1);
    EXPECT_EQ(r.rows[2].courseCode, "06");
}

// ---------------------------------------------------------------------------------------------
// Search mode

TEST_F(RaceListBuilderTest, SearchModeBuildsRowsOfManyDaysAndCountsStatistics) {
    StoreStandardDay();
    const std::string otherDay = MakeIndexRecord({"20240310", "05", 1}, SixRunners(true));
    WriteFile(dir / "NKNJRA" / "2024" / "0310.DAT", otherDay + "\r\n");
    SavePattern("a", MarksPattern(1, 0, {{1}}));

    builder.BeginSearch(Side::JRA, 0);
    EXPECT_TRUE(builder.AddSearchRace(FinishedRace(1)));
    EXPECT_TRUE(builder.AddSearchRace(otherDay));
    EXPECT_FALSE(builder.AddSearchRace("garbage"));
    const RaceListResult& r = builder.Result();
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_TRUE(r.searchMode);
    EXPECT_EQ(r.rows[1].date, (Date{2024, 3, 10}));
    EXPECT_EQ(r.rows[1].matches.size(), 1u); // the second day's index lines were loaded

    const AppearanceStats& s = builder.Stats();
    EXPECT_EQ(s.races, 2);
    EXPECT_EQ(s.byRank[1][0], 2); // rank 1 won both
    EXPECT_EQ(s.byRank[2][1], 2);
    EXPECT_EQ(s.valueRunners[82], 2);
    EXPECT_EQ(s.valueFinish[82][0], 2);
    EXPECT_EQ(s.valueRunners[50], 2);
    // 6 runners: the 90% share covers Trunc(5.4) = 5 ranks, the 10% share none
    EXPECT_EQ(s.byShare[1][0], 2);
    EXPECT_EQ(s.byShare[9][0], 0);
    EXPECT_EQ(s.byShare[5][2], 2); // 50%: ranks 1-3, rank 3 finished third

    builder.BeginSearch(Side::JRA, 0);
    EXPECT_EQ(builder.Stats().races, 0);
    EXPECT_TRUE(builder.Result().rows.empty());
}

TEST_F(RaceListBuilderTest, SearchOverBothSidesMatchesEachRaceWithItsOwnSidesIndexFiles) {
    // The search with 東西 left blank runs on the JRA kind list and hands over races of both sides;
    // the pattern (short kind code, both sides) must read each race's own side's day files.
    const std::string jra = FinishedRace(1);
    const std::string nar = FinishedRace(3, "44");
    StoreDay("NKNJRA", {jra});
    StoreDay("NKNNAN", {nar});
    PatternRec both = MarksPattern(1, 0, {{1}});
    both.bets[0].kind = "NKN";
    SavePattern("both", both);

    builder.BeginSearch(Side::JRA, 0);
    EXPECT_TRUE(builder.AddSearchRace(nar));
    EXPECT_TRUE(builder.AddSearchRace(jra));
    EXPECT_TRUE(builder.AddSearchRace(nar));
    const RaceListResult& r = builder.Result();
    ASSERT_EQ(r.rows.size(), 3u);
    for (const RaceListRow& row : r.rows) {
        ASSERT_EQ(row.matches.size(), 1u) << row.courseCode;
        EXPECT_EQ(row.matches[0].hitPayout, 340) << row.courseCode; // rank 1, horse 5, won
    }
}

// ---------------------------------------------------------------------------------------------
// Small rules of the screen

TEST(RaceListRules, OddsFetchAndTimer) {
    const Date today{2024, 3, 9};
    EXPECT_TRUE(OddsFetchAllowed(Side::JRA, {2024, 3, 3}, today));
    EXPECT_FALSE(OddsFetchAllowed(Side::JRA, {2024, 3, 2}, today));
    EXPECT_TRUE(OddsFetchAllowed(Side::NAR, {2011, 4, 14}, today));
    EXPECT_FALSE(OddsFetchAllowed(Side::NAR, {2011, 4, 13}, today));

    const std::string t = "2024年 03月 09日（土）";
    EXPECT_TRUE(SokuhoTimerWanted(true, Side::JRA, t, t, "MINTIM", true));
    EXPECT_FALSE(SokuhoTimerWanted(false, Side::JRA, t, t, "MINTIM", true));
    EXPECT_FALSE(SokuhoTimerWanted(true, Side::NAR, t, t, "MINTIM", true));
    EXPECT_FALSE(SokuhoTimerWanted(true, Side::JRA, t, "2024年 03月 10日（日）", "MINTIM", true));
    EXPECT_FALSE(SokuhoTimerWanted(true, Side::JRA, t, t, "NKNJRA", true));
    EXPECT_FALSE(SokuhoTimerWanted(true, Side::JRA, t, t, "MINTIM", false));
    EXPECT_EQ(SokuhoIntervalMs("5"), 300000);
    EXPECT_EQ(SokuhoIntervalMs("x"), 900000);
}

// A going change of the day arrives in "0B14"; the real-time part of the computer-index fetch opens
// it and the change reaches the day file and the race list: turf and dirt races get the announced
// going, a steeplechase race none.
TEST_F(RaceListBuilderTest, AGoingChangeDeliveredUnder0B14ReachesTheDayFileAndTheRaceList) {
    SetClockForTesting([] { return DateTime{kPatternDay, 15, 0, 0, 0}; });
    const fs::path jv = dir / "link" / "jv" / "realtime";
    std::vector<std::string> cards;
    for (const auto& [race, track] : {std::pair{1, 11}, std::pair{2, 23}, std::pair{3, 51}}) {
        RaceCard card;
        card.trackCode = track;
        cards.push_back(MakeLinkRA({"20240309", "05", race}, card));
    }
    WriteFile(jv / "0B12" / "20240309.txt", JoinLinesCrLf(cards));
    const RaceId day{"20240309", "05", 0};
    WriteFile(jv / "0B14" / "20240309.txt",
              JoinLinesCrLf({LayoutWE(day, "03090900", '1', 1, 1, 1), LayoutWE(day, "03091305", '3', 1, 3, 4)}));

    FolderLink link(LinkKind::JV, dir / "link" / "jv");
    std::unique_ptr<LinkFetchWriter> writer =
        MakeLinkFetchWriter(Side::JRA, LinkFetchFamily::ComputerIndex, dir.Path(), &log);
    ImportProgress progress;
    CancelToken cancel;
    TLinkFetch fetch(Side::JRA, LinkFetchFamily::ComputerIndex, link, *writer, config, &log, nullptr, progress, cancel);
    EXPECT_EQ(fetch.RealTimePart(), 0);
    writer.reset();
    SetClockForTesting({});

    const RaceListResult r = Build();
    ASSERT_TRUE(r.dayFileFound);
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[0].going, 3);
    EXPECT_EQ(r.rows[1].going, 4);
    EXPECT_EQ(r.rows[2].going, 0);
    EXPECT_EQ(r.rows[0].line.substr(23, 1), "3") << "the day file's going";
}

} // namespace
