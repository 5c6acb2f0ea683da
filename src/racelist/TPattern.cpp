/*
 * Implements the race tests a pattern applies to one race and the pattern engine behind them. The
 * free tests compare a pattern's text conditions with fixed fields of a race's index line, reading
 * empty or non-numeric texts as numbers through Num. TPattern keeps the pattern folder, with
 * dialog and direct save and load of the working pattern and a list of every readable file. It
 * also holds each side's day index lines per kind. LoadDayIndexFiles fills a side, SeekRace picks
 * each kind's line for one race and records the side, and the rank and difference conditions then
 * read those lines through PageLine.
 */
#include "racelist/TPattern.h"

#include "frame/CodeTables.h"
#include "frame/ExceptionLog.h"
#include "index/TSisu.h"
#include "platform/Cp932.h"
#include "platform/FileIo.h"
#include "platform/Prompter.h"
#include "platform/RecordFields.h"
#include "platform/ResultCodes.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace varnello {

namespace fs = std::filesystem;

namespace {

// Empty texts (and texts that are not numbers) take the default of the condition.
int64_t Num(std::string_view text, int64_t fallback) {
    return ToIntDef(text, fallback);
}

// The shared rule of race number, distance and runners: with the range flag from <= v <= to,
// otherwise open when from is empty or 0, else equal.
bool MatchNumberRange(std::string_view from, std::string_view to, bool range, std::string_view raceText,
                      int64_t openTo) {
    // A race text that is not a number reads as 0, so it fails any range starting above 0 and any
    // non-zero equality.
    const int64_t v = Num(raceText, 0);
    // An empty upper bound becomes openTo: from "1200", to empty and the range flag let distance
    // 1600 pass, since 1200 <= 1600 <= 9999.
    if (range) return Num(from, 0) <= v && v <= Num(to, openTo);
    const int64_t f = Num(from, 0);
    return f == 0 || f == v;
}

// "0" (or nothing) leaves a list condition open; otherwise the numbers must be equal.
bool MatchListCode(std::string_view pattern, std::string_view raceText) {
    const int64_t p = Num(pattern, 0);
    // A race text that is not a number reads as 0, so it passes only an open condition.
    return p == 0 || p == Num(raceText, 0);
}

// Substring search on CP932 text that only matches at character starts, so the second byte of a
// double-byte character never begins a match.
bool ContainsCp932(std::string_view text, std::string_view part) {
    // An empty search text matches any name, including an empty one.
    if (part.empty()) return true;
    size_t i = 0;
    while (i + part.size() <= text.size()) {
        if (text.compare(i, part.size(), part) == 0) return true;
        // A lead byte moves the start past its trail byte. A lead byte in the last position steps
        // by one, so the loop still ends. The loop bound keeps every compare inside the text.
        i += (IsCp932LeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
    }
    return false;
}

// The extension is compared upper-cased, so "a.dat" and "a.Dat" are pattern files too.
bool EndsWithDat(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
    return ext == ".DAT";
}

// "*.DAT" files directly in a folder, sorted by name so that the list is the same on every run.
std::vector<fs::path> DatFilesIn(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const DirEntry& e : ListSorted(folder))
        if (e.kind == FileKind::Regular && EndsWithDat(e.path)) out.push_back(e.path);
    return out;
}

// Only folders directly inside are returned, and LoadPatternList scans no deeper, so files two
// levels down are never listed.
std::vector<fs::path> SubfoldersOf(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const DirEntry& e : ListSorted(folder))
        if (e.kind == FileKind::Directory) out.push_back(e.path);
    return out;
}

// Index value of a rank (1..18) in an index line; nullopt for a rank that is not a number in 1..18.
std::optional<int64_t> IndexOfRank(std::string_view line, std::string_view rankText) {
    // A caller gets nullopt for a rank text such as "x" or "0", and treats it as a failed
    // condition, not a skipped row.
    std::optional<int64_t> rank = ParseInt(rankText);
    if (!rank || *rank < 1 || *rank > kIndexRunnerSlots) return std::nullopt;
    return IndexRecord(line).Runner(static_cast<int>(*rank)).index;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Race tests

bool MatchEastWest(const PatternRec& p, std::string_view raceEastWest) {
    const std::string& pe = p.eastWest;
    // "5" passes every race. Otherwise the race code decides which pattern codes pass.
    if (pe == "5") return true;
    const int64_t race = Num(raceEastWest, 0);
    // Race code 0, which includes an empty or non-numeric race text, passes every pattern code
    // except "4".
    if (race == 0) return pe != "4";
    // Num(pe, -1) keeps a non-numeric pattern code from equalling any race code. Pattern "2"
    // passes race 2 and fails race 3, while "0" passes races 1 to 3.
    if (race >= 1 && race <= 3) return pe == "0" || Num(pe, -1) == race;
    if (race == 4) return pe == "4";
    // Race codes above 4 or below 0 pass only pattern "5", which returned above.
    return false;
}

bool MatchCourse(const PatternRec& p, std::string_view raceCourse) {
    return MatchListCode(p.courseCode, raceCourse);
}

bool MatchRaceNumber(const PatternRec& p, std::string_view raceNumber) {
    return MatchNumberRange(p.raceFrom, p.raceTo, p.raceRange, raceNumber, 99);
}

bool MatchRaceName(const PatternRec& p, std::string_view raceName) {
    if (p.raceName.empty()) return true;
    if (!p.raceNameExact) return ContainsCp932(raceName, p.raceName);
    // An exact name is compared after TrimBlanks on both sides, so blanks around either text do
    // not count.
    return TrimBlanks(p.raceName) == TrimBlanks(raceName);
}

bool MatchTrack(const PatternRec& p, std::string_view raceTrack) {
    return MatchListCode(p.track, raceTrack);
}

bool MatchDistance(const PatternRec& p, std::string_view raceDistance) {
    return MatchNumberRange(p.distanceFrom, p.distanceTo, p.distanceRange, raceDistance, 9999);
}

bool MatchGoing(const PatternRec& p, std::string_view raceGoing) {
    return MatchListCode(p.going, raceGoing);
}

bool MatchRunners(const PatternRec& p, std::string_view raceRunners) {
    return MatchNumberRange(p.runnersFrom, p.runnersTo, p.runnersRange, raceRunners, 99);
}

bool MatchRaceLine(const PatternRec& p, std::string_view line) {
    return MatchEastWest(p, FieldAt(line, 25, 1)) && MatchCourse(p, FieldAt(line, 9, 2)) &&
           MatchRaceNumber(p, FieldAt(line, 11, 2)) && MatchRaceName(p, FieldAt(line, 26, 20)) &&
           MatchTrack(p, FieldAt(line, 19, 1)) && MatchDistance(p, FieldAt(line, 20, 4)) &&
           MatchGoing(p, FieldAt(line, 24, 1)) && MatchRunners(p, FieldAt(line, 17, 2));
}

bool PatternUsesKindFamily(const PatternRec& p, std::string_view kindCode) {
    const std::string_view family = kindCode.substr(0, 3);
    // An empty code returns here, because an empty family would equal the prefix of every page
    // with an empty kind.
    if (family.empty()) return false;
    auto same = [&](const std::string& kind) { return std::string_view(kind).substr(0, 3) == family; };
    for (const TPatternBetPage& b : p.bets)
        if (same(b.kind)) return true;
    for (const TPatternConditionPage& c : p.conditions)
        if (same(c.kind)) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// TPattern

TPattern::TPattern(const fs::path& programDir, TSisu& sisu, Prompter& prompter, ExceptionLog* exceptionLog)
    : m_dir(programDir / kFolderName), m_sisu(sisu), m_prompter(prompter), m_exceptionLog(exceptionLog) {
    // The folder is created up front so that the dialogs' start folder and the list scan both
    // point at an existing folder.
    CreateDirectories(m_dir);
}

void TPattern::ReportLoadError(const std::string& method, const std::exception& e) {
    // Without a log nothing is recorded, and the callers still show their own message.
    if (m_exceptionLog) m_exceptionLog->LogException(method, kLoadErrorMessage, e);
}

int TPattern::SavePatternFile() {
    FileDialogRequest request{"", m_dir.string(), "", kFileFilter, kDefaultExt};
    std::optional<std::string> chosen = m_prompter.SaveFileName(request);
    if (!chosen || chosen->empty()) return kResultCancelled;
    fs::path path = *chosen;
    // Only a name without an extension gets one: "a" becomes "a.DAT", while "a.txt" keeps its
    // extension.
    if (!path.has_extension()) path += std::string(".") + kDefaultExt;
    return SavePatternFileAs(path);
}

int TPattern::SavePatternFileAs(const fs::path& path) {
    if (path.empty()) return kResultCancelled;
    // A bare file name is checked against the current folder ".".
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (!IsDirectory(folder)) {
        m_prompter.Warning(folder.string() + "\r\n" + "ディレクトリが存在しません。" + "\r\n" +
                           "ディレクトリを確認して再実行してください。");
        return kResultCancelled;
    }
    // A refused file name returns kResultCancelled, the same as closing the dialog.
    if (!CheckFileName(path.filename().string(), m_prompter)) return kResultCancelled;
    std::string err;
    if (!WritePatternFile(path, Pattern, &err)) {
        // The old file (if any) is untouched: the write goes through a temporary file.
        if (m_exceptionLog)
            m_exceptionLog->LogException("TPattern.SavePatternFile", "パターンファイル保存例外", "EWriteError", err);
        m_prompter.Error("パターンファイル保存例外\r\n" + err);
        return kResultException;
    }
    return 0;
}

int TPattern::LoadPatternFile() {
    FileDialogRequest request{"", m_dir.string(), "", kFileFilter, kDefaultExt};
    std::optional<std::string> chosen = m_prompter.OpenFileName(request);
    if (!chosen || chosen->empty()) return kResultCancelled;
    return LoadPatternFileFrom(*chosen);
}

int TPattern::LoadPatternFileFrom(const fs::path& path) {
    try {
        // The file is read into a copy, so an exception part-way leaves Pattern as it was.
        PatternRec rec = Pattern;
        ReadPatternFile(path, rec, true);
        rec.name = NameOf(path);
        Pattern = std::move(rec);
        return 0;
    } catch (const std::exception& e) {
        ReportLoadError("TPattern.LoadPatternFile", e);
        m_prompter.Error(kLoadErrorMessage);
        return kResultException;
    }
}

std::string TPattern::NameOf(const fs::path& file) const {
    fs::path rel = file.lexically_relative(m_dir);
    // A file outside the pattern folder, or one that cannot be made relative, keeps only its file
    // name. So <dir>/sub/a.DAT gives "sub/a", while a file elsewhere named b.DAT gives "b".
    if (rel.empty() || rel.native().starts_with("..")) rel = file.filename();
    rel.replace_extension();
    return rel.generic_string();
}

int TPattern::LoadPatternList() {
    // All three lists are rebuilt on each call. m_list and m_fileNames stay parallel, one entry
    // per index.
    m_list.clear();
    m_fileNames.clear();
    m_skipped.clear();

    std::vector<std::pair<fs::path, std::string>> files; // path, relative name with extension
    for (const fs::path& f : DatFilesIn(m_dir))
        files.emplace_back(f, f.filename().string());
    // Top-level files come first, then each subfolder's files, in sorted order at both levels.
    for (const fs::path& sub : SubfoldersOf(m_dir))
        for (const fs::path& f : DatFilesIn(sub))
            files.emplace_back(f, sub.filename().string() + "/" + f.filename().string());

    m_list.reserve(files.size());
    for (const auto& [path, relName] : files) {
        PatternRec rec;
        try {
            ReadPatternFile(path, rec, false);
        } catch (const std::exception& e) {
            // One broken file must not hide the other patterns: it is logged and left out.
            ReportLoadError("TPattern.LoadPatternList", PatternFormatError(relName + ": " + e.what()));
            m_skipped.push_back(relName);
            continue;
        }
        // The name drops the extension of the relative name: "sub/a.DAT" becomes "sub/a".
        rec.name = fs::path(relName).replace_extension().generic_string();
        m_list.push_back(std::move(rec));
        m_fileNames.push_back(relName);
    }
    return PatternCount();
}

int TPattern::FindPattern(std::string_view name) const {
    // The first equal name in list order wins. Files such as "a.DAT" and "a.dat" both yield "a",
    // so only the first is ever found.
    for (size_t i = 0; i < m_list.size(); ++i)
        if (m_list[i].name == name) return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Index lines of the day

void TPattern::LoadDayIndexFiles(Side side, const Date& date) {
    m_side = side;
    std::vector<KindDay>& days = Days(side);
    days.clear();
    // There is one slot per kind of the side. A kind with no file path, or a file that cannot be
    // read, keeps loaded false, so SeekRace never looks in it.
    days.resize(m_sisu.KindCount(side));
    const std::string yyyy = ZeroPad(date.year, 4);
    // Month 3 and day 7 give "0307".
    const std::string mmdd = ZeroPad(date.month, 2) + ZeroPad(date.day, 2);
    for (int k = 0; k < static_cast<int>(days.size()); ++k) {
        const fs::path path = m_sisu.DayFilePath(side, k, yyyy, mmdd);
        if (path.empty()) continue;
        std::optional<std::vector<std::string>> lines = ReadIndexDayFile(path);
        if (!lines) continue;
        days[k].cursor.Assign(std::move(*lines));
        days[k].loaded = true;
    }
}

void TPattern::ClearDayIndexFiles() {
    // Afterwards KindFileLoaded reports false for every kind and SeekRace finds nothing until the
    // next LoadDayIndexFiles.
    m_jraDays.clear();
    m_narDays.clear();
}

void TPattern::ResetCursors() {
    for (auto* days : {&m_jraDays, &m_narDays})
        for (KindDay& d : *days) {
            // Each cursor is rewound and the current lines forgotten, so a new pass over the day
            // starts as it did right after loading.
            d.cursor.Reset();
            d.found = false;
            d.line.clear();
        }
}

bool TPattern::SeekRace(Side side, std::string_view raceLine) {
    m_side = side;
    const int64_t key = IndexRaceKey(raceLine);
    bool any = false;
    for (KindDay& d : Days(side)) {
        // Each kind is cleared first, so a kind without this race never keeps the previous race's
        // line.
        d.found = false;
        d.line.clear();
        // A negative key, meaning the race line yields no usable key, leaves every kind not found.
        if (!d.loaded || key < 0) continue;
        if (const std::string* line = d.cursor.Seek(key)) {
            d.line = *line;
            d.found = true;
            any = true;
        }
    }
    return any;
}

int TPattern::KnownKind(Side side, std::string_view code) const {
    if (code.empty()) return -1;
    const std::vector<TIndexKind>& kinds = m_sisu.Kinds(side);
    for (size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i].code == code || TSisu::ShortCode(kinds[i].code) == code) return static_cast<int>(i);
    return -1;
}

bool TPattern::KindFileLoaded(Side side, int kind) const {
    const auto& days = Days(side);
    // An out-of-range kind reports false instead of indexing outside the vector.
    return kind >= 0 && kind < static_cast<int>(days.size()) && days[kind].loaded;
}

bool TPattern::KindFound(Side side, int kind) const {
    const auto& days = Days(side);
    return kind >= 0 && kind < static_cast<int>(days.size()) && days[kind].found;
}

std::string_view TPattern::KindLine(Side side, int kind) const {
    const auto& days = Days(side);
    if (kind < 0 || kind >= static_cast<int>(days.size()) || !days[kind].found) return {};
    return days[kind].line;
}

const std::string* TPattern::PageLine(std::string_view kind, bool& skip) const {
    skip = false;
    // The kind is looked up on m_side, the side of the last seek or day load.
    const int k = KnownKind(m_side, kind);
    if (k < 0) {
        skip = true;
        return nullptr;
    }
    const auto& days = Days(m_side);
    if (k >= static_cast<int>(days.size()) || !days[k].found) return nullptr;
    return &days[k].line;
}

bool TPattern::RankConditionsPass(const PatternRec& rec) const {
    for (const TPatternConditionPage& page : rec.conditions) {
        for (const TPatternRankRow& row : page.ranks) {
            // Rows without a rank are unused and ignored. A row on an unknown kind is skipped, but
            // a known kind without a line for this race fails the pattern.
            if (row.rank.empty()) continue;
            bool skip = false;
            const std::string* line = PageLine(page.kind, skip);
            if (skip) continue;
            if (!line) return false;
            const std::optional<int64_t> v = IndexOfRank(*line, row.rank);
            if (!v) return false;
            const bool pass =
                row.range ? (Num(row.indexFrom, 0) <= *v && *v <= Num(row.indexTo, 99)) : *v == Num(row.indexFrom, 0);
            if (!pass) return false;
        }
    }
    return true;
}

bool TPattern::IndexDifferencesPass(const PatternRec& rec) const {
    for (const TPatternConditionPage& page : rec.conditions) {
        for (const TPatternDiffRow& row : page.diffs) {
            if (row.rankA.empty() || row.rankB.empty()) continue;
            bool skip = false;
            const std::string* line = PageLine(page.kind, skip);
            if (skip) continue;
            if (!line) return false;
            const std::optional<int64_t> a = IndexOfRank(*line, row.rankA);
            const std::optional<int64_t> b = IndexOfRank(*line, row.rankB);
            if (!a || !b) return false;
            // The difference keeps its sign. Index values 62 at rank A and 55 at rank B give 7,
            // which passes the range 5 to 10 or an exact "7". Rank A 55 against rank B 62 gives
            // -7, which fails the default range of 0 to 99.
            const int64_t d = *a - *b;
            const bool pass =
                row.range ? (Num(row.diffFrom, 0) <= d && d <= Num(row.diffTo, 99)) : d == Num(row.diffFrom, 0);
            if (!pass) return false;
        }
    }
    return true;
}

} // namespace varnello
