// Speed of the simulation over ten years of one index kind (about 35,000 JRA races in some 1,050
// day files): the baseline of merely reading those day files into memory, one pattern with the
// collection of its lines included, the walk alone over lines already held, and the cost of one
// pattern when many share one collection (all patterns at once).
//
// All patterns at once: 1,000 patterns (the demo's sample patterns varied by a fixed seed) over ten
// years of a demo folder of both sides, collection included, wall time on every core, beside one
// pattern's run on the same folder.
//
// Data: the folder named by VARNELLO_BENCH_DATA (e.g. written by
// "varnello-demo-data --out DIR --from 20160101 --to 20251231"), else a JRA-only ten-year demo
// folder written into the temp folder at start and removed at the end.
#include "DemoGenerator.h"
#include "DemoPatterns.h"
#include "frame/TConfig.h"
#include "index/TSisu.h"
#include "platform/FileIo.h"
#include "simulation/SimulationBatch.h"
#include "simulation/TSimulation.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

using namespace varnello;
namespace fs = std::filesystem;

namespace {

struct BenchData {
    fs::path dir;
    bool owned = false;
    std::unique_ptr<TConfig> config;
    std::unique_ptr<TSisu> sisu;

    BenchData() {
        if (const char* env = std::getenv("VARNELLO_BENCH_DATA")) {
            dir = env;
        } else {
            dir = fs::temp_directory_path() / ("varnello-bench-sim-" + std::to_string(::getpid()));
            owned = true;
            demo::DemoOptions o;
            o.out = dir;
            o.from = Date{2016, 1, 1};
            o.to = Date{2025, 12, 31};
            o.today = o.to;
            o.oddsWeeks = 0;
            o.realtimeDays = 0;
            o.nar = false;
            demo::GenerateDemoData(o);
        }
        config = std::make_unique<TConfig>(dir, nullptr);
        sisu = std::make_unique<TSisu>(*config, nullptr);
        sisu->LoadJraKinds();
        sisu->LoadNarKinds();
    }
    ~BenchData() {
        std::error_code ec;
        if (owned) fs::remove_all(dir, ec);
    }
};

BenchData& Data() {
    static BenchData data;
    return data;
}

// The rule of most punters' first backtest: rank 1 of the computer index at 80 or more, win on it.
PatternRec Rank1Win(const char* from, const char* to) {
    PatternRec r;
    r.startYear = std::string(from, 4), r.startMonth = std::string(from + 4, 2), r.startDay = std::string(from + 6, 2);
    r.endYear = std::string(to, 4), r.endMonth = std::string(to + 4, 2), r.endDay = std::string(to + 6, 2);
    r.dateRange = true;
    r.courseCode = "00";
    r.eastWest = "0";
    r.track = "0";
    r.going = "0";
    r.conditions[0].kind = "NKN";
    r.conditions[0].ranks[0] = {"1", "80", "90", true};
    r.betType = 1;
    r.bets[0].kind = "NKN";
    r.bets[0].mode = kSelectMarks;
    r.bets[0].marks[0][0] = true;
    r.stake = "100";
    return r;
}

// Baseline: every day file of the kind for the ten years, opened once and read whole.
void BM_ReadDayFilesOnly(benchmark::State& state) {
    const fs::path kind = Data().sisu->KindFolderPath(Side::JRA, 0);
    int64_t bytes = 0, files = 0;
    for (auto _ : state) {
        std::vector<std::string> contents;
        std::vector<fs::path> paths;
        for (const auto& year : fs::directory_iterator(kind))
            for (const auto& day : fs::directory_iterator(year.path()))
                paths.push_back(day.path());
        std::sort(paths.begin(), paths.end());
        contents.reserve(paths.size());
        bytes = 0;
        for (const fs::path& p : paths) {
            contents.push_back(*ReadFileBytes(p));
            bytes += static_cast<int64_t>(contents.back().size());
        }
        files = static_cast<int64_t>(paths.size());
        benchmark::DoNotOptimize(contents.data());
    }
    state.counters["files"] = static_cast<double>(files);
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_ReadDayFilesOnly)->Unit(benchmark::kMillisecond);

// One pattern over ten years, collection included: what a run of the screen or the CLI costs.
void BM_SimulateTenYears(benchmark::State& state) {
    const SimulationConditions c = BuildSimulationConditions(Rank1Win("20160101", "20251231"), false);
    int64_t races = 0, held = 0, bytes = 0;
    for (auto _ : state) {
        TSimulation sim(*Data().sisu);
        const SimulationResult r = sim.Simulate(c, nullptr, nullptr, false);
        races = r.totals.races;
        held = static_cast<int64_t>(sim.SlotLines(3).size());
        bytes = 0;
        for (const IndexLine& l : sim.SlotLines(3))
            bytes += l.size + 2;
        benchmark::DoNotOptimize(r.totals.payout);
    }
    state.counters["lines"] = static_cast<double>(held);
    state.counters["races"] = static_cast<double>(races);
    // Memory of the run beside the bytes of the lines it holds (file bytes + one entry per line).
    state.counters["memRatio"] = bytes == 0
                                     ? 0.0
                                     : static_cast<double>(bytes + held * static_cast<int64_t>(sizeof(IndexLine)) * 2) /
                                           static_cast<double>(bytes);
}
BENCHMARK(BM_SimulateTenYears)->Unit(benchmark::kMillisecond);

// The walk alone, over lines collected once (the per-pattern cost of many patterns on one store).
void BM_RunOnlyTenYears(benchmark::State& state) {
    const SimulationConditions c = BuildSimulationConditions(Rank1Win("20160101", "20251231"), false);
    IndexLineStore store(*Data().sisu);
    TSimulation sim(*Data().sisu, &store);
    CollectStatus status;
    sim.CollectIndexLines(c, nullptr, status);
    for (auto _ : state) {
        const SimulationResult r = sim.RunSimulation(c, nullptr, nullptr, false);
        benchmark::DoNotOptimize(r.totals.payout);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(sim.SlotLines(3).size()));
}
BENCHMARK(BM_RunOnlyTenYears)->Unit(benchmark::kMillisecond);

// One pattern of an all-patterns run over one year: slots found in the shared store, then the walk.
void BM_OnePatternOfManyOneYear(benchmark::State& state) {
    PatternRec rec = Rank1Win("20250101", "20251231");
    rec.betType = 4;
    rec.betForm = 2;
    rec.bets[0].marks[0] = {true, true, true, true};
    const SimulationConditions c = BuildSimulationConditions(rec, false);
    IndexLineStore store(*Data().sisu);
    {
        TSimulation warm(*Data().sisu, &store);
        CollectStatus status;
        warm.CollectIndexLines(c, nullptr, status);
    }
    TSimulation sim(*Data().sisu, &store);
    for (auto _ : state) {
        CollectStatus status;
        sim.CollectIndexLines(c, nullptr, status);
        const SimulationResult r = sim.RunSimulation(c, nullptr, nullptr, false);
        benchmark::DoNotOptimize(r.totals.payout);
    }
}
BENCHMARK(BM_OnePatternOfManyOneYear)->Unit(benchmark::kMicrosecond);

// Ten years of both sides, written once with fixed arguments ("varnello-demo-data --out DIR --from
// 20160101 --to 20251231 --odds-weeks 0") and kept in the temp folder for later runs.
struct BothSidesData {
    fs::path dir = fs::temp_directory_path() / "varnello-bench-demo-20160101-20251231";
    std::unique_ptr<TConfig> config;
    std::unique_ptr<TSisu> sisu;

    BothSidesData() {
        const fs::path done = dir / ".complete";
        if (!fs::exists(done)) {
            std::error_code ec;
            fs::remove_all(dir, ec);
            demo::DemoOptions o;
            o.out = dir;
            o.from = Date{2016, 1, 1};
            o.to = Date{2025, 12, 31};
            o.today = o.to;
            o.oddsWeeks = 0;
            o.realtimeDays = 0;
            demo::GenerateDemoData(o);
            WriteFileAtomic(done, "");
        }
        config = std::make_unique<TConfig>(dir, nullptr);
        sisu = std::make_unique<TSisu>(*config, nullptr);
        sisu->LoadJraKinds();
        sisu->LoadNarKinds();
    }
};

BothSidesData& BothSides() {
    static BothSidesData data;
    return data;
}

std::vector<SimulationConditions> ThousandPatterns() {
    std::vector<SimulationConditions> out;
    for (const demo::SamplePattern& p : demo::VariedSamplePatterns(1000, 20260101)) {
        if (CheckSimulationConditions(p.pattern, *BothSides().sisu)) continue;
        out.push_back(BuildSimulationConditions(p.pattern, false));
    }
    return out;
}

double ProcessCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// One saved pattern over the ten years, collection included (the one-rule engine).
double OnePatternSeconds(const SimulationConditions& c) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        TSimulation sim(*BothSides().sisu);
        const SimulationResult r = sim.Simulate(c, nullptr, nullptr, false);
        benchmark::DoNotOptimize(r.totals.payout);
        best = std::min(best, Seconds(std::chrono::steady_clock::now() - t0));
    }
    return best;
}

void BM_AllPatternsTenYears(benchmark::State& state) {
    const std::vector<SimulationConditions> rules = ThousandPatterns();
    const double one = OnePatternSeconds(rules.front());
    int64_t races = 0;
    double wall = 0;
    const double cpu0 = ProcessCpuSeconds();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        IndexLineStore store(*BothSides().sisu);
        SimulationBatch batch(*BothSides().sisu, store);
        CollectStatus status;
        batch.Collect(rules, nullptr, status);
        std::vector<BatchFigures> figures;
        batch.Run(rules, BatchOptions{}, figures);
        races = 0;
        for (const BatchFigures& f : figures)
            races += f.totals.races;
        benchmark::DoNotOptimize(figures.data());
        wall += Seconds(std::chrono::steady_clock::now() - t0);
    }
    // CPU of every thread per run: on an idle machine the wall time is about this over the cores.
    state.counters["cpuSecondsPerRun"] = (ProcessCpuSeconds() - cpu0) / static_cast<double>(state.iterations());
    state.counters["patterns"] = static_cast<double>(rules.size());
    state.counters["threads"] = static_cast<double>(BatchThreads(0));
    state.counters["countedRaces"] = static_cast<double>(races);
    state.counters["onePatternMs"] = one * 1000.0;
    // Wall time of the whole run over the wall time of one pattern's run.
    state.counters["ratioToOne"] = wall / static_cast<double>(state.iterations()) / one;
}
BENCHMARK(BM_AllPatternsTenYears)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
