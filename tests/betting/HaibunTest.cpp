/*
 * Tests the equal-payout allocation and the screen step built on it. The Allocate helper drives
 * THaibun in its required order: InitHaibun with the row count, SetHaibunData for each row, then
 * ExecKintoHaraimodoshiHaibun with the total; it then reads each amount back. ApplyHaibun takes
 * the method, the rows, whether odds are loaded, and the unit and total as text. It checks the
 * inputs in a fixed order before filling stakes, totals and payouts. The tests pin worked
 * examples, floors, tie rules, 32-bit limits and an invariant checked over random inputs.
 */
#include "betting/THaibun.h"

#include "frame/ExceptionLog.h"

#include <gtest/gtest.h>

#include <random>

using namespace varnello;

namespace {

// Returns one amount per row, unselected rows included, in row order; the result code goes to
// result only when a pointer is given.
std::vector<int32_t> Allocate(const std::vector<std::pair<bool, double>>& items, int32_t total, int* result = nullptr) {
    THaibun h;
    h.InitHaibun(static_cast<int>(items.size()));
    for (size_t i = 0; i < items.size(); ++i)
        h.SetHaibunData(static_cast<int>(i), items[i].first, items[i].second);
    const int r = h.ExecKintoHaraimodoshiHaibun(total);
    if (result) *result = r;
    std::vector<int32_t> out;
    for (size_t i = 0; i < items.size(); ++i)
        out.push_back(h.GetHaibunKingaku(static_cast<int>(i)));
    return out;
}

TEST(THaibun, TheWorkedExample) {
    // 33.1 stays at the floor; 2.4 and 5.6 share 700 as 500 and 300; the last 100 goes to 2.4
    int r = -1;
    EXPECT_EQ(Allocate({{true, 2.4}, {true, 5.6}, {true, 33.1}}, 1000, &r), (std::vector<int32_t>{600, 300, 100}));
    EXPECT_EQ(r, 0);

    // The same allocation through the screen-level call, with odds and total passed as text.
    const HaibunOutcome o = ApplyHaibun(
        HaibunMethod::EqualPayout, {{true, "2.4", 1, 0}, {true, "5.6", 1, 0}, {true, "33.1", 1, 0}}, true, "", "1000");
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.message, "");
    EXPECT_EQ(o.stakes, (std::vector<int64_t>{600, 300, 100}));
    // Totals equal stakes here because every row is a single point.
    EXPECT_EQ(o.totals, (std::vector<int64_t>{600, 300, 100}));
    ASSERT_EQ(o.payouts.size(), 3u);
    // Payouts are stake times odds: 600 x 2.4 = 1,440, 300 x 5.6 = 1,680, 100 x 33.1 = 3,310.
    EXPECT_EQ(o.payouts[0], 1440);
    EXPECT_EQ(o.payouts[1], 1680);
    EXPECT_EQ(o.payouts[2], 3310);
}

TEST(THaibun, FloorsShortfallsAndSelection) {
    int r = 0;
    // The unselected row gets 0, and 200 covers exactly the 100 floor of each of the two selected
    // rows.
    EXPECT_EQ(Allocate({{true, 2.4}, {false, 3.0}, {true, 80.0}}, 200, &r), (std::vector<int32_t>{100, 0, 100}));
    EXPECT_EQ(r, 0);
    // 100 cannot give two selected bets their 100 floor each, so the call fails with -900.
    Allocate({{true, 2.4}, {true, 3.0}}, 100, &r);
    EXPECT_EQ(r, -900);
    // With nothing selected there is nothing to allocate, and the call fails with -900.
    Allocate({{false, 2.4}}, 1000, &r);
    EXPECT_EQ(r, -900);
    // a selected bet without odds is not selected
    EXPECT_EQ(Allocate({{true, 0}, {true, 4.0}}, 500, &r), (std::vector<int32_t>{0, 500}));
    EXPECT_EQ(r, 0);
    // Zero and negative odds both count as no odds, so no bet is left to receive the total.
    Allocate({{true, 0}, {true, -1}}, 500, &r);
    EXPECT_EQ(r, -900);
    // equal payouts after the increase: the upper row wins
    EXPECT_EQ(Allocate({{true, 2.0}, {true, 2.0}}, 500), (std::vector<int32_t>{300, 200}));
    // shares that are whole units in exact arithmetic may floor one unit low; step 6 makes them up
    EXPECT_EQ(Allocate({{true, 3.0}, {true, 3.0}, {true, 3.0}}, 900), (std::vector<int32_t>{300, 300, 300}));
    // a long shot below the floor keeps exactly 100 and no leftover unit
    EXPECT_EQ(Allocate({{true, 1.1}, {true, 500.0}}, 1500)[1], 100);
}

TEST(THaibun, LeftoverUnitsCompareExactPayouts) {
    // Both bets pay 4,080 yen after one more unit (600 x 6.8 and 800 x 5.1), so the upper row wins;
    // 800 x 5.1 computed in binary floating point is 4079.99..., which must not count as lower.
    EXPECT_EQ(Allocate({{true, 6.8}, {true, 5.1}}, 1300), (std::vector<int32_t>{600, 700}));
    // One more unit makes 400 x 4.9 = 1,960 and 700 x 2.8 = 1,960 alike, so the tie goes to the
    // upper row.
    EXPECT_EQ(Allocate({{true, 4.9}, {true, 2.8}}, 1000), (std::vector<int32_t>{400, 600}));
    EXPECT_EQ(Allocate({{true, 5.2}, {true, 4.6}, {true, 2.8}}, 2600), (std::vector<int32_t>{700, 700, 1200}));
    const HaibunOutcome o =
        ApplyHaibun(HaibunMethod::EqualPayout, {{true, "6.8", 1, 0}, {true, "5.1", 1, 0}}, true, "", "1300");
    EXPECT_EQ(o.stakes, (std::vector<int64_t>{600, 700}));
    ASSERT_EQ(o.payouts.size(), 2u);
    // 600 x 6.8 = 4,080 and 700 x 5.1 = 3,570.
    EXPECT_EQ(o.payouts[0], 4080);
    EXPECT_EQ(o.payouts[1], 3570);
}

TEST(THaibun, HugePayoutsStillEndWithTheTotal) {
    // every prospective payout is far above 999,999,999 yen
    int r = -1;
    // A third of the total at odds 9999.9 implies payouts of about 3.3 x 10^11 yen, yet the
    // amounts must still add up to the total.
    const std::vector<int32_t> k = Allocate({{true, 9999.9}, {true, 9999.9}, {true, 9999.9}}, 99999900, &r);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(k[0] + k[1] + k[2], 99999900);
}

TEST(THaibun, RandomAllocationsKeepTheInvariant) {
    // The fixed seed makes every run repeat the same 2000 inputs, so a failing round can be
    // reproduced.
    std::mt19937 rng(20240309);
    for (int round = 0; round < 2000; ++round) {
        const int count = 1 + static_cast<int>(rng() % 12);
        std::vector<std::pair<bool, double>> items;
        int selected = 0;
        for (int i = 0; i < count; ++i) {
            const bool sel = rng() % 4 != 0;
            // One draw in five has no odds; the others run from 1.0 to 9999.9 in tenths, (10 +
            // 0..99989) / 10.
            const double odds = (rng() % 5 == 0) ? 0.0 : (10 + rng() % 99990) / 10.0;
            items.push_back({sel, odds});
            // Only rows that are selected and have positive odds are counted, since rows without
            // odds are left out of the allocation.
            if (sel && odds > 0) ++selected;
        }
        // The total gives each counted bet its 100 floor plus up to 2,999 spare units; for example
        // 3 counted bets and a draw of 7 give 1,000.
        const int32_t total = static_cast<int32_t>(100 * (selected + rng() % 3000));
        THaibun h;
        h.InitHaibun(count);
        for (int i = 0; i < count; ++i)
            h.SetHaibunData(i, items[i].first, items[i].second);
        const int r = h.ExecKintoHaraimodoshiHaibun(total);
        if (selected == 0) {
            EXPECT_EQ(r, -900);
            continue;
        }
        ASSERT_EQ(r, 0);
        int64_t sum = 0;
        for (int i = 0; i < count; ++i) {
            const THaibunData& d = h.Items()[i];
            sum += d.Kingaku;
            EXPECT_EQ(d.Kingaku % 100, 0);
            // Every amount is a whole number of 100 yen, a selected item holds at least 100, and
            // an unselected item holds nothing.
            if (d.Selected) {
                EXPECT_GE(d.Kingaku, 100);
                if (d.Ratio <= 0) {
                    EXPECT_EQ(d.Kingaku, 100);
                }
            } else {
                EXPECT_EQ(d.Kingaku, 0);
            }
        }
        // The amounts must add up to the total exactly; the round number, together with the seed,
        // identifies the failing input.
        ASSERT_EQ(sum, total) << "round " << round;
    }
}

// One input that ApplyHaibun must refuse, with the message and the field it should point to.
struct CheckCase {
    const char* what;
    HaibunMethod method;
    std::vector<HaibunRow> rows;
    bool oddsLoaded;
    const char* unit;
    const char* total;
    const char* message;
    HaibunFocus focus;
};

TEST(ApplyHaibun, ChecksInOrder) {
    const HaibunRow single{true, "2.4", 1, 0};
    const HaibunRow two{true, "5.0", 1, 0};
    const HaibunRow box{true, "", 6, 2};
    const HaibunRow off{false, "3.0", 1, 0};
    // Each case breaks one check, and its expected message shows which check comes first. A unit
    // that is not a number gets the minimum message, while 150 gets the unit message. The last
    // case, a selected row with empty odds, fails with no message but with the focus on the total.
    const CheckCase cases[] = {
        {"nothing selected", HaibunMethod::Even, {off}, true, "100", "", kHaibunNoBetMessage, HaibunFocus::None},
        {"no odds loaded",
         HaibunMethod::EqualPayout,
         {single},
         false,
         "",
         "1000",
         kHaibunNoOddsMessage,
         HaibunFocus::None},
        {"unit empty", HaibunMethod::Even, {single}, true, "", "", kHaibunTankaMinMessage, HaibunFocus::Tanka},
        {"unit 0", HaibunMethod::Even, {single}, true, "0", "", kHaibunTankaMinMessage, HaibunFocus::Tanka},
        {"unit 99", HaibunMethod::Even, {single}, true, "99", "", kHaibunTankaMinMessage, HaibunFocus::Tanka},
        {"unit 150", HaibunMethod::Even, {single}, true, "150", "", kHaibunTankaUnitMessage, HaibunFocus::Tanka},
        {"unit not a number", HaibunMethod::Even, {single}, true, "1x", "", kHaibunTankaMinMessage, HaibunFocus::Tanka},
        {"total 99",
         HaibunMethod::EqualPayout,
         {single},
         true,
         "",
         "99",
         kHaibunTotalMinMessage,
         HaibunFocus::TotalKingaku},
        {"total 150",
         HaibunMethod::EqualPayout,
         {single},
         true,
         "",
         "150",
         kHaibunTotalUnitMessage,
         HaibunFocus::TotalKingaku},
        {"total short",
         HaibunMethod::EqualPayout,
         {single, two, single},
         true,
         "",
         "200",
         kHaibunShortMessage,
         HaibunFocus::TotalKingaku},
        {"box row",
         HaibunMethod::EqualPayout,
         {single, box},
         true,
         "",
         "1000",
         kHaibunExpandMessage,
         HaibunFocus::None},
        {"no selected odds",
         HaibunMethod::EqualPayout,
         {{true, "", 1, 0}},
         true,
         "",
         "1000",
         "",
         HaibunFocus::TotalKingaku},
    };
    // A refused input must give -900 and leave stakes empty.
    for (const CheckCase& c : cases) {
        const HaibunOutcome o = ApplyHaibun(c.method, c.rows, c.oddsLoaded, c.unit, c.total);
        EXPECT_EQ(o.result, -900) << c.what;
        EXPECT_EQ(o.message, c.message) << c.what;
        EXPECT_EQ(o.focus, c.focus) << c.what;
        EXPECT_TRUE(o.stakes.empty()) << c.what << ": a failed step writes nothing";
    }
}

// Even stakes put the unit on every selected row, whether or not odds are loaded.
TEST(ApplyHaibun, EvenStakes) {
    const HaibunOutcome o = ApplyHaibun(
        HaibunMethod::Even, {{true, "2.4", 1, 0}, {false, "3.0", 1, 0}, {true, "", 6, 2}}, false, "300", "");
    ASSERT_EQ(o.result, 0);
    EXPECT_EQ(o.stakes, (std::vector<int64_t>{300, 0, 300}));
    EXPECT_EQ(o.totals, (std::vector<int64_t>{300, 0, 1800})); // a box row: points x unit
    // 300 x 2.4 = 720; the unselected row pays 0.
    EXPECT_EQ(o.payouts[0], 720);
    EXPECT_EQ(o.payouts[1], 0);
    // The box row has no odds text, so it has no payout at all rather than a payout of 0.
    EXPECT_EQ(o.payouts[2], std::nullopt);
}

TEST(ApplyHaibun, EqualPayoutSkipsRowsWithoutOddsAndUnselectedBoxes) {
    // The row without odds and the unselected box get 0, and all 500 goes to the only row with
    // odds: 500 x 4.0 = 2,000.
    const HaibunOutcome o = ApplyHaibun(HaibunMethod::EqualPayout,
                                        {{true, "", 1, 0}, {false, "", 6, 2}, {true, "4.0", 1, 0}}, true, "", "500");
    ASSERT_EQ(o.result, 0);
    EXPECT_EQ(o.stakes, (std::vector<int64_t>{0, 0, 500}));
    EXPECT_EQ(o.payouts[2], 2000);
}

TEST(ApplyHaibun, AmountsBeyondThirtyTwoBitsAreRefused) {
    // Stakes are 32-bit yen; a larger unit price or total would overflow the payouts it implies.
    const std::vector<HaibunRow> rows{{true, "9999.9", 1, 0}};
    // 10^17 does not fit in 32 bits, so the unit is refused and the focus goes to it.
    HaibunOutcome o = ApplyHaibun(HaibunMethod::Even, rows, true, "100000000000000000", "");
    EXPECT_EQ(o.result, -900);
    EXPECT_EQ(o.focus, HaibunFocus::Tanka);
    EXPECT_TRUE(o.stakes.empty());
    o = ApplyHaibun(HaibunMethod::EqualPayout, rows, true, "", "100000000000000000");
    EXPECT_EQ(o.result, -900);
    EXPECT_EQ(o.focus, HaibunFocus::TotalKingaku);
    EXPECT_TRUE(o.stakes.empty());
    // the largest 32-bit amount in 100-yen units still works
    o = ApplyHaibun(HaibunMethod::Even, rows, true, "2147483600", "");
    ASSERT_EQ(o.result, 0);
    // The payout is computed in 64 bits as odds in tenths, 99999, times the stake, divided by 10.
    EXPECT_EQ(o.payouts[0], int64_t{99999} * 2147483600 / 10);
}

TEST(HaibunPayout, RoundsTheOddsToTenths) {
    // 33.1 is 331 tenths, and 331 x 100 / 10 = 3,310.
    EXPECT_EQ(HaibunPayout(33.1, 100), 3310);
    EXPECT_EQ(HaibunPayout(2.4, 0), 0);
    // 9,999,999 tenths times 9,999,900 yen is about 10^13, beyond 32 bits.
    EXPECT_EQ(HaibunPayout(999999.9, 9999900), int64_t{9999999} * 9999900 / 10); // beyond 32 bits
    EXPECT_EQ(OddsValueOfText("12.5"), 12.5);
    // Text that is not a number reads as 0, which the allocation treats as no odds.
    EXPECT_EQ(OddsValueOfText("x"), 0);
}

} // namespace
