// Speed of the demo data generator: one race of the model, a month of both sides, and the goal of
// the generator, ten years of both sides with eight weeks of odds (under a minute on two cores).
#include "DemoGenerator.h"
#include "DemoRecords.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

using namespace varnello;
using namespace varnello::demo;
namespace fs = std::filesystem;

namespace {

fs::path ScratchDir(const char* name) {
    return fs::temp_directory_path() / ("varnello-bench-" + std::string(name) + "-" + std::to_string(::getpid()));
}

// The model of one race with its whole market (a full JRA field on a Sunday).
void BM_BuildRace(benchmark::State& state) {
    CourseDay day;
    day.date = Date{2024, 5, 26};
    day.course = 5;
    day.tozai = 1;
    RaceData race;
    int no = 0;
    for (auto _ : state) {
        BuildRace(race, day, 1 + (no++ % 12), 1, true);
        benchmark::DoNotOptimize(race.payouts[kTrifecta].size());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildRace);

// Records of one race: the index record and the six odds records.
void BM_OddsRecords(benchmark::State& state) {
    CourseDay day;
    day.date = Date{2024, 5, 26};
    day.course = 5;
    day.tozai = 1;
    RaceData race;
    BuildRace(race, day, 11, 1, true);
    std::string out;
    for (auto _ : state) {
        out.clear();
        AppendIndexRecord(out, race, 0);
        for (int k = 1; k <= 6; ++k)
            AppendOdds(out, race, k);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_OddsRecords);

void Generate(benchmark::State& state, Date from, Date to, int oddsWeeks) {
    const fs::path dir = ScratchDir("demo");
    int64_t races = 0;
    for (auto _ : state) {
        DemoOptions o;
        o.out = dir;
        o.from = from;
        o.to = to;
        o.today = to;
        o.oddsWeeks = oddsWeeks;
        const DemoResult r = GenerateDemoData(o);
        races += r.jra.races + r.nar.races;
        state.PauseTiming();
        fs::remove_all(dir);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(races);
}

void BM_GenerateMonth(benchmark::State& state) {
    Generate(state, Date{2024, 4, 1}, Date{2024, 4, 30}, 4);
}
BENCHMARK(BM_GenerateMonth)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GenerateTenYears(benchmark::State& state) {
    Generate(state, Date{2015, 1, 1}, Date{2024, 12, 31}, 8);
}
BENCHMARK(BM_GenerateTenYears)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
