// The import loop over the folder-backed link.
//
// BM_ImportRaceDay: one JRA race day of "O1"-"O6" records (36 races of three racecourses, one link
// file per kind) imported into empty tables through the whole loop (open, download, read, merge,
// commit, close). BM_CopyRaceDay: the plain copy of the same bytes into the same number of files,
// each written and fsynced - the floor the import is measured against (goal: within 3x).
//
// BM_FetchRaceOdds: the real-time odds of one race merged into a day whose tables already hold
// 36 races.
#include "acquisition/LinkImport.h"

#include "frame/TConfig.h"
#include "platform/FileIo.h"
#include "platform/FolderLink.h"
#include "store/TOddsTables.h"
#include "support/RaceFixtures.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace varnello;
using namespace varnello::test;
namespace fs = std::filesystem;

namespace {

constexpr const char* kKinds[] = {"O1", "O2", "O3", "O4", "O5", "O6"};

fs::path MakeTempDir() {
    std::string tmpl = (fs::temp_directory_path() / "varnello-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    return tmpl;
}

// The six link files of the day: kind -> bytes.
std::vector<std::pair<std::string, std::string>> RaceDayFiles() {
    std::vector<std::pair<std::string, std::string>> files;
    for (const char* kind : kKinds) {
        std::string bytes;
        for (const char* course : {"05", "06", "09"})
            for (int race = 1; race <= 12; ++race)
                bytes += MakeOdds(kind, {"20240309", course, race}) + "\r\n";
        files.emplace_back(kind, std::move(bytes));
    }
    return files;
}

int64_t TotalBytes(const std::vector<std::pair<std::string, std::string>>& files) {
    int64_t n = 0;
    for (const auto& f : files)
        n += static_cast<int64_t>(f.second.size());
    return n;
}

void BM_ImportRaceDay(benchmark::State& state) {
    const fs::path dir = MakeTempDir();
    const auto files = RaceDayFiles();
    int second = 0;
    for (const auto& [kind, bytes] : files)
        WriteFileAtomic(dir / "link" / "jv" / "stored" / "RACE" /
                            ("2024030918000" + std::to_string(second++) + "_" + kind + "20240309.txt"),
                        bytes);
    TConfig config(dir, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(dir / "db", ec);
        fs::remove_all(dir / "link" / "jv" / "save", ec);
        state.ResumeTiming();
        FolderLink link(LinkKind::JV, dir / "link" / "jv");
        TJVTables tables(config, nullptr);
        ImportProgress progress;
        CancelToken cancel;
        TLinkImport imp(Side::JRA, link, tables, config, nullptr, progress, cancel);
        if (imp.ImportStored({"RACE", "20240101000000", 1}) != 0) state.SkipWithError("import failed");
    }
    state.SetBytesProcessed(state.iterations() * TotalBytes(files));
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_ImportRaceDay)->Unit(benchmark::kMillisecond);

void BM_CopyRaceDay(benchmark::State& state) {
    const fs::path dir = MakeTempDir();
    const auto files = RaceDayFiles();
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(dir / "copy", ec);
        fs::create_directories(dir / "copy", ec);
        state.ResumeTiming();
        for (const auto& [kind, bytes] : files) {
            const fs::path p = dir / "copy" / (kind + ".DAT");
            const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
                ::fsync(fd) != 0)
                state.SkipWithError("copy failed");
            if (fd >= 0) ::close(fd);
        }
    }
    state.SetBytesProcessed(state.iterations() * TotalBytes(files));
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_CopyRaceDay)->Unit(benchmark::kMillisecond);

void BM_FetchRaceOdds(benchmark::State& state) {
    const fs::path dir = MakeTempDir();
    const auto files = RaceDayFiles();
    std::string race;
    OddsOptions later; // announced after what the tables hold, so every kind is replaced
    later.announce = "03091600";
    for (const char* kind : kKinds)
        race += MakeOdds(kind, {"20240309", "06", 11}, later) + "\r\n";
    WriteFileAtomic(dir / "link" / "jv" / "realtime" / "0B30" / "202403090611.txt", race);
    TConfig config(dir, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        // The day's tables with all 36 races.
        std::error_code ec;
        fs::remove_all(dir / "db", ec);
        {
            TJVTables seed(config, nullptr);
            for (const auto& [kind, bytes] : files) {
                seed.OpenTables(kind);
                for (const std::string& line : SplitLines(bytes))
                    seed.ReflectRecord(line);
                seed.CloseTables(kind, true);
            }
        }
        state.ResumeTiming();
        FolderLink link(LinkKind::JV, dir / "link" / "jv");
        TJVTables tables(config, nullptr);
        ImportProgress progress;
        CancelToken cancel;
        TLinkImport imp(Side::JRA, link, tables, config, nullptr, progress, cancel);
        if (imp.FetchRaceOdds("06", 11, {2024, 3, 9}) != 0) state.SkipWithError("fetch failed");
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_FetchRaceOdds)->Unit(benchmark::kMillisecond);

} // namespace
