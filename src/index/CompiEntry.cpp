/*
 * Loads, checks and saves the hand-typed computer-index entries of one day file. Loading splits
 * the bytes into LF-ended lines with their offsets, keeps each well-formed record as a CompiRace
 * and counts the other lines; bytes after the last LF are only counted as torn. CheckCompiEntry
 * judges one typed cell against its row and touches no file. Saving locks the day's folder,
 * re-reads the file, finds each entry's race by key and overwrites only that record's horse and
 * value digits in place, so the file length and every other byte stay as on disk.
 */
#include "index/CompiEntry.h"

#include "index/IndexRecord.h"
#include "index/TSisu.h"
#include "platform/FileIo.h"
#include "platform/FileLock.h"

#include <algorithm>
#include <cstdio>

namespace varnello {

namespace {

// A line of the day file with its place: offset of its first byte, its bytes without line end.
struct DayLine {
    // Byte offset into the split bytes; SaveCompiDay uses it to overwrite the record in place.
    size_t offset = 0;
    std::string_view text;
};

// Splits the bytes into lines ended by LF (a CR before it is part of the line end). Bytes after the
// last line end are the torn tail: they are not a line.
std::vector<DayLine> SplitDayLines(std::string_view bytes, size_t& tornBytes) {
    std::vector<DayLine> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t lf = bytes.find('\n', start);
        if (lf == std::string_view::npos) break;
        size_t end = lf;
        // Only one CR right before the LF is dropped: "abc\r\r\n" keeps "abc\r", and "\r\n" gives
        // an empty text that callers skip.
        if (end > start && bytes[end - 1] == '\r') --end;
        lines.push_back({start, bytes.substr(start, end - start)});
        start = lf + 1;
    }
    // start never passes the size, so "A\nBC" leaves start at 2 and 2 torn bytes, while bytes
    // ending in LF give 0.
    tornBytes = bytes.size() - std::min(start, bytes.size());
    return lines;
}

bool IsWholeRecord(std::string_view line) {
    return IndexRecord(line).IsWellFormed();
}

// Width-limited zero-padded number ("%.2d" / "%.3d" of a value that fits).
std::string Padded(int value, int width) {
    // Only widths 2 and 3 are used; the clamp keeps the text to that many digits, e.g. Padded(7,
    // 2) is "07", Padded(120, 2) is "99", Padded(-3, 3) is "000".
    const int limit = width == 2 ? 99 : 999;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%.*d", width, std::clamp(value, 0, limit));
    return buf;
}

} // namespace

std::filesystem::path CompiDayFilePath(const TSisu& sisu, Side side, int year, int month, int day) {
    char yyyy[8], mmdd[8];
    // Out-of-range parts are clamped, not rejected; 2025, 1, 5 gives "2025" and "0105".
    std::snprintf(yyyy, sizeof yyyy, "%04d", std::clamp(year, 0, 9999));
    std::snprintf(mmdd, sizeof mmdd, "%02d%02d", std::clamp(month, 0, 99), std::clamp(day, 0, 99));
    return sisu.DayFilePath(side, 0, yyyy, mmdd);
}

CompiDay ParseCompiDay(std::string_view bytes) {
    CompiDay day;
    day.found = true;
    for (const DayLine& line : SplitDayLines(bytes, day.tornBytes)) {
        // Empty lines are passed over without counting them in skippedLines.
        if (line.text.empty()) continue;
        if (!IsWholeRecord(line.text)) {
            ++day.skippedLines;
            continue;
        }
        const IndexRecord rec(line.text);
        CompiRace race;
        race.record = std::string(line.text);
        race.key = std::string(rec.KeyText());
        race.course = std::string(rec.CourseCode());
        race.race = rec.RaceNumber();
        race.start = std::string(rec.StartTime());
        race.runners = std::clamp(rec.Runners(), 0, kCompiMaxHorse);
        race.track = std::string(rec.Track());
        race.distance = rec.Distance();
        // All 18 slots are copied whatever the runner count; those past it are shown but never
        // patched on save.
        for (int rank = 1; rank <= kCompiMaxHorse; ++rank) {
            const IndexRunner r = rec.Runner(rank);
            race.horses[rank - 1] = r.horse;
            race.values[rank - 1] = r.index;
        }
        day.races.push_back(std::move(race));
    }
    return day;
}

CompiDay LoadCompiDay(const std::filesystem::path& path) {
    std::string err;
    const std::optional<std::string> bytes = ReadFileBytes(Files(), path, &err);
    if (!bytes) {
        CompiDay day;
        day.path = path;
        day.error = err;
        return day;
    }
    CompiDay day = ParseCompiDay(*bytes);
    day.path = path;
    return day;
}

std::string CompiTornMessage(const CompiDay& day) {
    if (day.tornBytes == 0) return {};
    return "指数ファイルの最後の行が途中で切れています（" + std::to_string(day.tornBytes) +
           "バイト）。\r\n完全なレコードまでを読み込みました。切れた行はそのまま残ります。";
}

int CompiValueOfText(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // At most 9 digits keep the value within int; an empty, sign-only or longer text reads 0, as
    // does "12a", while " -45 " reads -45.
    if (text.empty() || text.size() > 9) return 0;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        v = v * 10 + (c - '0');
    }
    return negative ? -v : v;
}

CompiCheck CheckCompiEntry(CompiRow row, const std::array<int, kCompiMaxHorse>& rowValues, int runners, int rank,
                           std::string_view text) {
    CompiCheck check;
    check.value = CompiValueOfText(text);
    check.kind = MessageKind::Warning;
    runners = std::clamp(runners, 0, kCompiMaxHorse);
    // The rank check comes first, so a cell past the runner count is refused even with a valid
    // value.
    if (rank < 1 || rank > runners) {
        // Entries past the runner count are never saved: typing there would be lost.
        check.message = "出走頭数（" + std::to_string(runners) + "頭）を超える順位には入力できません";
        return check;
    }
    const int edited = rank - 1;
    if (row == CompiRow::Horse) {
        if (check.value < 1 || check.value > kCompiMaxHorse) {
            check.message = kCompiHorseRangeMessage;
            return check;
        }
        check.accepted = true;
        check.kind = MessageKind::Information;
        for (int i = 0; i < runners; ++i)
            if (i != edited && rowValues[i] == check.value) {
                check.message = kCompiSameHorseMessage;
                break;
            }
        return check;
    }
    // Unreadable text reads as 0 and so falls under the range warning here.
    if (check.value < kCompiMinValue || check.value > kCompiMaxValue) {
        check.message = kCompiValueRangeMessage;
        return check;
    }
    check.accepted = true;
    check.kind = MessageKind::Information;
    // Example: values 80, 75, 0, rank 3 typed as 78: rank 1 (80) is not below 78, rank 2 (75) is,
    // so the higher-rank advice is given and the loop stops. An empty higher rank (0) always gives
    // it; an empty lower rank never does.
    for (int i = 0; i < runners; ++i) {
        if (i == edited) continue;
        const int other = rowValues[i];
        if (other == check.value) {
            check.message = kCompiSameValueMessage;
        } else if (i < edited && other < check.value) {
            check.message = kCompiAboveHigherRankMessage;
        } else if (i > edited && other > check.value) {
            check.message = kCompiBelowLowerRankMessage;
        }
        if (!check.message.empty()) break;
    }
    return check;
}

std::string PatchCompiRecord(std::string_view record, const CompiRaceEntry& entry) {
    std::string out(record);
    const int runners = std::clamp(entry.runners, 0, kCompiMaxHorse);
    for (int i = 0; i < runners; ++i) {
        // kIndexRunnerPos is 1-based, hence the -1: rank 1 sits at offset 46, rank 2 at 53.
        const size_t pos = kIndexRunnerPos - 1 + static_cast<size_t>(i) * kIndexRunnerWidth;
        // A short record stops patching at the first entry that does not fit; the record length
        // never changes.
        if (pos + 5 > out.size()) break;
        out.replace(pos, 2, Padded(entry.horses[i], 2));
        out.replace(pos + 2, 3, Padded(entry.values[i], 3));
    }
    return out;
}

CompiRaceEntry CompiEntryOf(const CompiRace& race) {
    CompiRaceEntry e;
    e.key = race.key;
    e.runners = race.runners;
    e.horses = race.horses;
    e.values = race.values;
    return e;
}

CompiSaveResult SaveCompiDay(const std::filesystem::path& path, const std::vector<CompiRaceEntry>& entries) {
    CompiSaveResult result;
    std::string err;
    // What is on disk now, not what was loaded: the real-time fetch may have written in between.
    // Two saves of the same day (two programs) take turns on the day's folder, so that neither
    // writes back a file without the other's races.
    const FileLock lock(path.parent_path(), FileLock::Target::Folder);
    // The lock object lives until return, so it spans this re-read and the write below.
    const std::optional<std::string> current = ReadFileBytes(Files(), path, &err);
    if (!current) {
        result.error = err.empty() ? kCompiNoFileMessage : "指数ファイルを読めません: " + err;
        return result;
    }
    std::string bytes = *current;
    size_t torn = 0;
    // The lines view *current, which is never modified, so their offsets and texts stay valid
    // while bytes is patched.
    const std::vector<DayLine> lines = SplitDayLines(*current, torn);
    for (const CompiRaceEntry& entry : entries) {
        const DayLine* target = nullptr;
        // Linear search by key; when two entries share a key, both patch from the file's text and
        // the later one wins.
        for (const DayLine& line : lines)
            if (IsWholeRecord(line.text) && IndexRecord(line.text).KeyText() == entry.key) {
                target = &line;
                break;
            }
        if (!target) {
            result.missing.push_back(entry.key);
            continue;
        }
        const std::string patched = PatchCompiRecord(target->text, entry);
        // The patch has the line's own length, so only that line's bytes change and every other
        // offset holds.
        bytes.replace(target->offset, patched.size(), patched);
        ++result.written;
    }
    // Bytes equal to what is on disk skip the write, yet written still counts the matched races.
    if (bytes != *current && !WriteFileAtomic(Files(), path, bytes, &err)) {
        result.written = 0;
        result.error = "指数ファイルを保存できません: " + err;
        return result;
    }
    // ok reflects only missing keys; an empty entries list gives ok true with nothing written.
    result.ok = result.missing.empty();
    return result;
}

} // namespace varnello
