#pragma once
// The manual entry of the daily computer index ("日刊コンピ指数入力"): the user types, race by race,
// the horse numbers of ranks 1, 2, ... and their index values (40-90) from the newspaper into the
// day file of the side's NKN kind (<program folder>/<kind folder>/<yyyy>/<mmdd>.DAT, CP932 records
// of 687 bytes + CR LF). The screen and varnello-cli share these functions: loading a day, the
// checks of one typed value with their messages, and the save.
//
// The save never writes back the text as it was loaded: the real-time fetch may have updated the
// same day file since (finishing positions, payouts, going). It re-reads the file and patches only
// the horse numbers and index values of the races the user edited (entries 1 .. runner count);
// every other byte stays as it is on disk at that moment. The rewrite is atomic.
//
// A day file whose last line is torn (no line end: another program stopped while writing) is read
// up to its last whole record; the torn bytes are reported and never extended or rewritten.
#include "index/Side.h"
#include "platform/Prompter.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace varnello {

class TSisu;

constexpr int kCompiMinValue = 40;
constexpr int kCompiMaxValue = 90;
constexpr int kCompiMaxHorse = 18;

// Messages of the manual entry (UTF-8).
inline constexpr const char* kCompiHorseRangeMessage = "馬番は1～18の値を入力してください";
inline constexpr const char* kCompiValueRangeMessage = "指数は40～90の値を入力してください";
inline constexpr const char* kCompiSameHorseMessage = "既に同じ馬番が存在します。";
inline constexpr const char* kCompiSameValueMessage = "既に同じ指数が存在します。";
inline constexpr const char* kCompiAboveHigherRankMessage = "上位ランクの指数より大きい値が入力されました。";
inline constexpr const char* kCompiBelowLowerRankMessage = "下位ランクの指数より小さい値が入力されました。";
inline constexpr const char* kCompiSavedMessage = "指数を保存しました。";
inline constexpr const char* kCompiNoFileMessage = "指定した日付・場所のファイルがありません";
inline constexpr const char* kCompiCloseQuestion = "内容が変更されています。\r\n閉じる前に保存しますか？";

// One race of the day as loaded: its record text and the fields the entry grid shows.
struct CompiRace {
    std::string record;                       // the whole record (CP932, without line end)
    std::string key;                          // first 12 bytes: yyyymmdd + racecourse + race number
    std::string course;                       // racecourse code "06"
    int race = 0;                             // race number
    std::string start;                        // "hhmm"
    int runners = 0;                          // 0..18; entries 1..runners are the ones that can be typed
    std::string track;                        // "1" turf, "2" dirt, "3" steeplechase
    int distance = 0;                         // metres
    std::array<int, kCompiMaxHorse> horses{}; // by rank 1..18 (index 0 = rank 1); 0 = empty
    std::array<int, kCompiMaxHorse> values{};
};

struct CompiDay {
    std::filesystem::path path;
    bool found = false;           // the day file exists and could be read
    std::string error;            // why it could not be read (empty when missing or read)
    std::vector<CompiRace> races; // in file order
    size_t tornBytes = 0;         // bytes after the last whole record (a torn last line)
    int skippedLines = 0;         // whole lines that are no index record (wrong length or key)
};

// The day file of the side's manual-entry kind (list position 0); empty when the side has no kind.
std::filesystem::path CompiDayFilePath(const TSisu& sisu, Side side, int year, int month, int day);

// Reads a day file through the file-system seam.
CompiDay LoadCompiDay(const std::filesystem::path& path);
// The same over the file's bytes.
CompiDay ParseCompiDay(std::string_view bytes);

// The report of a torn last line, for the user (UTF-8).
std::string CompiTornMessage(const CompiDay& day);

// The two rows of a race in the grid.
enum class CompiRow { Horse, Value };

// The outcome of one typed value.
struct CompiCheck {
    bool accepted = false;
    int value = 0; // the value as read (anything that is not a whole number reads as 0)
    MessageKind kind = MessageKind::Information;
    std::string message; // empty when nothing is to be said
};

// The typed text as the entry reads it: a whole number (blanks around it allowed), else 0.
int CompiValueOfText(std::string_view text);

// Checks a value typed for rank (1..18) in one row of a race. rowValues are the row's current
// values by rank (0 for an empty cell); runners the race's runner count. A value out of range is
// refused with a warning; so is a rank beyond the runner count (it would not be saved). Otherwise
// it is accepted, with at most one piece of advice (information): a horse number that is already
// in the row; an index value equal to another's, larger than a higher rank's or smaller than a
// lower rank's (the first finding from rank 1 on; empty cells count as 0).
CompiCheck CheckCompiEntry(CompiRow row, const std::array<int, kCompiMaxHorse>& rowValues, int runners, int rank,
                           std::string_view text);

// What the user typed for one race: the race key and the entries 1..runners (the loaded count).
struct CompiRaceEntry {
    std::string key;
    int runners = 0;
    std::array<int, kCompiMaxHorse> horses{};
    std::array<int, kCompiMaxHorse> values{};
};

struct CompiSaveResult {
    bool ok = false;                  // every race written (or there was nothing to write)
    int written = 0;                  // races patched
    std::vector<std::string> missing; // keys of races no longer in the file (not written)
    std::string error;                // why nothing could be written (UTF-8)
};

// The record with the typed entries: horse numbers "%.2d" and values "%.3d" of entries
// 1..runners; the finishing positions and every other byte kept.
std::string PatchCompiRecord(std::string_view record, const CompiRaceEntry& entry);

// Re-reads the day file and patches the races of entries in it (found by key among its whole
// records); writes it atomically when something changed. Races not found are listed in missing
// and the rest is still written. A missing or unreadable file writes nothing.
CompiSaveResult SaveCompiDay(const std::filesystem::path& path, const std::vector<CompiRaceEntry>& entries);

// The entry of a loaded race as it stands.
CompiRaceEntry CompiEntryOf(const CompiRace& race);

} // namespace varnello
