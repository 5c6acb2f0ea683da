// Loading a settings file whose one section holds many keys (a damaged or hostile Varnello.ini):
// the time per key must stay flat as the count grows, and a save after changing one key as well.
#include "platform/IniFile.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace varnello;

namespace {

std::string ManyKeys(int64_t count) {
    std::string text = "[FormSize]\r\n";
    for (int64_t i = 0; i < count; ++i)
        text += "ColWidth" + std::to_string(i) + "=" + std::to_string(i % 500) + "\r\n";
    return text;
}

void BM_ParseManyKeys(benchmark::State& state) {
    const std::string text = ManyKeys(state.range(0));
    for (auto _ : state) {
        IniFile ini;
        ini.Parse(text);
        benchmark::DoNotOptimize(ini.ReadInteger("FormSize", "ColWidth7", 0));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseManyKeys)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_ChangeOneKeyAndSerialize(benchmark::State& state) {
    IniFile ini;
    ini.Parse(ManyKeys(state.range(0)));
    int64_t n = 0;
    for (auto _ : state) {
        ini.WriteInteger("FormSize", "MainFormWidth", ++n);
        benchmark::DoNotOptimize(ini.Serialize());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ChangeOneKeyAndSerialize)->Arg(1000)->Arg(40000)->Unit(benchmark::kMillisecond);

} // namespace
