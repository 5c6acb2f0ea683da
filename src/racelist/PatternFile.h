#pragma once
// The pattern ("パターン"): one saved betting rule, and its file format.
//
// A pattern file ("*.DAT" in "Patterns" or one of its subfolders) is CP932 text whose first line
// holds the whole pattern as one comma-text list of 166 items (later lines are ignored). Items with
// a blank, a control character, a double quote or a comma are quoted; booleans are "1"/"0" and
// only "1" reads as true; integers are decimal. Files of 163 items (written before the odds items
// existed) are accepted with empty odds and the odds range off; fewer than 163 items is an error.
//
// Item layout (0-based):
//   0-5 start y/m/d, end y/m/d   6 date range   7 racecourse code ("00" any)   8-10 race no. from,
//   to, range   11-13 runners from, to, range   14 east/west code   15 race name   16 exact flag
//   17 track   18-20 distance from, to, range   21 going
//   22 + 28p condition page p (0..2): kind; 3 rank rows (rank, index from, to, range) from
//            23 + 28p; 3 difference rows (rank A, rank B, difference from, to, range) from 35 + 28p
//   106 bet type   107 bet form   108 multi
//   109 + 17q bet page q (0..2): kind, selection mode ("1" marks, "2" index range, "3"
//            percentage), rank marks of positions 1-3 (18 characters), per position index from,
//            to, range (114 + 17q ..), percentages of positions 1-3 (123 + 17q ..)
//   160 stake per point (yen)   161 aggregation unit   162 return rate ("%.1f")
//   163, 164 odds from, to   165 odds range
//
// Text fields are kept as the file's CP932 bytes (the race name is compared with race records);
// the name is the UTF-8 path relative to the pattern folder, without extension ("sub/name").
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace varnello {

constexpr int kPatternItemCount = 166;
constexpr int kPatternMinItemCount = 163; // files written before the odds items existed
constexpr int kPatternPages = 3;
constexpr int kPatternRows = 3;
constexpr int kPatternRanks = 18;

struct TPatternRankRow {
    std::string rank;
    std::string indexFrom, indexTo;
    bool range = false;
};

struct TPatternDiffRow {
    std::string rankA, rankB;
    std::string diffFrom, diffTo;
    bool range = false;
};

struct TPatternConditionPage {
    std::string kind; // index kind code, empty when the page has none
    std::array<TPatternRankRow, kPatternRows> ranks;
    std::array<TPatternDiffRow, kPatternRows> diffs;
};

struct TPatternBetPosition {
    std::string indexFrom, indexTo;
    bool range = false;
    std::string percent;
};

// Selection modes of a bet page.
enum PatternSelectMode : int32_t { kSelectNone = 0, kSelectMarks = 1, kSelectIndex = 2, kSelectPercent = 3 };

struct TPatternBetPage {
    std::string kind; // index kind code, empty when the page has none
    int32_t mode = 0;
    std::array<std::array<bool, kPatternRanks>, 3> marks{}; // [position][rank - 1]
    std::array<TPatternBetPosition, 3> positions;
};

// One pattern in memory (the program's _PatternRec).
struct PatternRec {
    std::string name; // relative path without extension, UTF-8

    std::string startYear, startMonth, startDay;
    std::string endYear, endMonth, endDay;
    bool dateRange = false;
    std::string courseCode; // "00" any
    std::string raceFrom, raceTo;
    bool raceRange = false;
    std::string runnersFrom, runnersTo;
    bool runnersRange = false;
    std::string eastWest; // "0" JRA, "1" east, "2" west, "3" local, "4" southern Kanto, "5" any
    std::string raceName; // CP932
    bool raceNameExact = false;
    std::string track; // "0" any, "1" 芝, "2" ダート, "3" 障害
    std::string distanceFrom, distanceTo;
    bool distanceRange = false;
    std::string going; // "0" any, "1" 良, "2" 稍重, "3" 重, "4" 不良

    std::array<TPatternConditionPage, kPatternPages> conditions;

    int32_t betType = 0;
    int32_t betForm = 0;
    bool multi = false;
    std::array<TPatternBetPage, kPatternPages> bets;

    std::string stake;       // yen per point
    int32_t aggregation = 0; // "集計単位": 0 total only, 1 per race, 2 per day, 3 per month
    int64_t returnRate = 0;  // percent in ten-thousandths (currency, four decimals)
    std::string oddsFrom, oddsTo;
    bool oddsRange = false;
};

// A pattern file that cannot be read as a pattern.
class PatternFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The 166 items of a pattern, in file order.
std::vector<std::string> PatternToItems(const PatternRec& rec);
// The file contents: the items as one comma-text line, CP932 as stored, CR LF.
std::string PatternFileContents(const PatternRec& rec);
// Writes the file atomically (an existing file is replaced). False and err on failure.
bool WritePatternFile(const std::filesystem::path& path, const PatternRec& rec, std::string* err = nullptr);

// Fills rec from the items of a file (items 0 to 162, 163 to 165 when present). withStake false
// leaves stake and aggregation unit empty and 0 (the pattern list does not take them over).
// Throws PatternFormatError for fewer than 163 items or an item that is not of its kind; rec is
// then unchanged. The name is not touched.
void PatternFromItems(const std::vector<std::string>& items, PatternRec& rec, bool withStake = true);
// The first line of a pattern file, without reading further; throws PatternFormatError when the
// file cannot be read or the line is far longer than any pattern.
std::string ReadPatternLine(const std::filesystem::path& path);
// Reads the first line of a file into rec; throws PatternFormatError (unreadable file, empty file,
// bad items). The name is not touched.
void ReadPatternFile(const std::filesystem::path& path, PatternRec& rec, bool withStake = true);

// A decimal text ("12.5", "-3", " 7.25 ") as ten-thousandths (four decimals, rounded half away
// from zero beyond them); nullopt when it is not a number.
std::optional<int64_t> ParseDecimal4(std::string_view text);
// Ten-thousandths as "%.1f" (halves rounded away from zero): 123456 -> "12.3".
std::string FormatDecimal1(int64_t tenThousandths);

// Racecourse code stored in a pattern, from the east/west list index (4 "南関東", 5 the blank
// entry) and the racecourse list index j: "00" for j = 0, j + 41 for southern Kanto, j + 31 for the
// local tracks of the joined list (blank east/west and j above 10), else j; two digits.
std::string PatternCourseCode(int eastWestIndex, int courseListIndex);

// Whether the pattern filters its bets by odds: with the range flag a lower or an upper bound is
// given; without it a lower bound is.
bool HasOddsCondition(const PatternRec& rec);

} // namespace varnello
