/*
 * Exercises TohyoList, the row list behind the voting screen. Single bets go in through AddKaime
 * and multi-point bets through AddKaimeMulti. Stakes and the check mark are then set by row index,
 * and the selected count and stake are read back through Totals. Extraction, reflecting new odds,
 * the vote checks and started-race detection all work on those same rows, so most tests build a
 * list with Singles and AddFormation and then read Rows(). The last test reads odds through
 * TohyoRaceOdds from odds files written into a temporary folder.
 */
#include "betting/TohyoList.h"

#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "platform/FileIo.h"
#include "racelist/BetModel.h"
#include "support/RaceFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>

using namespace varnello;
using namespace varnello::test;

namespace {

// Each mask has one character per horse number 1 to 18, with horse n at index n-1 (see the
// PositionMask checks below). kMask12 picks horses 1 and 2, kMask345 horses 3 to 5, and kEmpty
// picks none.
const std::string kMask12 = "110000000000000000";
const std::string kMask345 = "001110000000000000";
const std::string kEmpty = "000000000000000000";

// Quinella single bets of race 05-11 with the given odds (tenths), stake 0 like the race list.
TohyoList Singles(const std::vector<int32_t>& odds, const std::string& date = "20240309") {
    TohyoList list;
    // Row i, counted from 1, bets on horses i and i+1, so Singles({20, 30}) gives a 2.0 bet on
    // horses 1 and 2 and a 3.0 bet on horses 2 and 3.
    int h = 1;
    for (int32_t o : odds) {
        // The higher horse is passed first. The first test shows the list orders them itself: 7
        // then 3 gives the text 03-07.
        list.AddKaime(true, "p", 0, 0, h + 1, h, kBetUmaren, 11, "05", date, o);
        ++h;
    }
    // Totals is current before the caller changes anything.
    list.CalcTotal();
    return list;
}

// The caller supplies the point count rather than the list deriving it. 6 matches these masks: 2
// first-place horses, times the 1 horse left for second, times 3 thirds.
void AddFormation(TohyoList& list, int points = 6) {
    list.AddKaimeMulti(true, "f", 0, points, kMask12, kMask12, kMask345, false, kFormFormation, kBetSanrentan, 11, "05",
                       "20240309");
}

} // namespace

TEST(TohyoList, RowsAsAddedShowTheirBetAndOdds) {
    TohyoList list;
    // 153 tenths print as 15.3, and a single bet counts as one point.
    const TohyoRow& q = list.AddKaime(true, "p", 0, 0, 7, 3, kBetUmaren, 11, "05", "20240309", 153);
    EXPECT_EQ(q.kaimeText, "03-07");
    EXPECT_EQ(TohyoOddsText(q.oddsTenths), "15.3");
    EXPECT_EQ(q.points, 1);
    // Horse 3 sets index 2 of position 0, and horse 7 sets index 6 of position 1.
    EXPECT_EQ(q.PositionMask(0), "001000000000000000");
    EXPECT_EQ(q.PositionMask(1), "000000100000000000");
    // The ordered type keeps the order with a '>' sign, and odds of 0 print as empty text rather
    // than 0.0.
    const TohyoRow& e = list.AddKaime(true, "p", 0, 0, 7, 3, kBetUmatan, 11, "05", "20240309", 0);
    EXPECT_EQ(e.kaimeText, "03>07");
    EXPECT_EQ(TohyoOddsText(e.oddsTenths), "");
    // A win bet passes 0 in the first horse slot and its horse in the second; only position 0 gets
    // a mark.
    const TohyoRow& win18 = list.AddKaime(true, "p", 0, 0, 0, 18, kBetTansho, 11, "05", "20240309", 12);
    EXPECT_EQ(win18.PositionMask(0), "000000000000000001");
    EXPECT_EQ(win18.PositionMask(1), kEmpty);

    AddFormation(list);
    // AddFormation hands back no row, so the new row is read from the back of the list.
    const TohyoRow& f = list.Rows().back();
    EXPECT_FALSE(f.IsSingle());
    EXPECT_EQ(f.kaimeText, "ﾌｫｰﾒｰｼｮﾝ １着：01,02 ２着：01,02 ３着：03,04,05");
    // Multi-point rows carry no odds; they stay at 0.
    EXPECT_EQ(f.oddsTenths, 0);
    EXPECT_EQ(f.points, 6);
    EXPECT_EQ(f.PositionMask(2), kMask345);
    EXPECT_EQ(TohyoDateText(f.date), "03/09");
    // The key is the eight-digit date followed by the course code and the two-digit race number,
    // so course "05" race 11 ends in 0511.
    EXPECT_EQ(f.RaceKey(), "202403090511");
}

TEST(TohyoList, SingleBetHorsesOfAHandOff) {
    // unordered types list their horses in the first mask, ordered ones one per position
    EXPECT_EQ(SingleBetHorses(kBetSanrenpuku, {"101000000000000001", kEmpty, kEmpty}), (std::array<int, 3>{1, 3, 18}));
    // For the ordered type each position has its own mask, so the order of the positions is kept
    // (18, 1, 3).
    EXPECT_EQ(SingleBetHorses(kBetSanrentan, {"000000000000000001", "100000000000000000", "001000000000000000"}),
              (std::array<int, 3>{18, 1, 3}));
    EXPECT_EQ(SingleBetHorses(kBetTansho, {"000010000000000000", kEmpty, kEmpty}), (std::array<int, 3>{5, 0, 0}));
}

// Totals counts the selected rows, not the points. The six-point formation at 300 adds 1 to the
// count but 6 × 300 = 1800 to the stake.
TEST(TohyoList, TotalsCountSelectedRowsNotPointsAndStopAtARowWithoutText) {
    TohyoList list = Singles({20, 30});
    AddFormation(list, 6);
    ASSERT_TRUE(list.SetStake(0, 100));
    ASSERT_TRUE(list.SetStake(1, 200));
    ASSERT_TRUE(list.SetStake(2, 300));
    EXPECT_EQ(list.Totals().selected, 3);
    EXPECT_EQ(list.Totals().stake, 100 + 200 + 6 * 300);
    // SetSelected refreshes the totals itself; unchecking row 1 drops its 200 and its row.
    list.SetSelected(1, false);
    EXPECT_EQ(list.Totals().selected, 2);
    EXPECT_EQ(list.Totals().stake, 100 + 1800);
    // a row without a bet text ends the count
    list.MutableRows()[1].kaimeText.clear();
    list.CalcTotal();
    EXPECT_EQ(list.Totals().selected, 1);
    EXPECT_EQ(list.Totals().stake, 100);
}

TEST(TohyoList, StakesAreWholeHundredsAndDrivePayouts) {
    TohyoList list = Singles({24});
    AddFormation(list, 6);
    // Stakes must be whole hundreds above zero and below a ceiling that 10,000,000 exceeds. Each
    // refused value returns false.
    for (int64_t bad : {50, 150, -100, 10'000'000})
        EXPECT_FALSE(list.SetStake(0, bad)) << bad;
    // A refused stake leaves the earlier value, 0 here.
    EXPECT_EQ(list.Rows()[0].stake, 0);
    ASSERT_TRUE(list.SetStake(0, 600));
    // Payout is stake times odds in tenths over ten: 600 × 24 / 10 = 1440.
    EXPECT_EQ(list.Rows()[0].payout, 1440);
    ASSERT_TRUE(list.SetStake(1, 500));
    // TotalStake is stake times points: 500 × 6 = 3000.
    EXPECT_EQ(list.Rows()[1].TotalStake(), 3000);
    EXPECT_FALSE(list.Rows()[1].payout.has_value()); // multi-point rows have no odds
}

TEST(TohyoList, ExtractionFiltersSingleBetsByOdds) {
    // Odds 4.9, 5.0, none, 10.1 and 10.0, followed by one formation row at index 5.
    TohyoList list = Singles({49, 50, 0, 101, 100});
    AddFormation(list);
    list.SetSelected(1, false); // extraction checks a passing single bet again
    // With a lower limit only, 5.0 passes (the limit is inclusive), while 4.9, the row without
    // odds and the formation fail. An empty string means something matched.
    EXPECT_EQ(list.Extract({"5.0", "", false}), "");
    std::vector<bool> selected;
    for (const TohyoRow& r : list.Rows())
        selected.push_back(r.selected);
    EXPECT_EQ(selected, (std::vector<bool>{false, true, false, true, true, false}));
    // Extract recomputes the totals itself, with no CalcTotal call in between.
    EXPECT_EQ(list.Totals().selected, 3);

    // With the flag set, the second value is an upper limit and is also inclusive. 4.9, 5.0 and
    // 10.0 pass; 10.1 and the row without odds fail.
    EXPECT_EQ(list.Extract({"3.0", "10.0", true}), "");
    selected.clear();
    for (const TohyoRow& r : list.Rows())
        selected.push_back(r.selected);
    EXPECT_EQ(selected, (std::vector<bool>{true, true, false, false, true, false}));

    // Nothing reaches 200, so every row ends unchecked and the no-match message comes back.
    EXPECT_EQ(list.Extract({"200", "", false}), kTohyoNoMatchMessage);
    EXPECT_EQ(list.Totals().selected, 0);
}

TEST(TohyoList, AListOfMultiPointRowsExtractsNothing) {
    TohyoList list;
    AddFormation(list);
    AddFormation(list);
    list.CalcTotal();
    // Even with no limits at all, a multi-point row never passes extraction.
    EXPECT_EQ(list.Extract({"", "", false}), kTohyoNoMatchMessage);
    for (const TohyoRow& r : list.Rows())
        EXPECT_FALSE(r.selected);
}

TEST(TohyoList, NewOddsOfARaceReplaceOrUncheck) {
    TohyoList list = Singles({24, 56});
    // A row of race 12, which the refresh of race 11 below must leave alone.
    list.AddKaime(true, "p", 0, 0, 2, 1, kBetUmaren, 12, "05", "20240309", 77); // another race
    for (size_t i = 0; i < 3; ++i)
        list.SetStake(i, 100);
    // The lookup returns 3.1 for the bet starting at horse 1 and 0 (gone from the table) for the
    // other race 11 bet.
    list.ReflectNewOdds("202403090511", [](const TohyoRow& r) { return r.horses[0] == 1 ? 31 : 0; });
    EXPECT_EQ(list.Rows()[0].oddsTenths, 31);
    // The payout follows the new odds at once: 100 × 31 / 10 = 310.
    EXPECT_EQ(list.Rows()[0].payout, 310);
    EXPECT_TRUE(list.Rows()[0].selected);
    // the bet vanished from the odds: no odds, no payout, unchecked
    EXPECT_EQ(list.Rows()[1].oddsTenths, 0);
    EXPECT_FALSE(list.Rows()[1].payout.has_value());
    EXPECT_FALSE(list.Rows()[1].selected);
    // Rows of another race key keep their odds without the lookup being asked.
    EXPECT_EQ(list.Rows()[2].oddsTenths, 77);
    // The unchecked row drops out of the count without a CalcTotal call.
    EXPECT_EQ(list.Totals().selected, 2);
}

// One case of CheckVote: a setup run on a fresh two-row list, the side and UmaConn flags passed
// in, and the expected message and the row it points at (-1 for none).
struct VoteCase {
    const char* name;
    std::function<void(TohyoList&)> setUp;
    bool jra;
    bool umaConn;
    const char* message;
    int row;
};

TEST(TohyoList, VoteChecksInOrder) {
    // The cases run in the order the checks are made. An empty or wholly unchecked list gives the
    // no-bet message; no stake on any row gives the zero-total message; a checked row still at 0
    // beside staked rows gives the no-stake message and its index. The non-JRA side without
    // UmaConn gives the UmaConn message.
    const VoteCase cases[] = {
        {"empty list", [](TohyoList& l) { l.ClearKaime(); }, true, true, kTohyoNoBetMessage, -1},
        {"nothing selected",
         [](TohyoList& l) {
             for (size_t i = 0; i < l.Size(); ++i)
                 l.SetSelected(i, false);
         },
         true, true, kTohyoNoBetMessage, -1},
        {"no stake anywhere", [](TohyoList&) {}, true, true, kTohyoZeroTotalMessage, -1},
        {"one selected row at 0 yen", [](TohyoList& l) { l.SetStake(0, 100); }, true, true, kTohyoNoStakeMessage, 1},
        {"unselected rows may stay at 0",
         [](TohyoList& l) {
             l.SetStake(0, 100);
             l.SetSelected(1, false);
         },
         true, true, "", -1},
        {"NAR needs UmaConn",
         [](TohyoList& l) {
             l.SetStake(0, 100);
             l.SetStake(1, 100);
         },
         false, false, kTohyoNeedUmaConnMessage, -1},
        {"NAR with UmaConn",
         [](TohyoList& l) {
             l.SetStake(0, 100);
             l.SetStake(1, 100);
         },
         false, true, "", -1},
    };
    for (const VoteCase& c : cases) {
        TohyoList list = Singles({24, 56});
        c.setUp(list);
        // Recomputes the totals that CheckVote reads, whatever the setup changed.
        list.CalcTotal();
        const TohyoVoteCheck check = list.CheckVote(c.jra, c.umaConn);
        EXPECT_EQ(check.message, c.message) << c.name;
        // Every failure returns -900 and success returns 0.
        EXPECT_EQ(check.result, std::string(c.message).empty() ? 0 : -900) << c.name;
        EXPECT_EQ(check.row, c.row) << c.name;
        // The installer is asked for exactly when the side is not JRA and UmaConn is missing.
        EXPECT_EQ(check.openInstaller, !c.jra && !c.umaConn) << c.name;
    }
}

TEST(TohyoList, TheLimitCountsSelectedRowsNotPoints) {
    // The limit differs by side but always counts rows. Each row here has 60 points, so points
    // alone would pass any limit long before the row count does.
    for (const auto& [jra, limit] : {std::pair{true, kTohyoLimitJra}, std::pair{false, kTohyoLimitNar}}) {
        TohyoList list;
        for (int i = 0; i < limit + 1; ++i)
            list.AddKaimeMulti(true, "p", 100, 60, kMask12, kMask12, kMask345, false, kFormFormation, kBetSanrentan,
                               1 + i % 12, "05", "20240309");
        // Leaves exactly `limit` rows checked, which must still pass.
        list.SetSelected(static_cast<size_t>(limit), false);
        EXPECT_EQ(list.CheckVote(jra, true).result, 0) << limit;
        EXPECT_EQ(list.VoteRows(jra).size(), static_cast<size_t>(limit));
        list.SetSelected(static_cast<size_t>(limit), true);
        // One row over the limit gives a message built from the limit number.
        EXPECT_EQ(list.CheckVote(jra, true).message, std::to_string(limit) + "点を超える投票はできません");
    }
}

TEST(TohyoList, VoteRowsAreTheSelectedStakedRowsInOrder) {
    TohyoList list = Singles({24, 56, 77, 88});
    list.SetStake(0, 300);
    list.SetStake(1, 100);
    list.SetStake(3, 200);
    list.SetSelected(1, false);
    // VoteRows keeps list order and drops both the unchecked row 1 and row 2, which has no stake.
    const std::vector<TohyoRow> rows = list.VoteRows(true);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].horses[0], 1);
    EXPECT_EQ(rows[0].stake, 300);
    EXPECT_EQ(rows[1].horses[0], 4);
}

TEST(TohyoList, StartedRaces) {
    TohyoList list = Singles({24, 56});
    // Start times are four-digit hours and minutes on each row's own date.
    list.MutableRows()[0].startTime = "1540";
    list.MutableRows()[1].startTime = "1625";
    const Date day{2024, 3, 9};
    // A race counts as started only once the clock is past its minute: 15:40:00 is not, 15:40:01
    // is.
    EXPECT_FALSE(list.HoldsStartedRace({day, 15, 40, 0, 0}, false)); // not before the minute has passed
    EXPECT_TRUE(list.HoldsStartedRace({day, 15, 40, 1, 0}, false));
    // Any time on the day before is never taken for started, and any time on the day after always
    // is.
    EXPECT_FALSE(list.HoldsStartedRace({day.AddDays(-1), 23, 0, 0, 0}, false));
    EXPECT_TRUE(list.HoldsStartedRace({day.AddDays(1), 9, 0, 0, 0}, false));
    list.SetSelected(0, false);
    // With the second argument true only checked rows count: row 0 is unchecked, and row 1's 16:25
    // start is still ahead at 16:00.
    EXPECT_FALSE(list.HoldsStartedRace({day, 16, 0, 0, 0}, true));
    EXPECT_TRUE(list.HoldsStartedRace({day, 16, 0, 0, 0}, false));
    // a row without a known start time is never taken for started
    list.MutableRows()[0].startTime.clear();
    // TohyoRaceStarted checks a single row directly, here three days later.
    EXPECT_FALSE(TohyoRaceStarted(list.Rows()[0], {day.AddDays(3), 0, 0, 0, 0}));
}

// The voting screen's odds come from a race model of its own, race by race, and follow a
// refreshed table.
TEST(TohyoRaceOdds, ReadsOddsThroughItsOwnRaceModel) {
    // The config and the error log both live in the temporary folder, so each run reads only the
    // odds files this test writes.
    TempDir dir;
    TConfig config(dir.Path(), nullptr);
    TErrorLog log(dir / "logs", nullptr);
    // Writes each of the six odds kinds for one race of the day into the db folder. A later call
    // rewrites the same files.
    auto store = [&](int race, const OddsOptions& o) {
        for (const char* kind : {"O1", "O2", "O3", "O4", "O5", "O6"})
            WriteFile(dir.Path() / "db" / "JRA" / kind / "2024" / "0309.DAT",
                      JoinLinesCrLf({MakeOdds(kind, {"20240309", "05", race}, o)}));
    };
    OddsOptions interim;
    // Data kind '1' stores interim odds; default OddsOptions store final ones, as the later store
    // call shows.
    interim.dataKind = '1';
    store(11, interim);

    TohyoList list;
    TohyoRaceOdds odds(config, Side::JRA, &log);
    TohyoRow probe;
    probe.date = "20240309", probe.courseCode = "05", probe.raceNumber = 11, probe.betType = kBetUmaren;
    probe.horses = {7, 3, 0};
    // Odds are read lazily: nothing is loaded until the first Lookup.
    EXPECT_FALSE(odds.AnyOddsLoaded());
    // The stored quinella odds are looked up under horses 3 and 7 although the row lists 7 first.
    EXPECT_EQ(odds.Lookup(probe), QuinellaOddsOf(3, 7));
    EXPECT_TRUE(odds.AnyOddsLoaded());
    // IsFinalOddsStored checks the stored files. It turns true right after the final odds are
    // written, with no Forget in between.
    EXPECT_FALSE(odds.IsFinalOddsStored(probe));
    probe.betType = kBetSanrentan, probe.horses = {7, 3, 1};
    EXPECT_EQ(odds.Lookup(probe), TrifectaOddsOf(7, 3, 1));
    // another race without odds
    TohyoRow other = probe;
    other.raceNumber = 12;
    // A race without stored odds looks up as 0.
    EXPECT_EQ(odds.Lookup(other), 0);

    // the final odds arrive: a forgotten race is read again
    OddsOptions final;
    store(11, final);
    EXPECT_TRUE(odds.IsFinalOddsStored(probe));
    // Forget drops the races already read, so the next Lookup reads the rewritten files.
    odds.Forget();
    // Starts the row at odds 1 (0.1) so the refresh below visibly replaces it.
    list.AddKaime(true, "p", 100, 0, 7, 3, kBetUmaren, 11, "05", "20240309", 1);
    list.ReflectNewOdds("202403090511", [&](const TohyoRow& r) { return odds.Lookup(r); });
    EXPECT_EQ(list.Rows()[0].oddsTenths, QuinellaOddsOf(3, 7));
}
