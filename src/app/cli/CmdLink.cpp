// varnello-cli link clear-cache jra|nar [--json]: deletes the cache of a link component (the
// "data" and "cache" folders of its save folder).
// varnello-cli link test jra|nar [--json]: starts the side's link bridge, reads its greeting and
// makes one call; {"result","component","protocol","version","log"} (log: the file the bridge's
// standard error goes to). Without a bridge it checks the link folder.
#include "CliCommands.h"
#include "CliConfig.h"
#include "CliImport.h"

#include "acquisition/LinkCache.h"
#include "frame/LinkDirs.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace varnello::cli {
namespace {

constexpr const char* kUsage = "usage: link clear-cache|test jra|nar [--json]";

int RunTest(CliContext& ctx, TConfig& config, Side side) {
    const LinkTestResult r = TestLink(ReadLinkDirs(config.Ini(), config.ProgramDir),
                                      side == Side::JRA ? LinkKind::JV : LinkKind::NV, config.ProgramDir / "logs");
    if (ctx.args.Flag("json")) {
        nlohmann::ordered_json out = {{"result", r.result},
                                      {"component", r.component},
                                      {"protocol", r.protocol},
                                      {"version", r.version},
                                      {"log", r.log}};
        ctx.out << out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
        if (r.result != 0) ctx.err << r.message << "\n";
    } else {
        (r.result == 0 ? ctx.out : ctx.err) << r.message << "\n";
    }
    return r.result == 0 ? 0 : 1;
}

int RunLink(CliContext& ctx) {
    const auto words = ctx.args.Positional();
    if (words.size() != 2 || (words[0] != "clear-cache" && words[0] != "test")) return UsageError(ctx, kUsage);
    const auto side = ParseSideWord(words[1]);
    if (!side) return UsageError(ctx, "the side must be jra or nar");
    auto c = OpenCliConfig(ctx, false);
    if (!c) return 1;
    if (words[0] == "test") return RunTest(ctx, *c->config, *side);
    auto link = OpenSideLink(*c->config, *side);
    std::string folder;
    const CacheClearResult r = ClearLinkCache(*link, &folder);
    const char* name = *side == Side::JRA ? "JV-Link" : "UmaConn";
    std::string message;
    switch (r) {
    case CacheClearResult::Cleared:
        message = std::string(name) + "キャッシュファイルの削除完了";
        break;
    case CacheClearResult::NoFolder:
        message = std::string(name) + "キャッシュファイル保存場所が見つかりません";
        break;
    case CacheClearResult::Failed:
        message = std::string(name) + "キャッシュファイルの削除に失敗しました";
        break;
    }
    if (ctx.args.Flag("json")) {
        nlohmann::ordered_json out = {
            {"cleared", r == CacheClearResult::Cleared}, {"folder", folder}, {"message", message}};
        ctx.out << out.dump() << "\n";
    } else {
        ctx.out << message << "\n";
    }
    return r == CacheClearResult::Cleared ? 0 : 1;
}

const CliCommandRegistrar kRegistrar(
    {"link", kUsage + 7, "deletes the cache files of a link component or tests its connection", RunLink, {}, {"json"}});

} // namespace
} // namespace varnello::cli
