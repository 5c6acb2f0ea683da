// Folding the vote logs into the history files, crash-safe and idempotent.
//
// Appending the lines and then deleting the vote log duplicates every bet of a log when the
// program stops between the two steps (and deleting first loses them). The fold therefore writes
// down what it is about to do before touching a history file: fold.journal (written atomically)
// names the vote logs being consumed and, for every history file, how many lines it held before
// and the lines to add. Each history file is then rewritten atomically as its first <count> lines
// plus the new lines, which gives the same file however often it is repeated. Only then are the
// vote logs removed, and the journal last. A fold that finds a journal completes it first.
#include "betting/ShushiKanri.h"
#include "betting/VoteLog.h"

#include "platform/FileIo.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace varnello {

namespace {

constexpr const char* kJournalName = "fold.journal";
constexpr const char* kUnfiledName = "unfiled.txt";
constexpr const char* kJournalHead = "VARNELLO-FOLD 1";
constexpr const char* kJournalEnd = "END";

struct TargetPlan {
    size_t keepLines = 0;
    std::vector<std::string> lines;
};

struct Journal {
    std::vector<std::string> sources;          // vote-log file names in logDir
    std::map<std::string, TargetPlan> targets; // path relative to logDir -> plan
};

// The vote sender keeps the lines of a log it could not write in TohyoLog in a file of the same
// name beside that folder ("../ipat<yymmddhhnnss>.log" here); those are folded as well.
constexpr const char* kBeside = "../";

// Exactly the names the vote sender gives its logs: "ipat" or "nar", twelve digits, ".log". Any
// other file (a note, the temporary file of a stopped rewrite "<name>.tmp<pid>_<n>") is not one.
bool IsVoteLogName(const std::string& name) {
    std::string_view rest;
    if (name.rfind("ipat", 0) == 0)
        rest = std::string_view(name).substr(4);
    else if (name.rfind("nar", 0) == 0)
        rest = std::string_view(name).substr(3);
    else
        return false;
    if (rest.size() != 16 || rest.substr(12) != ".log") return false;
    return std::all_of(rest.begin(), rest.begin() + 12, [](char c) { return c >= '0' && c <= '9'; });
}

// The file of a journal's source entry; empty for an entry that names no vote log.
std::filesystem::path SourcePath(const std::filesystem::path& logDir, const std::string& source) {
    if (source.rfind(kBeside, 0) == 0) {
        const std::string name = source.substr(3);
        return IsVoteLogName(name) ? logDir.parent_path() / name : std::filesystem::path();
    }
    if (source.empty() || source.find('/') != std::string::npos || source == "." || source == "..") return {};
    return logDir / source;
}

bool AllDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string JournalText(const Journal& j) {
    std::string out = kJournalHead;
    out += "\r\n";
    for (const std::string& s : j.sources)
        out += "S " + s + "\r\n";
    for (const auto& [path, plan] : j.targets) {
        out += "T " + std::to_string(plan.keepLines) + " " + std::to_string(plan.lines.size()) + " " + path + "\r\n";
        for (const std::string& line : plan.lines)
            out += line + "\r\n";
    }
    out += kJournalEnd;
    out += "\r\n";
    return out;
}

std::optional<Journal> ParseJournal(std::string_view text) {
    const std::vector<std::string> lines = SplitLines(text);
    if (lines.empty() || lines.front() != kJournalHead || lines.back() != kJournalEnd) return std::nullopt;
    Journal j;
    for (size_t i = 1; i + 1 < lines.size();) {
        const std::string& l = lines[i];
        if (l.rfind("S ", 0) == 0) {
            j.sources.push_back(l.substr(2));
            ++i;
            continue;
        }
        if (l.rfind("T ", 0) != 0) return std::nullopt;
        const size_t s1 = l.find(' ', 2);
        const size_t s2 = s1 == std::string::npos ? s1 : l.find(' ', s1 + 1);
        if (s2 == std::string::npos) return std::nullopt;
        const std::string keep = l.substr(2, s1 - 2), count = l.substr(s1 + 1, s2 - s1 - 1);
        if (!AllDigits(keep) || !AllDigits(count) || keep.size() > 9 || count.size() > 9) return std::nullopt;
        const size_t n = std::stoul(count);
        TargetPlan plan;
        plan.keepLines = std::stoul(keep);
        if (i + 1 + n > lines.size() - 1) return std::nullopt;
        plan.lines.assign(lines.begin() + static_cast<std::ptrdiff_t>(i + 1),
                          lines.begin() + static_cast<std::ptrdiff_t>(i + 1 + n));
        j.targets[l.substr(s2 + 1)] = std::move(plan);
        i += 1 + n;
    }
    return j;
}

// A relative path of the journal must stay inside the log folder.
bool IsSafeRelative(const std::string& rel) {
    if (rel.empty() || rel.front() == '/') return false;
    for (const auto& part : std::filesystem::path(rel))
        if (part == ".." || part == ".") return false;
    return true;
}

bool Fail(FoldResult& r, std::string why) {
    r.ok = false;
    r.error = std::move(why);
    return false;
}

// Carries out a journal: rewrite every history file, remove the vote logs, remove the journal.
bool Apply(const std::filesystem::path& logDir, const Journal& j, FoldResult& r) {
    FileSystem& files = Files();
    for (const auto& [rel, plan] : j.targets) {
        if (!IsSafeRelative(rel)) return Fail(r, "履歴ファイル名が不正です: " + rel);
        const std::filesystem::path path = logDir / rel;
        std::vector<std::string> lines;
        if (Exists(path)) {
            std::string err;
            auto bytes = ReadFileBytes(files, path, &err);
            if (!bytes) return Fail(r, "投票履歴データを読めません: " + path.string() + " " + err);
            lines = SplitLines(*bytes);
        }
        if (lines.size() > plan.keepLines) lines.resize(plan.keepLines);
        lines.insert(lines.end(), plan.lines.begin(), plan.lines.end());
        std::string err;
        if (!WriteFileAtomic(files, path, JoinLinesCrLf(lines), &err))
            return Fail(r, "投票履歴データを書けません: " + path.string() + " " + err);
    }
    bool beside = false;
    for (const std::string& name : j.sources) {
        const std::filesystem::path path = SourcePath(logDir, name);
        if (path.empty()) continue;
        beside = beside || name.rfind(kBeside, 0) == 0;
        std::string err;
        if (!files.Remove(path, &err)) return Fail(r, "投票ログを削除できません: " + name + " " + err);
    }
    std::string err;
    if (!files.SyncDirectory(logDir, &err)) return Fail(r, "投票ログフォルダを確定できません: " + err);
    if (beside && !files.SyncDirectory(logDir.parent_path(), &err))
        return Fail(r, "投票ログフォルダを確定できません: " + err);
    if (!files.Remove(logDir / kJournalName, &err)) return Fail(r, "作業記録を削除できません: " + err);
    files.SyncDirectory(logDir, &err);
    return true;
}

} // namespace

FoldResult FoldVoteLogs(const std::filesystem::path& logDir) {
    FoldResult r;
    FileSystem& files = Files();
    if (!IsDirectory(logDir)) return r;
    const VoteLogLock lock(logDir);
    // Rewrites of the history files stopped by a kill leave their temporary files; none is a bet.
    RemoveStaleTempFiles(logDir, 2);

    // An interrupted fold is completed before anything else.
    const std::filesystem::path journalPath = logDir / kJournalName;
    if (Exists(journalPath)) {
        std::string err;
        auto bytes = ReadFileBytes(files, journalPath, &err);
        if (!bytes) {
            Fail(r, "作業記録を読めません: " + err);
            return r;
        }
        const std::optional<Journal> j = ParseJournal(*bytes);
        if (!j) {
            Fail(r, "作業記録が壊れています: " + journalPath.string());
            return r;
        }
        if (!Apply(logDir, *j, r)) return r;
        r.recovered = true;
    }

    std::string err;
    const auto entries = files.List(logDir, &err);
    if (!entries) {
        Fail(r, "投票ログフォルダを読めません: " + err);
        return r;
    }
    std::vector<std::string> sources;
    for (const DirEntry& e : *entries) {
        const std::string name = e.path.filename().string();
        if (IsVoteLogName(name) && files.KindOf(e.path) == FileKind::Regular) sources.push_back(name);
    }
    std::sort(sources.begin(), sources.end());
    if (const auto besideEntries = files.List(logDir.parent_path(), &err)) {
        std::vector<std::string> fallback;
        for (const DirEntry& e : *besideEntries) {
            const std::string name = e.path.filename().string();
            if (IsVoteLogName(name) && files.KindOf(e.path) == FileKind::Regular) fallback.push_back(kBeside + name);
        }
        std::sort(fallback.begin(), fallback.end());
        sources.insert(sources.end(), fallback.begin(), fallback.end());
    }
    if (sources.empty()) return r;

    Journal j;
    j.sources = sources;
    for (const std::string& name : sources) {
        auto bytes = ReadFileBytes(files, SourcePath(logDir, name), &err);
        if (!bytes) {
            Fail(r, "投票ログを読めません: " + name + " " + err);
            return r;
        }
        for (const std::string& raw : SplitLines(*bytes)) {
            if (std::all_of(raw.begin(), raw.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; })) {
                ++r.dropped;
                continue;
            }
            std::vector<std::string> f = SplitHistoryFields(raw);
            const std::string& tag = f[0];
            std::optional<HistoryKind> kind;
            if (tag.rfind("BETGATEWIN5LOG", 0) == 0)
                kind = HistoryKind::WIN5;
            else if (tag.rfind("BETGATELOG", 0) == 0)
                kind = HistoryKind::JRA;
            else if (tag.rfind("NARGATELOG", 0) == 0)
                kind = HistoryKind::NAR;
            if (!kind) {
                // Not a line this program wrote as it stands (a byte-order mark, a changed tag):
                // kept aside as it was, for the user to look at, never dropped with its log.
                j.targets[kUnfiledName].lines.push_back(raw);
                ++r.unreadable;
                continue;
            }
            std::string rel;
            if (f.size() >= 6) {
                std::string& date = f[5];
                if (date.size() == 7) date.insert(4, "0");
                if (AllDigits(date) && Date::FromYmd(date))
                    rel = HistoryFilePath(std::filesystem::path(), *kind, date).string();
            }
            if (rel.empty()) {
                // A line that names no day is kept aside rather than lost.
                rel = kUnfiledName;
                ++r.unfiled;
            } else {
                ++r.lines;
            }
            j.targets[rel].lines.push_back(JoinHistoryFields(f));
        }
    }
    for (auto& [rel, plan] : j.targets) {
        const std::filesystem::path path = logDir / rel;
        if (!Exists(path)) continue;
        auto bytes = ReadFileBytes(files, path, &err);
        if (!bytes) {
            Fail(r, "投票履歴データを読めません: " + path.string() + " " + err);
            return r;
        }
        plan.keepLines = SplitLines(*bytes).size();
    }
    if (!WriteFileAtomic(files, journalPath, JournalText(j), &err)) {
        Fail(r, "作業記録を書けません: " + err);
        return r;
    }
    if (!Apply(logDir, j, r)) return r;
    r.voteLogs = static_cast<int>(sources.size());
    return r;
}

} // namespace varnello
