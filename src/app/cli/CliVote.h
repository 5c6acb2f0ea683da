#pragma once
// What the vote commands share: the bet file reader and the report of a vote.
#include "CliCommands.h"
#include "betting/TTohyoKaime.h"
#include "index/Side.h"
#include "platform/DateTime.h"

#include <string>
#include <vector>

namespace varnello::cli {

// How far from today a bet record's month and day may lie: within it the race's year is certain.
inline constexpr int kRecordDateDays = 7;

// Reads a bet file of a side in either of two formats and gives its bets with their race dates:
//  - bet records, one a line (72 characters for JRA, 90 for NAR; CR LF or LF, blank lines
//    skipped), each passing the side's record check. A record names month and day only: its
//    year is the one that puts the race within kRecordDateDays days of today, and a record
//    outside that span is refused (its year is not certain);
//  - a saved bet list of the voting screen (thirteen comma-separated fields with the full race
//    date): its selected rows are voted; every one must be a bet of the side with a stake.
// False after a message on ctx.err.
bool ReadBetFile(CliContext& ctx, const std::string& command, const std::string& file, Side side, const Date& today,
                 std::vector<TohyoKaimeRecord>& records);

// Prints the pages of a vote, the bought bets and where their log lines went, and the message when
// it did not end well. Returns the exit code: 0 only when every page was bought and logged.
int ReportVote(CliContext& ctx, const TTohyoKaime& sender, const TohyoSendResult& r, size_t records, bool jra);

// The caption of a betgate result code, without CR.
std::string IpatCaption(int32_t code);

} // namespace varnello::cli
