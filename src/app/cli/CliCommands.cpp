#include "CliCommands.h"

#include <algorithm>
#include <ostream>

namespace varnello::cli {

std::optional<std::string> CliArgs::Option(const std::string& name) const {
    const std::string flag = "--" + name;
    for (size_t i = 0; i < m_words.size(); ++i) {
        if (m_words[i] == flag && i + 1 < m_words.size()) return m_words[i + 1];
        if (m_words[i].starts_with(flag + "=")) return m_words[i].substr(flag.size() + 1);
    }
    return std::nullopt;
}

bool CliArgs::Flag(const std::string& name) const {
    return std::find(m_words.begin(), m_words.end(), "--" + name) != m_words.end();
}

std::vector<std::string> CliArgs::Positional(const std::vector<std::string>& valueOptions) const {
    std::vector<std::string> out;
    for (size_t i = 0; i < m_words.size(); ++i) {
        const std::string& w = m_words[i];
        if (w.starts_with("--") && w.size() > 2) {
            std::string name = w.substr(2);
            if (name.find('=') == std::string::npos &&
                std::find(valueOptions.begin(), valueOptions.end(), name) != valueOptions.end())
                ++i;
            continue;
        }
        out.push_back(w);
    }
    return out;
}

namespace {
std::vector<CliCommand>& Table() {
    static std::vector<CliCommand> table;
    return table;
}
} // namespace

void RegisterCliCommand(const CliCommand& command) {
    auto& t = Table();
    t.push_back(command);
    std::sort(t.begin(), t.end(), [](const CliCommand& a, const CliCommand& b) { return std::string(a.name) < b.name; });
}

const std::vector<CliCommand>& CliCommandList() { return Table(); }

int UsageError(CliContext& ctx, const std::string& message) {
    ctx.err << "varnello-cli: " << message << "\n";
    return 2;
}

} // namespace varnello::cli
