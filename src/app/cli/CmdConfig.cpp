// varnello-cli config get SECTION KEY | config set SECTION KEY VALUE
#include "CliCommands.h"
#include "CliConfig.h"

#include <filesystem>
#include <ostream>

namespace varnello::cli {
namespace {

// Dispatches on the positional words alone: exactly three starting with "get", or exactly four
// starting with "set". Any other count or first word ends in the usage error. A "get" prints the
// value and returns 0, and returns 1 when the configuration cannot be opened or the setting is
// absent.
int RunConfig(CliContext& ctx) {
    auto words = ctx.args.Positional();
    if (words.size() == 3 && words[0] == "get") {
        auto c = OpenCliConfig(ctx, false);
        if (!c) return 1;
        // An empty optional means the section or key does not exist, which is reported as an error
        // with exit 1 rather than printed as an empty line.
        auto value = c->config->IniValue(words[1], words[2]);
        if (!value) {
            ctx.err << "varnello-cli: no setting [" << words[1] << "] " << words[2] << "\n";
            return 1;
        }
        ctx.out << *value << "\n";
        return 0;
    }
    if (words.size() == 4 && words[0] == "set") {
        // A name or value that would change the file's structure is a bad argument, checked before
        // anything is read or written.
        std::string why;
        // The checks short-circuit, so `why` holds the reason from the first name that fails. The
        // section is checked before the key.
        if (!IniFile::IsValidName(words[1], &why) || !IniFile::IsValidName(words[2], &why))
            return UsageError(ctx, "config set: " + why);
        if (!IniFile::IsValidValue(words[3], &why)) return UsageError(ctx, "config set: " + why);
        std::error_code ec;
        // Makes the data folder exist before the ini is opened and saved. The error_code overload
        // does not throw, and `ec` is not inspected, so the run goes on to the open and save steps
        // either way.
        std::filesystem::create_directories(ctx.dataDir, ec);
        auto c = OpenCliConfig(ctx, false);
        if (!c) return 1;
        // Names and value already passed the syntax checks, so a false return here is reported as
        // a value that this particular key does not accept.
        if (!c->config->SetIniValue(words[1], words[2], words[3])) {
            ctx.err << "varnello-cli: \"" << words[3] << "\" is not a valid value for [" << words[1] << "] " << words[2]
                    << "\n";
            return 1;
        }
        std::string err;
        // The file on disk changes only here, after the new value was accepted in memory. On
        // failure SaveToIni fills `err` with the reason.
        if (!c->config->SaveToIni(&err)) {
            ctx.err << "varnello-cli: cannot write " << c->config->IniPath().string() << ": " << err << "\n";
            return 1;
        }
        return 0;
    }
    return UsageError(ctx, "usage: config get SECTION KEY | config set SECTION KEY VALUE");
}

// config takes no named options and no flags. Both lists are empty and everything comes from the
// positional words.
const CliCommandRegistrar kRegistrar({"config",
                                      "config get SECTION KEY | config set SECTION KEY VALUE",
                                      "reads or writes a setting of Varnello.ini (defaults applied)",
                                      RunConfig,
                                      {},
                                      {}});

} // namespace
} // namespace varnello::cli
