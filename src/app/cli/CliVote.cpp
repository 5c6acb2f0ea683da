/*
 * Reads bet files for the vote commands and reports how a vote went. ReadBetFile picks the format
 * from the first non-blank line: a comma means a saved bet list, which is read whole by
 * ReadSavedBetList; otherwise each line is checked as a fixed-length record and dated from its
 * month and day relative to today. ConfirmResend asks on a terminal before sending again.
 * ReportVote prints each tried page, the totals and the log files, then turns the send state into
 * the exit code.
 */
#include "CliVote.h"

#include "betgate.h"
#include "betting/KaimeRecords.h"
#include "betting/TKaimeSave.h"
#include "platform/Cp932.h"
#include "platform/FileIo.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <ostream>

#include <unistd.h>

namespace varnello::cli {
namespace {

// Drops every CR, not only a trailing one, so CR LF files and library messages print as plain
// lines.
std::string WithoutCr(std::string text) {
    std::string out;
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

} // namespace

std::string IpatCaption(int32_t code) {
    // The caption comes from the betgate library and is handed back to IPATDLLFreeString after it
    // is converted.
    char16_t* caption = IPATDLLGetErrorCaption(code);
    std::string text = WithoutCr(caption ? Utf16ToUtf8(caption) : std::string());
    IPATDLLFreeString(caption);
    return text;
}

namespace {

std::string Where(const std::string& command, const std::string& file, size_t number) {
    return "varnello-cli: " + command + ": " + file + " line " + std::to_string(number) + ": ";
}

// The selected rows of a saved bet list as records of the side, with their race dates.
bool ReadSavedBetList(CliContext& ctx, const std::string& command, const std::string& file, Side side,
                      std::vector<TohyoKaimeRecord>& records) {
    TKaimeSave list;
    if (list.LoadFromFile(file) != 0) {
        ctx.err << "varnello-cli: " << command << ": cannot read " << file << "\n";
        return false;
    }
    // Row i, counted from 0, is reported as line i+1.
    for (int i = 0; i < list.Count(); ++i) {
        const size_t number = static_cast<size_t>(i) + 1;
        KaimeSaveWork work;
        if (list.GetKaime(i, work) != 0) {
            ctx.err << Where(command, file, number) << "not a line of a saved bet list (thirteen fields)\n";
            return false;
        }
        const std::optional<TohyoRow> row = TohyoRowOfKaime(work);
        if (!row) {
            ctx.err << Where(command, file, number) << "not a bet that could be voted\n";
            return false;
        }
        if (SideOfCourse(work.course) != side) {
            ctx.err << Where(command, file, number) << "racecourse " << row->courseCode << " is not a "
                    << (side == Side::JRA ? "JRA" : "southern-Kanto") << " racecourse\n";
            return false;
        }
        // Unselected rows are still checked for format and side, so a bad unselected row fails the
        // whole list.
        if (!row->selected) continue;
        // A selected row staking under 100 counts as having no stake.
        if (row->stake < 100) {
            ctx.err << Where(command, file, number) << "a selected bet without a stake\n";
            return false;
        }
        const std::string record = side == Side::JRA ? JraRecord(*row) : NarRecord(*row);
        if (std::string why = side == Side::JRA ? CheckJraRecord(record) : CheckNarRecord(record); !why.empty()) {
            ctx.err << Where(command, file, number) << why << "\n";
            return false;
        }
        // The row's own full date is kept, so no year has to be guessed for a saved list.
        records.push_back({record, row->date});
    }
    return true;
}

} // namespace

bool ReadBetFile(CliContext& ctx, const std::string& command, const std::string& file, Side side, const Date& today,
                 std::vector<TohyoKaimeRecord>& records) {
    std::optional<std::string> bytes = ReadFileBytes(file);
    if (!bytes) {
        ctx.err << "varnello-cli: " << command << ": cannot read " << file << "\n";
        return false;
    }
    const std::vector<std::string> lines = SplitLines(*bytes);
    // The voting screen's saved lists are comma-separated; bet records hold no comma.
    const auto first =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return !WithoutCr(l).empty(); });
    // An empty or all-blank file has no first line, so it is read as records and then fails on the
    // empty-result check.
    const bool savedList = first != lines.end() && first->find(',') != std::string::npos;
    if (savedList && !ReadSavedBetList(ctx, command, file, side, records)) return false;
    const size_t length = side == Side::JRA ? kJraRecordLength : kNarRecordLength;
    size_t number = 0;
    // For a saved list this loop runs over an empty vector, so only the no-record check follows.
    for (const std::string& raw : savedList ? std::vector<std::string>{} : lines) {
        // Blank lines are counted too, so number matches the line number in the file.
        ++number;
        std::string line = WithoutCr(raw);
        if (line.empty()) continue;
        bool ascii = true;
        for (char ch : line)
            ascii = ascii && ch > ' ' && ch < 0x7F;
        if (line.size() != length || !ascii) {
            ctx.err << Where(command, file, number) << "not a " << length << "-character bet record\n";
            return false;
        }
        if (std::string why = side == Side::JRA ? CheckJraRecord(line) : CheckNarRecord(line); !why.empty()) {
            ctx.err << Where(command, file, number) << why << "\n";
            return false;
        }
        // Month and day only: the year is taken only where no other year is near.
        const std::optional<Date> date = NearestRaceDate(line.substr(1, 4), today);
        // For example, if today is March 3 and kRecordDateDays is 7, a record for February 28 is 3
        // days away and passes, while one for March 20 is 17 days away and is refused.
        if (!date || std::llabs(date->ToDays() - today.ToDays()) > kRecordDateDays) {
            ctx.err << Where(command, file, number) << "the race date " << line.substr(1, 2) << "/" << line.substr(3, 2)
                    << " is not within " << kRecordDateDays
                    << " days of today, so its year is not certain; give the bet with its full date in the "
                       "saved bet list format (thirteen fields)\n";
            return false;
        }
        records.push_back({line, date->Ymd()});
    }
    // This also refuses a saved list in which no row is selected.
    if (records.empty()) {
        ctx.err << "varnello-cli: " << command << ": " << file << " holds no bet record\n";
        return false;
    }
    return true;
}

bool ConfirmResend(CliContext& ctx, const TohyoSendResult& r, const std::string& command) {
    ctx.err << WithoutCr(r.message) << "\n";
    // Without a terminal on stdin no question is asked, so a script never resends unless it passes
    // --resend.
    if (!::isatty(STDIN_FILENO)) {
        ctx.err << "varnello-cli: " << command << ": nothing was voted; to vote these bets again, check them first and "
                << "run the command again with --resend\n";
        return false;
    }
    ctx.err << "(y/N): " << std::flush;
    std::string answer;
    // End of input counts as a no.
    if (!std::getline(std::cin, answer)) answer.clear();
    if (answer == "y" || answer == "Y" || answer == "yes") return true;
    ctx.err << "varnello-cli: " << command << ": nothing was voted\n";
    return false;
}

// The pages of a vote, the bought bets and where their log lines went; the message when it did
// not end well. Exit 0 only when every page was bought.
int ReportVote(CliContext& ctx, const TTohyoKaime& sender, const TohyoSendResult& r, size_t records, bool jra) {
    // Rounds up, so a partly filled last page still counts as a page.
    const size_t pages = (records + TTohyoKaime::kPageSize - 1) / TTohyoKaime::kPageSize;
    // The pages bought, and the one that ended the vote.
    size_t tried = static_cast<size_t>(r.pagesSent);
    // A stop or an uncertain purchase happened on the page after the last one sent, so that page
    // is shown as well.
    if (r.state == TohyoSendState::Stopped || r.state == TohyoSendState::MaybeBought) ++tried;
    // Capped by both the page count and the pages the sender holds, so a large pagesSent never
    // reads past Pages().
    for (size_t i = 0; i < tried && i < pages && i < sender.Pages().size(); ++i) {
        const TohyoKekkaWork& w = sender.Pages()[i];
        if (pages > 1) ctx.out << "page: " << i + 1 << "/" << pages << "\n";
        ctx.out << "result: " << w.result << "\n"
                << "konyuKingaku: " << w.konyuKingaku << "\n"
                << "zanKen: " << w.zanKen << "\n"
                << "zanBet: " << w.zanBet << "\n"
                << "konyuGendogaku: " << w.konyuGendogaku << "\n"
                << "flags: " << w.flags << "\n";
    }
    ctx.out << "bought: " << r.betsBought << "\n"
            << "amount: " << r.amount << "\n";
    for (const std::string& file : r.logFiles)
        ctx.out << "log: " << file << "\n";
    // A finished vote whose log writing failed still exits 1.
    if (r.state == TohyoSendState::Done && !r.logFailed) return 0;
    // The betgate caption is added only for JRA, and only when the vote did not finish and left a
    // nonzero result.
    if (jra && r.lastResult != 0 && r.state != TohyoSendState::Done) ctx.err << IpatCaption(r.lastResult) << "\n";
    ctx.err << WithoutCr(r.message) << "\n";
    return 1;
}

} // namespace varnello::cli
