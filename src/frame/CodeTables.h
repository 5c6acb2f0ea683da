#pragma once
// Code tables and text helpers: racecourse, track, going, bet-type and mining-type names, the
// local-racing service's code conversions, combination keys, paths, date checks, the betting day,
// folder helpers, the file-name check and double-byte-aware trimming.
// Codes are short digit texts (or numbers where stated); names are returned as UTF-8.
// TrimText and TrimBlanks work on CP932 bytes.
#include "platform/DateTime.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace varnello {

class Prompter;

// Racecourses: the short table (JRA 01-10 and southern Kanto 42-45) and the full table.
std::string CourseName(std::string_view code);     // other codes: the text unchanged
std::string CourseCode(std::string_view nameUtf8); // other names: "00"
std::string CourseNameFull(std::string_view code); // other codes (and non-numbers): "？？"

std::string TrackName(std::string_view trackType);       // "1" 芝, "2" ダ, "3" 障, else unchanged
std::string TrackTypeOfCode(std::string_view trackCode); // JV-Data track code -> "0"/"1"/"2"/"3"
int SurfaceOfCode(int trackCode);                        // 1 turf, 2 dirt, 0 other
std::string GoingName(std::string_view going);           // "0" empty, 1 良 2 稍 3 重 4 不, else unchanged
// Bet type name; other codes leave out unchanged.
void BetTypeNameOf(int betType, std::string& out);
std::string CircledNumber(int n);                  // 1..18 -> ①..⑱, else decimal text
std::string MiningTypeName(std::string_view type); // 1 前日, 2 当日, 3/7 直前, else ""

// Local-racing betting service codes. Unknown codes leave out unchanged.
void ToServiceBetType(int programType, int& out);
void FromServiceBetType(int serviceType, int& out);
void FromServiceBetForm(int serviceForm, int& out);
// Three 18-character selection strings cut from the service's 72-character selection text;
// nullopt for an unknown form.
std::optional<std::array<std::string, 3>> FromServiceSelections(std::string_view form, std::string_view text72);

int PickBySurface(int trackCode, int turfValue, int dirtValue);
std::string PickByTrackType(std::string_view trackType, const std::string& first, const std::string& second);

// "03>12", "01-02-13", "07"; empty for an unknown bet type.
std::string CombinationKey(int betType, int a, int b = 0, int c = 0);

// <programDir>/<kindFolder>/<yyyy>/<mm><dd>.DAT
std::filesystem::path IndexDayFilePath(const std::filesystem::path& programDir, std::string_view yyyy,
                                       std::string_view mm, std::string_view dd, std::string_view kindFolder);
std::string FileNameWithoutExt(std::string_view path);
// Text before / after the first "\" (or "/").
std::string PathHead(std::string_view path);
std::string PathTail(std::string_view path);

bool IsValidDate(int year, int month, int day);
// First eight characters "yyyymmdd" of a stamp.
std::optional<Date> DateOfStamp(std::string_view stamp);
bool IsValidDateText(std::string_view year, std::string_view month, std::string_view day);
bool IsIntegerText(std::string_view text);
bool IsDateText(std::string_view text);
// "2024年 03月 09日（土）"
std::string RaceDayTitle(std::string_view year, std::string_view month, std::string_view day);
// Betting after 20:00 counts for the next day.
Date BettingDay(const DateTime& moment);
// Period bounds from optional year, month, day (0 = not given); nullopt when the date does not exist.
std::optional<Date> PeriodStart(int year, int month, int day);
std::optional<Date> PeriodEnd(int year, int month, int day);

bool EnsureFile(const std::filesystem::path& path);
void DeleteFilesIn(const std::filesystem::path& folder);
// Deletes every subfolder whole and every file directly in the folder.
void ClearFolder(const std::filesystem::path& folder);
void DeleteFolderTree(const std::filesystem::path& folder);

bool IsValidFileName(std::string_view name);
// IsValidFileName; on failure shows the error box through the prompter.
bool CheckFileName(std::string_view name, Prompter& prompter);
extern const char* const kInvalidFileNameMessage;

// Removes blanks (bytes 0-32 and 127, and with fullWidth the CP932 full-width space 0x8140) from a
// CP932 text in place. Modes: 0 both ends, 1 start, 2 end, 3 everywhere.
void TrimText(std::string& cp932, int mode, bool fullWidth);
// Both ends, full-width spaces included.
std::string TrimBlanks(std::string_view cp932);

// Index into the racecourse selector from stored east/west and racecourse codes.
int CourseListIndex(std::string_view eastWest, std::string_view courseCode);

} // namespace varnello
