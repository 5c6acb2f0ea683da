/*
 * Keeps the shared recent-votes file as a list of entries. Parse turns the file into entries,
 * dropping lines it cannot read and lines older than their mark's keep time. Format writes the
 * entries back as CR LF lines. Reserve and Settle take the lock file, read the file as it is at
 * that moment, change the list and write it back atomically, so two programs never overwrite each
 * other's marks. Entries reads the file without the lock.
 */
#include "betting/RecentVotes.h"

#include "platform/FileIo.h"
#include "platform/FileLock.h"

#include <algorithm>
#include <cstdlib>

namespace varnello {
namespace {

// Keep times in seconds: 86,400 for a Bought line and 2,592,000 for an Uncertain one.
constexpr int64_t kBoughtSeconds = 24 * 60 * 60;
constexpr int64_t kUncertainSeconds = 30 * 24 * 60 * 60;

// Seconds counted from the day number ToDays gives. Only differences between two results are used,
// so the day it counts from does not matter.
int64_t Seconds(const DateTime& t) {
    return t.date.ToDays() * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

// Takes exactly 14 digits as yyyymmddhhnnss. A bad date, or an hour above 23 (such as "24"), a
// minute above 59 or a second above 59, gives nullopt.
std::optional<DateTime> ParseStamp(const std::string& s) {
    if (s.size() != 14 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    auto date = Date::FromYmd(s.substr(0, 8));
    if (!date) return std::nullopt;
    DateTime t;
    t.date = *date;
    t.hour = std::atoi(s.substr(8, 2).c_str());
    t.minute = std::atoi(s.substr(10, 2).c_str());
    t.second = std::atoi(s.substr(12, 2).c_str());
    if (t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
    return t;
}

std::vector<RecentVotes::Entry> Parse(const std::string& bytes, const DateTime& now) {
    std::vector<RecentVotes::Entry> out;
    const int64_t nowSeconds = Seconds(now);
    for (std::string line : SplitLines(bytes)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Fixed layout: stamp in 0–13, commas at 14, 16 and 18, side at 15, mark at 17, record
        // from 19 on. The length of at least 20 means the record has at least one character.
        if (line.size() < 20 || line[14] != ',' || line[16] != ',' || line[18] != ',') continue;
        auto when = ParseStamp(line.substr(0, 14));
        if (!when) continue;
        RecentVotes::Entry e;
        e.when = *when;
        if (line[15] != 'J' && line[15] != 'N') continue;
        if (line[17] != 'B' && line[17] != 'U') continue;
        e.side = static_cast<RecentVotes::Side>(line[15]);
        e.mark = static_cast<RecentVotes::Mark>(line[17]);
        e.record = line.substr(19);
        const int64_t age = nowSeconds - Seconds(e.when);
        if (age > (e.mark == RecentVotes::Mark::Bought ? kBoughtSeconds : kUncertainSeconds)) continue;
        out.push_back(std::move(e));
    }
    return out;
}

std::string Format(const std::vector<RecentVotes::Entry>& entries) {
    std::string out;
    for (const RecentVotes::Entry& e : entries)
        out += e.when.Stamp() + "," + static_cast<char>(e.side) + "," + static_cast<char>(e.mark) + "," + e.record +
               "\r\n";
    return out;
}

} // namespace

RecentVotes::RecentVotes(std::filesystem::path programDir) : m_dir(std::move(programDir)) {}

std::vector<RecentVotes::Entry> RecentVotes::Entries(const DateTime& now) const {
    // Without the lock. A missing or unreadable file reads as empty and gives no entries.
    return Parse(ReadFileBytes(File()).value_or(""), now);
}

RecentVotes::Check RecentVotes::Reserve(Side side, const std::vector<std::string>& records, bool confirmed,
                                        const DateTime& now) {
    Check check;
    std::string err;
    // The folder must exist before the lock file inside it can be created. On failure nothing is
    // checked and stored is false.
    if (!Files().CreateDirectories(m_dir, &err)) {
        check.stored = false;
        check.error = err;
        return check;
    }
    // The lock is held until return, so the read, the check and the write below see no other
    // program's changes in between.
    const FileLock lock(m_dir / "RecentVotes.lock", FileLock::Target::File);
    std::vector<Entry> entries = Parse(ReadFileBytes(File()).value_or(""), now);
    // For each record only the first matching line of the same side, in file order, is reported,
    // so a record appears at most once in bought or uncertain.
    for (const std::string& record : records) {
        for (const Entry& e : entries) {
            if (e.side != side || e.record != record) continue;
            (e.mark == Mark::Bought ? check.bought : check.uncertain).push_back(e);
            break;
        }
    }
    // A repeat without confirmation returns before anything is written, and stored stays true.
    if (check.Repeats() && !confirmed) return check;
    if (confirmed) {
        // The user checked the uncertain bets: their old marks give way to the marks of this vote.
        std::erase_if(entries, [&](const Entry& e) {
            return e.side == side && e.mark == Mark::Uncertain &&
                   std::find(records.begin(), records.end(), e.record) != records.end();
        });
    }
    // Every record gets a new Uncertain line at now, the repeating ones too. A record listed twice
    // gets two lines.
    for (const std::string& record : records)
        entries.push_back({now, side, Mark::Uncertain, record});
    if (!WriteFileAtomic(File(), Format(entries), &err)) {
        check.stored = false;
        // When the write gives no reason, the message names the file instead.
        check.error = err.empty() ? File().string() + " に書き込めません" : err;
    }
    return check;
}

bool RecentVotes::Settle(Side side, const std::vector<std::string>& bought, const std::vector<std::string>& notBought,
                         const DateTime& now, std::string* err) {
    // With nothing to settle, neither the lock nor the file is touched.
    if (bought.empty() && notBought.empty()) return true;
    const FileLock lock(m_dir / "RecentVotes.lock", FileLock::Target::File);
    std::vector<Entry> entries = Parse(ReadFileBytes(File()).value_or(""), now);
    // One Uncertain mark of each settled record goes (the one this vote set; a second copy of the
    // same bet in flight elsewhere keeps its own).
    auto unmark = [&](const std::string& record) {
        // Searches from the end, because Reserve appends its marks, so the newest Uncertain mark
        // of the record is the one removed.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (it->side == side && it->mark == Mark::Uncertain && it->record == record) {
                entries.erase(std::next(it).base());
                return;
            }
        }
    };
    for (const std::string& record : bought) {
        unmark(record);
        // The Bought line is added even when no Uncertain mark was found to remove.
        entries.push_back({now, side, Mark::Bought, record});
    }
    for (const std::string& record : notBought)
        unmark(record);
    return WriteFileAtomic(File(), Format(entries), err);
}

} // namespace varnello
