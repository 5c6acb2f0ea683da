// varnello-cli link clear-cache jra|nar [--json]: deletes the cache of a link component (the
// "data" and "cache" folders of its save folder).
#include "CliCommands.h"
#include "CliConfig.h"
#include "CliImport.h"

#include "acquisition/LinkCache.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace varnello::cli {
namespace {

constexpr const char* kUsage = "usage: link clear-cache jra|nar [--json]";

int RunLink(CliContext& ctx) {
    const auto words = ctx.args.Positional({});
    if (words.size() != 2 || words[0] != "clear-cache") return UsageError(ctx, kUsage);
    const auto side = ParseSideWord(words[1]);
    if (!side) return UsageError(ctx, "the side must be jra or nar");
    auto c = OpenCliConfig(ctx, false);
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

const CliCommandRegistrar kRegistrar({"link", kUsage + 7, "deletes the cache files of a link component", RunLink});

} // namespace
} // namespace varnello::cli
