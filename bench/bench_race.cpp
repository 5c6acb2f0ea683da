// Loading every odds table of one race into the race model (the day files hold 36 races of three
// racecourses; the race read is the last one of the day), and looking up every trifecta.
#include "store/TRace.h"

#include "frame/TConfig.h"
#include "platform/FileIo.h"
#include "support/RaceFixtures.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace varnello;
using namespace varnello::test;
namespace fs = std::filesystem;

namespace {

// Writes six odds day files, db/JRA/O1–O6/2024/0309.DAT. Each holds 36 races in the order course
// 05, 06, 09 and races 1–12, so the last line is course 09, race 12. Each benchmark builds and
// removes its own copy.
struct RaceDay {
    fs::path dir;
    RaceDay() {
        std::string tmpl = (fs::temp_directory_path() / "varnello-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        for (const char* kind : {"O1", "O2", "O3", "O4", "O5", "O6"}) {
            std::string text;
            for (const char* course : {"05", "06", "09"})
                for (int race = 1; race <= 12; ++race)
                    text += MakeOdds(kind, {"20240309", course, race}) + "\r\n";
            WriteFileAtomic(dir / "db/JRA" / kind / "2024/0309.DAT", text);
        }
    }
    ~RaceDay() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void BM_LoadRaceOdds(benchmark::State& state) {
    RaceDay day;
    TConfig config(day.dir, nullptr);
    TRace race(config, nullptr);
    // Arg: position of the race in the day files, 1 (first) to 36 (last).
    const int position = static_cast<int>(state.range(0));
    // Positions 1–12 map to course 05, 13–24 to 06 and 25–36 to 09, and the number is
    // (position−1)%12+1. For example, 18 gives course 06, race 6, and 36 gives course 09, race 12.
    const char* course = position <= 12 ? "05" : position <= 24 ? "06" : "09";
    const int number = (position - 1) % 12 + 1;
    for (auto _ : state) {
        race.SetRace(course, number, Date{2024, 3, 9});
        if (race.LoadJRA() != 0) state.SkipWithError("load failed");
        // The looked-up cell goes to DoNotOptimize so the load cannot be dropped.
        benchmark::DoNotOptimize(race.OddsCell(8, 18, 17, 16));
    }
}
BENCHMARK(BM_LoadRaceOdds)->Arg(1)->Arg(18)->Arg(36)->Unit(benchmark::kMicrosecond);

void BM_SetRace(benchmark::State& state) {
    RaceDay day;
    TConfig config(day.dir, nullptr);
    TRace race(config, nullptr);
    for (auto _ : state) {
        race.SetRace("09", 12, Date{2024, 3, 9});
        // ClobberMemory keeps the writes made by SetRace from being optimized away.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SetRace)->Unit(benchmark::kMicrosecond);

void BM_LookupEveryTrifecta(benchmark::State& state) {
    RaceDay day;
    TConfig config(day.dir, nullptr);
    TRace race(config, nullptr);
    race.SetRace("09", 12, Date{2024, 3, 9});
    race.LoadJRA();
    for (auto _ : state) {
        double sum = 0;
        // All ordered triples of distinct horses 1–18 are visited: 18×17×16 = 4,896 lookups,
        // matching the items reported.
        for (int a = 1; a <= 18; ++a)
            for (int b = 1; b <= 18; ++b)
                for (int c = 1; c <= 18; ++c)
                    if (a != b && a != c && b != c) sum += race.OddsOf(8, a, b, c);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 4896);
}
BENCHMARK(BM_LookupEveryTrifecta)->Unit(benchmark::kMicrosecond);

} // namespace
