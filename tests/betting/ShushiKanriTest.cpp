// The betting history: expansion of logged bets, judging against payout records, the search with
// its date checks, filters and totals.
#include "betting/ShushiKanri.h"

#include "HistoryFixtures.h"
#include "platform/FileIo.h"

#include "support/FaultFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

namespace varnello {
namespace {

using test::HrRecord;
using test::Masks;
using test::TempDir;
using test::VoteLine;
using Combo = std::tuple<int, int, int>;

std::set<Combo> Expand(int type, int form, bool multi, const std::string& masks) {
    std::vector<LoggedCombination> out;
    ExpandLoggedBet(type, form, multi, masks, out);
    std::set<Combo> s;
    for (const LoggedCombination& c : out)
        s.insert({c.a, c.b, c.c});
    EXPECT_EQ(s.size(), out.size()) << "a combination was produced twice";
    return s;
}

TEST(HistoryExpansion, FollowsTheTableOfEveryTypeAndForm) {
    struct Case {
        const char* what;
        int type, form;
        bool multi;
        std::string masks;
        std::set<Combo> expected;
    };
    const std::vector<Case> cases = {
        {"win", 1, 0, false, Masks({5}), {{5, 0, 0}}},
        {"place needs one horse", 2, 0, false, Masks({5, 6}), {}},
        {"bracket single, same bracket", 3, 0, false, Masks({4}, {4}), {{4, 4, 0}}},
        {"bracket formation pairs m1 with m2 and with m3",
         3,
         1,
         false,
         Masks({1}, {2}, {3, 1}),
         {{1, 2, 0}, {1, 3, 0}, {1, 1, 0}}},
        {"bracket box", 3, 2, false, Masks({1, 2, 3}), {{1, 2, 0}, {1, 3, 0}, {2, 3, 0}}},
        {"bracket wheel from the first bracket", 3, 3, false, Masks({5, 7}, {}, {2, 5}), {{2, 5, 0}, {5, 5, 0}}},
        {"quinella single ascending", 4, 0, false, Masks({9}, {2}), {{2, 9, 0}}},
        {"quinella single same horse", 4, 0, false, Masks({2}, {2}), {}},
        {"quinella formation drops same horses", 4, 1, false, Masks({1, 2}, {2, 3}), {{1, 2, 0}, {1, 3, 0}, {2, 3, 0}}},
        {"wide wheel", 5, 3, false, Masks({4}, {}, {1, 4, 9}), {{1, 4, 0}, {4, 9, 0}}},
        {"wide wheel needs one axis", 5, 3, false, Masks({4, 5}, {}, {1}), {}},
        {"exacta single", 6, 0, false, Masks({3}, {7}), {{3, 7, 0}}},
        {"exacta formation multi", 6, 1, true, Masks({1}, {2}), {{1, 2, 0}, {2, 1, 0}}},
        {"exacta box", 6, 2, false, Masks({1, 2}), {{1, 2, 0}, {2, 1, 0}}},
        {"exacta axis first", 6, 3, false, Masks({5}, {}, {1, 2}), {{5, 1, 0}, {5, 2, 0}}},
        {"exacta axis second", 6, 4, false, Masks({5}, {}, {1}), {{1, 5, 0}}},
        {"exacta axis second multi", 6, 4, true, Masks({5}, {}, {1}), {{1, 5, 0}, {5, 1, 0}}},
        {"exacta both orders", 6, 9, false, Masks({5}, {}, {1}), {{1, 5, 0}, {5, 1, 0}}},
        {"trio single", 7, 0, false, Masks({9}, {1}, {5}), {{1, 5, 9}}},
        {"trio formation", 7, 1, false, Masks({1}, {2, 3}, {3, 4}), {{1, 2, 3}, {1, 2, 4}, {1, 3, 4}}},
        {"trio box", 7, 2, false, Masks({1, 2, 3, 4}), {{1, 2, 3}, {1, 2, 4}, {1, 3, 4}, {2, 3, 4}}},
        {"trio one axis", 7, 3, false, Masks({1}, {}, {2, 3, 4}), {{1, 2, 3}, {1, 2, 4}, {1, 3, 4}}},
        {"trio two axes", 7, 6, false, Masks({1}, {2}, {3, 4}), {{1, 2, 3}, {1, 2, 4}}},
        {"trio form 4 is not logged", 7, 4, false, Masks({1}, {2}, {3, 4}), {}},
        {"trifecta single", 8, 0, false, Masks({3}, {1}, {2}), {{3, 1, 2}}},
        {"trifecta formation", 8, 1, false, Masks({1}, {2, 3}, {3}), {{1, 2, 3}}},
        {"trifecta box",
         8,
         2,
         false,
         Masks({1, 2, 3}),
         {{1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {2, 3, 1}, {3, 1, 2}, {3, 2, 1}}},
        {"trifecta axis first", 8, 3, false, Masks({1}, {}, {2, 3}), {{1, 2, 3}, {1, 3, 2}}},
        {"trifecta axis second", 8, 4, false, Masks({1}, {}, {2, 3}), {{2, 1, 3}, {3, 1, 2}}},
        {"trifecta axis third", 8, 5, false, Masks({1}, {}, {2, 3}), {{2, 3, 1}, {3, 2, 1}}},
        {"trifecta axis first multi",
         8,
         3,
         true,
         Masks({1}, {}, {2, 3}),
         {{1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {2, 3, 1}, {3, 1, 2}, {3, 2, 1}}},
        {"trifecta axes first and second", 8, 6, false, Masks({1}, {2}, {3, 4}), {{1, 2, 3}, {1, 2, 4}}},
        {"trifecta axes first and third", 8, 7, false, Masks({1}, {2}, {3}), {{1, 3, 2}}},
        {"trifecta axes second and third", 8, 8, false, Masks({1}, {2}, {3}), {{3, 1, 2}}},
        {"trifecta all orders of axis and pairs",
         8,
         9,
         false,
         Masks({1}, {}, {2, 3}),
         {{1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {2, 3, 1}, {3, 1, 2}, {3, 2, 1}}},
        {"unknown form", 4, 10, false, Masks({1, 2}), {}},
        {"unknown type", 9, 0, false, Masks({1}), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Expand(c.type, c.form, c.multi, c.masks), c.expected) << c.what;
}

TEST(HistoryExpansion, FormCodeTextTakesADigitOrA) {
    EXPECT_EQ(LoggedFormCode("0"), 0);
    EXPECT_EQ(LoggedFormCode("9"), 9);
    EXPECT_EQ(LoggedFormCode("A"), 10);
    EXPECT_EQ(LoggedFormCode(""), -1);
    EXPECT_EQ(LoggedFormCode("12"), -1);
}

// ---- Judging ---------------------------------------------------------------------------------

JudgeFigures Judge(int type, int form, bool multi, const std::string& masks, int units, const HrRecord& hr) {
    std::vector<LoggedCombination> combos;
    ExpandLoggedBet(type, form, multi, masks, combos);
    return JudgeAgainstPayout(type, units, combos, hr.Text());
}

TEST(HistoryJudge, QuinellaBoxHitsOnceAndRefundsScratchedCombinations) {
    HrRecord hr("20261213", "06", 11);
    hr.Pay(4, 0, "0103", 1530);
    JudgeFigures f = Judge(4, 2, false, Masks({1, 2, 3}), 3, hr);
    EXPECT_EQ(f.hits, 1);
    EXPECT_EQ(f.payout, 1530 * 3);
    EXPECT_EQ(f.refunds, 0);

    // Horse 2 scratched: 1-2 and 2-3 are refunded.
    hr.RefundFlag(4).Scratched(2);
    f = Judge(4, 2, false, Masks({1, 2, 3}), 3, hr);
    EXPECT_EQ(f.hits, 1);
    EXPECT_EQ(f.refunds, 2);
    EXPECT_EQ(f.refund, 2 * 3 * 100);
}

TEST(HistoryJudge, ScansEntriesUntilAnEmptyOneAndMatchesOrder) {
    HrRecord hr("20261213", "06", 11);
    hr.Pay(2, 0, "03", 150).Pay(2, 1, "07", 420).Pay(2, 3, "09", 990); // slot 2 empty: 9 is not read
    EXPECT_EQ(Judge(2, 0, false, Masks({7}), 2, hr).payout, 840);
    EXPECT_EQ(Judge(2, 0, false, Masks({9}), 2, hr).hits, 0);

    hr.Pay(6, 0, "0703", 2210);
    EXPECT_EQ(Judge(6, 0, false, Masks({3}, {7}), 1, hr).hits, 0) << "exacta is ordered";
    EXPECT_EQ(Judge(6, 0, true, Masks({3}, {7}), 1, hr).payout, 2210) << "multi adds the reverse";

    // A dead heat pays two trio entries; a box holding both collects both.
    hr.Pay(7, 0, "010203", 5000).Pay(7, 1, "010204", 7000);
    const JudgeFigures trio = Judge(7, 2, false, Masks({1, 2, 3, 4}), 1, hr);
    EXPECT_EQ(trio.hits, 2);
    EXPECT_EQ(trio.payout, 12000);
}

// Every block filled to its last slot, a bet on the combination of that last slot: a dead heat
// or the last place paid is a hit like any other.
TEST(HistoryJudge, TheLastSlotOfEveryBlockPays) {
    struct Case {
        const char* what;
        int type;
        std::vector<std::string> slots; // the block's combinations, every slot filled
        int form;
        bool multi;
        std::string masks;
    };
    const std::vector<Case> cases = {
        {"win, three-way dead heat", 1, {"01", "02", "03"}, 0, false, Masks({3})},
        {"place", 2, {"01", "02", "03", "04", "05"}, 0, false, Masks({5})},
        {"bracket quinella", 3, {"12", "34", "56"}, 0, false, Masks({5}, {6})},
        {"quinella", 4, {"0102", "0304", "0506"}, 0, false, Masks({5}, {6})},
        {"wide", 5, {"0102", "0103", "0203", "0405", "0406", "0506", "0708"}, 0, false, Masks({8}, {7})},
        {"exacta multi: 5>6 not paid, 6>5 in the last slot",
         6,
         {"0102", "0201", "0304", "0403", "0708", "0605"},
         0,
         true,
         Masks({5}, {6})},
        {"trio", 7, {"010203", "040506", "070809"}, 0, false, Masks({9}, {7}, {8})},
        {"trifecta", 8, {"010203", "020103", "040506", "050406", "070809", "090807"}, 0, false, Masks({9}, {8}, {7})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(static_cast<int>(c.slots.size()), HrRecord::Slots(c.type));
        HrRecord hr("20261213", "06", 11);
        for (size_t i = 0; i < c.slots.size(); ++i)
            hr.Pay(c.type, static_cast<int>(i), c.slots[i], 1000 + 100 * static_cast<long>(i));
        const long last = 1000 + 100 * static_cast<long>(c.slots.size() - 1);
        const JudgeFigures f = Judge(c.type, c.form, c.multi, c.masks, 3, hr);
        EXPECT_EQ(f.hits, 1);
        EXPECT_EQ(f.payout, last * 3);

        // The same through a history line and the stored payout table.
        TempDir dir;
        test::WritePayoutDay(dir.Path(), "20261213", true, {hr});
        VoteLine v;
        v.type = c.type, v.form = std::to_string(c.form), v.masks = c.masks, v.units = 3;
        v.multi = c.multi ? "1" : "0";
        std::string line = v.Text();
        HaitoReader payouts(dir / "db", nullptr);
        ASSERT_TRUE(JudgeHistoryLine(line, payouts));
        const std::vector<std::string> fields = SplitHistoryFields(line);
        ASSERT_EQ(fields.size(), 24u);
        EXPECT_EQ(fields[17], "1");
        EXPECT_EQ(fields[18], "1");
        EXPECT_EQ(fields[19], std::to_string(last * 3));
    }
}

TEST(HistoryJudge, RefundRules) {
    HrRecord hr("20261213", "06", 11, 12);
    hr.RefundFlag(1).Scratched(5).Scratched(14); // 14 lies beyond the 12 runners
    EXPECT_EQ(Judge(1, 0, false, Masks({5}), 2, hr).refund, 200);
    EXPECT_EQ(Judge(1, 0, false, Masks({14}), 2, hr).refunds, 0);
    EXPECT_EQ(Judge(2, 0, false, Masks({5}), 2, hr).refunds, 0) << "place has no refund flag";
    hr.Scratched(12); // the horse whose number is the count of registered runners
    EXPECT_EQ(Judge(1, 0, false, Masks({12}), 2, hr).refund, 200);
    HrRecord full("20261213", "06", 11, 18);
    full.RefundFlag(4).Scratched(18);
    EXPECT_EQ(Judge(4, 2, false, Masks({1, 17, 18}), 1, full).refunds, 2) << "horse 18 of 18";

    hr.RefundFlag(3).BracketRefund(2).SameBracketRefund(4);
    EXPECT_EQ(Judge(3, 0, false, Masks({1}, {2}), 1, hr).refunds, 1);
    EXPECT_EQ(Judge(3, 0, false, Masks({2}, {2}), 1, hr).refunds, 0) << "a same-bracket pair uses its own flag";
    EXPECT_EQ(Judge(3, 0, false, Masks({4}, {4}), 1, hr).refunds, 1);
    EXPECT_EQ(Judge(3, 0, false, Masks({3}, {4}), 1, hr).refunds, 0);

    hr.RefundFlag(8);
    const JudgeFigures t = Judge(8, 2, false, Masks({1, 5, 7}), 1, hr);
    EXPECT_EQ(t.refunds, 6);
    EXPECT_EQ(t.refund, 600);
}

TEST(HistoryJudge, LineStaysUnjudgedUntilItsPayoutIsStoredThenIsJudgedOnce) {
    TempDir dir;
    VoteLine v;
    v.type = 4;
    v.form = "2";
    v.masks = Masks({1, 2, 3});
    v.units = 2;
    std::string line = v.Text();
    {
        HaitoReader payouts(dir / "db", nullptr);
        EXPECT_TRUE(JudgeHistoryLine(line, payouts)) << "points and amount are filled in";
    }
    std::vector<std::string> f = SplitHistoryFields(line);
    ASSERT_EQ(f.size(), 24u);
    EXPECT_EQ(f[15], "3");
    EXPECT_EQ(f[16], "600");
    EXPECT_EQ(f[17], "0");

    test::WritePayoutDay(dir.Path(), "20261213", true,
                         {HrRecord("20261213", "06", 10), HrRecord("20261213", "06", 11).Pay(4, 0, "0203", 870)});
    HaitoReader payouts(dir / "db", nullptr);
    EXPECT_TRUE(JudgeHistoryLine(line, payouts));
    f = SplitHistoryFields(line);
    EXPECT_EQ(std::vector<std::string>(f.begin() + 15, f.end()),
              (std::vector<std::string>{"3", "600", "1", "1", "1740", "0", "0", "0", "0"}));
    const std::string judged = line;
    EXPECT_FALSE(JudgeHistoryLine(line, payouts));
    EXPECT_EQ(line, judged);
}

TEST(HistoryJudge, PayoutsOfNarRacesComeFromTheNarTables) {
    TempDir dir;
    test::WritePayoutDay(dir.Path(), "20261210", false, {HrRecord("20261210", "44", 3).Pay(1, 0, "04", 310)});
    HaitoReader payouts(dir / "db", nullptr);
    EXPECT_NE(payouts.Find("20261210", "44", 3), nullptr);
    EXPECT_EQ(payouts.Find("20261210", "06", 3), nullptr);
    EXPECT_EQ(payouts.Find("20261210", "44", 4), nullptr);
    EXPECT_EQ(payouts.Find("2026121", "44", 3), nullptr);
}

// ---- Date fields -------------------------------------------------------------------------------

TEST(HistoryDates, MessagesAndRanges) {
    struct Case {
        std::vector<std::string> f; // y1 m1 d1 y2 m2 d2
        bool range;
        std::string message;
        int field;
        std::string from, to;
    };
    const std::vector<Case> cases = {
        {{"2026", "12", "13", "", "", ""}, false, "", -1, "20261213", "20261213"},
        {{"2026", "2", "", "", "", ""}, false, "", -1, "20260201", "20260228"},
        {{"2026", "*", "*", "", "", ""}, false, "", -1, "20260101", "20261231"},
        {{"2025", "11", "", "2026", "", ""}, true, "", -1, "20251101", "20261231"},
        {{"", "", "", "", "", ""}, false, "", -1, "", ""},
        {{"20x6", "", "", "", "", ""}, false, "年を正しく指定して下さい", 0, "", ""},
        {{"2026", "1a", "", "", "", ""}, false, "月を正しく指定して下さい", 1, "", ""},
        {{"2026", "1", "-3", "", "", ""}, false, "日を正しく指定して下さい", 2, "", ""},
        {{"", "3", "", "", "", ""}, false, "月を指定する場合は年の指定も必要です", 1, "", ""},
        {{"", "", "3", "", "", ""}, false, "日を指定する場合は年の指定も必要です", 2, "", ""},
        {{"2026", "", "3", "", "", ""}, false, "日を指定する場合は月の指定も必要です", 2, "", ""},
        {{"2026", "2", "30", "", "", ""}, false, "日付の値が不正です", 2, "", ""},
        {{"2026", "13", "", "", "", ""}, false, "日付の値が不正です", 1, "", ""},
        {{"2026", "1", "1", "2026", "x", ""}, true, "月を正しく指定して下さい", 4, "", ""},
        {{"2026", "1", "1", "2026", "x", ""}, false, "", -1, "20260101", "20260101"},
    };
    for (const Case& c : cases) {
        const DateRangeCheck r = CheckHistoryDates(c.f[0], c.f[1], c.f[2], c.range, c.f[3], c.f[4], c.f[5]);
        EXPECT_EQ(r.ok, c.message.empty()) << c.f[0] << "/" << c.f[1] << "/" << c.f[2];
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.field, c.field) << c.message;
        if (r.ok) {
            EXPECT_EQ(r.from ? r.from->Ymd() : "", c.from);
            EXPECT_EQ(r.to ? r.to->Ymd() : "", c.to);
        }
    }
}

// ---- Search ------------------------------------------------------------------------------------

// A history of three JRA races and one NAR race on two days, folded and searched.
class HistorySearch : public ::testing::Test {
protected:
    void SetUp() override {
        // 20261212 06R11: quinella box 1-2-3 x2 units, pays 1-3 870; a win on 5 loses.
        // 20261212 06R12: wide 4-9 x1; horse 9 scratched: refunded in full.
        // 20261213 09R01: trifecta, payouts not stored yet.
        // 20261212 44R03 (NAR): win on 4 x5 pays 310.
        VoteLine a;
        a.date = "20261212", a.course = "06", a.race = "11", a.type = 4, a.form = "2", a.masks = Masks({1, 2, 3});
        a.units = 2;
        VoteLine b = a;
        b.type = 1, b.form = "0", b.masks = Masks({5}), b.units = 10, b.time = "10:20";
        VoteLine c = a;
        c.race = "12", c.type = 5, c.form = "0", c.masks = Masks({4}, {9}), c.units = 1;
        VoteLine d = a;
        d.date = "20261213", d.course = "09", d.race = "01", d.type = 8, d.form = "0", d.masks = Masks({1}, {2}, {3});
        d.units = 1;
        VoteLine n = a;
        n.tag = "NARGATELOG001", n.course = "44", n.race = "03", n.type = 1, n.form = "0", n.masks = Masks({4});
        n.units = 5;
        test::WriteVoteLog(dir.Path(), "ipat261212101500.log", {a.Text(), b.Text(), c.Text(), d.Text()});
        test::WriteVoteLog(dir.Path(), "nar261212101600.log", {n.Text()});
        test::WritePayoutDay(dir.Path(), "20261212", true,
                             {HrRecord("20261212", "06", 11).Pay(1, 0, "07", 450).Pay(4, 0, "0103", 870),
                              HrRecord("20261212", "06", 12).RefundFlag(5).Scratched(9)});
        test::WritePayoutDay(dir.Path(), "20261212", false, {HrRecord("20261212", "44", 3).Pay(1, 0, "04", 310)});
        const FoldResult fold = FoldVoteLogs(TohyoLogDir(dir.Path()));
        ASSERT_TRUE(fold.ok) << fold.error;
        ASSERT_EQ(fold.lines, 5);
    }
    HistoryResult Search(HistoryQuery q = {}) { return SearchHistory(dir.Path(), dir / "db", q); }
    TempDir dir;
};

TEST_F(HistorySearch, RacesDetailsAndTotals) {
    const HistoryResult r = Search();
    ASSERT_EQ(r.result, 0) << r.message;
    ASSERT_EQ(r.races.size(), 4u);
    struct Expect {
        std::string date, course;
        int race, bets, points;
        int64_t amount, payout, refund;
        bool hit, judged;
    };
    const std::vector<Expect> expected = {
        {"20261212", "06", 11, 2, 4, 1600, 1740, 0, true, true},
        {"20261212", "06", 12, 1, 1, 100, 0, 100, false, true},
        {"20261212", "44", 3, 1, 1, 500, 1550, 0, true, true},
        {"20261213", "09", 1, 1, 1, 100, 0, 0, false, false},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        const RaceBetInfo& x = r.races[i];
        const Expect& e = expected[i];
        EXPECT_EQ(std::tie(x.date, x.course, x.race, x.bets, x.points, x.amount, x.payout, x.refund, x.hit, x.judged),
                  std::tie(e.date, e.course, e.race, e.bets, e.points, e.amount, e.payout, e.refund, e.hit, e.judged))
            << "race " << i;
    }
    // The bets of a race: type and form ascending.
    EXPECT_EQ(r.details[r.races[0].firstBet].betType, 1);
    EXPECT_EQ(r.details[r.races[0].firstBet + 1].betType, 4);
    EXPECT_EQ(DetailKaimeText(r.details[r.races[0].firstBet + 1]), "馬連 BOX 01,02,03");

    // Totals over judged races: stakes 1600 + 100 + 500, refund 100, payouts 1740 + 1550.
    const HistoryTotals& t = r.totals;
    EXPECT_EQ(t.races, 4);
    EXPECT_EQ(t.amount, 2200);
    EXPECT_EQ(t.refund, 100);
    EXPECT_EQ(t.netAmount, 2100);
    EXPECT_EQ(t.payout, 3290);
    EXPECT_EQ(t.profit, 3290 + 100 - 2200);
    EXPECT_EQ(t.raceHitRate, "100.0%") << "a refunded race and a race not yet judged are not rated";
    EXPECT_EQ(t.returnRate, "154.1%");
}

TEST_F(HistorySearch, JudgedLinesAreWrittenBackAndAPendingRaceIsJudgedAfterItsImport) {
    Search();
    const std::string day = ReadFileBytes(TohyoLogDir(dir.Path()) / "2026" / "12" / "skjra20261212.txt").value_or("");
    EXPECT_NE(day.find(",1,1,1740,0,0,0,0\r\n"), std::string::npos) << day;

    test::WritePayoutDay(dir.Path(), "20261213", true, {HrRecord("20261213", "09", 1).Pay(8, 0, "010203", 12340)});
    const HistoryResult r = Search();
    EXPECT_EQ(r.judgedNow, 1);
    EXPECT_TRUE(r.races[3].judged);
    EXPECT_EQ(r.races[3].payout, 12340);
    EXPECT_EQ(r.totals.amount, 2300);
}

TEST_F(HistorySearch, JudgedLinesThatCannotBeSavedAreCountedAndTheFileKept) {
    const fs::path day = TohyoLogDir(dir.Path()) / "2026" / "12" / "skjra20261212.txt";
    const std::string before = ReadFileBytes(day).value_or("");
    test::FaultFileSystem full;
    full.FillDisk();
    HistoryResult r;
    {
        ScopedFileSystem use(full);
        r = Search();
    }
    // Both JRA days (one judged, one given its points and amount) and the NAR day.
    EXPECT_EQ(r.unsaved, 3) << full.TraceText();
    EXPECT_EQ(r.races.size(), 4u) << "the races are still shown";
    EXPECT_EQ(ReadFileBytes(day).value_or(""), before);
    EXPECT_EQ(Search().unsaved, 0);
}

TEST_F(HistorySearch, DetailFiltersAndRange) {
    struct Case {
        const char* what;
        HistoryQuery q;
        size_t races;
    };
    HistoryQuery jra, nar, course, type, day, notDetail;
    jra.detail = nar.detail = course.detail = type.detail = true;
    jra.area = HistoryArea::JRA;
    nar.area = HistoryArea::NAR;
    course.course = "09";
    type.betType = 1;
    day.from = day.to = Date{2026, 12, 13};
    notDetail.area = HistoryArea::NAR; // ignored outside "詳細"
    const std::vector<Case> cases = {
        {"中央", jra, 3},  {"地方", nar, 1},    {"場名", course, 1},
        {"賭式", type, 2}, {"one day", day, 1}, {"filters need 詳細", notDetail, 4},
    };
    for (const Case& c : cases) {
        const HistoryResult r = Search(c.q);
        EXPECT_EQ(r.races.size(), c.races) << c.what;
    }
    HistoryQuery none;
    none.from = none.to = Date{2026, 11, 1};
    const HistoryResult r = Search(none);
    EXPECT_EQ(r.result, -902);
    EXPECT_EQ(r.message, "該当する投票履歴データがありません");
}

TEST(HistoryTotals, RatesRoundToATenthAndZeroWhenNothingToRate) {
    EXPECT_EQ(HistoryRateText(1, 3), "33.3%");
    EXPECT_EQ(HistoryRateText(2, 3), "66.7%");
    EXPECT_EQ(HistoryRateText(875, 1000), "87.5%");
    EXPECT_EQ(HistoryRateText(0, 10), "0.0%");
    EXPECT_EQ(HistoryRateText(10, 0), "0.0%");
    std::vector<RaceBetInfo> races(2);
    races[0].judged = races[1].judged = true;
    races[0].amount = races[0].refund = 300; // wholly refunded
    races[1].amount = 200;
    const HistoryTotals t = TotalsOf(races);
    EXPECT_EQ(t.ratedRaces, 1);
    EXPECT_EQ(t.raceHitRate, "0.0%");
    EXPECT_EQ(t.returnRate, "60.0%");
}

} // namespace
} // namespace varnello
