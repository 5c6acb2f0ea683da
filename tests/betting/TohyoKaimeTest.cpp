// The vote sender: bet records, vote-log lines, pages of 50, the answers of a failed or unanswered
// page, vote logs that cannot be written, and the NAR vote through the practice account.
#include "betting/KaimeRecords.h"
#include "betting/PracticeRakutenAccount.h"
#include "betting/TTohyoKaime.h"
#include "betting/VoteLog.h"
#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "platform/FileIo.h"
#include "platform/FolderLink.h"
#include "support/FaultFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <utility>

using namespace varnello;
using varnello::test::TempDir;

namespace {

// Builds a horse mask of `length` characters, all '0' except a '1' at index h-1 for each horse, so
// horse 1 is the first character; for example, MaskOf({5, 7}) has '1' at indices 4 and 6 of 18.
std::string MaskOf(std::initializer_list<int> horses, size_t length = 18) {
    std::string m(length, '0');
    for (int h : horses)
        m[static_cast<size_t>(h - 1)] = '1';
    return m;
}

// A single bet row on course "06" that is selected by default; horses b and c stay 0 when the bet
// type uses fewer horses.
TohyoRow Single(int type, int a, int b = 0, int c = 0, int32_t stake = 100, std::string date = "20261213",
                int race = 11) {
    TohyoRow r;
    r.date = date;
    r.courseCode = "06";
    r.raceNumber = race;
    r.betType = type;
    r.horses = {a, b, c};
    r.stake = stake;
    return r;
}

// Starts from a Single with no horses and the given stake, then carries the selection only in the
// three masks, with `points` as the row's number of combinations.
TohyoRow Multi(int type, int form, bool multi, std::string m1, std::string m2, std::string m3, int points,
               int32_t stake = 100) {
    TohyoRow r = Single(type, 0, 0, 0, stake);
    r.betForm = form;
    r.multi = multi;
    r.masks = {m1, m2, m3};
    r.points = points;
    return r;
}

// Saturday 2026-12-12 at 21:05:07; the log lines' "20261212" and "21:05" and the file name
// "ipat261212210507.log" all come from this moment.
const DateTime kSaturdayEvening{{2026, 12, 12}, 21, 5, 7};

// Installs a clock that always returns `t` for its lifetime and restores the default clock by
// passing an empty function when destroyed.
class FixedClock {
public:
    explicit FixedClock(DateTime t) {
        SetClockForTesting([t] { return t; });
    }
    ~FixedClock() { SetClockForTesting({}); }
};

// Reads every file of the folder in sorted order and joins their lines; a file that cannot be read
// adds no lines because of value_or("").
std::vector<std::string> LogLines(const std::filesystem::path& folder) {
    std::vector<std::string> lines;
    for (const DirEntry& e : ListSorted(folder))
        for (const std::string& line : SplitLines(ReadFileBytes(e.path).value_or("")))
            lines.push_back(line);
    return lines;
}

} // namespace

TEST(KaimeRecords, JraRecordsOfSingleAndMultiRows) {
    // A stake of 250 yen is carried as "00002" units of 100 yen, so the 50 yen left over is
    // dropped; 100 and 300 below give "00001" and "00003".
    EXPECT_EQ(JraRecord(Single(1, 18, 0, 0, 250)), "0121306110"
                                                   "1" +
                                                       MaskOf({18}) + MaskOf({}) + MaskOf({}) +
                                                       "00002"
                                                       "0"
                                                       "0");
    // Horse 19 does not fit an 18-character mask, so the second mask stays empty and only horse 3
    // is carried.
    EXPECT_EQ(JraRecord(Single(8, 3, 19, 0, 100)), "0121306110"
                                                   "8" +
                                                       MaskOf({3}) + MaskOf({}) + MaskOf({}) +
                                                       "00001"
                                                       "0"
                                                       "0");
    const std::string a = MaskOf({2}), p = MaskOf({5, 7});
    // The final "1" is the multi flag, and the masks keep the row's order: axis, empty, partners.
    EXPECT_EQ(JraRecord(Multi(6, 3, true, a, MaskOf({}), p, 4, 300)), "0121306113"
                                                                      "6" +
                                                                          a + MaskOf({}) + p +
                                                                          "00003"
                                                                          "0"
                                                                          "1");
}

TEST(KaimeRecords, NarRecordsAndTheirLogLinesGoBackToTheProgramsCodes) {
    // A single bet on horse 17 cannot be voted on a southern-Kanto track: its mask stays empty.
    EXPECT_EQ(NarRecord(Single(1, 17)), "01213061110" + std::string(72, '0') +
                                            "00001"
                                            "00");
    // The first character of this two-character field is the NAR type code, '5' for type 4 as in
    // the table below.
    EXPECT_EQ(NarRecord(Single(4, 3, 7)).substr(9, 2), "50");

    // A trifecta wheel with the axis first carries its partners in the second mask, and the log
    // has them in the third again.
    const std::string axis = MaskOf({1}), partners = MaskOf({2, 3, 4});
    const std::string rec = NarRecord(Multi(8, 3, false, axis, MaskOf({}), partners, 6));
    EXPECT_EQ(rec.substr(9, 2), "91");
    // Each 18-character mask is padded with six zeros to 24, so three masks fill the 72
    // characters; the partners move from the row's third mask into the second slot here.
    EXPECT_EQ(rec.substr(11, 72), axis + "000000" + partners + "000000" + MaskOf({}) + "000000");
    // The log line masks the login id to its first three characters plus "*****", and puts the
    // partners back into the third mask.
    const auto line = NarVoteLogLine(rec, "20261213", {"rakuten-user", 0}, kSaturdayEvening);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "NARGATELOG001,20261212,0000,21:05,00,20261213,06,11,8,3," + axis + MaskOf({}) + partners +
                         ",0,00001,rak*****,0");

    // The NAR code of every bet type, both ways ("4" is a NAR type the program does not sell).
    const std::pair<int, char> narTypes[] = {{1, '1'}, {2, '2'}, {3, '3'}, {4, '5'},
                                             {5, '7'}, {6, '6'}, {7, '8'}, {8, '9'}};
    // Every sellable type must map to its NAR code and back unchanged.
    for (const auto& [type, code] : narTypes) {
        EXPECT_EQ(NarBetTypeCode(type), code) << type;
        EXPECT_EQ(BetTypeOfNarCode(code), type) << code;
    }
    // The unsold NAR code '4' maps to 9, and 9 maps to '0', so it never turns back into a code
    // that is sent.
    EXPECT_EQ(BetTypeOfNarCode('4'), 9);
    EXPECT_EQ(NarBetTypeCode(9), '0');

    // Every form the screens make survives the trip to the NAR codes and back.
    for (int type = 1; type <= 8; ++type) {
        for (int form : {0, 1, 3, 4, 5, 6, 7, 8})
            EXPECT_EQ(BetFormOfNarCode(NarBetFormCode(type, form)), form) << type << "/" << form;
    }
    EXPECT_EQ(NarBetFormCode(6, 2), '4');
    EXPECT_EQ(NarBetFormCode(7, 2), '3');
    EXPECT_EQ(NarBetFormCode(1, 2), '0');
}

TEST(KaimeRecords, LogLineCarriesTheRaceDateNotTheDayOfVoting) {
    // Bought on Saturday evening for Sunday's race: filed under Sunday.
    const std::string rec = JraRecord(Single(4, 3, 7, 0, 1000));
    // The sixth field is the race date passed in ("20261213"), while the second field is the
    // clock's day ("20261212"); a stake of 1000 becomes "00010".
    const auto line = JraVoteLogLine(rec, "20261213", {"QZ7XK2WM", 2}, kSaturdayEvening);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "BETGATELOG001,20261212,0000,21:05,00,20261213,06,11,4,0," + MaskOf({3}) + MaskOf({7}) +
                         MaskOf({}) + ",0,00010,QZ7*****,2");
    // A record one character short yields no log line at all.
    EXPECT_FALSE(JraVoteLogLine(rec.substr(1), "20261213", {}, kSaturdayEvening));
}

TEST(KaimeRecords, MultiBetsAreLoggedAsMulti) {
    const std::string axis = MaskOf({2}), partners = MaskOf({5, 7}), none = MaskOf({});
    const std::string jra = JraRecord(Multi(6, 3, true, axis, none, partners, 4, 300));
    const auto jraLine = JraVoteLogLine(jra, "20261213", {"QZ7XK2WM", 2}, kSaturdayEvening);
    ASSERT_TRUE(jraLine);
    EXPECT_EQ(*jraLine, "BETGATELOG001,20261212,0000,21:05,00,20261213,06,11,6,3," + axis + none + partners +
                            ",1,00003,QZ7*****,2");

    // With form 1 the partners stay in the second mask, both in the record and in the log line,
    // unlike the form-3 wheel above where they were moved.
    const std::string nar = NarRecord(Multi(6, 1, true, axis, partners, none, 4, 200));
    EXPECT_EQ(nar.substr(9, 2), "69");
    // Offset 83 is the 11 leading characters plus 72 mask characters: "00002" units for 200 yen,
    // then "0", then the multi flag "1".
    EXPECT_EQ(nar.substr(83, 7), "00002"
                                 "0"
                                 "1");
    const auto narLine = NarVoteLogLine(nar, "20261213", {"rakuten-user", 0}, kSaturdayEvening);
    ASSERT_TRUE(narLine);
    EXPECT_EQ(*narLine, "NARGATELOG001,20261212,0000,21:05,00,20261213,06,11,6,1," + axis + partners + none +
                            ",1,00002,rak*****,0");
}

// Points count ordered or unordered combinations of distinct horses drawn from the masks.
TEST(KaimeRecords, PointsAsTheRecordsCarryThem) {
    const std::string none = MaskOf({});
    // For example, type 8 form 1 with masks {1,2}, {1,2,3}, {3,4} yields 1-2-3, 1-2-4, 1-3-4,
    // 2-1-3, 2-1-4 and 2-3-4, which is 6 points.
    struct Case {
        int type, form;
        bool multi;
        std::array<std::string, 3> masks;
        int points;
    } cases[] = {
        {8, 2, false, {MaskOf({1, 2, 3}), none, none}, 6},        // trifecta box
        {7, 2, false, {MaskOf({1, 2, 3}), none, none}, 1},        // trio box
        {6, 3, true, {MaskOf({2}), none, MaskOf({5, 7})}, 4},     // exacta wheel multi
        {8, 3, false, {MaskOf({1}), none, MaskOf({2, 3, 4})}, 6}, // trifecta, axis first
        {7, 6, false, {MaskOf({1}), MaskOf({2}), MaskOf({3, 4, 5})}, 3},
        {8, 1, false, {MaskOf({1, 2}), MaskOf({1, 2, 3}), MaskOf({3, 4})}, 6},
        {4, 3, false, {MaskOf({5}), none, MaskOf({5, 6})}, 1}, // the axis is no partner
    };
    // Each case is labelled type/form so a failing row can be found.
    for (const Case& c : cases)
        EXPECT_EQ(RecordLayoutPoints(c.type, c.form, c.multi, c.masks), c.points) << c.type << "/" << c.form;
}

// The year is chosen to put month and day nearest to today. 2028-02-29 wins from 2027-06-01
// because 2027 has no such day and 2024 is further back.
TEST(KaimeRecords, NearestRaceDateOfMonthAndDay) {
    struct Case {
        const char* mmdd;
        Date today;
        std::optional<Date> expected;
    } cases[] = {
        {"1213", {2026, 12, 12}, Date{2026, 12, 13}}, {"0103", {2026, 12, 30}, Date{2027, 1, 3}}, // across the new year
        {"1230", {2027, 1, 2}, Date{2026, 12, 30}},                                               // back across it
        {"0229", {2027, 6, 1}, Date{2028, 2, 29}}, // only leap years have it
        {"1332", {2026, 12, 12}, std::nullopt},       {"12a3", {2026, 12, 12}, std::nullopt},
    };
    // An impossible month or a non-digit character yields nullopt instead of a date.
    for (const Case& c : cases)
        EXPECT_EQ(NearestRaceDate(c.mmdd, c.today), c.expected) << c.mmdd;
}

namespace {

// Plays back the queued answers one page at a time. When the queue is empty, it answers '0'
// (bought) for every record of the page and charges 100 yen each.
class ScriptedGateway : public IpatGateway {
public:
    std::deque<IpatPageResult> answers; // when empty: every record bought at 100 yen a unit
    std::vector<std::string> pages;

    // The page is recorded before any answer, so a test can count pages even when the answer
    // fails.
    IpatPageResult Bet(const IpatCodes&, const std::string& page, int) override {
        pages.push_back(page);
        // Records of a page are of fixed length, so the record count is the page length divided by
        // kJraRecordLength.
        const size_t count = page.size() / kJraRecordLength;
        IpatPageResult r;
        if (!answers.empty()) {
            r = answers.front();
            answers.pop_front();
        } else {
            r.flags.assign(count, '0');
            r.konyuKingaku = static_cast<int32_t>(count) * 100;
        }
        return r;
    }
    int GetZandaka(const IpatCodes&, IpatZandaka& out) override {
        // Reports a purchase limit of 15000, which covers the 12000 yen of the largest run here.
        out.konyuGendogaku = 15000;
        return 0;
    }
    int SokuPatNyukin(const IpatCodes&) override { return 0; }
};

// A page answer with result `code` and '1' in all 50 flags, so no record of a full page is counted
// as bought.
IpatPageResult Failed(int code) {
    IpatPageResult r;
    r.result = code;
    r.flags = std::string(50, '1');
    return r;
}

class SenderTest : public ::testing::Test {
protected:
    // The codes are filled in so that a send never needs the codes dialog; the vote logs land
    // under the temporary folder.
    SenderTest() : config(dir.Path(), nullptr), log(dir / "logs", nullptr) {
        config.IpatInetId = "QZ7XK2WM";
        config.IpatKanyushaNo = "87654329";
        config.IpatAnshoNo = "5917";
        config.IpatParsNo = "8362";
        config.IpatSlot = 2;
    }
    // A sender using this fixture's gateway, with no folder link and an empty dialog callback.
    TTohyoKaime Sender() { return TTohyoKaime({&config, &log, &gate, nullptr, {}}); }

    // n different selected rows (up to 216), stakes of 100 yen.
    std::vector<TohyoKaimeRecord> Records(size_t n) {
        // Horse i % 18 + 1 in race i / 18 % 12 + 1 gives 216 distinct bets before repeating; for
        // example, i = 60 is horse 7 in race 4.
        std::vector<TohyoRow> rows;
        for (size_t i = 0; i < n; ++i)
            rows.push_back(
                Single(1, static_cast<int>(i % 18) + 1, 0, 0, 100, "20261213", static_cast<int>(i / 18 % 12) + 1));
        return TTohyoKaime::JraRecords(rows);
    }

    TempDir dir;
    TConfig config;
    TErrorLog log;
    ScriptedGateway gate;
    FixedClock clock{kSaturdayEvening};
};

} // namespace

TEST_F(SenderTest, RowsBecomeRecordsOnlyWhenSelectedWithAStakeOfAHundredYen) {
    // Stakes of 0 and 99 yen are below the 100-yen unit, and the 500-yen row is deselected, so
    // only the first row is kept.
    std::vector<TohyoRow> rows{Single(1, 1, 0, 0, 100), Single(1, 2, 0, 0, 0), Single(1, 3, 0, 0, 99),
                               Single(1, 4, 0, 0, 500)};
    rows[3].selected = false;
    const auto records = TTohyoKaime::JraRecords(rows);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].record, JraRecord(rows[0]));
    EXPECT_EQ(records[0].raceDate, "20261213");
}

TEST_F(SenderTest, PagesOfFiftyAndAFailedSecondPageLeavesTheFirstLogged) {
    TTohyoKaime sender = Sender();
    const auto records = Records(120);
    // 120 records go as pages of 50, 50 and 20, and the default answers charge 120 × 100 = 12000
    // yen.
    TohyoSendResult all = sender.SendJRA(records, kTohyoLimitJra, kSaturdayEvening.date);
    ASSERT_EQ(gate.pages.size(), 3u);
    EXPECT_EQ(gate.pages[0].size(), 50 * kJraRecordLength);
    EXPECT_EQ(gate.pages[2].size(), 20 * kJraRecordLength);
    EXPECT_EQ(all.state, TohyoSendState::Done);
    EXPECT_EQ(all.amount, 12000);
    // Three pages in one second: one file.
    EXPECT_EQ(ListSorted(dir / "TohyoLog").size(), 1u);
    EXPECT_EQ(LogLines(dir / "TohyoLog").size(), 120u);
    EXPECT_TRUE(log.ShowDialog());

    // The first run's log is removed so the second run's lines can be counted alone.
    std::filesystem::remove_all(dir / "TohyoLog");
    gate.pages.clear();
    gate.answers = {IpatPageResult{0, 5000, 0, 0, 0, std::string(50, '0')}, Failed(-900)};
    // The last argument confirms the send; without it these bets, voted moments ago, would be
    // refused as repeats.
    TohyoSendResult stopped = sender.SendJRA(records, kTohyoLimitJra, kSaturdayEvening.date, true);
    // Result -900 on page 2 stops the run there: no third page, and only page 1's 50 bought bets
    // are logged.
    EXPECT_EQ(gate.pages.size(), 2u);
    EXPECT_EQ(stopped.state, TohyoSendState::Stopped);
    EXPECT_EQ(stopped.pagesSent, 1);
    EXPECT_EQ(LogLines(dir / "TohyoLog").size(), 50u);
    EXPECT_NE(stopped.message.find("2ページ目"), std::string::npos);
    EXPECT_EQ(sender.Pages()[1].result, -900);
}

TEST_F(SenderTest, OnlyTheBetsTheServiceBoughtAreLogged) {
    TTohyoKaime sender = Sender();
    const auto records = Records(3);
    // Flags "010" mean the service refused the middle bet, so only records 0 and 2 are logged,
    // with 200 yen charged.
    gate.answers = {IpatPageResult{0, 200, 3, 0, 15000, "010"}};
    TohyoSendResult r = sender.SendJRA(records, kTohyoLimitJra, kSaturdayEvening.date);
    const auto lines = LogLines(dir / "TohyoLog");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], *JraVoteLogLine(records[0].record, "20261213", {"QZ7XK2WM", 2}, kSaturdayEvening));
    EXPECT_EQ(lines[1], *JraVoteLogLine(records[2].record, "20261213", {"QZ7XK2WM", 2}, kSaturdayEvening));
    EXPECT_EQ(ListSorted(dir / "TohyoLog")[0].path.filename(), "ipat261212210507.log");
    EXPECT_EQ(r.betsBought, 2u);
}

TEST_F(SenderTest, AnUnansweredVoteWarnsAndGuardsAgainstSendingTheBetsAgain) {
    TTohyoKaime sender = Sender();
    const auto records = Records(60);
    // A -999 answer on the second page leaves its 10 bets (60 − 50) unknown rather than failed,
    // unlike -900 above.
    gate.answers = {IpatPageResult{0, 5000, 0, 0, 0, std::string(50, '0')}, Failed(-999)};
    TohyoSendResult r = sender.SendJRA(records, kTohyoLimitJra, kSaturdayEvening.date);
    EXPECT_EQ(r.state, TohyoSendState::MaybeBought);
    EXPECT_EQ(r.uncertainBets.size(), 10u);
    EXPECT_NE(r.message.find("購入されている可能性があります"), std::string::npos);
    EXPECT_NE(r.message.find("IPATの照会メニュー"), std::string::npos);

    // The same bets again: refused without a word to the service until the user confirms.
    gate.pages.clear();
    TohyoSendResult again = sender.SendJRA(records, kTohyoLimitJra, kSaturdayEvening.date);
    EXPECT_EQ(again.state, TohyoSendState::ResendWarning);
    EXPECT_EQ(again.uncertainBets.size(), 10u);
    EXPECT_TRUE(gate.pages.empty());
    // Another program on the same data folder is warned as well.
    TTohyoKaime other = Sender();
    // The guard also holds for a new sender on the same folder, so the uncertain bets are kept on
    // disk rather than in one sender.
    EXPECT_EQ(other.SendJRA(records, kTohyoLimitJra, kSaturdayEvening.date).state, TohyoSendState::ResendWarning);
    EXPECT_TRUE(gate.pages.empty());
    // A bet that was neither bought nor unanswered goes through as usual.
    EXPECT_EQ(other.SendJRA({Records(61)[60]}, kTohyoLimitJra, kSaturdayEvening.date).state, TohyoSendState::Done);

    TohyoSendResult confirmed = sender.SendJRA(records, kTohyoLimitJra, kSaturdayEvening.date, true);
    EXPECT_EQ(confirmed.state, TohyoSendState::Done);
    // Confirmed and bought: no longer uncertain, but now every bet repeats a vote of the last hours.
    TohyoSendResult repeat = other.SendJRA(records, kTohyoLimitJra, kSaturdayEvening.date);
    EXPECT_EQ(repeat.state, TohyoSendState::ResendWarning);
    EXPECT_TRUE(repeat.uncertainBets.empty());
    EXPECT_EQ(repeat.repeatedBets.size(), 60u);
}

TEST_F(SenderTest, ABetVotedInTheLastDayIsNotVotedAgainUnconfirmed) {
    const auto records = Records(3);
    EXPECT_EQ(Sender().SendJRA(records, kTohyoLimitJra, kSaturdayEvening.date).state, TohyoSendState::Done);
    // A second program (a CLI run beside the screen) holding one of the bets: nothing is sent.
    gate.pages.clear();
    // One repeated bet holds back the whole send, including the new Records(4)[3].
    TohyoSendResult again = Sender().SendJRA({records[1], Records(4)[3]}, kTohyoLimitJra, kSaturdayEvening.date);
    EXPECT_EQ(again.state, TohyoSendState::ResendWarning);
    ASSERT_EQ(again.repeatedBets.size(), 1u);
    EXPECT_NE(again.repeatedBets[0].find("12/12 21:05 投票済み"), std::string::npos);
    EXPECT_NE(again.message.find("24時間以内に同じ買い目・金額"), std::string::npos);
    EXPECT_TRUE(gate.pages.empty());
    // The same race and bet at another stake is another vote.
    std::vector<TohyoRow> rows{Single(1, 2, 0, 0, 200, "20261213", 1)};
    EXPECT_EQ(Sender().SendJRA(TTohyoKaime::JraRecords(rows), kTohyoLimitJra, kSaturdayEvening.date).state,
              TohyoSendState::Done);
    // Confirmed, it is sent; a day later it no longer counts as a repeat.
    EXPECT_EQ(Sender().SendJRA({records[1]}, kTohyoLimitJra, kSaturdayEvening.date, true).state, TohyoSendState::Done);
    // 22:05 the next day is 25 hours after the 21:05 votes, past the 24-hour window, so all three
    // are sent again in one page.
    DateTime nextDay = kSaturdayEvening.AddDays(1);
    nextDay.hour = 22;
    FixedClock later{nextDay};
    gate.pages.clear();
    EXPECT_EQ(Sender().SendJRA(records, kTohyoLimitJra, kSaturdayEvening.date).state, TohyoSendState::Done);
    EXPECT_EQ(gate.pages.size(), 1u);
}

TEST_F(SenderTest, ABetOnItsWayIsMarkedForEveryOtherProgramAndSettledByTheAnswer) {
    const auto records = Records(3);
    // While the page is out, a second program voting the same bets is warned: they may be bought.
    TohyoSendResult during;
    // A gateway that runs `peek` once before answering, so a second send can happen while the
    // first page is out.
    struct Peeking : ScriptedGateway {
        std::function<void()> peek;
        IpatPageResult Bet(const IpatCodes& c, const std::string& page, int mode) override {
            // Once: taken out first, so the call never runs a function that is being replaced.
            const std::function<void()> once = std::exchange(peek, nullptr);
            if (once) once();
            return ScriptedGateway::Bet(c, page, mode);
        }
    } peeking;
    TTohyoKaime first({&config, &log, &peeking, nullptr, {}});
    // The second sender uses the fixture's `gate`, not `peeking`; gate.pages staying empty shows
    // it sent nothing.
    peeking.peek = [&] { during = Sender().SendJRA(records, kTohyoLimitJra, kSaturdayEvening.date); };
    // Flags "010": records 0 and 2 are bought and records[1] is refused.
    peeking.answers = {IpatPageResult{0, 200, 0, 0, 0, "010"}};
    EXPECT_EQ(first.SendJRA(records, kTohyoLimitJra, kSaturdayEvening.date).state, TohyoSendState::Done);
    EXPECT_EQ(during.state, TohyoSendState::ResendWarning);
    EXPECT_EQ(during.uncertainBets.size(), 3u);
    EXPECT_TRUE(gate.pages.empty());
    // Settled: the refused bet is free again, the bought ones repeat.
    TohyoSendResult after = Sender().SendJRA(records, kTohyoLimitJra, kSaturdayEvening.date);
    EXPECT_TRUE(after.uncertainBets.empty());
    EXPECT_EQ(after.repeatedBets.size(), 2u);
    // The refused records[1] is free again and goes through without confirmation.
    EXPECT_EQ(Sender().SendJRA({records[1]}, kTohyoLimitJra, kSaturdayEvening.date).state, TohyoSendState::Done);
}

TEST_F(SenderTest, WithoutCodesTheDialogIsAskedAndACancelSendsNothing) {
    config.IpatInetId.clear();
    int asked = 0;
    // With no inet id the sender calls this callback for the codes; returning false cancels.
    TTohyoKaime sender({&config, &log, &gate, nullptr, [&] {
                            ++asked;
                            return false;
                        }});
    EXPECT_EQ(sender.SendJRA(Records(1), kTohyoLimitJra, kSaturdayEvening.date).state, TohyoSendState::Stopped);
    int32_t a, b, c, d, e;
    // The balance query asks as well and answers -900 on cancel, so the dialog is asked twice in
    // all.
    EXPECT_EQ(sender.GetIpatZandaka(a, b, c, d, e), -900);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(gate.pages.empty());
}

TEST_F(SenderTest, BoughtBetsSurviveALogFolderThatCannotBeWritten) {
    // "TohyoLog" is a file: the lines go beside it, and the message says where.
    varnello::test::WriteFile(dir / "TohyoLog", "not a folder");
    TTohyoKaime sender = Sender();
    TohyoSendResult r = sender.SendJRA(Records(2), kTohyoLimitJra, kSaturdayEvening.date);
    EXPECT_EQ(r.state, TohyoSendState::Done);
    EXPECT_TRUE(r.logFailed);
    // The fallback file takes the clock's name and sits in the data folder beside the blocked
    // path.
    const auto fallback = dir / "ipat261212210507.log";
    EXPECT_EQ(SplitLines(varnello::test::ReadFile(fallback)).size(), 2u);
    EXPECT_NE(r.message.find(fallback.string()), std::string::npos);
    // All lines reached the fallback file, so none are left to show in the message.
    EXPECT_TRUE(r.unloggedLines.empty());
}

TEST_F(SenderTest, EveryFailedFileCallKeepsTheBoughtBetsSomewhere) {
    const auto records = Records(3);
    // Each pass fails the step-th file call, starting from scratch; the loop ends on the first
    // pass where no failure fired, that is, once step is past the run's number of file calls.
    for (int step = 1;; ++step) {
        std::filesystem::remove_all(dir / "TohyoLog");
        std::filesystem::remove(dir / "ipat261212210507.log");
        std::filesystem::remove(dir / "RecentVotes.txt");
        // Fresh for each pass so only this pass's step fails.
        varnello::test::FaultFileSystem files;
        files.FailAt(step, varnello::test::Fault::Crash);
        TohyoSendResult r;
        {
            // The failing file system is in effect only inside this block, so the checks below
            // read the real files.
            ScopedFileSystem use(files);
            TTohyoKaime sender = Sender();
            r = sender.SendJRA(records, kTohyoLimitJra, kSaturdayEvening.date);
        }
        const size_t inLog = LogLines(dir / "TohyoLog").size();
        const size_t inFallback = SplitLines(varnello::test::ReadFile(dir / "ipat261212210507.log")).size();
        // Every bought bet must end up in the log folder, in the fallback file, or among the lines
        // returned to the caller.
        const size_t kept = inLog + inFallback + r.unloggedLines.size();
        EXPECT_GE(kept, 3u) << "step " << step << "\n" << files.TraceText();
        if (r.logFailed && !r.unloggedLines.empty()) {
            // Nothing on disk: the message names every bought bet.
            for (const std::string& bet : r.boughtBets)
                EXPECT_NE(r.message.find(bet), std::string::npos) << step;
        }
        if (!files.Fired()) break;
    }
}

namespace {

class NarTest : public ::testing::Test {
protected:
    // The practice account starts with 10000 yen and a daily limit of 8000. The factory opens one
    // account per folder, and a login id is set so no login dialog is needed.
    NarTest() : config(dir.Path(), nullptr), log(dir / "logs", nullptr), link(LinkKind::NV, dir / "nv") {
        EXPECT_TRUE(CreatePracticeRakutenAccount(dir / "nv", 10000, 8000));
        link.SetRakutenAccountFactory(
            [](const std::filesystem::path& folder) { return std::make_unique<PracticeRakutenAccount>(folder); });
        config.RakutenLoginId[0] = "rakuten-user";
    }
    // Loads the account state fresh from disk on every call, so a check sees what the files hold.
    PracticeRakutenAccount::State Account() {
        PracticeRakutenAccount a(dir / "nv" / "rakuten");
        PracticeRakutenAccount::State s;
        EXPECT_TRUE(a.Load(s));
        return s;
    }

    TempDir dir;
    TConfig config;
    TErrorLog log;
    FolderLink link;
    FixedClock clock{kSaturdayEvening};
};

} // namespace

TEST_F(NarTest, PracticeVoteBuysWhatTheBalanceAllowsAndLogsIt) {
    TTohyoKaime sender({&config, &log, nullptr, &link, {}});
    const std::string axis = MaskOf({1}), partners = MaskOf({2, 3, 4});
    std::vector<TohyoRow> rows{Single(4, 3, 7, 0, 1000), Multi(8, 3, false, axis, MaskOf({}), partners, 6, 500),
                               Single(1, 5, 0, 0, 5000)};
    TohyoSendResult r = sender.SendNAR(TTohyoKaime::NarRecords(rows), kTohyoLimitNar, kSaturdayEvening.date);
    // 1,000 + 6 x 500 = 4,000 bought; the 5,000-yen win bet is past the day's limit of 8,000.
    EXPECT_EQ(r.state, TohyoSendState::Done);
    EXPECT_EQ(r.amount, 4000);
    EXPECT_EQ(sender.Pages()[0].flags, "001");
    EXPECT_EQ(Account().balance, 6000);
    EXPECT_EQ(Account().purchased, 4000);
    EXPECT_EQ(SplitLines(varnello::test::ReadFile(dir / "nv/rakuten/votes/20261212.txt")).size(), 2u);
    const auto lines = LogLines(dir / "TohyoLog");
    ASSERT_EQ(lines.size(), 2u);
    // The 500-yen trifecta is carried as "00005" units.
    EXPECT_EQ(lines[1], "NARGATELOG001,20261212,0000,21:05,00,20261213,06,11,8,3," + axis + MaskOf({}) + partners +
                            ",0,00005,rak*****,0");
    EXPECT_TRUE(config.RakutenLoggedIn);

    NarZandaka z;
    ASSERT_EQ(sender.GetNarZandaka(z), 0);
    EXPECT_EQ(z.zandaka, 6000);
    EXPECT_EQ(z.konyuKingaku, 4000);
    // The remaining limit is the day's 8000 minus the 4000 already bought.
    EXPECT_EQ(z.konyuGendogaku, 4000);

    // Nothing left to buy within the limit: the vote stops and the session stays (code -802).
    TohyoSendResult none = sender.SendNAR(TTohyoKaime::NarRecords({rows[2]}), kTohyoLimitNar, kSaturdayEvening.date);
    EXPECT_EQ(none.state, TohyoSendState::Stopped);
    EXPECT_EQ(none.lastResult, -802);
    EXPECT_TRUE(config.RakutenLoggedIn);
}

TEST_F(NarTest, AVoteIsCountedOnceEvenWhenTheAccountFileMissedIt) {
    PracticeRakutenAccount account(dir / "nv" / "rakuten");
    RakutenVoteResult vote;
    // A vote before login answers kLinkInternalError, and a second login while open answers
    // kLinkNotClosed.
    EXPECT_EQ(account.Vote("", "", 0, vote), kLinkInternalError); // not logged in
    ASSERT_EQ(account.Login("u", "p"), 0);
    EXPECT_EQ(account.Login("u", "p"), kLinkNotClosed);
    ASSERT_EQ(account.Vote("", NarRecord(Single(1, 5, 0, 0, 300)), 0, vote), 0);
    // The vote result carries the stake, 300, in its third number.
    EXPECT_EQ(vote.numbers[2], 300);
    // The program stopped after the votes file was written and before the account file was: the
    // account file is still the one from before the vote.
    ASSERT_TRUE(CreatePracticeRakutenAccount(dir / "nv", 10000, 8000));
    // Loading counts the votes file against the rewritten account, 10000 − 300 = 9700, and loading
    // again does not subtract it a second time.
    EXPECT_EQ(Account().balance, 9700);
    EXPECT_EQ(Account().purchased, 300);
    EXPECT_EQ(Account().balance, 9700); // counted once

    ASSERT_EQ(account.Deposit(), 0);
    // The deposit adds 10000 to the 9700, giving 19700.
    EXPECT_EQ(Account().balance, 19700);
}

TEST_F(NarTest, WithoutThePracticeAccountTheLinkAnswersItsInternalError) {
    // Without the account file the link cannot open the practice account.
    std::filesystem::remove(dir / "nv/rakuten/account.ini");
    TTohyoKaime sender({&config, &log, nullptr, &link, {}});
    TohyoSendResult r = sender.SendNAR(TTohyoKaime::NarRecords({Single(1, 1)}), kTohyoLimitNar, kSaturdayEvening.date);
    EXPECT_EQ(r.state, TohyoSendState::Stopped);
    EXPECT_EQ(r.lastResult, kLinkInternalError);
    // Nothing was bought, so no log folder is created.
    EXPECT_FALSE(Exists(dir / "TohyoLog"));
}
