/*
 * Tests TDataMining, which turns runner figures (forecast times or match scores) into an index
 * from 40 to 90 that strictly falls by rank. FromRecord reads the runners from a record through
 * ReadRunners and ranks them with Compute. The helpers check the scale and measure the total above
 * 40.
 */
#include "store/TDataMining.h"

#include "support/LinkRecordFixtures.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace varnello;
using namespace varnello::test;

namespace {

// Sum of each index's excess over 40. For example, indexes 49, 41 and 40 give 9 + 1 + 0 = 10.
int Excess(const std::vector<MiningIndex>& v) {
    return std::accumulate(v.begin(), v.end(), 0, [](int s, const MiningIndex& m) { return s + m.index - 40; });
}

// Every index must lie in 40..90 and fall strictly from one rank to the next.
void ExpectScale(const std::vector<MiningIndex>& v) {
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_GE(v[i].index, 40) << "rank " << i + 1;
        EXPECT_LE(v[i].index, 90) << "rank " << i + 1;
        if (i > 0) {
            EXPECT_LT(v[i].index, v[i - 1].index) << "rank " << i + 1;
        }
    }
}

} // namespace

TEST(DataMining, TimeTypeTenRunnersRankFastestFirstWithinTheTarget) {
    // 1:34.5 to 1:36.0 in steps of 0.15 s; horse 10 is the fastest.
    std::vector<std::pair<int, int>> times;
    for (int i = 0; i < 10; ++i) {
        // Horse 1 gets 9450 + 15 * 9 = 9585, and each later horse is 0.15 s faster, down to 9450
        // for horse 10.
        const int hundredths = 9450 + 15 * (9 - i); // 94.50 s .. 95.85 s
        // Encodes hundredths as minutes * 10000 plus the rest. For example, 9450 becomes 1 * 10000
        // + 3450 = 13450, which reads as 1:34.50.
        times.push_back({i + 1, (hundredths / 6000) * 10000 + hundredths % 6000});
    }
    times[0].second = 13600; // horse 1: 1:36.00, the slowest
    auto v = TDataMining::FromRecord(MakeLinkDM({}, '2', times));
    ASSERT_TRUE(v);
    ASSERT_EQ(v->size(), 10u);
    EXPECT_EQ(v->front().horse, 10);
    EXPECT_EQ(v->back().horse, 1);
    ExpectScale(*v);
    // The expected total excess over 40 for ten runners is about 170, within 10.
    EXPECT_NEAR(Excess(*v), 170, 10);
}

TEST(DataMining, WorkedExamplesAndTies) {
    // Scores 600/500/400: mean 500, deviation 100, spread 10 x 1.225; raw 55, 40, 25 -> ordered
    // 55, 41, 40; excess 16 > 0 + 10: the runner above the bottom run loses 6.
    auto three = TDataMining::Compute(MiningType::Match, {{3, 400}, {1, 600}, {2, 500}});
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0].horse, 1);
    EXPECT_EQ(three[0].index, 49);
    EXPECT_EQ(three[1].index, 41);
    EXPECT_EQ(three[2].index, 40);

    // Equal forecast times: the smaller horse number ranks first and gets the higher index.
    auto tie = TDataMining::Compute(MiningType::Time, {{7, 9500}, {3, 9500}, {5, 9600}, {1, 9700}, {2, 9800}});
    EXPECT_EQ(tie[0].horse, 3);
    EXPECT_EQ(tie[1].horse, 7);
    EXPECT_GT(tie[0].index, tie[1].index);

    // One runner: 40.
    auto one = TDataMining::Compute(MiningType::Time, {{4, 9500}});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].index, 40);

    // Four runners (no target): pulled down to at most 10 over 40 in total where the order allows.
    auto four = TDataMining::Compute(MiningType::Match, {{1, 900}, {2, 300}, {3, 200}, {4, 100}});
    ExpectScale(four);
    EXPECT_LE(Excess(four), 10 + 3) << "the strict order alone needs 3";
}

TEST(DataMining, OutOfRangeFiguresStayOnTheScale) {
    // Extremes: zero and out-of-range times, one huge figure against seventeen 1s, eighteen equal
    // figures, and two far-apart figures. Each must still give one index per runner on the strict
    // 40..90 scale.
    const std::vector<std::vector<MiningRunner>> cases = {
        {{1, 0}, {2, 99999}, {3, 9500}, {4, 9501}, {5, 9502}, {6, 9503}},
        {{1, 9999999},
         {2, 1},
         {3, 1},
         {4, 1},
         {5, 1},
         {6, 1},
         {7, 1},
         {8, 1},
         {9, 1},
         {10, 1},
         {11, 1},
         {12, 1},
         {13, 1},
         {14, 1},
         {15, 1},
         {16, 1},
         {17, 1},
         {18, 1}},
        {{1, 9000},
         {2, 9000},
         {3, 9000},
         {4, 9000},
         {5, 9000},
         {6, 9000},
         {7, 9000},
         {8, 9000},
         {9, 9000},
         {10, 9000},
         {11, 9000},
         {12, 9000},
         {13, 9000},
         {14, 9000},
         {15, 9000},
         {16, 9000},
         {17, 9000},
         {18, 9000}},
        {{1, 100}, {2, 9999}},
    };
    for (MiningType type : {MiningType::Time, MiningType::Match})
        for (size_t c = 0; c < cases.size(); ++c) {
            SCOPED_TRACE("case " + std::to_string(c) + (type == MiningType::Time ? " time" : " match"));
            auto v = TDataMining::Compute(type, cases[c]);
            ASSERT_EQ(v.size(), cases[c].size());
            ExpectScale(v);
        }
    // Read from records: a time with 99 seconds and a blank entry ending the list.
    auto v = TDataMining::FromRecord(MakeLinkDM({}, '3', {{1, 99999}, {2, 13456}, {3, 13500}}));
    ASSERT_TRUE(v);
    ASSERT_EQ(v->size(), 3u);
    EXPECT_EQ(v->front().horse, 2);
    ExpectScale(*v);
}

TEST(DataMining, RecordsItCannotRead) {
    std::string dm = MakeLinkDM({}, '2', {{1, 13456}, {2, 13500}});
    // 13456 is read as 1 minute 34.56 s, which is 9456 hundredths.
    EXPECT_EQ(TDataMining::ReadRunners(dm)->at(0).value, 9456);
    // A non-digit in the first runner's time field makes the whole read fail.
    SetField(dm, 32 + 15 + 2, 5, "1x500");
    EXPECT_FALSE(TDataMining::ReadRunners(dm));
    EXPECT_FALSE(TDataMining::ReadRunners(MakeLinkSE({}, 1, 1)));
    // A TM record with no runners reads as an empty list, not as a failure.
    EXPECT_TRUE(TDataMining::ReadRunners(MakeLinkTM({}, '2', {}))->empty());
}
