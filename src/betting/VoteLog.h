#pragma once
// The vote logs: "TohyoLog/ipat<yymmddhhnnss>.log" (JRA) and "TohyoLog/nar<yymmddhhnnss>.log" (NAR),
// one line per accepted bet (KaimeRecords.h), CP932 with CR LF. Pages written in the same second
// share a file: the second page's lines follow the first's.
//
// Bought bets must never be lost: when the log folder or file cannot be written, the lines go to a
// file of the same name beside the "TohyoLog" folder (in the program folder), appended there, and
// the result says so; when that fails too, the result carries the error and the caller still holds
// the lines to show them.
#include "platform/DateTime.h"

#include <filesystem>
#include <string>
#include <vector>

namespace varnello {

// An exclusive lock on the "TohyoLog" folder itself (no lock file). The fold holds it while it moves the logs into the
// history, and the log writer while it continues or creates a log, so that a fold never removes a
// log whose continuation is being written (which would lose the new lines or fold the old ones
// twice). The system drops the lock when its holder ends, also when it is killed.
class VoteLogLock {
public:
    explicit VoteLogLock(const std::filesystem::path& logDir);
    ~VoteLogLock();
    VoteLogLock(const VoteLogLock&) = delete;
    VoteLogLock& operator=(const VoteLogLock&) = delete;

private:
    int m_fd = -1;
};

struct VoteLogWrite {
    bool written = false;       // the lines are on disk (in file)
    bool fallback = false;      // ... in the fallback file, not in the log folder
    std::filesystem::path file; // where they are (or were meant to go)
    std::string error;          // why the log file could not be written (empty when it was)
};

// The file name of a log written at now: prefix + "yymmddhhnnss" + ".log".
std::string VoteLogFileName(const std::string& prefix, const DateTime& now);

// Appends the lines (UTF-8; converted to CP932) to the log of the moment now below programDir.
VoteLogWrite WriteVoteLog(const std::filesystem::path& programDir, const std::string& prefix,
                          const std::vector<std::string>& lines, const DateTime& now);

} // namespace varnello
