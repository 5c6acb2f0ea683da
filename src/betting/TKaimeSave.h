#pragma once
// Saved bet lists ("買い目保存" / "買い目読込" of the voting screen): a text file of its own, by
// default in "Kaime" with the extension "dat", one bet per line, thirteen comma-separated fields
// (comma text: an item holding a blank, comma or quote is quoted). CP932 with CR LF.
//
// The fields of a line and the voting row they stand for:
//    1  selected               "1" checked, anything else unchecked
//    2  pattern name           text
//    3  race date              "yyyymmdd"
//    4  racecourse code        integer ("06" is 6; written back with two digits)
//    5  race number            integer
//    6  bet type code          integer 1-8
//    7  bet form code          integer, 0 for a single bet
//    8  multi flag             0 or 1
//    9  stake per point        yen, a multiple of 100
//   10-12 the three positions  single bet: the horse number (0 where the type has fewer positions);
//                              multi-point row: the 18-bit mask of the position (bit k-1 set for
//                              horse k), written as an integer
//   13  odds                   decimal with one place, 0 when none
// The bet text, points, total and expected payout are derived when a line is loaded back.
#include "betting/TohyoRow.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace varnello {

class ExceptionLog;
class Prompter;

// One line of a saved bet list as read.
struct KaimeSaveWork {
    bool selected = false;
    std::string patternName; // UTF-8
    std::string date;        // "yyyymmdd"
    uint8_t course = 0;
    uint8_t raceNumber = 0;
    uint8_t betType = 0;
    uint8_t betForm = 0;
    uint8_t multi = 0;
    int32_t stake = 0;
    double position1 = 0, position2 = 0, position3 = 0;
    double odds = 0;
};

inline constexpr const char* kKaimeSavedMessage = "買い目を保存しました";
inline constexpr const char* kKaimeNothingToSaveMessage = "保存すべきデータがありません";
inline constexpr const char* kKaimeEmptyFileMessage = "買い目データが1件もありません";

class TKaimeSave {
public:
    // log: error.log for failures (not owned, may be null); prompter: shows the saved message (not
    // owned, may be null).
    explicit TKaimeSave(ExceptionLog* log = nullptr, Prompter* prompter = nullptr) : m_log(log), m_prompter(prompter) {}

    void Clear() { m_lines.clear(); }
    // Replaces the lines by the file's: 0, or kResultException when it cannot be read (logged).
    int LoadFromFile(const std::filesystem::path& file);
    // Writes the lines (atomically) and shows "買い目を保存しました": 0, or kResultException (logged).
    int SaveToFile(const std::filesystem::path& file);
    // The record of line index: 0 (an index beyond the lines leaves the record unchanged), or kResultException
    // when the line cannot be read (logged).
    int GetKaime(int index, KaimeSaveWork& out) const;

    // Appends the line of a voting row.
    void AddRow(const TohyoRow& row);
    int Count() const { return static_cast<int>(m_lines.size()); }
    const std::vector<std::string>& Lines() const { return m_lines; } // CP932

private:
    void Log(const char* where, const std::string& detail) const;
    std::vector<std::string> m_lines;
    ExceptionLog* m_log;
    Prompter* m_prompter;
};

// The line of a voting row (CP932).
std::string KaimeSaveLine(const TohyoRow& row);
// The voting row of a record, with its bet text, points and payout; nullopt when the record does
// not make a bet that could be voted (bad date, type, form, stake, positions, or no points).
std::optional<TohyoRow> TohyoRowOfKaime(const KaimeSaveWork& work);

} // namespace varnello
