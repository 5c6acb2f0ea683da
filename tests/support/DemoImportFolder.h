#pragma once
// The small demo folder the import tests share (twelve days of May 2024 with early odds), a fresh
// copy of it for each import, and the table files an import leaves, to compare two imports byte for
// byte.
#include "DemoGenerator.h"
#include "support/TempDir.h"

#include <filesystem>
#include <map>
#include <string>

namespace varnello::test {

// The demo generator's options for the import tests' folder, written into out.
inline demo::DemoOptions ImportDemoOptions(const std::filesystem::path& out) {
    demo::DemoOptions o;
    o.out = out;
    o.from = Date{2024, 5, 1};
    o.to = Date{2024, 5, 12};
    o.today = Date{2024, 5, 11};
    o.oddsWeeks = 1;
    o.realtimeDays = 2;
    o.seed = 5;
    return o;
}

// A copy of the demo folder at to, without its odds and payout tables.
inline std::filesystem::path FreshImportCopy(const std::filesystem::path& demo, const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    fs::copy(demo, to, fs::copy_options::recursive);
    fs::remove_all(to / "db" / "JRA");
    fs::remove_all(to / "db" / "NAR");
    return to;
}

// The table files (*.DAT) below a folder with their bytes, by relative path.
inline std::map<std::string, std::string> TableFiles(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() == ".DAT")
            out[fs::relative(e.path(), root).string()] = ReadFile(e.path());
    return out;
}

} // namespace varnello::test
