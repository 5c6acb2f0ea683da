/*
 * Builds the race list's rows from index records, one per readable race line, either for one day
 * (BuildDay) or race by race during a search (BeginSearch, then AddSearchRace). For each race,
 * BuildRow positions TPattern's cursors and keeps the patterns that pass every condition and have
 * a valid bet. It groups those patterns into columns, reads win odds and judges hits by expanding
 * each bet into a combination matrix and looking it up in the payouts. Start must reset state and
 * LoadPatterns must fill the per-pattern vectors before any row is built. The free functions turn
 * rows into cells, sort rows and hand matches to the voting screen.
 */
#include "racelist/RaceListBuilder.h"

#include "frame/CodeTables.h"
#include "frame/ExceptionLog.h"
#include "frame/TErrorLog.h"
#include "index/IndexRecord.h"
#include "index/TSisu.h"
#include "platform/Cp932.h"
#include "platform/RecordFields.h"
#include "platform/ResultCodes.h"
#include "racelist/TPattern.h"
#include "store/TRace.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace varnello {

namespace {

// Used as the upper index bound when a position gives none, and as the fallback for an unreadable
// upper bound.
constexpr int32_t kConstructUpperIndex = 999; // open upper index bound of the bets themselves

// Returns the fallback both for text that is not an integer and for a value outside int32.
int32_t IntOr(std::string_view text, int32_t fallback) {
    std::optional<int64_t> v = ParseInt(text);
    if (!v || *v < INT32_MIN || *v > INT32_MAX) return fallback;
    return static_cast<int32_t>(*v);
}

// Reads the year from position 1 (4 digits), the month from position 5 and the day from position
// 7.
Date DateOfLine(std::string_view line) {
    return {static_cast<int>(FieldInt(line, 1, 4)), static_cast<int>(FieldInt(line, 5, 2)),
            static_cast<int>(FieldInt(line, 7, 2))};
}

// Guards BuildRow: the line must be a full index record, with a valid race key and a valid date.
bool LineIsReadable(std::string_view line) {
    return line.size() >= kIndexRecordLength && IndexRaceKey(line) >= 0 && DateOfLine(line).IsValid();
}

// The two-digit horse numbers of a payout combination (1 to 3 of them).
bool CombinationNumbers(std::string_view comb, int places, int (&h)[3]) {
    h[0] = h[1] = h[2] = 0;
    for (int i = 0; i < places; ++i) {
        std::optional<int64_t> v = FieldNumber(comb, static_cast<size_t>(2 * i + 1), 2);
        if (!v) return false;
        h[i] = static_cast<int>(*v);
    }
    return true;
}

// The first payout entry of the bet type whose combination is set in the matrix (0 when none).
int64_t FirstHitPayout(std::string_view line, int betType, const CombinationMatrix& m) {
    const IndexRecord rec(line);
    const int places = PlacesOfType(betType);
    for (int slot = 0; slot < IndexRecord::PayoutSlotCount(betType); ++slot) {
        const IndexPayoutSlot s = rec.Payout(betType, slot);
        if (!s.IsUsed()) break;
        int h[3];
        if (!CombinationNumbers(s.combination, places, h)) break;
        if (m.Get(h[0], h[1], h[2])) return s.payout;
    }
    return 0;
}

std::string Num(int64_t v) {
    return std::to_string(v);
}

} // namespace

std::string PatternFolderOf(std::string_view name) {
    const size_t slash = name.find('/');
    return slash == std::string_view::npos ? std::string() : std::string(name.substr(0, slash));
}

// ---------------------------------------------------------------------------------------------
// Texts

std::string PayoutSummaryText(std::string_view line) {
    const IndexRecord rec(line);
    const std::optional<int64_t> firstWin = FieldNumber(line, 191, 2);
    if (!firstWin || *firstWin <= 0) return {};
    static constexpr struct {
        int type;
        const char* head;
    } kParts[] = {{kBetTansho, "単"},     {kBetFukusho, "  複"},      {kBetUmaren, "  馬連"},   {kBetWide, "  ﾜｲﾄﾞ"},
                  {kBetUmatan, "  馬単"}, {kBetSanrenpuku, "  ３複"}, {kBetSanrentan, "  ３単"}};
    std::string text;
    bool trifecta = false;
    for (const auto& part : kParts) {
        text += part.head;
        for (int slot = 0; slot < IndexRecord::PayoutSlotCount(part.type); ++slot) {
            const IndexPayoutSlot s = rec.Payout(part.type, slot);
            if (!s.IsUsed()) break;
            text += " " + Num(s.payout) + "円";
            if (part.type == kBetSanrentan) trifecta = true;
        }
    }
    if (!trifecta) text += " 発売なし";
    return text;
}

std::string RankCellHtml(int horse, int index) {
    return "<body><p align=\"center\">" + CircledNumber(horse) + "<br><b><font face=\"Verdana\" color=\"\">" +
           Num(index) + "</font></b></p></body>";
}

// Works in tenths: 57 → "5.7" and 1234 → "123". From 100.0 upward the decimal is dropped, and 0 or
// below gives an empty cell.
std::string OddsCellText(int32_t tenths) {
    if (tenths <= 0) return {};
    if (tenths >= 1000) return Num(tenths / 10);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.%d", tenths / 10, tenths % 10);
    return buf;
}

// Turns "0930" into "9:30"; text whose first two characters are not a number is returned as it is.
std::string StartTimeText(std::string_view hhmm) {
    const std::optional<int64_t> h = FieldNumber(hhmm, 1, 2);
    if (!h) return std::string(hhmm);
    return Num(*h) + ":" + std::string(FieldAt(hhmm, 3, 2));
}

std::string TrackCellText(const RaceListRow& row) {
    return TrackName(Num(row.track)) + Num(row.distance);
}

// Numbers columns from 1: column 0 gets "一致ﾊﾟﾀｰﾝ(1)".
std::string PatternColumnTitle(int column) {
    return "一致ﾊﾟﾀｰﾝ(" + Num(column + 1) + ")";
}

namespace {

// Every row kind carries its row kind and the race's date, course and race number in the key
// columns, sized for the base columns plus the pattern columns.
std::vector<std::string> KeyCells(const RaceListRow& row, int patternColumns, int rowKind) {
    std::vector<std::string> c(static_cast<size_t>(kRaceListBaseColumns + patternColumns));
    c[kColRowKind] = Num(rowKind);
    c[kColKeyDate] = row.date.Ymd();
    c[kColKeyCourse] = row.courseCode;
    c[kColKeyRace] = Num(row.raceNumber);
    return c;
}

} // namespace

std::vector<std::string> HeaderCells(int patternColumns) {
    std::vector<std::string> c(static_cast<size_t>(kRaceListBaseColumns + patternColumns));
    c[kColDate] = "開催日";
    c[kColCourse] = "場名";
    c[kColRace] = "R";
    c[kColDataKind] = "データ区分";
    c[kColStart] = "発走時刻";
    c[kColRunners] = "頭数";
    c[kColTrack] = "コース";
    c[kColGoing] = "馬場";
    c[kColEastWest] = "東西";
    for (int r = 0; r < kRaceListRanks; ++r)
        c[static_cast<size_t>(kColRank1 + r)] = Num(r + 1);
    for (int n = 0; n < patternColumns; ++n)
        c[static_cast<size_t>(kColPattern1 + n)] = PatternColumnTitle(n);
    return c;
}

std::vector<std::string> RaceRowCells(const RaceListRow& row, int patternColumns) {
    std::vector<std::string> c = KeyCells(row, patternColumns, kRowRace);
    c[kColDate] = FormatShortDate(row.date);
    c[kColCourse] = CourseName(row.courseCode);
    c[kColRace] = Num(row.raceNumber);
    c[kColDataKind] = row.dataKindName;
    c[kColStart] = StartTimeText(row.startTime);
    c[kColRunners] = Num(row.runners);
    c[kColTrack] = TrackCellText(row);
    c[kColGoing] = GoingName(Num(row.going));
    c[kColEastWest] = Num(row.eastWest);
    for (size_t r = 0; r < row.ranks.size() && r < kRaceListRanks; ++r) {
        const RaceListRank& k = row.ranks[r];
        c[kColRank1 + r] = RankCellHtml(k.horse, k.index);
        c[kColHorse1 + r] = Num(k.horse);
        c[kColIndex1 + r] = Num(k.index);
        c[kColFinish1 + r] = Num(k.finish);
    }
    // Lists the matched pattern indexes comma-separated, in match order, for example "0,4,7".
    std::string matched;
    for (const RaceListMatch& m : row.matches)
        matched += (matched.empty() ? "" : ",") + Num(m.pattern);
    c[kColMatched] = matched;
    for (size_t n = 0; n < row.columns.size() && static_cast<int>(n) < patternColumns; ++n)
        c[kColPattern1 + n] = row.columns[n].label;
    return c;
}

// An odds row fills only the rank columns, each with the win odds of the horse at that rank.
std::vector<std::string> OddsRowCells(const RaceListRow& row, int patternColumns) {
    std::vector<std::string> c = KeyCells(row, patternColumns, kRowOdds);
    for (size_t r = 0; r < row.ranks.size() && r < kRaceListRanks; ++r)
        c[kColRank1 + r] = OddsCellText(row.ranks[r].winOddsTenths);
    return c;
}

std::vector<std::string> PayoutRowCells(const RaceListRow& row, int patternColumns, bool searchMode) {
    std::vector<std::string> c = KeyCells(row, patternColumns, kRowPayout);
    // In search mode the payout text goes in the date column, otherwise in the course column.
    c[searchMode ? kColDate : kColCourse] = row.payoutText;
    for (size_t n = 0; n < row.columns.size() && static_cast<int>(n) < patternColumns; ++n)
        c[kColPattern1 + n] = row.columns[n].hitText;
    return c;
}

// ---------------------------------------------------------------------------------------------
// Sorting

namespace {

struct SortValue {
    bool numeric = false;
    int64_t number = 0;
    std::string text;
};

// Numeric values compare by number and come before texts; texts compare by their bytes.
int CompareValues(const SortValue& a, const SortValue& b) {
    if (a.numeric && b.numeric) return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    if (a.numeric != b.numeric) return a.numeric ? -1 : 1; // numbers before texts
    return a.text.compare(b.text) < 0 ? -1 : (a.text == b.text ? 0 : 1);
}

// Text that parses as an integer sorts as a number, so "9" comes before "10".
SortValue TextValue(std::string text) {
    SortValue v;
    if (std::optional<int64_t> n = ParseInt(text)) {
        v.numeric = true;
        v.number = *n;
    }
    v.text = std::move(text);
    return v;
}

SortValue NumberValue(int64_t n) {
    return {true, n, {}};
}

enum class Key { Date, Course, Race, Start };

// The date becomes year * 10000 + month * 100 + day, which orders dates in time.
SortValue KeyValue(const RaceListRow& row, Key key) {
    switch (key) {
    case Key::Date:
        return NumberValue(row.date.year * 10000 + row.date.month * 100 + row.date.day);
    case Key::Course:
        return TextValue(row.courseCode);
    case Key::Race:
        return NumberValue(row.raceNumber);
    case Key::Start:
        return TextValue(row.startTime);
    }
    return {};
}

// The value of a column that sorts "by itself": the race row's cell.
SortValue ColumnValue(const RaceListRow& row, int column) {
    if (column >= kColRank1 && column < kColRank1 + kRaceListRanks) {
        const size_t r = static_cast<size_t>(column - kColRank1);
        return NumberValue(r < row.ranks.size() ? row.ranks[r].index : -1);
    }
    if (column >= kColPattern1) {
        const size_t n = static_cast<size_t>(column - kColPattern1);
        return TextValue(n < row.columns.size() ? row.columns[n].label : std::string());
    }
    const std::vector<std::string> cells = RaceRowCells(row, 0);
    return TextValue(column >= 0 && column < static_cast<int>(cells.size()) ? cells[static_cast<size_t>(column)]
                                                                            : std::string());
}

} // namespace

// Only the rank (index) columns start out descending.
bool SortsDescendingFirst(int column) {
    return column >= kColRank1 && column < kColRank1 + kRaceListRanks;
}

// Example: the start-time column uses own keys {Start, Date}, then further keys {Course, Race}.
// The descending setting applies only to the own keys; the further keys always break ties
// ascending, and the stable sort keeps full ties in their previous order.
void SortRaceRows(std::vector<RaceListRow>& rows, int column, bool descending) {
    // The column's own keys, then the further keys it has not used yet.
    std::vector<Key> own;
    bool byCell = false;
    switch (column) {
    case kColCourse:
    case kColKeyCourse:
        own = {Key::Course};
        break;
    case kColRace:
    case kColKeyRace:
        own = {Key::Race};
        break;
    case kColStart:
        own = {Key::Start, Key::Date};
        break;
    case kColDate:
    case kColKeyDate:
        own = {Key::Date};
        break;
    default:
        byCell = true;
        break;
    }
    std::vector<Key> further;
    for (Key k : {Key::Date, Key::Course, Key::Race, Key::Start})
        if (std::find(own.begin(), own.end(), k) == own.end()) further.push_back(k);

    // Cell values are computed once per row, since ColumnValue may build a whole row of cells.
    std::vector<SortValue> cellValues;
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        order[i] = i;
        if (byCell) cellValues.push_back(ColumnValue(rows[i], column));
    }
    auto primary = [&](size_t a, size_t b) {
        if (byCell) return CompareValues(cellValues[a], cellValues[b]);
        for (Key k : own)
            if (int c = CompareValues(KeyValue(rows[a], k), KeyValue(rows[b], k)); c != 0) return c;
        return 0;
    };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (int c = primary(a, b); c != 0) return descending ? c > 0 : c < 0;
        for (Key k : further)
            if (int c = CompareValues(KeyValue(rows[a], k), KeyValue(rows[b], k)); c != 0) return c < 0;
        return false;
    });
    // Sorts indexes, then moves the rows once into their new order.
    std::vector<RaceListRow> sorted;
    sorted.reserve(rows.size());
    for (size_t i : order)
        sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

// ---------------------------------------------------------------------------------------------
// Small rules of the screen

bool OddsFetchAllowed(Side side, const Date& day, const Date& today) {
    // JRA odds are fetched only for days after a week before today; other days only after a fixed
    // cut-off day.
    if (side == Side::JRA) return day > today.AddDays(-7);
    return day > Date{2011, 4, 13};
}

// The timer runs only when JV-Link is available, the shown day is today's JRA list, the stored
// kind code starts with "MIN" and the setting is on.
bool SokuhoTimerWanted(bool jvLinkAvailable, Side side, std::string_view shownTitle, std::string_view todayTitle,
                       std::string_view storedJraKindCode, bool timerSetting) {
    return jvLinkAvailable && !shownTitle.empty() && shownTitle == todayTitle && side == Side::JRA &&
           storedJraKindCode.substr(0, 3) == "MIN" && timerSetting;
}

// "20" gives 20 * 60000 = 1200000 ms. A value that is zero, negative, over 1440 or not a number
// gives 15 minutes (900000 ms).
int SokuhoIntervalMs(std::string_view edtTime) {
    std::optional<int64_t> minutes = ParseInt(edtTime);
    // A value that is not a usable number of minutes falls back to 15.
    if (!minutes || *minutes <= 0 || *minutes > 24 * 60) minutes = 15;
    return static_cast<int>(*minutes * 60000);
}

// ---------------------------------------------------------------------------------------------
// Statistics

void AppearanceStats::Add(std::string_view line) {
    const IndexRecord rec(line);
    const int n = rec.RunnerCount();
    const int runners = rec.Runners();
    ++races;
    for (int r = 1; r <= n; ++r) {
        const IndexRunner run = rec.Runner(r);
        const bool placed = run.finish >= 1 && run.finish <= 3;
        if (placed) ++byRank[r][run.finish - 1];
        if (run.index >= 40 && run.index <= 90) {
            ++valueRunners[run.index];
            if (placed) ++valueFinish[run.index][run.finish - 1];
        }
        if (!placed) continue;
        for (int i = 1; i <= 9; ++i)
            if (r <= runners * (10 - i) / 10) ++byShare[i][run.finish - 1];
    }
}

// ---------------------------------------------------------------------------------------------
// RaceListBuilder

RaceListBuilder::RaceListBuilder(TSisu& sisu, TPattern& pattern, TRace& race, TErrorLog* log, ExceptionLog* exceptions)
    : m_sisu(sisu), m_pattern(pattern), m_race(race), m_log(log), m_exceptions(exceptions), m_odds(race),
      m_counter(pattern, &m_odds) {}

// Clears all state of the last build. m_lastKey -1 keeps the first SeekRace from resetting the
// cursors, and clearing the loaded days makes a search load each side's day on first use.
void RaceListBuilder::Start(Side side, int kindPosition, bool searchMode) {
    m_result = RaceListResult{};
    m_result.side = side;
    m_result.searchMode = searchMode;
    m_result.kindPosition = kindPosition;
    m_result.kindCode = m_sisu.Code(side, kindPosition);
    m_result.kindCaption = m_sisu.Caption(side, kindPosition);
    m_result.miningKind = m_result.kindCode.starts_with("MIN");
    m_stats.Clear();
    m_lastKey = -1;
    m_loadedDay[0] = m_loadedDay[1] = Date{};
    m_patternFolders.clear();
    m_applicable.clear();
    // Odds stored since the last build must be read again: no race is the loaded one now.
    m_race.SetRace("", 0, Date{});
}

// Folder and applicability are worked out once per pattern here, so MatchPatterns only looks them
// up for each race.
void RaceListBuilder::LoadPatterns() {
    m_pattern.LoadPatternList();
    m_result.skippedPatterns = m_pattern.SkippedFiles();
    const int n = m_pattern.PatternCount();
    m_patternFolders.resize(static_cast<size_t>(n));
    m_applicable.resize(static_cast<size_t>(n));
    for (int p = 0; p < n; ++p) {
        const PatternRec& rec = m_pattern.PatternAt(p);
        m_patternFolders[static_cast<size_t>(p)] = PatternFolderOf(rec.name);
        m_applicable[static_cast<size_t>(p)] = PatternUsesKindFamily(rec, m_result.kindCode) ? 1 : 0;
    }
}

// Order matters: the day's index files and cursors must be ready before any row seeks them. With
// no day file path or an unreadable file, the result has dayFileFound false; an empty file returns
// before patterns are loaded. Unreadable lines are logged and skipped, and a cancel stops after
// the current row.
RaceListResult RaceListBuilder::BuildDay(Side side, const Date& date, int kindPosition) {
    Start(side, kindPosition, false);
    m_result.date = date;
    const std::string yyyy = ZeroPad(date.year, 4), mm = ZeroPad(date.month, 2), dd = ZeroPad(date.day, 2);
    m_result.title = RaceDayTitle(yyyy, mm, dd);

    m_pattern.ClearDayIndexFiles();
    m_pattern.LoadDayIndexFiles(side, date);
    m_pattern.ResetCursors();
    m_loadedDay[side == Side::JRA ? 0 : 1] = date;
    m_result.oddsStored = m_race.OddsFileExists(yyyy, mm + dd, side);

    const std::filesystem::path path = m_sisu.DayFilePath(side, kindPosition, yyyy, mm + dd);
    std::optional<std::vector<std::string>> lines;
    if (!path.empty()) lines = ReadIndexDayFile(path);
    if (!lines) return m_result;
    m_result.dayFileFound = true;
    if (lines->empty()) return m_result;

    LoadPatterns();
    for (const std::string& line : *lines) {
        if (m_result.cancelled) break;
        if (!LineIsReadable(line)) {
            LogBadLine(line);
            continue;
        }
        BuildRow(line);
    }
    return m_result;
}

// No day is loaded here; AddSearchRace loads each side's day when a race of a new day arrives.
void RaceListBuilder::BeginSearch(Side side, int kindPosition) {
    Start(side, kindPosition, true);
    m_pattern.ClearDayIndexFiles();
    LoadPatterns();
}

bool RaceListBuilder::AddSearchRace(std::string_view line) {
    if (!LineIsReadable(line)) {
        LogBadLine(line);
        return false;
    }
    // A search over both sides hands over races of either: the patterns of a race read the index
    // files of its own side's day.
    const Date day = DateOfLine(line);
    const Side side = SideOfCourse(static_cast<int>(FieldInt(line, 9, 2)));
    Date& loaded = m_loadedDay[side == Side::JRA ? 0 : 1];
    // A new day reloads that side's index files and restarts the cursors; m_lastKey is cleared
    // because keys of the old day no longer apply.
    if (day != loaded) {
        m_pattern.LoadDayIndexFiles(side, day);
        m_pattern.ResetCursors();
        loaded = day;
        m_lastKey = -1;
    }
    // The cancel flag is cleared per race, so it reports only whether the current race's matching
    // was cut short.
    m_result.cancelled = false;
    BuildRow(line);
    return true;
}

// The whole line is kept in the result; the log names only its size and its first 45 bytes,
// converted to UTF-8.
void RaceListBuilder::LogBadLine(std::string_view line) {
    m_result.badLines.emplace_back(line);
    if (m_log)
        m_log->AddTagged("レース一覧", "読み込めないレース行を飛ばしました（" + Num(static_cast<int64_t>(line.size())) +
                                           "バイト）: " + Cp932ToUtf8(Cp932Truncate(line, 45)));
}

void RaceListBuilder::SeekRace(std::string_view line) {
    // The cursors only move forward; a race before the last one starts them again.
    const int64_t key = IndexRaceKey(line);
    // Resetting before seeking lets races arrive out of key order, at the cost of scanning again
    // from the start.
    if (key < m_lastKey) m_pattern.ResetCursors();
    m_lastKey = key;
    m_pattern.SeekRace(SideOfCourse(static_cast<int>(FieldInt(line, 9, 2))), line);
}

// The steps run in order: SeekRace must come before MatchPatterns and JudgeHits, which read the
// kind lines under the cursors. EnsureRace must come before OddsCell, and columns are noted only
// after hits have filled their texts.
void RaceListBuilder::BuildRow(std::string_view line) {
    RaceListRow row;
    row.line = std::string(line);
    const IndexRecord rec(row.line);
    row.date = DateOfLine(line);
    row.courseCode = std::string(rec.CourseCode());
    row.raceNumber = rec.RaceNumber();
    row.startTime = std::string(rec.StartTime());
    row.runners = rec.Runners();
    row.track = static_cast<int>(FieldInt(line, 19, 1));
    row.distance = rec.Distance();
    row.going = static_cast<int>(FieldInt(line, 24, 1));
    row.eastWest = static_cast<int>(FieldInt(line, 25, 1));
    row.raceName = Cp932ToUtf8(TrimBlanks(rec.RaceName()));
    if (m_result.miningKind) row.dataKindName = MiningTypeName(FieldAt(line, kMiningIndexRecordLength, 1));
    const int n = rec.RunnerCount();
    for (int r = 1; r <= n; ++r) {
        const IndexRunner run = rec.Runner(r);
        row.ranks.push_back({run.horse, run.index, run.finish, 0});
    }

    SeekRace(row.line);
    MatchPatterns(row);

    m_odds.EnsureRace(row.date, row.courseCode, row.raceNumber);
    for (RaceListRank& k : row.ranks)
        k.winOddsTenths = m_race.OddsCell(kBetTansho, k.horse);

    row.payoutText = PayoutSummaryText(line);
    JudgeHits(row);
    if (m_result.searchMode) m_stats.Add(line);
    NoteColumns(row);
    m_result.rows.push_back(std::move(row));
}

// Checks, cheapest first: kind family, race conditions, rank and difference conditions, then at
// least one valid bet. Patterns in a subfolder share one column labelled with the folder; each
// top-level pattern gets its own column. For example, matches "A/x", "A/y" and "z" give columns
// "A" (two patterns) and "z". Bracket quinella matches are never judged.
void RaceListBuilder::MatchPatterns(RaceListRow& row) {
    const int count = m_pattern.PatternCount();
    for (int p = 0; p < count; ++p) {
        if (m_cancel && m_cancel->Cancelled()) {
            m_result.cancelled = true;
            break;
        }
        if (!m_applicable[static_cast<size_t>(p)]) continue;
        const PatternRec& rec = m_pattern.PatternAt(p);
        if (!MatchRaceLine(rec, row.line)) continue;
        if (!m_pattern.RankConditionsPass(rec) || !m_pattern.IndexDifferencesPass(rec)) continue;
        if (m_counter.CountYukoBet(rec) < 1) continue;

        RaceListMatch m;
        m.pattern = p;
        m.name = rec.name;
        m.betType = rec.betType;
        m.betForm = rec.betForm;
        m.judged = rec.betType != kBetWakuren;
        const std::string& folder = m_patternFolders[static_cast<size_t>(p)];
        int column = -1;
        if (!folder.empty())
            for (size_t c = 0; c < row.columns.size(); ++c)
                if (row.columns[c].folder && row.columns[c].label == folder) column = static_cast<int>(c);
        if (column < 0) {
            row.columns.push_back({folder.empty() ? rec.name : folder, !folder.empty(), {}, {}});
            column = static_cast<int>(row.columns.size()) - 1;
        }
        row.columns[static_cast<size_t>(column)].patterns.push_back(p);
        m.column = column;
        row.matches.push_back(std::move(m));
    }
}

// Rebuilds each match's bet on the cursors positioned by BuildRow; points are stored even for
// unjudged matches. A pattern's own column reads "1230円的中"; a folder column reads "的中1230円", and
// later hits in that column append " 560円".
void RaceListBuilder::JudgeHits(RaceListRow& row) {
    for (RaceListMatch& m : row.matches) {
        const KaimeBuild kb = BuildKaime(m_pattern.PatternAt(m.pattern), row.line);
        m.points = kb.points;
        if (!m.judged || kb.result != 0) continue;
        m.hitPayout = FirstHitPayout(row.line, m.betType, kb.matrix);
        if (m.hitPayout <= 0) continue;
        RaceListPatternColumn& col = row.columns[static_cast<size_t>(m.column)];
        if (!col.folder)
            col.hitText = Num(m.hitPayout) + "円的中";
        else if (col.hitText.empty())
            col.hitText = "的中" + Num(m.hitPayout) + "円";
        else
            col.hitText += " " + Num(m.hitPayout) + "円";
        if (m_hitListener) m_hitListener(row, m);
    }
}

// patternColumns becomes the largest column count of any row so far. Labels are added once each,
// and kAllPatternsEntry is put in front when the first label arrives.
void RaceListBuilder::NoteColumns(const RaceListRow& row) {
    // Kept up to date row by row, so a long search result costs no more per race than a day.
    m_result.patternColumns = std::max(m_result.patternColumns, static_cast<int>(row.columns.size()));
    for (const RaceListPatternColumn& c : row.columns) {
        std::vector<std::string>& entries = m_result.patternEntries;
        if (std::find(entries.begin(), entries.end(), c.label) != entries.end()) continue;
        if (entries.empty()) entries.push_back(kAllPatternsEntry);
        entries.push_back(c.label);
    }
}

// An index outside the list gives result -1. Otherwise the cursors are first moved to this race,
// which may reset them if it lies before the last race.
KaimeBuild RaceListBuilder::ConstructKaime(int p, std::string_view raceLine) {
    if (p < 0 || p >= m_pattern.PatternCount()) {
        KaimeBuild kb;
        kb.result = -1;
        return kb;
    }
    SeekRace(raceLine);
    return BuildKaime(m_pattern.PatternAt(p), raceLine);
}

// Starts with every horse of the race in every used position. Each bet page that has a kind
// intersects its picks, so a page whose kind is unknown or has no line for the race leaves the
// pick empty and clears every position. Page 0's mode alone chooses between the mark and the range
// row counts. Any exception is logged and gives an empty build with kResultException.
KaimeBuild RaceListBuilder::BuildKaime(const PatternRec& rec, std::string_view raceLine) {
    KaimeBuild kb;
    if (rec.betType == kBetNone) {
        kb.result = -1;
        return kb;
    }
    try {
        const int positions = rec.bets[0].mode == kSelectMarks ? SelectionRowCount(rec.betType, rec.betForm)
                                                               : SelectionRowCountByRange(rec.betType, rec.betForm);
        const IndexRecord race(raceLine);
        const int runners = race.Runners();
        // Every horse of the race in every used position; each bet page narrows the choice.
        for (int pos = 0; pos < positions && pos < 3; ++pos)
            for (int r = 1; r <= race.RunnerCount(); ++r) {
                const int h = race.Runner(r).horse;
                if (h >= 1 && h <= kMaxHorseNumber) kb.chosen[static_cast<size_t>(pos)][static_cast<size_t>(h)] = true;
            }
        const Side side = m_pattern.CurrentSide();
        for (int q = 0; q < kPatternPages; ++q) {
            const TPatternBetPage& page = rec.bets[static_cast<size_t>(q)];
            if (page.kind.empty()) continue;
            SelectionFlags pick{};
            const int kind = m_pattern.KnownKind(side, page.kind);
            if (kind >= 0 && m_pattern.KindFound(side, kind)) {
                const IndexRecord line(m_pattern.KindLine(side, kind));
                const int ranked = line.RunnerCount();
                for (int pos = 0; pos < positions && pos < 3; ++pos) {
                    const TPatternBetPosition& bp = page.positions[static_cast<size_t>(pos)];
                    // In index mode with the range box, the bounds fall back to 0 and 999. Without
                    // the box, a numeric "from" asks for that exact index, and a non-numeric one
                    // leaves 0 to 999, which takes every runner.
                    int32_t lower = 0, upper = kConstructUpperIndex;
                    if (page.mode == kSelectIndex) {
                        if (bp.range) {
                            lower = IntOr(bp.indexFrom, 0);
                            upper = IntOr(bp.indexTo, kConstructUpperIndex);
                        } else if (ParseInt(bp.indexFrom)) {
                            // Without the range box the position asks for one index value, as the
                            // matching did.
                            lower = upper = IntOr(bp.indexFrom, 0);
                        }
                    }
                    // 16 runners with percentage "30" gives 16 * 30 / 100 = 4, so ranked positions
                    // 1 to 4 are taken. An empty or unreadable percentage counts as 100, which
                    // takes every runner.
                    const int64_t lastByPercent = static_cast<int64_t>(runners) * IntOr(bp.percent, 100) / 100;
                    for (int r = 1; r <= ranked; ++r) {
                        const IndexRunner run = line.Runner(r);
                        bool take = false;
                        switch (page.mode) {
                        case kSelectMarks:
                            // Marks are read by ranked position in the kind line, not by horse
                            // number.
                            take = page.marks[static_cast<size_t>(pos)][static_cast<size_t>(r - 1)];
                            break;
                        case kSelectIndex:
                            take = lower <= run.index && run.index <= upper;
                            break;
                        case kSelectPercent:
                            take = r <= lastByPercent;
                            break;
                        default:
                            break;
                        }
                        if (take && run.horse >= 1 && run.horse <= kMaxHorseNumber)
                            pick[static_cast<size_t>(pos)][static_cast<size_t>(run.horse)] = true;
                    }
                }
            }
            for (int pos = 0; pos < 3; ++pos)
                for (int h = 1; h <= kMaxHorseNumber; ++h)
                    kb.chosen[static_cast<size_t>(pos)][static_cast<size_t>(h)] =
                        kb.chosen[static_cast<size_t>(pos)][static_cast<size_t>(h)] &&
                        pick[static_cast<size_t>(pos)][static_cast<size_t>(h)];
        }
        ExpandSelections(rec.betType, rec.betForm, rec.multi, kb.chosen, kb.matrix);
        // The odds filter clears single combinations in the matrix, so the points counted below
        // reflect it.
        if (HasOddsCondition(rec)) {
            m_odds.EnsureRace(DateOfLine(raceLine), FieldAt(raceLine, 9, 2),
                              static_cast<int>(FieldInt(raceLine, 11, 2)));
            for (const auto& [a, b, c] : kb.matrix.Combinations(rec.betType))
                if (!m_counter.OddsAllowed(rec.betType, a, rec, b, c)) kb.matrix.Set(a, b, c, false);
        }
        kb.points = kb.matrix.CountPoints(rec.betType);
    } catch (const std::exception& e) {
        if (m_exceptions) m_exceptions->LogException("TfrmRaceIchiran.ConstructKaime", "買い目構成例外", e);
        kb = KaimeBuild{};
        kb.result = kResultException;
    }
    return kb;
}

// ---------------------------------------------------------------------------------------------
// Hand-off to the voting screen

namespace {

// Uses the same rule as the column labels: the all-patterns entry selects every match, a folder
// entry selects every pattern in that folder, and a top-level pattern is selected by its own name.
bool EntrySelects(const std::vector<std::string>& entries, const std::string& name) {
    const std::string folder = PatternFolderOf(name);
    for (const std::string& e : entries) {
        if (e == kAllPatternsEntry) return true;
        if (folder.empty() ? e == name : e == folder) return true;
    }
    return false;
}

// Flag h sets character h - 1: horses 3 and 7 give "001000100000000000".
std::string FlagsToSelection(const std::array<bool, kMaxHorseNumber + 1>& flags) {
    std::string s = kEmptySelection;
    for (int h = 1; h <= kMaxHorseNumber; ++h)
        if (flags[static_cast<size_t>(h)]) s[static_cast<size_t>(h - 1)] = '1';
    return s;
}

// Numbers outside 1 to 18 are skipped, so the 0 that pads a two-horse combination (3, 7, 0) leaves
// only 3 and 7 set.
std::string HorseSelection(std::initializer_list<int> horses) {
    std::string s = kEmptySelection;
    for (int h : horses)
        if (h >= 1 && h <= kMaxHorseNumber) s[static_cast<size_t>(h - 1)] = '1';
    return s;
}

// For these forms the hand-off writes position 0's flags to the first selection and position 1's
// flags to the third, leaving the second empty.
bool IsOneAxisWheel(int type, int form) {
    if (form == kFormWheel1) return true;
    if (type == kBetUmatan && form == kFormWheel2) return true;
    return type == kBetSanrentan && (form == kFormWheel2 || form == kFormWheel3);
}

} // namespace

TohyoHandOff RaceListBuilder::HandOffRows(const std::vector<RaceListRow>& rows, const std::vector<std::string>& entries,
                                          bool tenkai, const DateTime& now) {
    TohyoHandOff out;
    for (const RaceListRow& row : rows) {
        for (const RaceListMatch& match : row.matches) {
            if (!EntrySelects(entries, match.name)) continue;
            // The pattern is looked up again by name. If any match's pattern is gone, or its bet
            // cannot be built, the whole hand-off is refused and all rows gathered so far are
            // discarded.
            const int p = m_pattern.FindPattern(match.name);
            if (p < 0) {
                out.result = kResultRefused;
                out.message = "一致するレースが見つかりません\r\n\r\nパターン名 = " + match.name;
                out.rows.clear();
                out.raceStarted = false;
                return out;
            }
            const PatternRec& rec = m_pattern.PatternAt(p);
            const KaimeBuild kb = ConstructKaime(p, row.line);
            if (kb.result != 0) {
                out.result = kb.result;
                out.message = kb.result == -1 ? "一致するパターンがないので投票画面を表示できません" : "買い目構成例外";
                out.rows.clear();
                out.raceStarted = false;
                return out;
            }
            TohyoHandOffRow base;
            base.patternName = rec.name;
            base.raceNumber = row.raceNumber;
            base.courseCode = row.courseCode;
            base.date = row.date.Ymd();
            base.startTime = row.startTime;
            base.betType = rec.betType;

            const size_t before = out.rows.size();
            // A non-single bet is handed over in its own form only when expansion is off and it
            // has no odds filter. An odds filter is reflected only in the matrix, so those bets
            // are always handed over as single combinations.
            if (rec.betForm != kFormSingle && !tenkai && !HasOddsCondition(rec)) {
                // A bet with no points adds no row and skips the start-time check for this match.
                if (kb.points == 0) continue;
                TohyoHandOffRow r = base;
                r.points = kb.points;
                r.multi = rec.multi;
                r.betForm = rec.betForm;
                const auto& f = kb.chosen;
                if (IsOneAxisWheel(rec.betType, rec.betForm)) {
                    r.selections = {FlagsToSelection(f[0]), kEmptySelection, FlagsToSelection(f[1])};
                } else if (rec.betType == kBetSanrenpuku && rec.betForm == kFormWheel12) {
                    // The first two horses chosen in position 0 become separate axes, in the first
                    // and second selections.
                    int axes[2] = {0, 0}, found = 0;
                    for (int h = 1; h <= kMaxHorseNumber && found < 2; ++h)
                        if (f[0][static_cast<size_t>(h)]) axes[found++] = h;
                    r.selections = {HorseSelection({axes[0]}), HorseSelection({axes[1]}), FlagsToSelection(f[1])};
                } else {
                    r.selections = {FlagsToSelection(f[0]), FlagsToSelection(f[1]), FlagsToSelection(f[2])};
                }
                out.rows.push_back(std::move(r));
            } else {
                const bool ordered = IsOrderedType(rec.betType);
                for (const auto& [a, b, c] : kb.matrix.Combinations(rec.betType)) {
                    TohyoHandOffRow r = base;
                    r.points = 1;
                    r.betForm = kFormSingle;
                    // A single bet of an unordered type lists its horses in the first position.
                    if (ordered)
                        r.selections = {HorseSelection({a}), HorseSelection({b}), HorseSelection({c})};
                    else
                        r.selections = {HorseSelection({a, b, c}), kEmptySelection, kEmptySelection};
                    out.rows.push_back(std::move(r));
                }
            }
            // A race counts as started only if it added rows and its start time is before now; an
            // unreadable hour or minute counts as 0.
            if (out.rows.size() > before) {
                const std::optional<int64_t> hh = FieldNumber(row.startTime, 1, 2);
                const std::optional<int64_t> mi = FieldNumber(row.startTime, 3, 2);
                const DateTime start{row.date, static_cast<int>(hh.value_or(0)), static_cast<int>(mi.value_or(0)), 0,
                                     0};
                if (now > start) out.raceStarted = true;
            }
        }
    }
    return out;
}

} // namespace varnello
