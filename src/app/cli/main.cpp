// varnello-cli: headless commands over the program's core.
#include "CliCommands.h"

#include "VarnelloVersion.h"
#include "platform/UserStore.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <optional>

using namespace varnello;
using namespace varnello::cli;

namespace {

// After the fixed text, prints the usage and summary of each command in CliCommandList.
void PrintHelp(std::ostream& out) {
    out << "使い方: varnello-cli [--data-dir DIR] COMMAND [ARGS...]\n"
           "       varnello-cli --help | --version\n\n"
           "The data folder is --data-dir, else $VARNELLO_HOME, else $XDG_DATA_HOME/Varnello;\n"
           "--data-dir goes before the command. Exit codes: 0 done, 1 a failed check or an\n"
           "unreadable file, 2 bad arguments.\n\n"
           "Commands:\n";
    for (const CliCommand& c : CliCommandList())
        out << "  " << c.usage << "\n      " << c.summary << "\n";
}

} // namespace

int main(int argc, char** argv) {
    // argv[0] is left out, so words holds only the arguments.
    std::vector<std::string> words(argv + 1, argv + argc);
    std::optional<std::string> dataDir;
    size_t i = 0;
    // The program's own options come before the command; everything after it belongs to the
    // command, which refuses what it does not take (the data folder among them).
    for (; i < words.size() && words[i].starts_with("-"); ++i) {
        const std::string& w = words[i];
        if (w == "--help" || w == "-h") {
            PrintHelp(std::cout);
            return 0;
        }
        if (w == "--version") {
            std::cout << "varnello-cli Ver." VARNELLO_VERSION "\n";
            return 0;
        }
        // Both "--data-dir DIR" and "--data-dir=DIR" are accepted. Giving either form a second
        // time is an error.
        if (w == "--data-dir" || w.starts_with("--data-dir=")) {
            if (dataDir) {
                std::cerr << "varnello-cli: --data-dir is given twice\n";
                return 2;
            }
            if (w == "--data-dir") {
                if (i + 1 >= words.size()) {
                    std::cerr << "varnello-cli: --data-dir needs a folder\n";
                    return 2;
                }
                dataDir = words[++i];
            } else {
                // strlen("--data-dir=") is 11, so "--data-dir=/tmp/v" yields "/tmp/v".
                dataDir = w.substr(std::strlen("--data-dir="));
            }
            // Both "--data-dir=" and an empty separate word are rejected.
            if (dataDir->empty()) {
                std::cerr << "varnello-cli: --data-dir needs a folder, not an empty name\n";
                return 2;
            }
            continue;
        }
        std::cerr << "varnello-cli: unknown option " << w << " (see --help)\n";
        return 2;
    }
    // With no command, the help goes to standard error and the exit code is 2, unlike --help,
    // which uses standard output and exits 0.
    if (i >= words.size()) {
        PrintHelp(std::cerr);
        return 2;
    }
    const std::string name = words[i];
    for (const CliCommand& c : CliCommandList()) {
        if (name != c.name) continue;
        const std::vector<std::string> rest(words.begin() + static_cast<long>(i) + 1, words.end());
        // "--help" counts only before a "--". After it, the word is passed to the command as an
        // argument.
        const auto optionsEnd = std::find(rest.begin(), rest.end(), "--");
        // The command's help is printed and the exit code is 0 even if other arguments are bad,
        // because parsing has not happened yet.
        if (std::find(rest.begin(), optionsEnd, "--help") != optionsEnd) {
            std::cout << "使い方: varnello-cli [--data-dir DIR] " << c.usage << "\n      " << c.summary << "\n";
            return 0;
        }
        // With no --data-dir, an empty string is passed, which leaves the choice of folder to
        // ResolveDataDir.
        CliContext ctx{ResolveDataDir(dataDir.value_or("")), CliArgs(rest, c.valueOptions, c.flags), std::cout,
                       std::cerr};
        // A parse problem is reported with the command's usage appended and goes through
        // UsageError.
        if (const std::string problem = ctx.args.Problem(); !problem.empty())
            return UsageError(ctx, name + ": " + problem + " (usage: " + c.usage + ")");
        // An exception escaping a command is printed with the command's name and turned into exit
        // code 1.
        try {
            return c.run(ctx);
        } catch (const std::exception& e) {
            std::cerr << "varnello-cli: " << name << ": " << e.what() << "\n";
            return 1;
        }
    }
    // Reached only when no registered name matched.
    std::cerr << "varnello-cli: unknown command \"" << name << "\" (see --help)\n";
    return 2;
}
