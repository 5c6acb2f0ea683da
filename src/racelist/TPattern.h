#pragma once
// The pattern engine: the working pattern with its save and load dialogs, the list of every
// pattern file, the day's index lines of every index kind with a cursor per kind, and the tests a
// race must pass to match a pattern.
//
// Pattern folder: <program folder>/Patterns, created when missing; patterns are "*.DAT" files in it
// and in its immediate subfolders. Names are relative UTF-8 paths without extension ("sub/name"),
// file names keep the extension ("sub/name.DAT").
//
// Race fields given to the tests are the CP932 bytes of the race's index line. Index lines are
// found in ascending key order within a day (each kind keeps a cursor).
//
// Not owned: the kind lists (TSisu), the prompter (dialogs and messages) and the exception log
// (may be null).
#include "index/IndexRecord.h"
#include "index/Side.h"
#include "platform/DateTime.h"
#include "racelist/PatternFile.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace varnello {

class ExceptionLog;
class Prompter;
class TSisu;

// The race tests of one pattern on one race, each passing when the pattern leaves it open.
bool MatchEastWest(const PatternRec& p, std::string_view raceEastWest);
bool MatchCourse(const PatternRec& p, std::string_view raceCourse);
bool MatchRaceNumber(const PatternRec& p, std::string_view raceNumber);
// raceName: the 20 CP932 bytes of the race name.
bool MatchRaceName(const PatternRec& p, std::string_view raceName);
bool MatchTrack(const PatternRec& p, std::string_view raceTrack);
bool MatchDistance(const PatternRec& p, std::string_view raceDistance);
bool MatchGoing(const PatternRec& p, std::string_view raceGoing);
bool MatchRunners(const PatternRec& p, std::string_view raceRunners);
// The eight race tests in the race list's order (east/west, racecourse, race number, race name,
// track, distance, going, runners) on an index line; stops at the first failure.
bool MatchRaceLine(const PatternRec& p, std::string_view indexLine);
// Whether the pattern concerns the family of an index kind: the first three letters of the code
// ("NKN" of "NKNJRA") equal those of one of its bet-page or condition-page kinds.
bool PatternUsesKindFamily(const PatternRec& p, std::string_view kindCode);

class TPattern {
public:
    static constexpr const char* kFolderName = "Patterns";
    static constexpr const char* kFileFilter = "パターンファイル(*.DAT)";
    static constexpr const char* kDefaultExt = "DAT";
    static constexpr const char* kLoadErrorMessage = "パターンファイル読込例外";

    TPattern(const std::filesystem::path& programDir, TSisu& sisu, Prompter& prompter, ExceptionLog* exceptionLog);

    const std::filesystem::path& PatternDir() const { return m_dir; }

    // The working pattern: filled by the simulation screen before saving, filled by loading.
    PatternRec Pattern;

    // Save dialog, then writes the working pattern. 0; kResultCancelled when no file was chosen or the folder
    // or file name was refused; kResultException when the file could not be written (shown and logged).
    int SavePatternFile();
    // Open dialog, then reads the chosen file into the working pattern. 0; kResultCancelled; kResultException on
    // an error (logged, shown as "パターンファイル読込例外"; the working pattern stays as it was).
    int LoadPatternFile();
    // Writes / reads without dialogs (the dialogs' second halves).
    int SavePatternFileAs(const std::filesystem::path& path);
    int LoadPatternFileFrom(const std::filesystem::path& path);

    // Reads every pattern file of the folder and its immediate subfolders into the list (stake and
    // aggregation unit are not taken over). A file that cannot be read is left out of the list and
    // logged; SkippedFiles() names those of the last run. Returns the number of patterns listed.
    int LoadPatternList();
    int PatternCount() const { return static_cast<int>(m_list.size()); }
    const PatternRec& PatternAt(int index) const { return m_list.at(index); }
    const std::vector<PatternRec>& Patterns() const { return m_list; }
    const std::vector<std::string>& FileNames() const { return m_fileNames; }
    const std::vector<std::string>& SkippedFiles() const { return m_skipped; }
    // Index of the pattern whose name equals name, -1 when none.
    int FindPattern(std::string_view name) const;

    // Loads the day file of every kind of the side that has one for the date.
    void LoadDayIndexFiles(Side side, const Date& date);
    void ClearDayIndexFiles();
    void ResetCursors();
    // Finds the race of the line (its first 12 bytes) in every kind of the side and makes it that
    // kind's current line; true when any kind has it.
    bool SeekRace(Side side, std::string_view raceLine);

    // Position of the kind in the side's list whose code or short code equals code; -1 for an
    // empty or unknown code. No message.
    int KnownKind(Side side, std::string_view code) const;
    // Per-kind state of the side of the last seek (LoadDayIndexFiles sets it too).
    Side CurrentSide() const { return m_side; }
    bool KindFileLoaded(Side side, int kind) const;
    bool KindFound(Side side, int kind) const;
    // The kind's current line (empty when the race was not found).
    std::string_view KindLine(Side side, int kind) const;

    // Condition tests on pattern p of the list.
    bool TestEastWest(int p, std::string_view raceEastWest) const { return MatchEastWest(m_list.at(p), raceEastWest); }
    bool TestCourse(int p, std::string_view raceCourse) const { return MatchCourse(m_list.at(p), raceCourse); }
    bool TestRaceNumber(int p, std::string_view raceNumber) const { return MatchRaceNumber(m_list.at(p), raceNumber); }
    bool TestRaceName(int p, std::string_view raceName) const { return MatchRaceName(m_list.at(p), raceName); }
    bool TestTrack(int p, std::string_view raceTrack) const { return MatchTrack(m_list.at(p), raceTrack); }
    bool TestDistance(int p, std::string_view raceDistance) const { return MatchDistance(m_list.at(p), raceDistance); }
    bool TestGoing(int p, std::string_view raceGoing) const { return MatchGoing(m_list.at(p), raceGoing); }
    bool TestRunners(int p, std::string_view raceRunners) const { return MatchRunners(m_list.at(p), raceRunners); }
    // Rank conditions and index differences on the current lines of the seek's side.
    bool TestRankConditions(int p) const { return RankConditionsPass(m_list.at(p)); }
    bool TestIndexDifferences(int p) const { return IndexDifferencesPass(m_list.at(p)); }
    bool RankConditionsPass(const PatternRec& rec) const;
    bool IndexDifferencesPass(const PatternRec& rec) const;
    bool HasOddsCondition(int p) const { return varnello::HasOddsCondition(m_list.at(p)); }

private:
    struct KindDay {
        IndexDayCursor cursor;
        bool loaded = false;
        bool found = false;
        std::string line;
    };
    std::vector<KindDay>& Days(Side side) { return side == Side::JRA ? m_jraDays : m_narDays; }
    const std::vector<KindDay>& Days(Side side) const { return side == Side::JRA ? m_jraDays : m_narDays; }
    // The current line of the page's kind: nullptr with skip set when the kind is not known,
    // nullptr without skip when the race has no line of that kind.
    const std::string* PageLine(std::string_view kind, bool& skip) const;
    std::string NameOf(const std::filesystem::path& file) const;
    void ReportLoadError(const std::string& method, const std::exception& e);

    std::filesystem::path m_dir;
    TSisu& m_sisu;
    Prompter& m_prompter;
    ExceptionLog* m_exceptionLog;

    std::vector<PatternRec> m_list;
    std::vector<std::string> m_fileNames;
    std::vector<std::string> m_skipped;

    Side m_side = Side::JRA;
    std::vector<KindDay> m_jraDays;
    std::vector<KindDay> m_narDays;
};

} // namespace varnello
