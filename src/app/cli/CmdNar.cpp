// varnello-cli nar vote --bets FILE [--resend] | nar balance
// Southern-Kanto votes through NV-Link's Rakuten operations: the folder-backed NV-Link votes on the
// practice account of "<NV link folder>/rakuten/account.ini" (no bet leaves the machine) and
// answers its internal error without it. The vote goes through the program's vote sender: pages of
// 50 ninety-character records, the bought bets written to the vote log.
#include "CliCommands.h"
#include "CliConfig.h"
#include "CliVote.h"

#include "betting/KaimeRecords.h"
#include "betting/PracticeRakutenAccount.h"
#include "betting/TTohyoKaime.h"
#include "frame/LinkDirs.h"
#include "frame/TErrorLog.h"
#include "platform/FolderLink.h"

#include <algorithm>
#include <ostream>

namespace varnello::cli {
namespace {

const char* const kUsage = "usage: nar vote --bets FILE [--resend] | nar balance";

// NV-Link as the settings name it; tells whether it is the folder's practice account.
std::unique_ptr<LinkComponent> OpenNvLink(CliContext& ctx, const TConfig& config) {
    const LinkDirs links = ReadLinkDirs(config.Ini(), ctx.dataDir);
    auto link = MakeLink(links, LinkKind::NV, ctx.dataDir / "logs");
    if (!links.nvBridge.empty()) return link;
    const std::filesystem::path& dir = links.nv;
    if (PracticeRakutenAccountExists(dir))
        ctx.out << kPracticeAccountNotice << "\n";
    else
        ctx.err << "varnello-cli: nar: 地方競馬の投票にはUmaConnが必要です（"
                << (dir / "rakuten" / "account.ini").string() << " の練習用口座もありません）\n";
    return link;
}

// Reads and checks the bet file first (status 2 on failure), then sends at most kTohyoLimitNar
// records through NV-Link.
int RunVote(CliContext& ctx) {
    auto file = ctx.args.Option("bets");
    if (!file) return UsageError(ctx, kUsage);
    std::vector<TohyoKaimeRecord> bets;
    if (!ReadBetFile(ctx, "nar", *file, Side::NAR, Now().date, bets)) return 2;
    auto c = OpenCliConfig(ctx, false);
    if (!c) return 1;
    TConfig& config = *c->config;
    // Runs before OpenNvLink, whose practice-account check therefore comes after it.
    InstallPracticeRakutenAccount();
    const auto link = OpenNvLink(ctx, config);
    TErrorLog log(ctx.dataDir / "logs", nullptr);
    // The NAR sender gets the NV link and no IPAT gateway. The link is declared earlier than the
    // sender, so it outlives it.
    TTohyoKaime sender({&config, &log, nullptr, link.get(), {}});
    // Same resend flow as the JRA vote: a warning is confirmed on the terminal, then the send is
    // repeated with resend on.
    TohyoSendResult result = sender.SendNAR(bets, kTohyoLimitNar, Now().date, ctx.args.Flag("resend"));
    if (result.state == TohyoSendState::ResendWarning) {
        if (!ConfirmResend(ctx, result, "nar vote")) return 1;
        result = sender.SendNAR(bets, kTohyoLimitNar, Now().date, true);
    }
    if (bets.size() > kTohyoLimitNar)
        ctx.err << "varnello-cli: nar: only the first " << kTohyoLimitNar << " records were voted\n";
    // A nonzero last link result is also shown as its NV-Link code text.
    if (result.lastResult != 0) ctx.err << LinkCodeDisplay(LinkKind::NV, result.lastResult) << "\n";
    // The reported count is capped at kTohyoLimitNar, as the send was.
    return ReportVote(ctx, sender, result, std::min<size_t>(bets.size(), kTohyoLimitNar), false);
}

int RunBalance(CliContext& ctx) {
    auto c = OpenCliConfig(ctx, false);
    if (!c) return 1;
    TConfig& config = *c->config;
    InstallPracticeRakutenAccount();
    const auto link = OpenNvLink(ctx, config);
    TErrorLog log(ctx.dataDir / "logs", nullptr);
    TTohyoKaime sender({&config, &log, nullptr, link.get(), {}});
    NarZandaka z;
    const int rc = sender.GetNarZandaka(z);
    // The figures are printed even when the inquiry fails, followed by the error text and status
    // 1.
    ctx.out << "result: " << rc << "\n"
            << "zandaka: " << z.zandaka << "\n"
            << "konyuGendogaku: " << z.konyuGendogaku << "\n"
            << "konyuKingaku: " << z.konyuKingaku << "\n"
            << "haraimodoshiKingaku: " << z.haraimodoshiKingaku << "\n";
    if (rc == 0) return 0;
    ctx.err << "残高を照会できませんでした: " << LinkCodeDisplay(LinkKind::NV, rc) << "\n";
    return 1;
}

// vote takes --bets and --resend. balance refuses both, so a stray vote option is not silently
// ignored.
int RunNar(CliContext& ctx) {
    auto words = ctx.args.Positional();
    if (words.size() == 1 && words[0] == "vote") return RunVote(ctx);
    if (words.size() == 1 && words[0] == "balance" && !ctx.args.Option("bets") && !ctx.args.Flag("resend"))
        return RunBalance(ctx);
    return UsageError(ctx, kUsage);
}

const CliCommandRegistrar kRegistrar({"nar",
                                      "nar vote --bets FILE [--resend] | nar balance",
                                      "southern-Kanto votes in pages of 50 (90-character records, written to the "
                                      "vote log) and the account figures, through NV-Link's Rakuten account",
                                      RunNar,
                                      {"bets"},
                                      {"resend"}});

} // namespace
} // namespace varnello::cli
