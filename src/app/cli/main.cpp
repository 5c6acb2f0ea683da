// varnello-cli: headless commands over the program's core.
#include "CliCommands.h"

#include "platform/UserStore.h"
#include "VarnelloVersion.h"

#include <cstring>
#include <iostream>

using namespace varnello;
using namespace varnello::cli;

namespace {

void PrintHelp(std::ostream& out) {
    out << "使い方: varnello-cli [--data-dir DIR] COMMAND [ARGS...]\n"
           "       varnello-cli --help | --version\n\n"
           "The data folder is --data-dir, else $VARNELLO_HOME, else $XDG_DATA_HOME/Varnello.\n\n"
           "Commands:\n";
    for (const CliCommand& c : CliCommandList()) out << "  " << c.usage << "\n      " << c.summary << "\n";
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    std::string dataDir;
    size_t i = 0;
    for (; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "--help" || w == "-h") {
            PrintHelp(std::cout);
            return 0;
        }
        if (w == "--version") {
            std::cout << "varnello-cli Ver." VARNELLO_VERSION "\n";
            return 0;
        }
        if (w == "--data-dir") {
            if (i + 1 >= words.size()) {
                std::cerr << "varnello-cli: --data-dir needs a folder\n";
                return 2;
            }
            dataDir = words[++i];
            continue;
        }
        if (w.starts_with("--data-dir=")) {
            dataDir = w.substr(std::strlen("--data-dir="));
            continue;
        }
        break;
    }
    if (i >= words.size()) {
        PrintHelp(std::cerr);
        return 2;
    }
    const std::string name = words[i];
    for (const CliCommand& c : CliCommandList()) {
        if (name != c.name) continue;
        CliContext ctx{ResolveDataDir(dataDir), CliArgs({words.begin() + static_cast<long>(i) + 1, words.end()}),
                       std::cout, std::cerr};
        try {
            return c.run(ctx);
        } catch (const std::exception& e) {
            std::cerr << "varnello-cli: " << name << ": " << e.what() << "\n";
            return 1;
        }
    }
    std::cerr << "varnello-cli: unknown command \"" << name << "\" (see --help)\n";
    return 2;
}
