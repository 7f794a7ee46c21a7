// Quality and speed of fitting the EQ to a flat target: for the virtual
// subwoofer's room and a table of synthetic rooms, the RMS deviation from
// flat over the range before and after the fit (counters rms_before,
// rms_after, reduction_pct) and the time of one fit. Goals: at least 60 %
// less deviation wherever no null is deeper than the boost allows, never
// more than before, under 200 ms per fit.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "plot/eq_fit.h"
#include "plot/plot_mapping.h"
#include "tests/support/synthetic_room.h"
#include "sim/memory_image.h"
#include "sim/room_model.h"

namespace {

// What a Manual run of the virtual subwoofer measures in column 1 with the
// column's EQ at 0 dB: its room, driver, crossover and noise, through the
// frame's byte values. lowPass 200 turns the crossover off.
std::vector<float> VirtualSubwooferRoom(int lowPass)
{
    sim::MemoryImage memory = sim::FactoryImage();
    const int column = 1;
    sim::EqBandValues bands = sim::ReadBands(memory, column);
    for (auto& b : bands) b.level = 0;
    sim::WriteBands(memory, column, bands);
    memory[sim::Address(column, sim::rec::kLowPassFrequency)] = static_cast<std::uint8_t>(lowPass);
    sim::RoomModel room(7);
    const auto frame = room.Measure(memory, column, true);
    std::vector<float> measured(kMeasuredValueCount, -100.0f);
    for (int i = 0; i < static_cast<int>(frame.size()) && i < kMeasuredValueCount; ++i)
        measured[i] = static_cast<float>(sim::RoomModel::LevelForValue(frame[i]));
    return measured;
}

void RunFit(benchmark::State& state, std::vector<float> measured, double lo, double hi)
{
    EqFitOptions options;
    options.lowHz = lo;
    options.highHz = hi;
    EqFitResult result;
    std::string error;
    for (auto _ : state) {
        if (!FitEqToTarget(measured, options, result, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    state.counters["rms_before"] = result.rmsBefore;
    state.counters["rms_after"] = result.rmsAfter;
    state.counters["reduction_pct"] = result.rmsBefore > 0.0 ? 100.0 * (1.0 - result.rmsAfter / result.rmsBefore) : 0.0;
    state.counters["bands"] = result.usedBands;
}

void BM_FitVirtualSubwooferNoCrossover(benchmark::State& state)
{
    RunFit(state, VirtualSubwooferRoom(200), 20.0, 120.0);
}
void BM_FitVirtualSubwooferCrossover80(benchmark::State& state) { RunFit(state, VirtualSubwooferRoom(80), 20.0, 80.0); }
void BM_FitVirtualSubwooferCrossover80FullRange(benchmark::State& state)
{
    RunFit(state, VirtualSubwooferRoom(80), 20.0, 120.0);
}

void Synthetic(benchmark::State& state, std::vector<RoomMode> modes, double slope)
{
    RunFit(state, SyntheticRoom(modes, slope), 20.0, 120.0);
}

BENCHMARK(BM_FitVirtualSubwooferNoCrossover)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitVirtualSubwooferCrossover80)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitVirtualSubwooferCrossover80FullRange)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Synthetic, mode_45Hz_plus8_Q5, std::vector<RoomMode>{{45, 8, 5}}, 0.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Synthetic, mode_70Hz_plus12_Q10, std::vector<RoomMode>{{70, 12, 10}}, 0.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Synthetic, mode_30Hz_plus6_Q2, std::vector<RoomMode>{{30, 6, 2}}, 0.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Synthetic, mode_100Hz_plus4_Q1, std::vector<RoomMode>{{100, 4, 1}}, 0.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Synthetic, dip_40Hz_minus3_Q3, std::vector<RoomMode>{{40, -3, 3}}, 0.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Synthetic, close_modes_50_58Hz, std::vector<RoomMode>{{50, 7, 6}, {58, 6, 6}}, 0.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Synthetic, deep_null_60Hz_minus15, std::vector<RoomMode>{{60, -15, 4}}, 0.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Synthetic, slope_plus2_per_octave, std::vector<RoomMode>{}, 2.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Synthetic, four_modes, std::vector<RoomMode>{{28, 6, 4}, {44, 8, 5}, {63, 7, 6}, {90, 5, 3}}, 0.0)
    ->Unit(benchmark::kMillisecond);

}  // namespace
