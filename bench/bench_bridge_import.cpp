// A setup import of a generated demo folder (JRA, two weeks of link data with odds) through the
// folder-backed link and through varnello-link-bridge serving the same folder (the Linux build, one
// request and one answer line a call over pipes). Goal: the bridge within 1.3x of the folder link,
// reported by BM_BridgeToFolderRatio ("ratio"). Each import starts from empty tables and an empty
// save folder, so the download is part of it; the time runs from making the link to its end, so the
// bridge's start and end are part of it too. Measure on a quiet machine: the ratio compares the
// fastest runs of the two.
#include "DemoGenerator.h"

#include "acquisition/LinkImport.h"
#include "frame/TConfig.h"
#include "platform/BridgeLink.h"
#include "platform/FolderLink.h"
#include "store/TOddsTables.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace varnello;
namespace fs = std::filesystem;

namespace {

// The generated folder, removed at exit.
struct DemoDir {
    fs::path path;
    ~DemoDir() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

const fs::path& DemoFolder() {
    static const DemoDir dir{[] {
        std::string tmpl = (fs::temp_directory_path() / "varnello-bench-bridge-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        demo::DemoOptions o;
        o.out = tmpl;
        o.from = Date{2024, 4, 1};
        o.to = Date{2024, 5, 12};
        o.today = Date{2024, 5, 11};
        o.oddsWeeks = 2;
        o.realtimeDays = 2;
        o.nar = false;
        demo::GenerateDemoData(o);
        return fs::path(tmpl);
    }()};
    return dir.path;
}

using Clock = std::chrono::steady_clock;

// One setup import from empty tables and an empty save folder; the wall time from making the link
// (the bridge's start) to its end (the bridge's end), in milliseconds. false when the import failed.
double CpuMilliseconds() {
    rusage self{}, children{};
    ::getrusage(RUSAGE_SELF, &self);
    ::getrusage(RUSAGE_CHILDREN, &children);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(self.ru_utime) + ms(self.ru_stime) + ms(children.ru_utime) + ms(children.ru_stime);
}

bool TimedSetupImport(bool bridge, double& milliseconds, int64_t& records, double* cpuMilliseconds = nullptr) {
    const fs::path dir = DemoFolder();
    const fs::path linkDir = dir / "link" / "jv";
    std::error_code ec;
    fs::remove_all(dir / "db" / "JRA", ec);
    fs::remove_all(linkDir / "save", ec);
    fs::remove(dir / "Varnello.ini", ec);
    TConfig config(dir, nullptr);
    const double cpuStarted = CpuMilliseconds();
    const auto started = Clock::now();
    std::unique_ptr<LinkComponent> link;
    if (bridge)
        link = std::make_unique<BridgeLink>(
            LinkKind::JV, std::string("'") + VARNELLO_LINK_BRIDGE + "' --jv --folder '" + linkDir.string() + "'",
            dir / "logs");
    else
        link = std::make_unique<FolderLink>(LinkKind::JV, linkDir);
    bool ok = true;
    {
        TJVTables tables(config, nullptr);
        ImportProgress progress;
        CancelToken cancel;
        TLinkImport imp(Side::JRA, *link, tables, config, nullptr, progress, cancel);
        imp.SetPollInterval(0);
        ok = imp.ImportStored({"RACE", "20240101000000", 3}) == 0;
        records = imp.Totals().records;
    }
    link.reset(); // the bridge ends within the measured time
    milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    if (cpuMilliseconds) *cpuMilliseconds = CpuMilliseconds() - cpuStarted;
    return ok;
}

void RunSetupImports(benchmark::State& state, bool bridge) {
    int64_t records = 0;
    for (auto _ : state) {
        double ms = 0;
        if (!TimedSetupImport(bridge, ms, records)) state.SkipWithError("import failed");
        state.SetIterationTime(ms / 1000);
    }
    state.counters["records"] = static_cast<double>(records);
}

void BM_SetupImportFolderLink(benchmark::State& state) {
    RunSetupImports(state, false);
}
void BM_SetupImportBridge(benchmark::State& state) {
    RunSetupImports(state, true);
}

// The goal itself: both imports in turn (the order alternating), so that both see the same state
// of the machine. Reported: each one's fastest time and the ratio of the two (the goal: at most
// 1.3), and the ratio of the medians. The iteration time is the bridge import's.
void BM_BridgeToFolderRatio(benchmark::State& state) {
    std::vector<double> folder, bridge, folderCpu, bridgeCpu;
    int64_t records = 0;
    bool bridgeFirst = false;
    for (auto _ : state) {
        double f = 0, b = 0, fc = 0, bc = 0;
        const bool ok = bridgeFirst
                            ? TimedSetupImport(true, b, records, &bc) && TimedSetupImport(false, f, records, &fc)
                            : TimedSetupImport(false, f, records, &fc) && TimedSetupImport(true, b, records, &bc);
        if (!ok) state.SkipWithError("import failed");
        bridgeFirst = !bridgeFirst;
        folder.push_back(f);
        bridge.push_back(b);
        folderCpu.push_back(fc);
        bridgeCpu.push_back(bc);
        state.SetIterationTime(b / 1000);
    }
    if (folder.empty()) return;
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    const double folderMin = *std::min_element(folder.begin(), folder.end());
    const double bridgeMin = *std::min_element(bridge.begin(), bridge.end());
    state.counters["folder_ms"] = folderMin;
    state.counters["bridge_ms"] = bridgeMin;
    state.counters["ratio"] = bridgeMin / folderMin;
    state.counters["ratio_median"] = median(bridge) / median(folder);
    // The processor time of both processes (the program and the bridge), for a machine that is
    // not quiet: there the bridge's wall time also waits for a second core.
    state.counters["folder_cpu_ms"] = median(folderCpu);
    state.counters["bridge_cpu_ms"] = median(bridgeCpu);
    state.counters["records"] = static_cast<double>(records);
}

} // namespace

BENCHMARK(BM_SetupImportFolderLink)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_SetupImportBridge)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_BridgeToFolderRatio)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
