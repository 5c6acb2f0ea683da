#include "CliVote.h"

#include "betgate.h"
#include "platform/Cp932.h"
#include "platform/FileIo.h"

#include <iostream>
#include <optional>
#include <ostream>

#include <unistd.h>

namespace varnello::cli {
namespace {

std::string WithoutCr(std::string text) {
    std::string out;
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

} // namespace

std::string IpatCaption(int32_t code) {
    char16_t* caption = IPATDLLGetErrorCaption(code);
    std::string text = WithoutCr(caption ? Utf16ToUtf8(caption) : std::string());
    IPATDLLFreeString(caption);
    return text;
}

// Reads a bet file: one record a line (CR LF or LF), blank lines skipped; every record passes check.
bool ReadBetFile(CliContext& ctx, const std::string& command, const std::string& file, size_t length,
                 std::string (*check)(const std::string&), std::vector<std::string>& records) {
    std::optional<std::string> bytes = ReadFileBytes(file);
    if (!bytes) {
        ctx.err << "varnello-cli: " << command << ": cannot read " << file << "\n";
        return false;
    }
    size_t number = 0;
    for (const std::string& raw : SplitLines(*bytes)) {
        ++number;
        std::string line = WithoutCr(raw);
        if (line.empty()) continue;
        bool ascii = true;
        for (char ch : line)
            ascii = ascii && ch > ' ' && ch < 0x7F;
        if (line.size() != length || !ascii) {
            ctx.err << "varnello-cli: " << command << ": " << file << " line " << number << ": not a " << length
                    << "-character bet record\n";
            return false;
        }
        if (std::string why = check(line); !why.empty()) {
            ctx.err << "varnello-cli: " << command << ": " << file << " line " << number << ": " << why << "\n";
            return false;
        }
        records.push_back(line);
    }
    if (records.empty()) {
        ctx.err << "varnello-cli: " << command << ": " << file << " holds no bet record\n";
        return false;
    }
    return true;
}

bool ConfirmResend(CliContext& ctx, const TohyoSendResult& r, const std::string& command) {
    ctx.err << WithoutCr(r.message) << "\n";
    if (!::isatty(STDIN_FILENO)) {
        ctx.err << "varnello-cli: " << command << ": nothing was voted; to vote these bets again, check them first and "
                << "run the command again with --resend\n";
        return false;
    }
    ctx.err << "(y/N): " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) answer.clear();
    if (answer == "y" || answer == "Y" || answer == "yes") return true;
    ctx.err << "varnello-cli: " << command << ": nothing was voted\n";
    return false;
}

// The pages of a vote, the bought bets and where their log lines went; the message when it did
// not end well. Exit 0 only when every page was bought.
int ReportVote(CliContext& ctx, const TTohyoKaime& sender, const TohyoSendResult& r, size_t records, bool jra) {
    const size_t pages = (records + TTohyoKaime::kPageSize - 1) / TTohyoKaime::kPageSize;
    // The pages bought, and the one that ended the vote.
    size_t tried = static_cast<size_t>(r.pagesSent);
    if (r.state == TohyoSendState::Stopped || r.state == TohyoSendState::MaybeBought) ++tried;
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
    ctx.out << "bought: " << r.betsBought << "\n" << "amount: " << r.amount << "\n";
    for (const std::string& file : r.logFiles)
        ctx.out << "log: " << file << "\n";
    if (r.state == TohyoSendState::Done && !r.logFailed) return 0;
    if (jra && r.lastResult != 0 && r.state != TohyoSendState::Done) ctx.err << IpatCaption(r.lastResult) << "\n";
    ctx.err << WithoutCr(r.message) << "\n";
    return 1;
}

} // namespace varnello::cli
