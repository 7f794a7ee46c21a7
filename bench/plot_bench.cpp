// The EQ model's share of one plot repaint: one curve of the plot's width.
#include <benchmark/benchmark.h>

#include <vector>

#include "plot/eq_filter_bank.h"

namespace {

EqFilterBank EightBands()
{
    EqFilterBank bank;
    ResetFilterBank(bank);
    const float f[8] = {20, 25, 32, 40, 50, 63, 80, 100};
    for (int k = 0; k < 8; ++k) {
        bank.designFrequency = f[k];
        bank.designQ = 1.0f + 0.5f * k;
        bank.designLevel = (k % 2 == 0) ? 3.0f : -4.5f;
        DesignPeakingSection(bank, k);
    }
    return bank;
}

// One band (the curve drawn for each of the eight bands).
void BM_ComputeResponseOneBand(benchmark::State& state)
{
    const EqFilterBank bank = EightBands();
    std::vector<float> out(state.range(0));
    for (auto _ : state) {
        ComputeResponse(bank, out.data(), static_cast<int>(out.size()), 3, 4);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ComputeResponseOneBand)->Arg(579)->Unit(benchmark::kMicrosecond);

// All eight bands (the total curve).
void BM_ComputeResponseTotal(benchmark::State& state)
{
    const EqFilterBank bank = EightBands();
    std::vector<float> out(state.range(0));
    for (auto _ : state) {
        ComputeResponse(bank, out.data(), static_cast<int>(out.size()), 0, 8);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ComputeResponseTotal)->Arg(579)->Unit(benchmark::kMicrosecond);

}  // namespace
