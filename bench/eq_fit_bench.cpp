// Quality and speed of fitting the EQ: for the virtual subwoofer's room and a
// table of synthetic rooms (modes, nulls, crossovers, noise), the time of one
// fit and, as counters, the RMS deviation from the target over the range
// before the fit (before) and after it (fitter), the deviation that a slow,
// strong search of the same problem reaches (strong: tests/support's
// StrongEqSearch, run once per room outside the timing), their ratio, the
// bands used, and the two limits as held: the EQ's highest gain at the boost
// limit's frequencies (peak_db, against limit_db) and how far it falls below
// the most it may cut at any point (below_floor_db, not above 0).
// Goals: under 200 ms a fit; ratio within 1.05 on average over the synthetic
// rooms with the default options (BM_Summary's mean_ratio) and 1.15 in every
// room; peak_db never above limit_db.
//
// BM_Seats fits one EQ for several seats of one room (1 to 8): its time,
// the time a seat (per_seat, CPU time; goal: under 200 ms), and as counters the
// mean of the seats' deviations before the fit and after it (joint), after
// the best of the seats' own fits applied to all (best_own) and after the fit
// of their dB average (of_average), with the strong search of the joint
// problem (strong, ratio) for three seats.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "plot/eq_fit.h"
#include "plot/plot_mapping.h"
#include "sim/memory_image.h"
#include "sim/room_model.h"
#include "tests/support/synthetic_room.h"

namespace {

// The strong search takes its time here: many starts and hops.
constexpr StrongSearchEffort kEffort{12, 40, 6, 30};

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

struct Case {
    std::string name;
    std::vector<float> measured;
    EqFitOptions options;
    bool inSummary = false;  // a synthetic room with the default options
};

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    EqFitOptions to80;
    to80.highHz = 80.0;
    cases.push_back({"virtual_subwoofer/no_crossover", VirtualSubwooferRoom(200), {}});
    cases.push_back({"virtual_subwoofer/crossover_80Hz_range_20-80", VirtualSubwooferRoom(80), to80});
    cases.push_back({"virtual_subwoofer/crossover_80Hz", VirtualSubwooferRoom(80), {}});
    for (const RoomSpec& room : SyntheticRoomTable()) {
        std::string name = room.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        cases.push_back({"synthetic/" + name, RoomResponse(room), {}, true});
    }
    // The other limits on a few rooms.
    EqFitOptions cutOnly;
    cutOnly.cutOnly = true;
    EqFitOptions boost6;
    boost6.maxBoostDb = 6.0;
    for (int r : {2, 6}) {
        const RoomSpec& room = SyntheticRoomTable()[r];
        std::string name = room.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        cases.push_back({"cut_only/" + name, RoomResponse(room), cutOnly});
        cases.push_back({"max_boost_6/" + name, RoomResponse(room), boost6});
    }
    return cases;
}

std::map<std::string, double>& SummaryRatios()
{
    static std::map<std::string, double> ratios;
    return ratios;
}

void Fit(benchmark::State& state, const Case& c)
{
    EqFitResult result;
    std::string error;
    for (auto _ : state) {
        if (!FitEqToTarget(c.measured, c.options, result, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    // The strong search once per case, however often the timing runs.
    static std::map<std::string, double> strongDeviation;
    StrongEqSearch strong(c.measured, c.options);
    if (!strongDeviation.count(c.name))
        strongDeviation[c.name] =
            ResponseDeviation(c.measured, strong.Run(kEffort), c.options.target, c.options.lowHz, c.options.highHz);
    const double best = strongDeviation[c.name];
    const double ratio = best > 0.0 ? result.rmsAfter / best : 1.0;
    state.counters["before"] = result.rmsBefore;
    state.counters["fitter"] = result.rmsAfter;
    state.counters["strong"] = best;
    state.counters["ratio"] = ratio;
    state.counters["bands"] = result.usedBands;
    state.counters["peak_db"] = strong.PeakGain(result.eq);
    state.counters["limit_db"] = strong.MaxBoost();
    state.counters["below_floor_db"] = strong.BelowFloor(result.eq);
    if (c.inSummary) SummaryRatios()[c.name] = ratio;
}

// The ratios of the synthetic rooms with the default options, over those
// that ran before it.
void BM_Summary(benchmark::State& state)
{
    for (auto _ : state) {}
    const auto& ratios = SummaryRatios();
    double sum = 0.0, worst = 0.0;
    for (const auto& [name, ratio] : ratios) {
        sum += ratio;
        worst = std::max(worst, ratio);
    }
    state.counters["rooms"] = static_cast<double>(ratios.size());
    state.counters["mean_ratio"] = ratios.empty() ? 0.0 : sum / static_cast<double>(ratios.size());
    state.counters["max_ratio"] = worst;
}

struct SeatsCase {
    std::vector<std::vector<float>> measured;
    std::vector<EqFitSeat> seats;
};

// The mean over the seats of their deviations with eq.
double MeanDeviation(const SeatsCase& c, const EqSet& eq)
{
    double sum = 0.0;
    for (const auto& m : c.measured) sum += ResponseDeviation(m, eq, {}, 20.0, 120.0);
    return sum / static_cast<double>(c.measured.size());
}

void Seats(benchmark::State& state, int count)
{
    SeatsCase c;
    for (const RoomSpec& seat : SyntheticSeats(count)) c.measured.push_back(RoomResponse(seat));
    for (const auto& m : c.measured) c.seats.push_back({m, 1.0});
    const EqFitOptions options;
    EqFitResult result;
    std::string error;
    for (auto _ : state) {
        if (!FitEqToSeats(c.seats, options, result, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    double bestOwn = 1e9;
    for (const auto& m : c.measured) {
        EqFitResult own;
        FitEqToTarget(m, options, own, error);
        bestOwn = std::min(bestOwn, MeanDeviation(c, own.eq));
    }
    std::vector<float> average(kMeasuredValueCount, 0.0f);
    for (const auto& m : c.measured)
        for (int i = 0; i < kMeasuredValueCount; ++i) average[i] += m[i] / static_cast<float>(count);
    EqFitResult ofAverage;
    FitEqToTarget(average, options, ofAverage, error);
    state.counters["seats"] = count;
    state.counters["per_seat"] =
        benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["before"] = result.rmsBefore;
    state.counters["joint"] = result.rmsAfter;
    state.counters["best_own"] = bestOwn;
    state.counters["of_average"] = MeanDeviation(c, ofAverage.eq);
    state.counters["bands"] = result.usedBands;
    if (count == 3) {
        StrongEqSearch strong(c.seats, options);
        const double best = strong.Deviation(strong.Run(kEffort));
        state.counters["strong"] = best;
        state.counters["ratio"] = result.rmsAfter / best;
    }
}

const bool kRegistered = [] {
    static const std::vector<Case> cases = Cases();
    for (const Case& c : cases)
        benchmark::RegisterBenchmark(("BM_Fit/" + c.name).c_str(), [&c](benchmark::State& s) {
            Fit(s, c);
        })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Summary", BM_Summary)->Iterations(1);
    for (int count : {1, 2, 3, 4, 8})
        benchmark::RegisterBenchmark(("BM_Seats/" + std::to_string(count)).c_str(), [count](benchmark::State& s) {
            Seats(s, count);
        })->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
