// The split of one year of one kind's bundle (100 race days, 36 races a day: 3,600 lines) into day
// files, against writing the same bytes into the same number of files with the same atomic write.
// Goal: the split within 3x of the plain writes.
#include "index/BundleSplit.h"
#include "platform/DateTime.h"
#include "platform/FileIo.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

using namespace varnello;

struct Year {
    std::string bundle;
    std::vector<std::pair<std::string, std::string>> files; // relative path, day file bytes
};

const Year& OneYear() {
    static const Year year = [] {
        Year y;
        std::vector<std::string> lines;
        Date day{2025, 1, 4};
        // Each pass handles one race day and then moves the date forward. Because d is already
        // incremented when the step runs, the gaps alternate between 1 and 6 days. The days run
        // 2025-01-04, 01-05, 01-11, 01-12 and so on: fifty pairs, all within 2025.
        for (int d = 0; d < 100; ++d, day = day.AddDays(d % 2 ? 1 : 6)) {
            std::string file;
            for (int course = 1; course <= 3; ++course)
                for (int race = 1; race <= 12; ++race) {
                    char head[32];
                    // The head is the date (8 digits), the course and the race (2 digits each): 12
                    // characters. The rest of the line is filled with the digit of each position
                    // modulo 10.
                    std::snprintf(head, sizeof head, "%s%02d%02d", day.Ymd().c_str(), course, race);
                    std::string line = head;
                    while (line.size() < kJraBundleLineLength)
                        line += static_cast<char>('0' + line.size() % 10);
                    lines.push_back(line);
                    // The expected day file is built in course and race order, so it holds exactly
                    // the bytes the split should write for that day.
                    file += BundleLineToRecord(line, Side::JRA) + "\r\n";
                }
            y.files.emplace_back("ABVJRA/" + day.Ymd().substr(0, 4) + "/" + day.Ymd().substr(4) + ".DAT", file);
        }
        // A fixed seed scatters the 3,600 lines across the bundle in the same way on every run, so
        // the split must regroup them by day.
        std::shuffle(lines.begin(), lines.end(), std::mt19937(7));
        for (const auto& l : lines)
            y.bundle += l + "\r\n";
        return y;
    }();
    return year;
}

// mkdtemp fills in the XXXXXX in place. Without a scratch folder no write can be measured, so
// failure aborts.
std::filesystem::path ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "varnello-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    return tmpl;
}

void BM_SplitOneYear(benchmark::State& state) {
    const Year& year = OneYear();
    const std::filesystem::path dir = ScratchDir();
    BundleSplitOptions options;
    options.side = Side::JRA;
    options.programDir = dir;
    options.kindFolder = "ABVJRA";
    for (auto _ : state) {
        BundleSplitResult r = SplitBundle(year.bundle, options);
        // 3,600 is 100 days times 3 courses times 12 races. Any other count, or a non-zero result,
        // marks the run as failed.
        if (r.result != 0 || r.lines != 3600) state.SkipWithError("split failed");
        benchmark::DoNotOptimize(r);
    }
    std::filesystem::remove_all(dir);
    state.SetItemsProcessed(state.iterations() * 3600);
}
BENCHMARK(BM_SplitOneYear)->Unit(benchmark::kMillisecond);

// Writes the same 100 files with the same bytes that the split produces. This gives the cost of
// the writes alone, so the split's overhead can be compared against it.
void BM_WriteSameFiles(benchmark::State& state) {
    const Year& year = OneYear();
    const std::filesystem::path dir = ScratchDir();
    for (auto _ : state) {
        for (const auto& [relative, bytes] : year.files)
            if (!WriteFileAtomic(dir / relative, bytes)) state.SkipWithError("write failed");
    }
    std::filesystem::remove_all(dir);
    // The item count is the same 3,600 lines as the split, so the two items-per-second figures can
    // be compared directly.
    state.SetItemsProcessed(state.iterations() * 3600);
}
BENCHMARK(BM_WriteSameFiles)->Unit(benchmark::kMillisecond);

} // namespace
