// The voting screen's list at its largest: 2,700 bets (the most one JRA vote may hold). Totals run
// after every tick of a check box and every stake edit; extraction runs over the whole list.
#include "betting/TohyoList.h"
#include "racelist/BetModel.h"

#include <benchmark/benchmark.h>

using namespace varnello;

namespace {

TohyoList FullList() {
    TohyoList list;
    for (int i = 0; i < kTohyoLimitJra; ++i) {
        const int a = 1 + i % 17;
        const int b = a + 1;
        const int race = 1 + (i / 153) % 12;
        list.AddKaime(true, "パターン" + std::to_string(i % 20), 100 * (1 + i % 5), 0, b, a, kBetUmaren, race, "06",
                      "20240309", 15 + (i * 37) % 3000);
    }
    list.CalcTotal();
    return list;
}

void BM_CalcTotal2700(benchmark::State& state) {
    TohyoList list = FullList();
    for (auto _ : state)
        benchmark::DoNotOptimize(list.CalcTotal().stake);
    state.SetItemsProcessed(state.iterations() * kTohyoLimitJra);
}
BENCHMARK(BM_CalcTotal2700)->Unit(benchmark::kMicrosecond);

void BM_Extract2700(benchmark::State& state) {
    TohyoList list = FullList();
    const OddsCondition range{"3.0", "50.0", true};
    for (auto _ : state)
        benchmark::DoNotOptimize(list.Extract(range));
    state.SetItemsProcessed(state.iterations() * kTohyoLimitJra);
}
BENCHMARK(BM_Extract2700)->Unit(benchmark::kMicrosecond);

} // namespace
