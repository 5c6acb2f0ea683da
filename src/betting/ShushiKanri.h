#pragma once
// The betting history ("投票履歴"): the bets the program voted, filed per race day, judged against
// the stored payouts and totalled into stakes, returns, refunds and profit.
//
// Files (CP932 text, CR LF, below "TohyoLog" in the program folder):
//   ipat*, nar*                  vote logs written by the vote sender, one line per accepted bet
//   <yyyy>/<mm>/skjra<yyyymmdd>.txt   history of JRA bets on races of that day (sknar: NAR,
//                                     skwin5: WIN5), one bet per line
//   fold.journal                 the fold in progress (see FoldVoteLogs)
//   unfiled.txt                  bet lines whose date field names no day (kept, never dropped)
//
// A history line is the vote-log line (15 comma-separated fields: tag, voting day, "0000", time,
// "00", race date, racecourse code, race number, bet type, form code, the three 18-character masks
// as one field, multi flag, units of 100 yen, masked account, account number) extended to 24
// fields once judged: points, amount (yen), "1" judged, hit combinations, payout (yen), refunded
// combinations, refund (yen), "0", "0".
//
// Money is whole yen in 64-bit integers; units are counts of 100 yen; payouts in the payout
// records are per 100 yen.
#include "platform/CancelToken.h"
#include "platform/DateTime.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnello {

class TErrorLog;

constexpr int kHistoryFieldCount = 24;
constexpr int kVoteLogFieldCount = 15;

enum class HistoryKind { JRA, NAR, WIN5 };

// "TohyoLog" below the program folder.
std::filesystem::path TohyoLogDir(const std::filesystem::path& programDir);
// <logDir>/<yyyy>/<mm>/<prefix><yyyymmdd>.txt; date is 8 digits.
std::filesystem::path HistoryFilePath(const std::filesystem::path& logDir, HistoryKind kind, std::string_view date);
// "skjra", "sknar", "skwin5"
const char* HistoryPrefix(HistoryKind kind);

// Splits a line at every comma (the lines hold no quoted fields).
std::vector<std::string> SplitHistoryFields(std::string_view line);
std::string JoinHistoryFields(const std::vector<std::string>& fields);

// ---- Folding the vote logs -------------------------------------------------------------------

struct FoldResult {
    bool ok = true; // false: the fold stopped (error says why); what was done is consistent
    std::string error;
    int voteLogs = 0;       // vote-log files consumed
    int lines = 0;          // bet lines filed into history files
    int dropped = 0;        // blank lines (nothing to keep)
    int unfiled = 0;        // bet lines whose date names no day, kept in unfiled.txt
    int unreadable = 0;     // lines without a vote-log tag, kept in unfiled.txt as they were
    bool recovered = false; // an interrupted fold was completed first
};

// Moves every bet line of the vote logs (files named exactly as the vote sender names them,
// "ipat<yymmddhhnnss>.log" and "nar<yymmddhhnnss>.log", directly in logDir or beside it) into the
// history file of its kind and race date (field 6; a seven-character date gets a "0" after the
// year), then deletes the vote logs. Any other file is left alone. A line whose tag is not one of
// the vote logs' goes to unfiled.txt unchanged (counted in unreadable); only blank lines are dropped.
//
// Crash-safe and idempotent: the lines to add and the line count each history file had before are
// first written to fold.journal (atomically); each history file is then rewritten (atomically) as
// its first <count> lines plus the new ones; the vote logs are removed; the journal last. A fold
// that finds a journal completes it before anything else, so after a crash at any moment and a new
// fold every bet is in the history exactly once.
FoldResult FoldVoteLogs(const std::filesystem::path& logDir);

// ---- Payouts --------------------------------------------------------------------------------

// The payout records ("HR") of the stored tables, db/<JRA|NAR>/HR/<yyyy>/<mmdd>.DAT: JRA for
// racecourse codes up to 10, NAR above. Keeps the last day file read and the last race found, so
// judging the bets of a race (and of a day) reads the file once.
class HaitoReader {
public:
    // log (not owned, may be null) gets "ClassHaito - 払戻読込" for a file that cannot be read.
    HaitoReader(std::filesystem::path dbDir, TErrorLog* log);
    // The record (without line end) of the race; nullptr when there is none.
    const std::string* Find(std::string_view date, std::string_view course, int race);
    // Told of a payout file that cannot be read (race date, the log entry's detail, the error),
    // besides the log.
    using ReadFailure = std::function<void(std::string_view, const std::string&, const std::string&)>;
    void OnReadFailure(ReadFailure f) { m_onReadFailure = std::move(f); }

private:
    std::filesystem::path m_dbDir;
    TErrorLog* m_log;
    ReadFailure m_onReadFailure;
    std::string m_dayKey; // side letter + date of the loaded day file
    std::vector<std::string> m_dayLines;
    std::vector<std::pair<int, const std::string*>> m_dayRaces; // course * 100 + race -> record
    std::string m_raceKey;
    const std::string* m_race = nullptr;
};

// ---- Expansion and judging ------------------------------------------------------------------

// The combinations of a logged bet: (a, b, c) with b, c = 0 where not used; unordered types
// ascending. Bracket quinella pairs may hold one bracket twice. Unknown types or forms, and
// selections that miss the form's counts, give no combination.
struct LoggedCombination {
    uint8_t a, b, c;
};
void ExpandLoggedBet(int betType, int form, bool multi, std::string_view masks54, std::vector<LoggedCombination>& out);
// Form code of field 10: a digit, or "A" for 10; -1 otherwise.
int LoggedFormCode(std::string_view text);

struct JudgeFigures {
    int points = 0;
    int64_t amount = 0;
    int hits = 0;
    int64_t payout = 0;
    int refunds = 0;
    int64_t refund = 0;
};
// Judges a bet against a payout record (hits and refunds as the payout tables state them).
JudgeFigures JudgeAgainstPayout(int betType, int units, const std::vector<LoggedCombination>& combos,
                                std::string_view hrRecord);

// Judges one history line in place: skipped when field 11 is empty or field 18 is "1". Pads to 24
// fields, fills points and amount when field 16 is "0", and with a payout record of the race
// writes fields 18-22. True when the line changed.
bool JudgeHistoryLine(std::string& line, HaitoReader& payouts);

// ---- Search ---------------------------------------------------------------------------------

// The date fields of the search form checked and turned into a range. A field left empty or "*"
// is not given; a date without a year is open on its side.
struct DateRangeCheck {
    bool ok = false;
    std::string message; // the warning when not ok
    int field = -1;      // 0-2 year/month/day of the first date, 3-5 of the second
    std::optional<Date> from, to;
};
DateRangeCheck CheckHistoryDates(std::string_view y1, std::string_view m1, std::string_view d1, bool range,
                                 std::string_view y2, std::string_view m2, std::string_view d2);

enum class HistoryArea { All = 0, JRA = 1, NAR = 2 };

struct HistoryQuery {
    std::optional<Date> from, to; // open when absent
    bool detail = false;          // "詳細": the filters below apply
    HistoryArea area = HistoryArea::All;
    std::string course; // two digits; empty for every racecourse
    int betType = 0;    // 0 for every type
};

struct DetailBetInfo {
    std::string date;   // yyyymmdd
    std::string course; // two digits
    int race = 0;
    std::string receipt; // field 3
    std::string time;    // field 4, "hh:nn"
    int betType = 0;
    int form = 0;
    std::array<std::string, 3> masks;
    bool multi = false;
    int64_t unitPrice = 0; // stake per point, yen
    bool judged = false;
    int points = 0;
    int64_t amount = 0;
    int64_t payout = 0;
    int64_t refund = 0;
    int64_t Profit() const { return payout + refund - amount; }
};

struct RaceBetInfo {
    std::string date;
    std::string course;
    int race = 0;
    bool hit = false;
    bool judged = false;
    int bets = 0;
    int points = 0;
    int64_t amount = 0;
    int64_t refund = 0;
    int64_t payout = 0;
    size_t firstBet = 0; // its bets: details[firstBet, firstBet + bets)
    int64_t Profit() const { return payout + refund - amount; }
};

struct HistoryTotals {
    int races = 0;
    int64_t amount = 0; // judged races
    int64_t refund = 0;
    int64_t netAmount = 0; // amount - refund
    int64_t payout = 0;
    int64_t profit = 0; // payout + refund - amount
    int hitRaces = 0;
    int ratedRaces = 0;      // judged races whose amount differs from their refund
    std::string raceHitRate; // "33.3%"
    std::string returnRate;  // "87.5%"
};

// A failure a search met and went on after: the activity-log entry it makes, and the race day
// whose bets it left out of the totals (empty when it left none out).
struct HistoryProblem {
    std::string process;
    std::string detail;
    std::string content;
    std::string day; // yyyymmdd
};

struct HistoryResult {
    int result = 0;      // 0, kResultNoData nothing found, kResultException failure
    std::string message; // the information or error text when result != 0
    // Every failure met on the way, in order (also written to the log the search was given).
    std::vector<HistoryProblem> problems;
    std::vector<RaceBetInfo> races;
    std::vector<DetailBetInfo> details;
    HistoryTotals totals;
    int judgedNow = 0; // lines judged by this search
    int unsaved = 0;   // history files whose judged lines could not be written back (logged)
    bool cancelled = false;
};

// Folds nothing: loads the history files of the range (JRA, then NAR, month by month), judges the
// lines not yet judged (writing changed files back atomically), filters, and totals. progress gets
// (files done, files in all).
HistoryResult SearchHistory(const std::filesystem::path& programDir, const std::filesystem::path& dbDir,
                            const HistoryQuery& query, TErrorLog* log = nullptr, const CancelToken* cancel = nullptr,
                            const std::function<void(int, int)>& progress = {});

// What the user is told of a search's problems: how many, the days left out of the totals and the
// first few entries. Empty when there were none.
std::string HistoryProblemSummary(const std::vector<HistoryProblem>& problems);

// The totals over races (the figures of "総合計").
HistoryTotals TotalsOf(const std::vector<RaceBetInfo>& races);
// "%.1f%" of numerator / denominator × 100, "0.0%" when either is 0.
std::string HistoryRateText(int64_t numerator, int64_t denominator);

// The bets of a race in display order: bet type and form ascending, then the masks descending.
void SortDetails(std::vector<DetailBetInfo>& bets);

// "馬連 ﾎﾞｯｸｽ 01,02,03", "馬単 03>07 マルチ" (UTF-8).
std::string DetailKaimeText(const DetailBetInfo& bet);

// ---- Figures beyond the grids ---------------------------------------------------------------

// Cumulative figures by race date over the judged races.
struct ProfitPoint {
    Date date;
    int64_t amount = 0;   // cumulative stakes
    int64_t returned = 0; // cumulative payouts + refunds
    int64_t Profit() const { return returned - amount; }
    double ReturnRate() const {
        return amount > 0 ? static_cast<double>(returned) * 100.0 / static_cast<double>(amount) : 0;
    }
};
std::vector<ProfitPoint> ProfitCurve(const HistoryResult& result);

// One row of the breakdown by bet type or by racecourse (judged bets for the money).
struct BreakdownRow {
    std::string key;  // bet type code as text, or the racecourse code
    std::string name; // UTF-8
    int bets = 0;
    int hits = 0;  // bets (type) or races (course) that paid
    int units = 0; // races (course), bets (type) judged
    int64_t amount = 0;
    int64_t refund = 0;
    int64_t payout = 0;
    int64_t Profit() const { return payout + refund - amount; }
};
std::vector<BreakdownRow> BreakdownByType(const HistoryResult& result);
std::vector<BreakdownRow> BreakdownByCourse(const HistoryResult& result);

} // namespace varnello
