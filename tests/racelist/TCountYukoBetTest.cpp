#include "racelist/TCountYukoBet.h"

#include "PatternFixture.h"
#include "frame/TErrorLog.h"
#include "racelist/TRaceOdds.h"
#include "store/TRace.h"

#include <map>

using namespace varnello;
using namespace varnello::test;

namespace {

// Odds by combination, in tenths; everything else unknown (0).
class FakeOdds : public RaceOdds {
public:
    void EnsureRace(const Date& date, std::string_view course, int race) override {
        ++loads;
        lastRace = date.Ymd() + std::string(course) + std::to_string(race);
    }
    int32_t OddsTenths(int type, int a, int b, int c) override {
        auto it = odds.find({type, a, b, c});
        return it == odds.end() ? 0 : it->second;
    }
    std::map<std::array<int, 4>, int32_t> odds;
    int loads = 0;
    std::string lastRace;
};

// Ranks 1..15 of race 1 hold horses 15, 14, ..., 1 with index values 80, 78, ..., 52.
std::vector<IndexEntry> FifteenRunners() {
    std::vector<IndexEntry> e;
    for (int r = 1; r <= 15; ++r)
        e.push_back({16 - r, 82 - 2 * r});
    return e;
}

class CountTest : public PatternFixture {
protected:
    void SetUp() override {
        StoreDay("NKNJRA", {RaceLine(1, FifteenRunners()), RaceLine(2, {{1, 70}, {2, 60}, {3, 50}})});
        // the ABV kind ranks the same horses in the reverse order
        std::vector<IndexEntry> abv = FifteenRunners();
        std::reverse(abv.begin(), abv.end());
        StoreDay("ABVJRA", {RaceLine(1, abv)});
        LoadDay();
        ASSERT_TRUE(pattern->SeekRace(Side::JRA, RaceLine(1, {})));
    }
    static PatternRec Bet(int type, int form, const std::string& kind = "NKNJRA") {
        PatternRec r;
        r.betType = type;
        r.betForm = form;
        r.bets[0].kind = kind;
        r.bets[0].mode = kSelectMarks;
        return r;
    }
    static void Mark(PatternRec& r, int page, int position, std::initializer_list<int> ranks) {
        for (int k : ranks)
            r.bets[page].marks[position][k - 1] = true;
    }
    FakeOdds odds;
    TCountYukoBet counter{*pattern, &odds};
};

TEST_F(CountTest, MarksOnRanksBecomeHorses) {
    PatternRec r = Bet(8, 2);
    Mark(r, 0, 0, {1, 2, 3});
    EXPECT_EQ(counter.CountYukoBet(r), 6);
    // ranks 1, 2, 3 are horses 15, 14, 13 in finishing order as ranked
    EXPECT_TRUE(counter.FinalMatrix().Get(15, 14, 13));
    EXPECT_TRUE(counter.FinalMatrix().Get(13, 15, 14));

    PatternRec q = Bet(4, 3);
    Mark(q, 0, 0, {1});
    Mark(q, 0, 1, {2, 3});
    EXPECT_EQ(counter.CountYukoBet(q), 2);
    EXPECT_TRUE(counter.FinalMatrix().Get(14, 15, 0)); // unordered: ascending horse numbers
    EXPECT_TRUE(counter.FinalMatrix().Get(13, 15, 0));

    PatternRec none = Bet(8, 2);
    Mark(none, 0, 0, {1, 2}); // a box of 2 is no trifecta
    EXPECT_EQ(counter.CountYukoBet(none), 0);
    EXPECT_EQ(odds.loads, 0); // no odds condition: odds are never loaded
}

TEST_F(CountTest, RanksBeyondTheRunnersChooseNothing) {
    ASSERT_TRUE(pattern->SeekRace(Side::JRA, RaceLine(2, {})));
    PatternRec r = Bet(1, 0);
    Mark(r, 0, 0, {3, 4, 5});
    EXPECT_EQ(counter.CountYukoBet(r), 1);
    EXPECT_TRUE(counter.FinalMatrix().Get(3, 0, 0));
}

TEST_F(CountTest, IndexRangeAndPercentage) {
    PatternRec r = Bet(1, 0);
    r.bets[0].mode = kSelectIndex;
    r.bets[0].positions[0] = {"95", "99", true, ""};
    EXPECT_EQ(counter.CountYukoBet(r), 0);
    r.bets[0].positions[0] = {"70", "76", true, ""}; // 80 78 76 74 72 70 ...: ranks 3 to 6
    EXPECT_EQ(counter.CountYukoBet(r), 4);
    r.bets[0].positions[0] = {"74", "", false, ""}; // without the range: exactly the from value
    EXPECT_EQ(counter.CountYukoBet(r), 1);
    EXPECT_TRUE(counter.FinalMatrix().Get(12, 0, 0));
    r.bets[0].positions[0] = {"", "", false, ""}; // 0..90: every runner
    EXPECT_EQ(counter.CountYukoBet(r), 15);
    r.bets[0].positions[0] = {"76", "", true, ""}; // upper bound 90 when empty
    EXPECT_EQ(counter.CountYukoBet(r), 3);

    PatternRec p = Bet(1, 0);
    p.bets[0].mode = kSelectPercent;
    p.bets[0].positions[0].percent = "50"; // 15 runners: Trunc(7.5) = ranks 1 to 7
    EXPECT_EQ(counter.CountYukoBet(p), 7);
    EXPECT_TRUE(counter.FinalMatrix().Get(9, 0, 0));
    EXPECT_FALSE(counter.FinalMatrix().Get(8, 0, 0));
    p.bets[0].positions[0].percent = "";
    EXPECT_EQ(counter.CountYukoBet(p), 15);
}

TEST_F(CountTest, PagesAreCombined) {
    PatternRec r = Bet(1, 0);
    Mark(r, 0, 0, {1, 2, 3}); // horses 15, 14, 13
    r.bets[1].kind = "ABVJRA";
    r.bets[1].mode = kSelectMarks;
    Mark(r, 1, 0, {1, 2, 3}); // ABV ranks horses 1, 2, 3 first: no horse in common
    EXPECT_EQ(counter.CountYukoBet(r), 0);

    r.bets[1].marks = {};
    Mark(r, 1, 0, {12, 13, 14}); // horses 12, 13, 14
    EXPECT_EQ(counter.CountYukoBet(r), 2);

    r.bets[1] = TPatternBetPage{}; // a page without kind restricts nothing
    EXPECT_EQ(counter.CountYukoBet(r), 3);
}

TEST_F(CountTest, PagesThatCannotChooseMakeNoBet) {
    PatternRec r = Bet(1, 0);
    Mark(r, 0, 0, {1});
    ASSERT_EQ(counter.CountYukoBet(r), 1);

    PatternRec unknown = r;
    unknown.bets[2].kind = "XYZJRA"; // not in the kind list
    unknown.bets[2].mode = kSelectMarks;
    EXPECT_EQ(counter.CountYukoBet(unknown), 0);

    ASSERT_TRUE(pattern->SeekRace(Side::JRA, RaceLine(2, {})));
    PatternRec abv = r;
    abv.bets[0].kind = "ABVJRA"; // loaded, but has no line for race 2
    EXPECT_EQ(counter.CountYukoBet(abv), 0);

    pattern->ClearDayIndexFiles();
    pattern->SeekRace(Side::JRA, RaceLine(2, {}));
    EXPECT_EQ(counter.CountYukoBet(r), 0); // the kind's day file is not loaded

    PatternRec noMode = r;
    noMode.bets[0].mode = kSelectNone;
    EXPECT_EQ(counter.CountYukoBet(noMode), 0);
}

TEST_F(CountTest, OddsCondition) {
    PatternRec r = Bet(1, 0);
    Mark(r, 0, 0, {1, 2, 3, 4}); // horses 15, 14, 13, 12
    r.oddsFrom = "10.0";
    r.oddsTo = "20.0";
    r.oddsRange = true;
    odds.odds = {{{1, 15, 0, 0}, 100}, {{1, 14, 0, 0}, 200}, {{1, 13, 0, 0}, 201}}; // 12: no odds
    EXPECT_EQ(counter.CountYukoBet(r), 2);
    EXPECT_EQ(odds.lastRace, "20240309051");
    EXPECT_TRUE(counter.FinalMatrix().Get(15, 0, 0));
    EXPECT_TRUE(counter.FinalMatrix().Get(14, 0, 0));

    r.oddsTo = ""; // no upper bound
    EXPECT_EQ(counter.CountYukoBet(r), 3);
    r.oddsRange = false;
    r.oddsTo = "15";
    EXPECT_EQ(counter.CountYukoBet(r), 3); // the upper bound counts only with the range
    r.oddsFrom = "abc";                    // an invalid lower bound is 0; unknown odds still fail
    EXPECT_EQ(counter.CountYukoBet(r), 3);

    TCountYukoBet withoutOdds(*pattern, nullptr);
    EXPECT_EQ(withoutOdds.CountYukoBet(r), 0);
}

TEST_F(CountTest, OddsOfPairsAreLookedUpAscending) {
    PatternRec r = Bet(4, 2);
    Mark(r, 0, 0, {1, 2}); // horses 15 and 14
    r.oddsFrom = "1";
    odds.odds = {{{4, 14, 15, 0}, 55}};
    EXPECT_EQ(counter.CountYukoBet(r), 1);
}

TEST(CountRankMarks, SimulationCount) {
    std::array<std::array<bool, 18>, 3> marks{};
    for (int k = 0; k < 18; ++k)
        marks[0][k] = true;
    EXPECT_EQ(TCountYukoBet::CountRankMarks(7, 2, false, marks), 816);
    EXPECT_EQ(TCountYukoBet::CountRankMarks(8, 2, false, marks), 4896);
    marks = {};
    marks[0][0] = true;
    marks[1][1] = marks[1][2] = marks[1][0] = true; // the axis among the partners is dropped
    EXPECT_EQ(TCountYukoBet::CountRankMarks(8, 3, true, marks), 6);
}

// The race model behind the count: win odds of the stored "O1" table (horse h: 1.0 + 1.3 h).
TEST_F(CountTest, RaceModelSuppliesTheOdds) {
    WriteFile(dir / "db" / "JRA" / "O1" / "2024" / "0309.DAT", MakeO1({"20240309", "05", 1}) + "\r\n");
    TErrorLog log(dir / "logs", nullptr);
    TRace race(config, &log);
    TRaceOdds raceOdds(race);
    TCountYukoBet count(*pattern, &raceOdds);
    PatternRec r = Bet(1, 0);
    for (int k = 1; k <= 15; ++k)
        Mark(r, 0, 0, {k});
    r.oddsFrom = "5.0";
    r.oddsTo = "10.0";
    r.oddsRange = true;
    EXPECT_EQ(count.CountYukoBet(r), 3); // horses 4 (6.2), 5 (7.5), 6 (8.8)
    EXPECT_TRUE(race.IsLoaded());
    EXPECT_TRUE(count.FinalMatrix().Get(5, 0, 0));
    EXPECT_FALSE(count.FinalMatrix().Get(7, 0, 0));
}

} // namespace
