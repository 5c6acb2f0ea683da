#pragma once
// The race list ("レース一覧") as data: for a side, a day and an index kind, every race of the day's
// index file with its runners in rank order, the win odds of each ranked runner, the payout summary,
// the saved patterns the race matches (grouped into pattern columns), the bets each match produces
// and whether they hit. The race list screen shows exactly these rows; the command line prints them.
//
// Two ways in:
//   - day mode: BuildDay(side, date, kind) reads the day file of the kind and builds every race;
//   - search mode (the race condition search hands its result over): BeginSearch(side, kind), then
//     AddSearchRace(line) once per found race line, then Result() and Stats(). Search mode also
//     counts the appearance-rate statistics (AppearanceStats).
//
// Texts of the rows are UTF-8 (race names converted from the CP932 index line, which the row keeps
// as it is in `line`). Payouts are yen per 100 yen as stored in the index line; odds are tenths
// (153 = 15.3), 0 when not known.
//
// The builder owns nothing of the program: the kind lists (TSisu), the pattern engine (TPattern,
// whose pattern list is loaded once per build and whose per-kind cursors find the races), the race
// model (TRace, whose instance the voting screen shares) and the activity log (may be null) belong
// to the caller and must outlive it.
#include "index/Side.h"
#include "platform/CancelToken.h"
#include "platform/DateTime.h"
#include "racelist/BetModel.h"
#include "racelist/PatternFile.h"
#include "racelist/TCountYukoBet.h"
#include "racelist/TRaceOdds.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnello {

class ExceptionLog;
class TErrorLog;
class TPattern;
class TRace;
class TSisu;

// Grid columns of the race list (the numbers the screen and the CSV use).
enum RaceListColumn : int {
    kColDate = 0,     // "開催日"
    kColCourse = 1,   // "場名"
    kColRace = 2,     // "R"
    kColDataKind = 3, // "データ区分" (data-mining kinds only)
    kColStart = 4,    // "発走時刻"
    kColRunners = 5,  // "頭数" (hidden)
    kColTrack = 6,    // "コース"
    kColGoing = 7,    // "馬場"
    kColEastWest = 8, // "東西" (hidden)
    kColRank1 = 9,    // "1" .. "18": columns 9 to 26
    kColRowKind = 27, // 0 race row, 2 odds row, 1 payout row
    kColKeyDate = 28, // yyyymmdd
    kColKeyCourse = 29,
    kColKeyRace = 30,
    kColHorse1 = 31,   // horse number of rank 1 .. 18
    kColIndex1 = 49,   // index value of rank 1 .. 18
    kColFinish1 = 67,  // finishing position of rank 1 .. 18
    kColMatched = 85,  // matched pattern numbers, comma-separated
    kColPattern1 = 86, // first pattern column
};
constexpr int kRaceListBaseColumns = 86;
constexpr int kRaceListRanks = 18;

enum RaceListRowKind : int { kRowRace = 0, kRowPayout = 1, kRowOdds = 2 };

constexpr const char* kAllPatternsEntry = "＊ 全パターン";

struct RaceListRank {
    int horse = 0;
    int index = 0;
    int finish = 0;            // 0 when not run yet
    int32_t winOddsTenths = 0; // 0 when not known
};

// One matched pattern of a race.
struct RaceListMatch {
    int pattern = 0;  // position in the pattern list
    std::string name; // "sub/x" or "x"
    int column = 0;   // pattern column of the row, 0-based (grid column 86 + column)
    int betType = 0;
    int betForm = 0;
    int points = 0;        // single combinations of its bets on this race
    bool judged = true;    // false for bracket quinella, which is not judged
    int64_t hitPayout = 0; // payout of the first hit entry; 0 when nothing hit
};

// One pattern column of a race: a subfolder's patterns share one column (label = folder name), any
// other pattern has a column of its own (label = its name).
struct RaceListPatternColumn {
    std::string label;
    bool folder = false;
    std::vector<int> patterns; // list positions, in list order
    std::string hitText;       // "的中340円 1200円" (folder) or "340円的中"; empty without a hit
};

struct RaceListRow {
    std::string line; // the race line, CP932 bytes as read
    Date date;
    std::string courseCode; // "06"
    int raceNumber = 0;
    std::string startTime; // "hhmm"
    int runners = 0;
    int track = 0;
    int distance = 0;
    int going = 0;
    int eastWest = 0;
    std::string raceName;     // UTF-8, trimmed
    std::string dataKindName; // "前日", "当日", "直前" for data-mining kinds, else empty
    std::vector<RaceListRank> ranks;
    std::string payoutText; // UTF-8, empty before results
    std::vector<RaceListMatch> matches;
    std::vector<RaceListPatternColumn> columns;
};

// The appearance-rate counters of search mode.
struct AppearanceStats {
    int races = 0;
    int byRank[kRaceListRanks + 1][3] = {}; // [rank 1..18][position - 1]: races
    int valueRunners[91] = {};              // [value 40..90]: runners with that value
    int valueFinish[91][3] = {};            // [value][position - 1]: of those, finished there
    int byShare[10][3] = {};                // [i 1..9 (share (10 - i) * 10 %)][position - 1]

    void Clear() { *this = AppearanceStats{}; }
    // Counts one race line.
    void Add(std::string_view raceLine);
};

struct RaceListResult {
    Side side = Side::JRA;
    bool searchMode = false;
    Date date;         // day mode
    std::string title; // "yyyy年 mm月 dd日（ddd）" (day mode)
    int kindPosition = -1;
    std::string kindCode;    // "NKNJRA"
    std::string kindCaption; // "日刊コンピ指数"
    bool miningKind = false; // the kind's code starts with "MIN": the data kind column is shown
    bool dayFileFound = false;
    bool oddsStored = false; // the day's odds table exists ("ｵｯｽﾞ未取得" otherwise)
    bool cancelled = false;
    std::vector<RaceListRow> rows;
    int patternColumns = 0;                   // pattern columns of the widest row
    std::vector<std::string> patternEntries;  // "＊ 全パターン" then every label shown; empty without matches
    std::vector<std::string> badLines;        // lines of the day file that could not be read (logged)
    std::vector<std::string> skippedPatterns; // pattern files that could not be read (logged)
};

// The bets of one matched pattern on one race (ConstructKaime).
struct KaimeBuild {
    int result = 0;           // 0; -1 when the pattern has no bet type
    SelectionFlags chosen{};  // chosen horses per position (wheel axes dropped from partners)
    CombinationMatrix matrix; // the single combinations
    int points = 0;
};

// One row for the voting screen ("買い目抽出").
struct TohyoHandOffRow {
    std::string patternName;
    int stake = 0;
    int points = 0;
    Selections selections{kEmptySelection, kEmptySelection, kEmptySelection}; // by horse number
    bool multi = false;
    int betForm = 0;
    int betType = 0;
    int raceNumber = 0;
    std::string courseCode;
    std::string date;      // yyyymmdd
    std::string startTime; // "hhmm" start of the race (the voting screen warns once it has passed)
};

struct TohyoHandOff {
    int result = 0;      // 0; kResultRefused when a pattern was not found (nothing to send)
    std::string message; // the warning to show when result is not 0
    std::vector<TohyoHandOffRow> rows;
    bool raceStarted = false; // a race of the rows has started already
};

// Payout summary of a race line ("単 340円  複 150円 210円  馬連 ..."); empty when the first win
// horse number is not a number above 0.
std::string PayoutSummaryText(std::string_view raceLine);

// The cells of the race list grid (UTF-8), shared by the screen and the CSV export.
std::string RankCellHtml(int horse, int index);
// Odds cell: empty for 0, the integer part from 100.0 on, else one decimal.
std::string OddsCellText(int32_t tenths);
std::string StartTimeText(std::string_view hhmm);  // "1540" -> "15:40"
std::string TrackCellText(const RaceListRow& row); // "芝2000"
std::string PatternColumnTitle(int column);        // 0 -> "一致ﾊﾟﾀｰﾝ(1)"
// The texts of the three grid rows of a race, 86 + patternColumns cells each.
std::vector<std::string> RaceRowCells(const RaceListRow& row, int patternColumns);
std::vector<std::string> OddsRowCells(const RaceListRow& row, int patternColumns);
std::vector<std::string> PayoutRowCells(const RaceListRow& row, int patternColumns, bool searchMode);
std::vector<std::string> HeaderCells(int patternColumns);

// Sorting by a header click: the key of the column (the race number column by its number, a rank
// column by the index value of that rank, the start time then the date, ...) followed by date,
// racecourse, race number and start time. descending reverses the first key only. A race keeps its
// odds and payout rows, as they are part of the row.
void SortRaceRows(std::vector<RaceListRow>& rows, int column, bool descending);
// Whether a first click on the column sorts descending (the rank columns: highest index first).
bool SortsDescendingFirst(int column);

// Whether "ｵｯｽﾞ取得" may be used for a day: JRA days later than today minus 7 days, southern-Kanto
// days after 2011/04/13.
bool OddsFetchAllowed(Side side, const Date& day, const Date& today);

// The timed real-time fetch: armed only for the JRA side on today's race day with a data-mining
// kind stored for JRA, JV-Link present and the timer setting on. Interval: "edtTime" minutes (15
// when not a number).
bool SokuhoTimerWanted(bool jvLinkAvailable, Side side, std::string_view shownTitle, std::string_view todayTitle,
                       std::string_view storedJraKindCode, bool timerSetting);
int SokuhoIntervalMs(std::string_view edtTime);

class RaceListBuilder {
public:
    // log: the activity log for unreadable lines; exceptions: error.log for failures while building
    // bets. Both may be null.
    RaceListBuilder(TSisu& sisu, TPattern& pattern, TRace& race, TErrorLog* log, ExceptionLog* exceptions);

    // Tested between patterns; a stop request ends the build (the rows built so far stay). May be null.
    void SetCancel(const CancelToken* cancel) { m_cancel = cancel; }

    // Day mode: the races of the day file of kind position kindPosition of the side.
    RaceListResult BuildDay(Side side, const Date& date, int kindPosition);

    // ---- Search mode (used by the race condition search) ---------------------------------------
    // Starts a search result list for the side and kind: clears the rows and the statistics and
    // reads the pattern list.
    void BeginSearch(Side side, int kindPosition);
    // Adds one found race line (same format as a day file line): its rows, its matches and its
    // statistics. The index files of the line's day are loaded when the day changes. False when the
    // line cannot be read (it is logged and left out).
    bool AddSearchRace(std::string_view raceLine);
    const RaceListResult& Result() const { return m_result; }
    const AppearanceStats& Stats() const { return m_stats; }
    // --------------------------------------------------------------------------------------------

    // The bets of pattern list position p for the race of raceLine (the race's index lines are
    // sought first). Also used by the hand-off.
    KaimeBuild ConstructKaime(int p, std::string_view raceLine);

    // The rows "買い目抽出" sends to the voting screen: for every race of rows with matches and
    // every pattern of entries (labels of the pattern-name list; a folder label stands for its
    // patterns; kAllPatternsEntry for every pattern) that matched it. tenkai: the "展開" box. now:
    // the moment that decides whether a race has started.
    TohyoHandOff HandOffRows(const std::vector<RaceListRow>& rows, const std::vector<std::string>& entries, bool tenkai,
                             const DateTime& now);

    // Called for every hit the hit judgement finds (the hit report listens here).
    using HitListener = std::function<void(const RaceListRow& row, const RaceListMatch& match)>;
    void SetHitListener(HitListener listener) { m_hitListener = std::move(listener); }

    TPattern& Pattern() { return m_pattern; }

private:
    void Start(Side side, int kindPosition, bool searchMode);
    void LoadPatterns();
    void BuildRow(std::string_view line);
    void MatchPatterns(RaceListRow& row);
    void JudgeHits(RaceListRow& row);
    void SeekRace(std::string_view line);
    KaimeBuild BuildKaime(const PatternRec& rec, std::string_view raceLine);
    void LogBadLine(std::string_view line);
    void NoteColumns(const RaceListRow& row);

    TSisu& m_sisu;
    TPattern& m_pattern;
    TRace& m_race;
    TErrorLog* m_log;
    ExceptionLog* m_exceptions;
    TRaceOdds m_odds;
    TCountYukoBet m_counter;
    const CancelToken* m_cancel = nullptr;
    HitListener m_hitListener;

    RaceListResult m_result;
    AppearanceStats m_stats;
    Date m_loadedDay[2];                       // search mode: the day whose index files are loaded, per side (JRA, NAR)
    int64_t m_lastKey = -1;                    // key of the last seek (cursors restart below it)
    std::vector<std::string> m_patternFolders; // per list position: folder label, empty at top
    std::vector<int> m_applicable;             // per list position: concerns the kind's family
};

// Whether a pattern of the list lives in a subfolder, and that folder's name ("sub/x" -> "sub").
std::string PatternFolderOf(std::string_view name);

} // namespace varnello
