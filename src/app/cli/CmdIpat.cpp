// varnello-cli ipat balance | ipat vote --bets FILE [--auto] [--resend] | ipat caption CODE
//              ipat account set --slot N [--name LABEL] [--use] | ipat account list | ipat account use N
// Talks to IPAT through betgate with the IPAT account in use; the vote goes through the program's
// vote sender (pages of 50, confirmed on the terminal, the bought bets written to the vote log).
// The five IPAT accounts live in the keychain; their codes are read from standard input only and
// shown masked.
#include "CliCommands.h"
#include "CliConfig.h"
#include "CliVote.h"

#include "betgate.h"
#include "betting/BetgateGateway.h"
#include "betting/IpatAccounts.h"
#include "betting/KaimeRecords.h"
#include "betting/TTohyoKaime.h"
#include "frame/TErrorLog.h"
#include "platform/Cp932.h"
#include "platform/DateTime.h"
#include "platform/FileIo.h"

#include <climits>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace varnello::cli {
namespace {

const char* const kUsage = "usage: ipat balance | ipat vote --bets FILE [--auto] [--resend] | ipat caption CODE | "
                           "ipat account set --slot N [--name LABEL] [--use] | ipat account list | ipat account use N";

// A null pointer gives an empty string instead of a conversion call.
std::string Narrow(const char16_t* text) {
    return text ? Utf16ToUtf8(text) : std::string();
}

// Removes every carriage return, so library text with CRLF line ends prints with plain LF.
std::string WithoutCr(std::string text) {
    std::string out;
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

// The caption text is copied into a std::string before IPATDLLFreeString releases the library's
// buffer. Reversing those two steps would read freed memory.
std::string Caption(int32_t code) {
    char16_t* caption = IPATDLLGetErrorCaption(code);
    std::string text = WithoutCr(Narrow(caption));
    IPATDLLFreeString(caption);
    return text;
}

std::string Yen(long long value) {
    return FormatThousands(value) + "円";
}

// The terminal confirmation: the echoed bets, the total, then a yes/no question.
int32_t ConfirmOnTerminal(void* context, const char16_t* rows, int32_t totalYen) {
    // The context is the stream registered with IPATDLLSetConfirmHandler (ctx.out). The library
    // supplies the rows text and the total.
    auto& out = *static_cast<std::ostream*>(context);
    out << "No.\tｽﾃｰﾀｽ\t場名\tﾚｰｽ\t買い目\t金額\n"
        << Narrow(rows) << "合計金額: " << Yen(totalYen) << "\n"
        << "この内容で投票しますか？ (y/N): " << std::flush;
    std::string answer;
    // End of input counts as an empty answer, which means no.
    if (!std::getline(std::cin, answer)) answer.clear();
    // A terminal echoes the answer and its line end; from a pipe or file the next output would
    // follow the question on its line.
    if (!::isatty(STDIN_FILENO)) out << answer << "\n";
    // Only "y", "Y" or "yes" confirm and return 1; anything else, including "YES", returns 0 and
    // declines.
    return answer == "y" || answer == "Y" || answer == "yes" ? 1 : 0;
}

// The library log goes below the data folder unless the environment names another folder.
void PointLogAtDataDir(CliContext& ctx) {
    // A non-empty BETGATE_LOG_DIR wins, and the library keeps whatever folder that names.
    const char* env = std::getenv("BETGATE_LOG_DIR");
    if (env && *env) return;
    IPATDLLSetOptions(nullptr, nullptr, (ctx.dataDir / "IpatLog").c_str());
}

// An empty INET-ID is taken to mean that no account is in use.
bool AccountReady(CliContext& ctx, const TConfig& config) {
    if (!config.IpatInetId.empty()) return true;
    ctx.err << "varnello-cli: ipat: no IPAT account is in use (set one in the IPAT settings of varnello)\n";
    return false;
}

// A nonzero betgate result is printed as its caption on standard error and becomes status 1.
int Finish(CliContext& ctx, int32_t result) {
    if (result == 0) return 0;
    ctx.err << Caption(result) << "\n";
    return 1;
}

int RunBalance(CliContext& ctx) {
    auto c = OpenCliConfig(ctx, true);
    if (!c) return 1;
    TConfig& config = *c->config;
    // Runs before the readiness check, so the check and the balance call both see whatever account
    // it puts in config.
    UsePracticeIpatAccount(config);
    if (IpatPracticeMode()) ctx.out << kIpatPracticeNotice << "\n";
    if (!AccountReady(ctx, config)) return 1;
    PointLogAtDataDir(ctx);
    // Every figure starts at zero, so a failed call prints zeros instead of indeterminate values.
    int32_t konyuGendogaku = 0, konyuKingaku = 0, haraimodoshiKingaku = 0, zanKen = 0, zanBet = 0;
    int32_t result = IPATDLLGetZandaka(nullptr, config.IpatInetId.c_str(), config.IpatKanyushaNo.c_str(),
                                       config.IpatAnshoNo.c_str(), config.IpatParsNo.c_str(), &konyuGendogaku,
                                       &konyuKingaku, &haraimodoshiKingaku, &zanKen, &zanBet);
    // The figures are printed whatever the result, and Finish then adds the caption on failure.
    ctx.out << "result: " << result << "\n"
            << "konyuGendogaku: " << konyuGendogaku << "\n"
            << "konyuKingaku: " << konyuKingaku << "\n"
            << "haraimodoshiKingaku: " << haraimodoshiKingaku << "\n"
            << "zanKen: " << zanKen << "\n"
            << "zanBet: " << zanBet << "\n";
    return Finish(ctx, result);
}

int RunVote(CliContext& ctx) {
    auto file = ctx.args.Option("bets");
    // Account options have no meaning for a vote, so they make it a usage error.
    if (!file || ctx.args.Option("slot") || ctx.args.Option("name") || ctx.args.Flag("use"))
        return UsageError(ctx, "usage: ipat vote --bets FILE [--auto] [--resend]");
    const bool autoMode = ctx.args.Flag("auto");
    const bool resend = ctx.args.Flag("resend");
    std::vector<TohyoKaimeRecord> bets;
    // A bad bet file exits with 2, apart from the runtime failures that exit with 1.
    if (!ReadBetFile(ctx, "ipat", *file, Side::JRA, Now().date, bets)) return 2;

    auto c = OpenCliConfig(ctx, true);
    if (!c) return 1;
    TConfig& config = *c->config;
    UsePracticeIpatAccount(config);
    if (IpatPracticeMode()) ctx.out << kIpatPracticeNotice << "\n";
    if (!AccountReady(ctx, config)) return 1;
    PointLogAtDataDir(ctx);
    // The handler holds a pointer to ctx.out. It is removed on both return paths below, so the
    // library keeps no pointer once the command returns.
    IPATDLLSetConfirmHandler(&ConfirmOnTerminal, &ctx.out);

    TErrorLog log(ctx.dataDir / "logs", nullptr);
    BetgateGateway gate;
    // The JRA sender gets the betgate gateway and no NV link.
    TTohyoKaime sender({&config, &log, &gate, nullptr, {}});
    sender.SetAutoMode(autoMode);
    // The first send follows --resend. On ResendWarning the user is asked, and a yes repeats the
    // send with resend forced on.
    TohyoSendResult result = sender.SendJRA(bets, kTohyoLimitJra, Now().date, resend);
    if (result.state == TohyoSendState::ResendWarning) {
        if (!ConfirmResend(ctx, result, "ipat vote")) {
            IPATDLLSetConfirmHandler(nullptr, nullptr);
            return 1;
        }
        result = sender.SendJRA(bets, kTohyoLimitJra, Now().date, true);
    }
    IPATDLLSetConfirmHandler(nullptr, nullptr);
    // Only the first kTohyoLimitJra records are sent. The count given to ReportVote is capped the
    // same way, so the report matches what was voted.
    if (bets.size() > kTohyoLimitJra)
        ctx.err << "varnello-cli: ipat: only the first " << kTohyoLimitJra << " records were voted\n";
    return ReportVote(ctx, sender, result, std::min<size_t>(bets.size(), kTohyoLimitJra), true);
}

// ---- accounts ----

bool ReadCodesLine(std::string& line) {
    // On a terminal it prompts on standard error and turns echo off, so the codes are not shown as
    // typed. The old settings are restored after the read. If tcgetattr fails, the input is
    // treated as not a terminal and no prompt is shown.
    termios old{};
    const bool tty = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        std::cerr << "INET-ID,加入者番号,暗証番号,P-ARS番号: " << std::flush;
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    // The result is false only when no line could be read, for example on immediate end of input.
    const bool ok = static_cast<bool>(std::getline(std::cin, line));
    if (tty) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &old);
        std::cerr << "\n";
    }
    line = WithoutCr(line);
    return ok;
}

// Accepts exactly one character from 1 to 5 and returns it as 1 to 5. For example, "05" and "10"
// are rejected.
std::optional<int> SlotOf(const std::string& text) {
    if (text.size() != 1 || text[0] < '1' || text[0] > '5') return std::nullopt;
    return text[0] - '0';
}

bool SaveAccounts(CliContext& ctx, CliConfig& c, const IpatAccountRows& rows) {
    std::string err;
    if (!SaveIpatAccounts(*c.userStore, rows, &err)) {
        ctx.err << "varnello-cli: ipat: the IPAT accounts could not be stored: " << err << "\n";
        return false;
    }
    return true;
}

// Slots are numbered from 1. "使用" is shown only for a row that is both marked in use and counts as
// set. An unset row shows its name and "(未設定)" without codes.
void PrintAccounts(CliContext& ctx, const IpatAccountRows& rows) {
    for (size_t i = 0; i < rows.size(); ++i) {
        const IpatAccountRow& r = rows[i];
        ctx.out << i + 1 << "\t" << (r.use && r.Counts() ? "使用" : "") << "\t";
        if (!r.Counts()) {
            ctx.out << r.name << "\t(未設定)\n";
            continue;
        }
        ctx.out << r.name << "\t" << MaskedAccountName(r.inetId) << "\t" << MaskedCode(r.kanyushaNo) << "\t"
                << MaskedCode(r.anshoNo) << "\t" << MaskedCode(r.parsNo) << "\n";
    }
}

// All arguments are checked before the config is opened, so a usage error never touches the
// keychain.
int RunAccount(CliContext& ctx, const std::vector<std::string>& words) {
    const char* usage =
        "usage: ipat account set --slot N [--name LABEL] [--use] | ipat account list | ipat account use N";
    if (ctx.args.Option("bets") || ctx.args.Flag("auto") || ctx.args.Flag("resend")) return UsageError(ctx, usage);
    const std::string sub = words.size() > 1 ? words[1] : "";
    const bool setOptions = ctx.args.Option("slot") || ctx.args.Option("name") || ctx.args.Flag("use");
    std::optional<int> slot;
    std::array<std::string, 4> codes;
    // The slot comes from --slot and the four codes from one line on standard input.
    if (sub == "set" && words.size() == 2) {
        slot = SlotOf(ctx.args.Option("slot").value_or(""));
        if (!slot) return UsageError(ctx, "ipat account set: --slot must be 1 to 5");
        std::string line;
        if (!ReadCodesLine(line)) return UsageError(ctx, "ipat account set: no codes on standard input");
        std::vector<std::string> items;
        size_t from = 0;
        for (size_t comma; (comma = line.find(',', from)) != std::string::npos; from = comma + 1)
            items.push_back(line.substr(from, comma - from));
        items.push_back(line.substr(from));
        // Three fields ("A,B,C") or five fields are refused. A comma inside a code is impossible.
        if (items.size() != 4)
            return UsageError(ctx, "ipat account set: standard input must hold INET-ID,加入者番号,暗証番号,P-ARS番号");
        for (size_t i = 0; i < 4; ++i)
            codes[i] = items[i];
    } else if (sub == "use" && words.size() == 3 && !setOptions) {
        slot = SlotOf(words[2]);
        if (!slot) return UsageError(ctx, "ipat account use: N must be 1 to 5");
    } else if (!(sub == "list" && words.size() == 2 && !setOptions)) {
        return UsageError(ctx, usage);
    }

    auto c = OpenCliConfig(ctx, true);
    if (!c) return 1;
    IpatAccountRows rows = LoadIpatAccounts(*c->userStore);
    // list returns before slot is read; every later path has set slot to 1 to 5.
    if (sub == "list") {
        PrintAccounts(ctx, rows);
        return 0;
    }
    IpatAccountRow& row = rows[static_cast<size_t>(*slot - 1)];
    if (sub == "set") {
        row.inetId = codes[0];
        row.kanyushaNo = codes[1];
        row.anshoNo = codes[2];
        row.parsNo = codes[3];
        if (auto name = ctx.args.Option("name")) row.name = *name;
    } else if (!row.Counts()) {
        ctx.err << "varnello-cli: ipat account use: account " << *slot << " is not set\n";
        return 1;
    }
    // Marking a slot in use clears the mark on every other row, so at most one row is in use. A
    // set without --use leaves the marks as they were.
    if (sub == "use" || ctx.args.Flag("use"))
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i].use = static_cast<int>(i) + 1 == *slot;
    const IpatAccountCheck check = CheckIpatAccounts(rows);
    // A nonzero row names the account that failed the check, and nothing is saved.
    if (check.row != 0) {
        ctx.err << "varnello-cli: ipat account: account " << check.row << ": " << check.message << "\n";
        return 1;
    }
    if (!SaveAccounts(ctx, *c, rows)) return 1;
    // Having no chosen account only earns a warning; the rows are still saved and listed.
    if (check.chosen == 0) ctx.err << "varnello-cli: ipat account: 使用する口座が選択されていません\n";
    PrintAccounts(ctx, rows);
    // Even after a successful SaveAccounts, session-only storage exits with 1.
    if (c->secretsSessionOnly) {
        // The codes live only in this process, which ends now: nothing was stored.
        ctx.err << "varnello-cli: ipat account: "
                   "キーチェーンが使えないため、このセッションの間だけ保持しました（保存されていません）\n";
        return 1;
    }
    return 0;
}

// Accepts only a whole string that strtol reads in base 10 and that fits int32_t. For example,
// "12x" and "" are refused.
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
    // balance and caption refuse any vote or account option. vote and account check their own
    // options.
    const bool otherOptions = ctx.args.Option("bets") || ctx.args.Flag("auto") || ctx.args.Flag("resend") ||
                              ctx.args.Option("slot") || ctx.args.Option("name") || ctx.args.Flag("use");
    if (words.size() == 1 && words[0] == "balance" && !otherOptions) return RunBalance(ctx);
    if (words.size() == 1 && words[0] == "vote") return RunVote(ctx);
    if (words.size() == 2 && words[0] == "caption" && !otherOptions) return RunCaption(ctx, words[1]);
    if (!words.empty() && words[0] == "account") return RunAccount(ctx, words);
    return UsageError(ctx, kUsage);
}

// The options registered here are the union of those used by every ipat subcommand.
const CliCommandRegistrar kRegistrar({"ipat",
                                      kUsage + 7,
                                      "the IPAT accounts (codes read from standard input, shown masked), the "
                                      "account figures, JRA votes in pages of 50 (confirmed on the terminal, "
                                      "written to the vote log) and the caption of a betgate result code",
                                      RunIpat,
                                      {"bets", "slot", "name"},
                                      {"auto", "use", "resend"}});

} // namespace
} // namespace varnello::cli
