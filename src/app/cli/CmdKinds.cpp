// varnello-cli kinds --side jra|nar [--json]: the index kind list of a side, as the product file
// (and, for JRA, the JV-Link check) gives it.
#include "CliCommands.h"
#include "CliConfig.h"
#include "frame/LinkDirs.h"

#include "index/TSisu.h"

#include <nlohmann/json.hpp>

#include <ostream>
#include <system_error>

namespace varnello::cli {
namespace {

// Reads the side itself and prints the kind list. The JSON form adds the product-file and JV-Link
// state and the selected position.
int RunKinds(CliContext& ctx) {
    const auto sideText = ctx.args.Option("side");
    if (!sideText || (*sideText != "jra" && *sideText != "nar"))
        return UsageError(ctx, "usage: kinds --side jra|nar [--json]");
    const Side side = *sideText == "jra" ? Side::JRA : Side::NAR;
    auto c = OpenCliConfig(ctx, false);
    if (!c) return 1;
    TConfig& config = *c->config;
    // JV-Link counts as available when its bridge is set or its folder exists.
    config.JVLinkAvailable = LinkInstalled(ReadLinkDirs(config.Ini(), ctx.dataDir), LinkKind::JV);

    // TSisu is built without a log. LoadKinds must run before the file-existence and Kinds queries
    // below.
    TSisu sisu(config, nullptr);
    sisu.LoadKinds(side);
    const bool fileFound = side == Side::JRA ? sisu.JraKindFileExists() : sisu.NarKindFileExists();
    const auto& kinds = sisu.Kinds(side);

    if (ctx.args.Flag("json")) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (size_t i = 0; i < kinds.size(); ++i) {
            const TIndexKind& k = kinds[i];
            // "position" is the kind's index in the list, the same number the plain listing prints
            // first.
            list.push_back({{"position", i},
                            {"code", k.code},
                            {"caption", k.caption},
                            {"folder", k.folder},
                            {"firstMonth", k.firstMonth},
                            {"column4", k.column4},
                            {"productCode", k.productCode}});
        }
        nlohmann::ordered_json out = {{"side", *sideText},
                                      {"productFileFound", fileFound},
                                      {"jvLinkAvailable", config.JVLinkAvailable},
                                      {"selected", sisu.SelectedPosition(side)},
                                      {"kinds", list}};
        // The replace handler makes the dump substitute invalid UTF-8 in captions or folders
        // instead of throwing.
        ctx.out << out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    } else {
        for (size_t i = 0; i < kinds.size(); ++i)
            ctx.out << i << "\t" << kinds[i].code << "\t" << kinds[i].caption << "\n";
    }
    // A missing product file still prints whatever list was loaded, then names the expected path
    // and exits with 1.
    if (!fileFound) {
        ctx.err << "varnello-cli: " << (side == Side::JRA ? "中央競馬用" : "地方競馬用")
                << "の商品ファイルが見つかりませんでした。(" << sisu.ProductFilePath(side).string() << ")\n";
        return 1;
    }
    return 0;
}

const CliCommandRegistrar kRegistrar({"kinds",
                                      "kinds --side jra|nar [--json]",
                                      "lists the index kinds of a side from its product file",
                                      RunKinds,
                                      {"side"},
                                      {"json"}});

} // namespace
} // namespace varnello::cli
