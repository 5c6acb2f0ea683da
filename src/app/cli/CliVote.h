#pragma once
// What the vote commands share: the bet file reader and the report of a vote.
#include "CliCommands.h"
#include "betting/TTohyoKaime.h"

#include <string>
#include <vector>

namespace varnello::cli {

// Reads a bet file: one record of the given length a line (CR LF or LF), blank lines skipped;
// every record must pass check (empty answer). False after a message on ctx.err.
bool ReadBetFile(CliContext& ctx, const std::string& command, const std::string& file, size_t length,
                 std::string (*check)(const std::string&), std::vector<std::string>& records);

// Prints the pages of a vote, the bought bets and where their log lines went, and the message when
// it did not end well. Returns the exit code: 0 only when every page was bought and logged.
int ReportVote(CliContext& ctx, const TTohyoKaime& sender, const TohyoSendResult& r, size_t records, bool jra);

// A vote that repeats a recent one (ResendWarning): on a terminal the warning is shown and the user
// asked; otherwise the vote is refused with the warning and the way to confirm it (--resend). True
// when the user said yes.
bool ConfirmResend(CliContext& ctx, const TohyoSendResult& r, const std::string& command);

// The caption of a betgate result code, without CR.
std::string IpatCaption(int32_t code);

} // namespace varnello::cli
