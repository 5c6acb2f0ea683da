// Rule discovery: a planted edge is found and holds on validation; on the demo data, whose simple
// rules all lose, the training winners fall back on validation and nothing is called profitable.
#include "simulation/RuleDiscovery.h"

#include "SimulationFixture.h"

#include "DemoGenerator.h"
#include "simulation/TSimulation.h"

using namespace varnello;
using namespace varnello::test;

namespace {

int32_t YmdOfDayBefore(int32_t ymd) {
    const Date d = Date{ymd / 10000, ymd / 100 % 100, ymd % 100}.AddDays(-1);
    return d.year * 10000 + d.month * 100 + d.day;
}

// Win bets on ranks 1-3, per racecourse, nothing else.
DiscoverySpace WinByCourse() {
    DiscoverySpace s;
    s.betTypes = {1};
    s.maxRank = 3;
    s.maxSetSize = 1;
    s.indexBounds = {{0, 0}};
    s.distanceBands = {{0, 0}};
    s.fieldSizes = {{0, 0}};
    s.minRaces = 50;
    s.resamples = 500;
    return s;
}

// Two years of weekend days with twelve races at Niigata (05) and twelve at Tokyo (06). At Niigata
// rank 3 wins two races in five at 300 yen (a 120% return), rank 1 the others at 120 yen; at Tokyo
// every rank returns 75%.
class PlantedEdge : public SimulationFixture {
protected:
    void SetUp() override {
        int64_t n = 0;
        for (Date d{2022, 1, 1}; d <= Date{2023, 12, 31}; d = d.AddDays(1)) {
            if (WeekdayName(d) != "土" && WeekdayName(d) != "日") continue;
            const std::string date = ZeroPad(d.year, 4) + ZeroPad(d.month, 2) + ZeroPad(d.day, 2);
            std::vector<std::string> lines;
            for (const char* course : {"05", "06"}) {
                for (int race = 1; race <= 12; ++race, ++n) {
                    int winner = 1, yen = 120;
                    if (std::string(course) == "05") {
                        if (n % 5 < 2) winner = 3, yen = 300;
                    } else {
                        const int64_t k = n % 10;
                        winner = k < 5 ? 1 : (k < 8 ? 2 : 3);
                        yen = k < 5 ? 150 : (k < 8 ? 250 : 375);
                    }
                    std::vector<IndexEntry> e;
                    for (int r = 1; r <= 10; ++r)
                        e.push_back({r, 82 - 2 * r, r == winner ? 1 : (r < winner ? r + 1 : r)});
                    std::string line = MakeIndexRecord({date, course, race}, e);
                    Pay(line, 1, 0, ZeroPad(winner, 2), yen);
                    lines.push_back(line);
                }
            }
            Day("NKNJRA", lines);
        }
    }

    DiscoveryRequest Request() const {
        DiscoveryRequest r;
        r.side = Side::JRA;
        r.kind = "NKNJRA";
        r.trainFrom = 20220101, r.trainTo = 20221231;
        r.validateFrom = 20230101, r.validateTo = 20231231;
        r.top = 3;
        r.space = WinByCourse();
        return r;
    }
};

TEST_F(PlantedEdge, IsFoundAndHoldsOnValidation) {
    IndexLineStore store(sisu);
    const DiscoveryReport r = DiscoverRules(sisu, store, Request(), nullptr);
    ASSERT_EQ(r.result, 0) << r.message;
    EXPECT_EQ(r.candidates, 3 * 11); // three ranks, all racecourses and each of the ten
    ASSERT_FALSE(r.rules.empty());
    const DiscoveredRule& best = r.rules.front();
    EXPECT_EQ(best.pattern.courseCode, "05");
    EXPECT_TRUE(best.pattern.bets[0].marks[0][2]);
    EXPECT_NEAR(best.train.returnRate, 120.0, 1.0);
    // The adjusted bound keeps a 5% error rate over the nine candidates with races: still above 100%.
    EXPECT_GT(best.train.returnRateLow, 100.0);
    EXPECT_LT(best.train.returnRateLow, best.train.returnRate);
    EXPECT_NEAR(best.validate.returnRate, 120.0, 1.0);
    EXPECT_GT(best.validate.returnRateLow, 100.0);
    EXPECT_LT(best.validate.returnRateLow, best.validate.returnRate);
    EXPECT_GT(best.validate.returnRateHigh, best.validate.returnRate);
    EXPECT_TRUE(best.Profitable());
    EXPECT_LT(r.expectedByChance, 0.5);
    // The other rules are the losing ones: none of them is called profitable.
    for (size_t i = 1; i < r.rules.size(); ++i)
        EXPECT_FALSE(r.rules[i].Profitable()) << r.rules[i].description;
    EXPECT_NE(r.verdict.find("1件"), std::string::npos) << r.verdict;

    // Saved as a pattern file, the rule backtests to the same validation figures.
    const std::filesystem::path file = dir / "Patterns" / "found.DAT";
    ASSERT_TRUE(WritePatternFile(file, best.pattern));
    PatternRec loaded;
    ReadPatternFile(file, loaded);
    loaded.startYear = "2023";
    TSimulation sim(sisu);
    const SimulationResult one = sim.Simulate(BuildSimulationConditions(loaded, false), nullptr, nullptr, false);
    EXPECT_EQ(one.totals.races, best.validate.races);
    EXPECT_EQ(one.totals.payout, best.validate.payout);
    EXPECT_EQ(one.maxDrawdown, best.validate.maxDrawdown);
}

TEST_F(PlantedEdge, WalksForwardFoldByFoldWithProgressAndStopsWhenCancelled) {
    DiscoveryRequest req = Request();
    req.folds = 3;
    IndexLineStore store(sisu);
    std::vector<DiscoveryProgress> seen;
    const DiscoveryReport r =
        DiscoverRules(sisu, store, req, nullptr, [&](const DiscoveryProgress& p) { seen.push_back(p); });
    ASSERT_EQ(r.result, 0);
    ASSERT_EQ(r.rules.size(), 9u);
    // Fold k trains up to the day before its slice and validates on the slice alone.
    const int32_t starts[] = {20230101, 20230502, 20230901};
    for (int k = 0; k < 3; ++k) {
        const DiscoveredRule& first = r.rules[static_cast<size_t>(3 * k)];
        EXPECT_EQ(first.fold, k + 1);
        EXPECT_EQ(first.train.from, 20220101);
        EXPECT_EQ(first.validate.from, starts[k]);
        EXPECT_EQ(first.train.to, k == 0 ? 20221231 : YmdOfDayBefore(starts[k]));
        EXPECT_EQ(first.pattern.courseCode, "05");
    }
    EXPECT_EQ(r.rules.back().validate.to, 20231231);
    ASSERT_FALSE(seen.empty());
    for (const DiscoveryProgress& p : seen)
        EXPECT_LE(p.done, p.total);
    EXPECT_EQ(seen.back().done, seen.back().total);

    CancelToken cancel;
    cancel.Cancel();
    IndexLineStore fresh(sisu);
    EXPECT_EQ(DiscoverRules(sisu, fresh, req, &cancel).result, -901);
}

TEST_F(PlantedEdge, RefusesAKindWithoutData) {
    DiscoveryRequest req = Request();
    req.trainFrom = 20200101, req.trainTo = 20201231;
    IndexLineStore store(sisu);
    EXPECT_EQ(DiscoverRules(sisu, store, req, nullptr).result, -902);
    req = Request();
    req.kind = "XYZJRA";
    EXPECT_EQ(DiscoverRules(sisu, store, req, nullptr).result, -902);
}

TEST(DiscoverySpaceTest, ReadsTheKeysItKnowsAndRefusesTheRest) {
    struct Case {
        const char* json;
        bool ok;
    };
    const Case cases[] = {
        {R"({})", true},
        {R"({"betTypes":[4,8],"forms":["box","wheel"],"maxRank":6,"maxSetSize":3,"indexBounds":[null,[80,90]],
             "oddsBounds":[null,[1.5,9.9]],"eachCourse":false,"distanceBands":[[1000,1600]],"fieldSizes":[null],
             "minRaces":30,"stake":200,"resamples":1000,"seed":9})",
         true},
        {R"([])", false},
        {R"({"betTypes":[3]})", false}, // bracket quinella is never judged
        {R"({"forms":["formation"]})", false},
        {R"({"maxRank":19})", false},
        {R"({"indexBounds":[[90,80]]})", false},
        {R"({"stake":150})", false},
        {R"({"fieldSizes":[]})", false},
        {R"({"betType":[1]})", false}, // a misspelt key is not silently ignored
        {R"({"maxRank":"5"})", false},
    };
    for (const Case& c : cases) {
        std::string error;
        const std::optional<DiscoverySpace> s = ParseDiscoverySpace(c.json, error);
        EXPECT_EQ(s.has_value(), c.ok) << c.json << " " << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
        }
    }
    std::string error;
    const DiscoverySpace s = *ParseDiscoverySpace(cases[1].json, error);
    EXPECT_EQ(s.betTypes, (std::vector<int>{4, 8}));
    EXPECT_EQ(s.indexBounds.size(), 2u);
    EXPECT_EQ(s.oddsBounds[1].second, 9.9);
    EXPECT_FALSE(s.eachCourse);
    EXPECT_EQ(s.stake, 200);
}

// Three years of the demo model (JRA): every simple rule loses by design.
TEST(RuleDiscoveryOnDemoData, TrainingWinnersFallBackAndNothingIsCalledProfitable) {
    TempDir dir;
    demo::DemoOptions o;
    o.out = dir.Path();
    o.from = Date{2021, 1, 1};
    o.to = Date{2023, 12, 31};
    o.today = o.to;
    o.oddsWeeks = 0;
    o.realtimeDays = 0;
    o.nar = false;
    demo::GenerateDemoData(o);
    TConfig config(dir.Path(), nullptr);
    TSisu sisu(config, nullptr);
    sisu.LoadJraKinds();

    DiscoveryRequest req;
    req.kind = "NKNJRA";
    req.trainFrom = 20210101, req.trainTo = 20221231;
    req.validateFrom = 20230101, req.validateTo = 20231231;
    req.folds = 2;
    req.top = 5;
    req.space.maxRank = 3;
    req.space.maxSetSize = 1;
    req.space.fieldSizes = {{0, 0}};
    req.space.minRaces = 60;
    req.space.resamples = 500;
    IndexLineStore store(sisu);
    const DiscoveryReport r = DiscoverRules(sisu, store, req, nullptr);
    ASSERT_EQ(r.result, 0) << r.message;
    EXPECT_EQ(r.candidates, 2 * 3 * 5 * 11 * 5); // types, ranks, index bounds, courses, distance bands
    ASSERT_EQ(r.rules.size(), 10u);

    double train = 0, validate = 0;
    for (size_t i = 0; i < r.rules.size(); ++i) {
        const DiscoveredRule& rule = r.rules[i];
        SCOPED_TRACE(rule.description);
        if (i % 5 > 0) {
            EXPECT_LE(rule.train.returnRate, r.rules[i - 1].train.returnRate); // best first
        }
        EXPECT_GE(rule.train.races, 60);
        EXPECT_LE(rule.validate.returnRateLow, rule.validate.returnRate);
        EXPECT_GE(rule.validate.returnRateHigh, rule.validate.returnRate);
        EXPECT_FALSE(rule.Profitable());
        train += rule.train.returnRate;
        validate += rule.validate.returnRate;
    }
    // The winners of many tries look good on training and fall back toward the takeout after it.
    EXPECT_GT(train / 10, 100.0);
    EXPECT_LT(validate / 10, train / 10 - 10.0);
    EXPECT_LT(r.outOfSample.returnRate, 100.0);
    // Chance alone explains the training winners: each is reached about as often as its rank.
    EXPECT_GT(r.expectedByChance, 0.5);
    EXPECT_GT(r.rules[4].expectedByChance, 2.0);
    EXPECT_NE(r.verdict.find("控除率を上回ったルールはありません"), std::string::npos) << r.verdict;
}

} // namespace
