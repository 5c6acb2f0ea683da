/*
 * Builds the time-stamped name of a vote log and appends a vote's lines to it in the "TohyoLog"
 * folder, converted from UTF-8 to CP932 with CR LF. A log of the same second is read back, the new
 * lines are put after its content and the whole file is replaced in one write. When the folder or
 * that write fails, only the new lines are appended to a file of the same name in the program
 * folder. The result tells where the lines went and carries every error met on the way.
 */
#include "betting/VoteLog.h"

#include "platform/Cp932.h"
#include "platform/FileIo.h"

#include <cstdio>

namespace varnello {

std::string VoteLogFileName(const std::string& prefix, const DateTime& now) {
    char stamp[16];
    // Each field is printed with at least two digits and the year is taken modulo 100, giving the
    // twelve-character "yymmddhhnnss" stamp; a wider field is cut off by snprintf instead of
    // overflowing the buffer.
    std::snprintf(stamp, sizeof stamp, "%02d%02d%02d%02d%02d%02d", now.date.year % 100, now.date.month, now.date.day,
                  now.hour, now.minute, now.second);
    return prefix + stamp + ".log";
}

VoteLogWrite WriteVoteLog(const std::filesystem::path& programDir, const std::string& prefix,
                          const std::vector<std::string>& lines, const DateTime& now) {
    VoteLogWrite result;
    const std::string name = VoteLogFileName(prefix, now);
    const std::filesystem::path folder = programDir / "TohyoLog";
    result.file = folder / name;
    // An empty list counts as written: no folder is created and no file is touched, but file still
    // names the log.
    if (lines.empty()) {
        result.written = true;
        return result;
    }
    std::string added;
    for (const std::string& line : lines)
        added += Utf8ToCp932(line) + "\r\n";

    std::string err;
    bool ok = Files().CreateDirectories(folder, &err);
    // CreateDirectories can fail without a reason; naming the folder keeps error from being empty.
    if (!ok && err.empty()) err = folder.string() + " を作成できません";
    if (ok) {
        std::string existing;
        if (Exists(result.file)) {
            // A log of this second is continued; one that cannot be read is never written over.
            std::optional<std::string> bytes = ReadFileBytes(result.file, &err);
            ok = bytes.has_value();
            if (ok) {
                existing = *bytes;
                // Without this, the first new line would be joined to the last line of the earlier
                // page.
                if (!existing.empty() && existing.back() != '\n') existing += "\r\n";
            }
        }
        if (ok) ok = WriteFileAtomic(result.file, existing + added, &err);
    }
    if (ok) {
        result.written = true;
        return result;
    }
    result.error = err.empty() ? "書き込めません" : err;

    // The fallback gets only the new lines, never the earlier content.
    const std::filesystem::path fallback = programDir / name;
    std::string fallbackErr;
    if (AppendFileFlushed(fallback, added, &fallbackErr)) {
        result.written = true;
        result.fallback = true;
        result.file = fallback;
        return result;
    }
    // Both failures are reported, joined by " / "; written stays false.
    result.error += " / " + fallback.string() + ": " + (fallbackErr.empty() ? "書き込めません" : fallbackErr);
    return result;
}

} // namespace varnello
