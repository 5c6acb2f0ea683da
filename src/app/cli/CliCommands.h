#pragma once
// The command table of varnello-cli. Each command lives in its own Cmd*.cpp file and registers
// itself with a static CliCommandRegistrar; main() dispatches on the first word.
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace varnello::cli {

// The words after the command name, with helpers for "--name value" options and "--flag" flags.
class CliArgs {
public:
    explicit CliArgs(std::vector<std::string> words) : m_words(std::move(words)) {}
    // The value after "--name" (or of "--name=value"); nullopt when absent.
    std::optional<std::string> Option(const std::string& name) const;
    bool Flag(const std::string& name) const;
    // Words that are neither options nor option values. valueOptions: options taking a value.
    std::vector<std::string> Positional(const std::vector<std::string>& valueOptions) const;
    const std::vector<std::string>& Words() const { return m_words; }

private:
    std::vector<std::string> m_words;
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
};

void RegisterCliCommand(const CliCommand& command);
const std::vector<CliCommand>& CliCommandList();

struct CliCommandRegistrar {
    explicit CliCommandRegistrar(const CliCommand& command) { RegisterCliCommand(command); }
};

// Prints "varnello-cli: <message>" to err and returns 2 (usage error).
int UsageError(CliContext& ctx, const std::string& message);

} // namespace varnello::cli
