// Building the MINTIM and MINOPP day files of one race day (36 races of three racecourses, 16
// runners each) from its link data, group by group as the data-mining fetch reads it: the mining
// records ("DM", "TM"), then the race, runner, payout and going records; files written at each close.
#include "store/TFilesJV.h"

#include "support/LinkRecordFixtures.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace varnello;
using namespace varnello::test;
namespace fs = std::filesystem;

namespace {

// Returns the groups in the order DM, TM, RA, SE, HR, WE, and sets bytes to their total size
// including line ends. The groups hold 36, 36, 36, 576, 36 and 3 records.
std::vector<std::vector<std::string>> RaceDayGroups(size_t& bytes) {
    std::vector<std::string> dm, tm, ra, se, hr, we;
    for (const char* course : {"05", "06", "09"}) {
        // One going record per course, with race number 0.
        we.push_back(MakeLinkWE({"20261212", course, 0}, '1', 2, 3));
        for (int race = 1; race <= 12; ++race) {
            const LinkRace r{"20261212", course, race};
            std::vector<std::pair<int, int>> times, scores;
            for (int h = 1; h <= 16; ++h) {
                // Times range over 13400 to 13649 and scores over 100 to 899. For horse 1 in race
                // 1 they are 13448 and 160.
                times.push_back({h, 13400 + (h * 37 + race * 11) % 250});
                scores.push_back({h, 100 + (h * 53 + race * 7) % 800});
            }
            dm.push_back(MakeLinkDM(r, '2', times));
            tm.push_back(MakeLinkTM(r, '2', scores));
            ra.push_back(MakeLinkRA(r));
            for (int h = 1; h <= 16; ++h)
                se.push_back(MakeLinkSE(r, h, (h * 5 + race) % 16 + 1));
            hr.push_back(MakeLinkHR(r, {{1, 0, "03", 340}, {4, 0, "0307", 1250}, {8, 0, "030705", 45670}}));
        }
    }
    // The order of the groups is the order the writer receives them in. Each group is opened,
    // filled and closed on its own.
    std::vector<std::vector<std::string>> groups = {dm, tm, ra, se, hr, we};
    bytes = 0;
    for (auto& g : groups)
        for (std::string& r : g) {
            // The line ends are added to the copies held in groups, so the fixtures passed in are
            // left unchanged.
            r += "\r\n";
            bytes += r.size();
        }
    return groups;
}

void BM_BuildMiningRaceDay(benchmark::State& state) {
    std::string tmpl = (fs::temp_directory_path() / "varnello-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    const fs::path dir = tmpl;
    size_t bytes = 0;
    const auto groups = RaceDayGroups(bytes);
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        // Both output folders are cleared outside the timed part, so every iteration builds the
        // files from nothing.
        fs::remove_all(dir / "MINTIM", ec);
        fs::remove_all(dir / "MINOPP", ec);
        state.ResumeTiming();
        TFilesJV writer(dir, nullptr);
        for (const auto& group : groups) {
            // OpenFiles is given the group's first record.
            if (writer.OpenFiles(group.front()) != 0) state.SkipWithError("open failed");
            for (const std::string& r : group) {
                const int x = writer.ReflectRecord(r);
                // kWorkKindNotWanted counts as success: a record the writer declines is not a
                // failure.
                if (x != 0 && x != kWorkKindNotWanted) state.SkipWithError("reflect failed");
            }
            // WriteTozaiKubun runs only after the RA group, and before that group's sort and
            // close.
            if (group.front().starts_with("RA") && writer.WriteTozaiKubun() != 0)
                state.SkipWithError("east/west failed");
            // Sorting comes before closing, so the files are written at close in sorted order.
            if (writer.SortFiles() != 0 || writer.CloseFiles() != 0) state.SkipWithError("close failed");
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_BuildMiningRaceDay)->Unit(benchmark::kMillisecond);

} // namespace
