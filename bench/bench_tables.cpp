// Merging one race day of "O1"-"O6" records (36 races of three racecourses, arriving in race
// order) into empty odds tables, files written at each close.
#include "store/TOddsTables.h"

#include "frame/TConfig.h"
#include "support/RaceFixtures.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace varnello;
using namespace varnello::test;
namespace fs = std::filesystem;

namespace {

// The record set holds 6 kinds times 3 courses times 12 races: 216 records on 2024-03-09.
void BM_MergeRaceDay(benchmark::State& state) {
    std::string tmpl = (fs::temp_directory_path() / "varnello-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    const fs::path dir = tmpl;
    std::vector<std::pair<std::string, std::vector<std::string>>> files;
    size_t bytes = 0;
    for (const char* kind : {"O1", "O2", "O3", "O4", "O5", "O6"}) {
        std::vector<std::string> records;
        for (const char* course : {"05", "06", "09"})
            for (int race = 1; race <= 12; ++race) {
                records.push_back(MakeOdds(kind, {"20240309", course, race}) + "\r\n");
                bytes += records.back().size();
            }
        files.emplace_back(kind, std::move(records));
    }
    TConfig config(dir, nullptr);
    for (auto _ : state) {
        // Removing the db folder outside the timed part means every iteration merges into empty
        // tables, and the deletion is not counted.
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(dir / "db", ec);
        state.ResumeTiming();
        // The tables object is built inside the timed part, so its setup counts toward the merge.
        TJVTables tables(config, nullptr);
        for (const auto& [kind, records] : files) {
            // Each kind is opened, filled and then closed with saving, one after another, just as
            // records of one kind arrive before the next.
            tables.OpenTables(kind);
            for (const std::string& r : records)
                if (tables.ReflectRecord(r) != 0) state.SkipWithError("merge failed");
            if (tables.CloseTables(kind, true) != 0) state.SkipWithError("save failed");
        }
    }
    // The byte count includes the CRLF of each record.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_MergeRaceDay)->Unit(benchmark::kMillisecond);

} // namespace
