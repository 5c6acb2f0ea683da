// varnello-cli ipat balance | ipat vote --bets FILE [--auto] | ipat caption CODE
// Talks to IPAT through betgate with the IPAT account in use; the vote is confirmed on the terminal.
#include "CliCommands.h"
#include "CliConfig.h"

#include "betgate.h"
#include "platform/Cp932.h"
#include "platform/DateTime.h"
#include "platform/FileIo.h"

#include <climits>
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace varnello::cli {
namespace {

constexpr size_t kRecordLength = 72;
constexpr size_t kPageSize = 50; // the program votes in pages of 50 bets too

std::string Narrow(const char16_t* text) { return text ? Utf16ToUtf8(text) : std::string(); }

std::string WithoutCr(std::string text) {
    std::string out;
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

std::string Caption(int32_t code) {
    char16_t* caption = IPATDLLGetErrorCaption(code);
    std::string text = WithoutCr(Narrow(caption));
    IPATDLLFreeString(caption);
    return text;
}

std::string Yen(long long value) { return FormatThousands(value) + "円"; }

// The terminal confirmation: the echoed bets, the total, then a yes/no question.
int32_t ConfirmOnTerminal(void* context, const char16_t* rows, int32_t totalYen) {
    auto& out = *static_cast<std::ostream*>(context);
    out << "No.\tｽﾃｰﾀｽ\t場名\tﾚｰｽ\t買い目\t金額\n"
        << Narrow(rows) << "合計金額: " << Yen(totalYen) << "\n"
        << "この内容で投票しますか？ (y/N): " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) answer.clear();
    // A terminal echoes the answer and its line end; from a pipe or file the next output would
    // follow the question on its line.
    if (!::isatty(STDIN_FILENO)) out << answer << "\n";
    return answer == "y" || answer == "Y" || answer == "yes" ? 1 : 0;
}

// The library log goes below the data folder unless the environment names another folder.
void PointLogAtDataDir(CliContext& ctx) {
    const char* env = std::getenv("BETGATE_LOG_DIR");
    if (env && *env) return;
    IPATDLLSetOptions(nullptr, nullptr, (ctx.dataDir / "IpatLog").c_str());
}

bool AccountReady(CliContext& ctx, const TConfig& config) {
    if (!config.IpatInetId.empty()) return true;
    ctx.err << "varnello-cli: ipat: no IPAT account is in use (set one in the IPAT settings of varnello)\n";
    return false;
}

int Finish(CliContext& ctx, int32_t result) {
    if (result == 0) return 0;
    ctx.err << Caption(result) << "\n";
    return 1;
}

int RunBalance(CliContext& ctx) {
    auto c = OpenCliConfig(ctx, true);
    if (!c) return 1;
    const TConfig& config = *c->config;
    if (!AccountReady(ctx, config)) return 1;
    PointLogAtDataDir(ctx);
    int32_t konyuGendogaku = 0, konyuKingaku = 0, haraimodoshiKingaku = 0, zanKen = 0, zanBet = 0;
    int32_t result = IPATDLLGetZandaka(nullptr, config.IpatInetId.c_str(), config.IpatKanyushaNo.c_str(),
                                       config.IpatAnshoNo.c_str(), config.IpatParsNo.c_str(), &konyuGendogaku,
                                       &konyuKingaku, &haraimodoshiKingaku, &zanKen, &zanBet);
    ctx.out << "result: " << result << "\n"
            << "konyuGendogaku: " << konyuGendogaku << "\n"
            << "konyuKingaku: " << konyuKingaku << "\n"
            << "haraimodoshiKingaku: " << haraimodoshiKingaku << "\n"
            << "zanKen: " << zanKen << "\n"
            << "zanBet: " << zanBet << "\n";
    return Finish(ctx, result);
}

// Reads the bet file: one 72-character record a line (CR LF or LF), blank lines skipped.
bool ReadBets(CliContext& ctx, const std::string& file, std::vector<std::string>& records) {
    std::optional<std::string> bytes = ReadFileBytes(file);
    if (!bytes) {
        ctx.err << "varnello-cli: ipat: cannot read " << file << "\n";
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
        if (line.size() != kRecordLength || !ascii) {
            ctx.err << "varnello-cli: ipat: " << file << " line " << number << ": not a 72-character bet record\n";
            return false;
        }
        records.push_back(line);
    }
    if (records.empty()) {
        ctx.err << "varnello-cli: ipat: " << file << " holds no bet record\n";
        return false;
    }
    return true;
}

int RunVote(CliContext& ctx) {
    auto file = ctx.args.Option("bets");
    if (!file) return UsageError(ctx, "usage: ipat vote --bets FILE [--auto]");
    const bool autoMode = ctx.args.Flag("auto");
    std::vector<std::string> records;
    if (!ReadBets(ctx, *file, records)) return 2;

    auto c = OpenCliConfig(ctx, true);
    if (!c) return 1;
    const TConfig& config = *c->config;
    if (!AccountReady(ctx, config)) return 1;
    PointLogAtDataDir(ctx);
    IPATDLLSetConfirmHandler(&ConfirmOnTerminal, &ctx.out);

    const size_t pages = (records.size() + kPageSize - 1) / kPageSize;
    int32_t result = 0;
    for (size_t page = 0; page < pages && result == 0; ++page) {
        std::u16string bets;
        for (size_t i = page * kPageSize; i < records.size() && i < (page + 1) * kPageSize; ++i)
            bets.append(records[i].begin(), records[i].end());
        int32_t konyuKingaku = 0, zanKen = 0, zanBet = 0, konyuGendogaku = 0;
        char16_t* flags = nullptr;
        result = IPATBet(nullptr, config.IpatInetId.c_str(), config.IpatKanyushaNo.c_str(), config.IpatAnshoNo.c_str(),
                         config.IpatParsNo.c_str(), bets.c_str(), autoMode ? 1 : 0, &konyuKingaku, &zanKen, &zanBet,
                         &konyuGendogaku, &flags);
        if (pages > 1) ctx.out << "page: " << page + 1 << "/" << pages << "\n";
        ctx.out << "result: " << result << "\n"
                << "konyuKingaku: " << konyuKingaku << "\n"
                << "zanKen: " << zanKen << "\n"
                << "zanBet: " << zanBet << "\n"
                << "konyuGendogaku: " << konyuGendogaku << "\n"
                << "flags: " << Narrow(flags) << "\n";
        IPATDLLFreeString(flags);
    }
    IPATDLLSetConfirmHandler(nullptr, nullptr);
    return Finish(ctx, result);
}

int RunCaption(CliContext& ctx, const std::string& word) {
    char* end = nullptr;
    long code = std::strtol(word.c_str(), &end, 10);
    if (word.empty() || *end != '\0' || code < INT32_MIN || code > INT32_MAX)
        return UsageError(ctx, "ipat caption: CODE must be an integer");
    ctx.out << Caption(static_cast<int32_t>(code)) << "\n";
    return 0;
}

int RunIpat(CliContext& ctx) {
    auto words = ctx.args.Positional();
    const bool voteOptions = ctx.args.Option("bets") || ctx.args.Flag("auto");
    if (words.size() == 1 && words[0] == "balance" && !voteOptions) return RunBalance(ctx);
    if (words.size() == 1 && words[0] == "vote") return RunVote(ctx);
    if (words.size() == 2 && words[0] == "caption" && !voteOptions) return RunCaption(ctx, words[1]);
    return UsageError(ctx, "usage: ipat balance | ipat vote --bets FILE [--auto] | ipat caption CODE");
}

const CliCommandRegistrar kRegistrar({"ipat", "ipat balance | ipat vote --bets FILE [--auto] | ipat caption CODE",
                                      "reads the IPAT account, votes JRA bets (confirmed on the terminal) or "
                                      "names a betgate result code",
                                      RunIpat, {"bets"}, {"auto"}});

} // namespace
} // namespace varnello::cli
