/*
 * Reads a command's words into named option items and positional items, and keeps the program-wide
 * table of commands. The CliArgs constructor walks the words once, storing each option or word as
 * an item and only the first problem found. Option, Flag and Positional then search those items.
 * Commands join the table through RegisterCliCommand, which keeps it sorted by name.
 */
#include "CliCommands.h"

#include <algorithm>
#include <ostream>
#include <set>

namespace varnello::cli {

CliArgs::CliArgs(std::vector<std::string> words, std::vector<std::string> valueOptions, std::vector<std::string> flags)
    : m_words(std::move(words)), m_valueOptions(std::move(valueOptions)), m_flags(std::move(flags)) {
    auto has = [](const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    auto problem = [&](std::string text) {
        // Only the first problem is kept, so the message names the earliest fault in the words.
        if (m_problem.empty()) m_problem = std::move(text);
    };
    std::set<std::string> seen;
    bool optionsEnded = false;
    for (size_t i = 0; i < m_words.size(); ++i) {
        const std::string& w = m_words[i];
        // A single-dash word such as "-x" is positional, as is every word after "--".
        if (optionsEnded || !w.starts_with("--")) {
            m_items.push_back({"", w});
            continue;
        }
        if (w == "--") {
            optionsEnded = true;
            continue;
        }
        const size_t eq = w.find('=');
        // For "--out=a.txt", eq is 5, so name is substr(2, 3), "out", and the value is "a.txt".
        const std::string name = w.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        std::optional<std::string> value;
        if (eq != std::string::npos) value = w.substr(eq + 1);
        if (name == "data-dir") {
            problem("--data-dir goes before the command");
        } else if (has(m_valueOptions, name)) {
            if (!value) {
                // Without "=", the next word is taken as the value even when it begins with "--":
                // "--out --force" gives "out" the value "--force".
                if (i + 1 >= m_words.size())
                    problem(w + " needs a value");
                else
                    value = m_words[++i];
            }
        } else if (has(m_flags, name)) {
            if (value) problem(w.substr(0, eq) + " takes no value");
        } else {
            problem("unknown option " + w.substr(0, eq));
        }
        // A faulty option is still stored and counted, so a second copy of it also reports a
        // duplicate.
        if (!seen.insert(name).second) problem("--" + name + " is given twice");
        m_items.push_back({name, value});
    }
}

std::string CliArgs::Problem() const {
    return m_problem;
}

std::optional<std::string> CliArgs::Option(const std::string& name) const {
    for (const Item& item : m_items)
        if (item.name == name) return item.value;
    return std::nullopt;
}

bool CliArgs::Flag(const std::string& name) const {
    return std::any_of(m_items.begin(), m_items.end(), [&](const Item& item) { return item.name == name; });
}

std::vector<std::string> CliArgs::Positional() const {
    std::vector<std::string> out;
    for (const Item& item : m_items)
        if (item.name.empty()) out.push_back(*item.value);
    return out;
}

namespace {
std::vector<CliCommand>& Table() {
    // A function-local static is built on first call, so registrars in other files' static
    // initialisers find it ready whatever their order.
    static std::vector<CliCommand> table;
    return table;
}
} // namespace

void RegisterCliCommand(const CliCommand& command) {
    auto& t = Table();
    t.push_back(command);
    // Sorting after each addition keeps the list in name order regardless of registration order.
    std::sort(t.begin(), t.end(),
              [](const CliCommand& a, const CliCommand& b) { return std::string(a.name) < b.name; });
}

const std::vector<CliCommand>& CliCommandList() {
    return Table();
}

int UsageError(CliContext& ctx, const std::string& message) {
    ctx.err << "varnello-cli: " << message << "\n";
    return 2;
}

} // namespace varnello::cli
