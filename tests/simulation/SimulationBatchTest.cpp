// Many rules at once: the bit-set judgement against the bet model's expansion, and the batch's
// figures against one-by-one runs on a generated folder.
#include "simulation/SimulationBatch.h"
#include "simulation/RuleEvaluator.h"
#include "simulation/TSimulation.h"

#include "DemoGenerator.h"
#include "DemoPatterns.h"
#include "DemoRng.h"
#include "frame/TConfig.h"
#include "index/TSisu.h"
#include "racelist/BetModel.h"
#include "racelist/TRaceOdds.h"
#include "store/TRace.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace varnello;

namespace {

// Points and membership of every combination, for every type, form and multi flag, on random
// chosen sets of varied sizes: the bit-set counting must give what the matrix expansion gives.
TEST(RuleEvaluatorTest, BitSetBetsEqualTheMatrixExpansion) {
    // A fixed seed makes every run draw the same sets.
    demo::DemoRng rng(7);
    int bets = 0; // cases with points: the comparison is not vacuous
    for (int type = 1; type <= 8; ++type) {
        // places is 1, 2 or 3 horses per combination, and it bounds the enumeration below.
        const int places = PlacesOfType(type);
        const bool ordered = IsOrderedType(type);
        for (int form = 0; form <= 8; ++form) {
            for (int multi = 0; multi < 2; ++multi) {
                // 8 types × 9 forms × 2 multi flags × 60 rounds gives 8640 cases.
                for (int round = 0; round < 60; ++round) {
                    SCOPED_TRACE(testing::Message()
                                 << "type " << type << " form " << form << " multi " << multi << " round " << round);
                    // Sizes 0-4 make the forms' preconditions hold and fail; some rounds overlap the sets.
                    std::array<HorseMask, 3> masks{};
                    SelectionFlags flags{};
                    for (size_t j = 0; j < 3; ++j) {
                        // Every third round draws from a smaller count, so empty and one-horse
                        // sets that fail a form's precondition occur often.
                        const int n = rng.Between(0, round % 3 == 0 ? 2 : 5);
                        for (int k = 0; k < n; ++k) {
                            // Even rounds pick from horses 1-6, so the three sets overlap. A
                            // repeated pick sets the same bit again, so a set can hold fewer than
                            // n horses.
                            const int h = rng.Between(1, round % 2 == 0 ? 6 : 18);
                            // Each selection is written both as bit h of a mask and as flag h, so
                            // both routines see the same choice.
                            masks[j] |= 1u << h;
                            flags[j][static_cast<size_t>(h)] = true;
                        }
                    }
                    CombinationMatrix matrix;
                    // The expansion fills the matrix and returns its point count. CountBetPoints
                    // has to reach the same number from the masks alone.
                    const int expected = ExpandSelections(type, form, multi != 0, flags, matrix);
                    const int points = CountBetPoints(type, form, multi != 0, masks);
                    ASSERT_EQ(points, expected);
                    // Cases with no points skip the membership check and are not counted toward
                    // bets.
                    if (points == 0) continue;
                    ++bets;
                    const int hi = kMaxHorseNumber;
                    // Every combination up to kMaxHorseNumber is tried. Places beyond the type's
                    // count stay fixed at 0.
                    for (int a = 1; a <= hi; ++a)
                        for (int b = places >= 2 ? 1 : 0; b <= (places >= 2 ? hi : 0); ++b)
                            for (int c = places >= 3 ? 1 : 0; c <= (places >= 3 ? hi : 0); ++c) {
                                // Unordered types are checked only in non-decreasing order, for
                                // example 3-5 but not 5-3.
                                if (!ordered && ((places >= 2 && a > b) || (places >= 3 && b > c))) continue;
                                // BetHolds must agree with the expanded matrix for each
                                // combination.
                                ASSERT_EQ(BetHolds(type, form, multi != 0, masks, a, b, c), matrix.Get(a, b, c))
                                    << a << "-" << b << "-" << c;
                            }
                }
            }
        }
    }
    // The count guards against sets so sparse that few cases have points.
    EXPECT_GT(bets, 1500);
}

// A generated folder of both sides, half a year, with odds tables for its last weeks.
class BatchOnDemoData : public ::testing::Test {
protected:
    // The folder is generated once for the whole suite and deleted in TearDownTestSuite. s_dir is
    // set here, before any fixture builds config from it.
    static void SetUpTestSuite() {
        s_dir = new test::TempDir;
        demo::DemoOptions o;
        o.out = s_dir->Path();
        o.from = Date{2024, 1, 1};
        o.to = Date{2024, 6, 30};
        o.today = o.to;
        o.oddsWeeks = 4;
        o.realtimeDays = 0;
        demo::GenerateDemoData(o);
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }

    // Both sides are loaded because some rules cover NAR courses.
    BatchOnDemoData() {
        sisu.LoadJraKinds();
        sisu.LoadNarKinds();
    }

    // The samples, varied samples and rules that reach the rarer paths of the walk.
    std::vector<SimulationConditions> Rules() const {
        std::vector<PatternRec> recs;
        for (const auto& p : demo::SamplePatterns())
            recs.push_back(p.pattern);
        for (const auto& p : demo::VariedSamplePatterns(80, 11))
            recs.push_back(p.pattern);
        // The varied rules copy sample patterns by index, so recs[0] to recs[3] must exist.
        PatternRec both = recs[1];
        both.eastWest = "5"; // both sides: JRA, then southern Kanto
        recs.push_back(both);
        PatternRec andPage = recs[0];
        andPage.bets[1].kind = "ABV"; // a second bet page of another kind
        andPage.bets[1].mode = kSelectMarks;
        andPage.bets[1].marks[0] = {true, true};
        recs.push_back(andPage);
        PatternRec byIndex = recs[1];
        byIndex.betForm = 2;
        byIndex.bets[0].mode = kSelectIndex;
        byIndex.bets[0].positions[0] = {"70", "90", true, ""};
        recs.push_back(byIndex);
        PatternRec byPercent = recs[3];
        byPercent.betForm = 2;
        byPercent.bets[0].mode = kSelectPercent;
        byPercent.bets[0].positions[0].percent = "30";
        recs.push_back(byPercent);
        PatternRec odds = recs[0];
        odds.oddsFrom = "1.5";
        odds.oddsTo = "6";
        odds.oddsRange = true;
        recs.push_back(odds);
        PatternRec late = recs[1];
        late.startYear = "2024", late.startMonth = "04";
        recs.push_back(late);

        std::vector<SimulationConditions> out;
        for (size_t i = 0; i < recs.size(); ++i) {
            PatternRec& r = recs[i];
            // An empty stake defaults to 100 yen.
            if (r.stake.empty()) r.stake = "100";
            // Rules that fail the check are dropped, so the list can be shorter than recs.
            if (CheckSimulationConditions(r, sisu)) continue;
            // Indices 4, 9, 14 and so on build with the flag set, so those rules leave scratched
            // horses out.
            out.push_back(BuildSimulationConditions(r, i % 5 == 4)); // some leave scratched horses out
        }
        return out;
    }

    static test::TempDir* s_dir;
    // config is declared before sisu, so it is constructed first and can be handed to sisu's
    // constructor.
    TConfig config{s_dir->Path(), nullptr};
    TSisu sisu{config, nullptr};
};
test::TempDir* BatchOnDemoData::s_dir = nullptr;

// TableOdds serves the generated odds tables through the RaceOdds interface. race is declared
// before odds because odds is built from it.
struct TableOdds : RaceOdds {
    explicit TableOdds(TConfig& config) : race(config, nullptr), odds(race) {}
    void EnsureRace(const Date& d, std::string_view course, int raceNo) override { odds.EnsureRace(d, course, raceNo); }
    int32_t OddsTenths(int type, int a, int b, int c) override { return odds.OddsTenths(type, a, b, c); }
    TRace race;
    TRaceOdds odds;
};

TEST_F(BatchOnDemoData, EveryFigureEqualsTheOneByOneRun) {
    const std::vector<SimulationConditions> rules = Rules();
    // The count includes the samples, 80 varied patterns and the extra rules that pass the check.
    ASSERT_GT(rules.size(), 80u);

    IndexLineStore store(sisu);
    SimulationBatch batch(sisu, store);
    CollectStatus status;
    // Collect must succeed before Run. On failure the status carries a message.
    ASSERT_EQ(batch.Collect(rules, nullptr, status, 2), 0) << status.message;
    std::vector<std::vector<BatchFigures>> runs;
    // Runs with one thread and with three must each match the one-by-one figures.
    for (unsigned threads : {1u, 3u}) {
        BatchOptions options;
        options.threads = threads;
        options.withDays = true;
        // Each call to makeOdds returns a new TableOdds.
        options.makeOdds = [&]() -> std::unique_ptr<RaceOdds> { return std::make_unique<TableOdds>(config); };
        std::vector<BatchFigures> figures;
        ASSERT_EQ(batch.Run(rules, options, figures), 0);
        runs.push_back(std::move(figures));
    }

    int counted = 0;
    for (size_t i = 0; i < rules.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "rule " << i);
        // A new TSimulation and odds source for each rule keep the reference run free of state
        // from earlier rules.
        TSimulation sim(sisu);
        TableOdds odds(config);
        const SimulationResult one = sim.Simulate(rules[i], &odds, nullptr, false);
        ASSERT_EQ(one.result, 0);
        for (const std::vector<BatchFigures>& run : runs) {
            const BatchFigures& f = run[i];
            EXPECT_EQ(f.totals.races, one.totals.races);
            EXPECT_EQ(f.totals.hitRaces, one.totals.hitRaces);
            EXPECT_EQ(f.totals.points, one.totals.points);
            EXPECT_EQ(f.totals.hits, one.totals.hits);
            EXPECT_EQ(f.totals.purchase, one.totals.purchase);
            EXPECT_EQ(f.totals.payout, one.totals.payout);
            EXPECT_EQ(f.maxDrawdown, one.maxDrawdown);
            EXPECT_EQ(f.longestLosingStreak, one.longestLosingStreak);
            EXPECT_EQ(f.largestPayout, one.largestPayout);
            // The day series adds up to the totals, one entry per day of the curve.
            ASSERT_EQ(f.days.size(), one.curve.size());
            int64_t purchase = 0, payout = 0;
            // Day entries follow the curve's dates one to one and in the same order.
            for (size_t d = 0; d < f.days.size(); ++d) {
                EXPECT_EQ(f.days[d].date, one.curve[d].date);
                purchase += f.days[d].purchase;
                payout += f.days[d].payout;
            }
            EXPECT_EQ(purchase, one.totals.purchase);
            EXPECT_EQ(payout, one.totals.payout);
        }
        // Counts the rules that bet at least one race.
        counted += one.totals.races > 0 ? 1 : 0;
    }
    EXPECT_GT(counted, static_cast<int>(rules.size()) * 3 / 4); // the rules really bet
}

// -901 reports cancellation at both stages. Reset clears the token, so the second Collect succeeds
// and Run then meets the renewed cancel.
TEST_F(BatchOnDemoData, ACancelledRunSaysSo) {
    const std::vector<SimulationConditions> rules = Rules();
    IndexLineStore store(sisu);
    SimulationBatch batch(sisu, store);
    CollectStatus status;
    CancelToken cancel;
    cancel.Cancel();
    EXPECT_EQ(batch.Collect(rules, &cancel, status), -901);
    cancel.Reset();
    ASSERT_EQ(batch.Collect(rules, &cancel, status), 0);
    cancel.Cancel();
    BatchOptions options;
    options.cancel = &cancel;
    std::vector<BatchFigures> figures;
    EXPECT_EQ(batch.Run(rules, options, figures), -901);
}

} // namespace
