// Expanding bets into the combination matrix: the largest expansion of a race (a trifecta box of
// 18 horses, 4,896 combinations) and the notation of its combination list.
#include "racelist/BetModel.h"

#include <benchmark/benchmark.h>

using namespace varnello;

namespace {

void BM_ExpandKaimeTrifectaBox18(benchmark::State& state) {
    CombinationMatrix matrix;
    for (auto _ : state) {
        Selections sel{"111111111111111111", kEmptySelection, kEmptySelection};
        const int points = ExpandKaime(kBetSanrentan, kFormBox, false, sel, matrix);
        benchmark::DoNotOptimize(points);
    }
    state.SetItemsProcessed(state.iterations() * 4896);
}
BENCHMARK(BM_ExpandKaimeTrifectaBox18);

void BM_ExpandKaimeTrifectaWheelMulti(benchmark::State& state) {
    CombinationMatrix matrix;
    for (auto _ : state) {
        Selections sel{"100000000000000000", "011111111111111111", kEmptySelection};
        benchmark::DoNotOptimize(ExpandKaime(kBetSanrentan, kFormWheel1, true, sel, matrix));
    }
}
BENCHMARK(BM_ExpandKaimeTrifectaWheelMulti);

void BM_KaimeMatrixToTextTrifectaBox18(benchmark::State& state) {
    CombinationMatrix matrix;
    Selections sel{"111111111111111111", kEmptySelection, kEmptySelection};
    ExpandKaime(kBetSanrentan, kFormBox, false, sel, matrix);
    for (auto _ : state)
        benchmark::DoNotOptimize(KaimeMatrixToText(kBetSanrentan, false, false, 18, matrix));
}
BENCHMARK(BM_KaimeMatrixToTextTrifectaBox18);

} // namespace
