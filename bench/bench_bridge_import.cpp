// A setup import of a generated demo folder (JRA, two weeks of link data with odds) through the
// folder-backed link and through varnello-link-bridge serving the same folder (the Linux build, one
// request and one answer line a call over pipes). Goal: the bridge within 1.3x of the folder link.
// Each iteration starts from empty tables and an empty save folder, so the download is part of it.
#include "DemoGenerator.h"

#include "acquisition/LinkImport.h"
#include "frame/TConfig.h"
#include "platform/BridgeLink.h"
#include "platform/FolderLink.h"
#include "store/TOddsTables.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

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

void RunSetupImports(benchmark::State& state, bool bridge) {
    const fs::path dir = DemoFolder();
    const fs::path linkDir = dir / "link" / "jv";
    int64_t records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(dir / "db" / "JRA", ec);
        fs::remove_all(linkDir / "save", ec);
        fs::remove(dir / "Varnello.ini", ec);
        TConfig config(dir, nullptr);
        state.ResumeTiming();
        std::unique_ptr<LinkComponent> link;
        if (bridge)
            link = std::make_unique<BridgeLink>(LinkKind::JV,
                                                std::string("'") + VARNELLO_LINK_BRIDGE + "' --jv --folder '" +
                                                    linkDir.string() + "'",
                                                dir / "logs");
        else
            link = std::make_unique<FolderLink>(LinkKind::JV, linkDir);
        {
            TJVTables tables(config, nullptr);
            ImportProgress progress;
            CancelToken cancel;
            TLinkImport imp(Side::JRA, *link, tables, config, nullptr, progress, cancel);
            imp.SetPollInterval(0);
            if (imp.ImportStored({"RACE", "20240101000000", 3}) != 0) state.SkipWithError("import failed");
            records = imp.Totals().records;
        }
        link.reset(); // the bridge ends within the measured time
    }
    state.counters["records"] = static_cast<double>(records);
}

void BM_SetupImportFolderLink(benchmark::State& state) { RunSetupImports(state, false); }
void BM_SetupImportBridge(benchmark::State& state) { RunSetupImports(state, true); }

} // namespace

BENCHMARK(BM_SetupImportFolderLink)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SetupImportBridge)->Unit(benchmark::kMillisecond)->UseRealTime();
