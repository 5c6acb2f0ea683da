#pragma once
// The command table of varnello-cli. Each command lives in its own Cmd*.cpp file and registers
// itself with a static CliCommandRegistrar; main() dispatches on the first word.
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace varnello::cli {

// The words after the command name, read against the options the command declares:
// "--name value" or "--name=value" for a value option, "--name" for a flag; "--" ends the options
// (every later word is positional, so a value may begin with "--").
class CliArgs {
public:
    CliArgs(std::vector<std::string> words, std::vector<std::string> valueOptions, std::vector<std::string> flags);
    // Empty when the words are well formed, else what is wrong: an option the command does not
    // take (the data folder among them: it goes before the command), a value option without its
    // value, a flag given a value, an option given twice.
    std::string Problem() const;
    // The value of a value option; nullopt when absent.
    std::optional<std::string> Option(const std::string& name) const;
    bool Flag(const std::string& name) const;
    // Words that are neither options nor option values.
    std::vector<std::string> Positional() const;
    const std::vector<std::string>& Words() const { return m_words; }

private:
    struct Item {
        std::string name; // without "--"; empty for a positional word
        std::optional<std::string> value;
    };
    std::vector<std::string> m_words;
    std::vector<std::string> m_valueOptions, m_flags;
    std::vector<Item> m_items;
    std::string m_problem;
};

struct CliContext {
    std::filesystem::path dataDir; // the program folder
    CliArgs args;
    std::ostream& out;
    std::ostream& err;
};

struct CliCommand {
    const char* name;
    const char* usage;   // one line: "config get SECTION KEY | config set SECTION KEY VALUE"
    const char* summary; // what it does
    int (*run)(CliContext&);
    std::vector<std::string> valueOptions; // "--name value" options it takes
    std::vector<std::string> flags;        // "--name" flags it takes
};

void RegisterCliCommand(const CliCommand& command);
const std::vector<CliCommand>& CliCommandList();

struct CliCommandRegistrar {
    explicit CliCommandRegistrar(const CliCommand& command) { RegisterCliCommand(command); }
};

// Prints "varnello-cli: <message>" to err and returns 2 (usage error).
int UsageError(CliContext& ctx, const std::string& message);

} // namespace varnello::cli
