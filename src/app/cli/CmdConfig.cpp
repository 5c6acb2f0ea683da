// varnello-cli config get SECTION KEY | config set SECTION KEY VALUE
#include "CliCommands.h"
#include "CliConfig.h"

#include <filesystem>
#include <ostream>

namespace varnello::cli {
namespace {

int RunConfig(CliContext& ctx) {
    auto words = ctx.args.Positional({});
    if (words.size() == 3 && words[0] == "get") {
        auto c = OpenCliConfig(ctx, false);
        auto value = c->config->IniValue(words[1], words[2]);
        if (!value) {
            ctx.err << "varnello-cli: no setting [" << words[1] << "] " << words[2] << "\n";
            return 1;
        }
        ctx.out << *value << "\n";
        return 0;
    }
    if (words.size() == 4 && words[0] == "set") {
        std::error_code ec;
        std::filesystem::create_directories(ctx.dataDir, ec);
        auto c = OpenCliConfig(ctx, false);
        if (!c->config->SetIniValue(words[1], words[2], words[3])) {
            ctx.err << "varnello-cli: \"" << words[3] << "\" is not a valid value for [" << words[1] << "] "
                    << words[2] << "\n";
            return 1;
        }
        if (!c->config->SaveToIni()) {
            ctx.err << "varnello-cli: cannot write " << c->config->IniPath().string() << "\n";
            return 1;
        }
        return 0;
    }
    return UsageError(ctx, "usage: config get SECTION KEY | config set SECTION KEY VALUE");
}

const CliCommandRegistrar kRegistrar({"config", "config get SECTION KEY | config set SECTION KEY VALUE",
                                      "reads or writes a setting of Varnello.ini (defaults applied)", RunConfig});

} // namespace
} // namespace varnello::cli
