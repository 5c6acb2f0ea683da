#pragma once
// Bet records of the vote sender and the lines of the vote logs.
//
// JRA bet record (72 characters, what betgate's IPATBet takes):
//   "0", month and day "mmdd", racecourse "CC", race "RR", form code (0 single), bet type code,
//   three 18-character horse masks, units of 100 yen "nnnnn", "0", multi flag.
// NAR bet record (90 characters, what NV-Link's Rakuten vote takes):
//   "0", "mmdd", "CC", "RR", NAR bet type code, NAR form code, three 24-character horse masks,
//   units "nnnnn", "0", multi flag. One-axis wheels carry their masks in the order 1st, 3rd, 2nd.
// Vote-log line: fifteen comma-separated fields (tag, today, "0000", "hh:nn", "00", the race date,
// racecourse, race, bet type, form, the three 18-character masks, multi flag, units, the masked
// account name, the account number), always in the program's own type and form codes.
#include "betting/TohyoRow.h"
#include "platform/DateTime.h"

#include <array>
#include <optional>
#include <string>

namespace varnello {

constexpr size_t kJraRecordLength = 72;
constexpr size_t kNarRecordLength = 90;

// The JRA record of a row (stake per point ÷ 100, rounded down, as units).
std::string JraRecord(const TohyoRow& row);
// The NAR record of a row.
std::string NarRecord(const TohyoRow& row);

// Code conversions between the program's bet type and form codes and the NAR ones. A type or form
// the table does not know gives "0" (to NAR) or 0 (back).
char NarBetTypeCode(int betType);
int BetTypeOfNarCode(char narType);
char NarBetFormCode(int betType, int betForm);
int BetFormOfNarCode(char narForm);
// Whether a NAR record carries the masks of this type and form as 1st, 3rd, 2nd.
bool NarMasksSwapped(int betType, int betForm);

// Who voted: the first three characters of the account name followed by "*****", and the account
// number.
struct VoteLogAccount {
    std::string name;
    int number = 0;
};

// The vote-log line of an accepted record. raceDate "yyyymmdd" (the date of the race, so the bet is
// filed and judged under its own race day); now: the moment of writing. nullopt when the record is
// not a well-formed record of its kind.
std::optional<std::string> JraVoteLogLine(const std::string& record, const std::string& raceDate,
                                          const VoteLogAccount& account, const DateTime& now);
std::optional<std::string> NarVoteLogLine(const std::string& record, const std::string& raceDate,
                                          const VoteLogAccount& account, const DateTime& now);

// The masked account name of a log line: the first three characters and "*****".
std::string MaskedAccountName(const std::string& name);

// The race date of a record that carries only month and day ("mmdd" at characters 2-5): the year
// that puts it nearest to today. nullopt when month and day are not a date (29 February only in
// leap years).
std::optional<Date> NearestRaceDate(const std::string& mmdd, const Date& today);

// Points of a bet in the layout bet records carry (the layout IPAT counts): a one-axis wheel has
// its axis (the lowest horse of mask 1) in mask 1 and the partners in mask 3; a trio two-axis wheel
// its axes in masks 1 and 2; formations use the three masks, boxes mask 1. Form 0 is one point.
// A combination that repeats a horse is not a point; combinations IPAT does not know count 0.
int RecordLayoutPoints(int betType, int betForm, bool multi, const std::array<std::string, 3>& masks);

// Checks a record read from a file: its length, ASCII digits where digits belong. Empty when good,
// else the reason.
std::string CheckJraRecord(const std::string& record);
std::string CheckNarRecord(const std::string& record);

} // namespace varnello
