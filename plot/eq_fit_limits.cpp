/*
 * Turns the measured levels into the fit's two limits and reports them. CutFloors sets each
 * in-range point's floor from its height above the median. SetLimits fills the boost check points,
 * the boost ceiling and the floors on a problem. InsideLimits tightens both limits for the
 * continuous search. EqFitCutLimits reports the same floors as positive cut depths at their
 * frequencies. The floors follow the order of the levels given, so they line up with the points
 * PointsInRange returned.
 */
#include "plot/eq_fit_limits.h"

#include <algorithm>
#include <cmath>

#include "plot/plot_mapping.h"

namespace eqfit {

namespace {

// The slack of CutFloors (dB).
constexpr double kCutSlackDb = 0.4;

// How far inside the limits the continuous search stays (dB): about what
// rounding a band to whole hertz, tenths of Q and tenths of a dB moves it.
constexpr double kRoundingMargin = 0.1;

}  // namespace

std::vector<double> CutFloors(const std::vector<double>& levels)
{
    if (levels.empty()) return {};
    std::vector<double> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    // Example: levels {1, 3, 6, 2} sort to {1, 2, 3, 6}, so the median is 2.5. The point at 6 then
    // gets a floor of -(3.5 + 0.4) = -3.9 dB, and the point at 1 gets -0.4 dB.
    const double median = n % 2 ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]);
    std::vector<double> floors;
    for (double v : levels) floors.push_back(-(std::max(0.0, v - median) + kCutSlackDb));
    return floors;
}

void SetLimits(Problem& p, const EqFitOptions& options, const std::vector<double>& levels)
{
    for (double f : BoostCheckFrequencies()) p.check.push_back(PointAt(f));
    // kMaxLevel / 10 is the largest level a band can hold in dB, 6. An option of 8 dB is held to
    // 6, and cuts only gives 0.
    p.gMax = options.cutOnly ? 0.0 : std::min(options.maxBoostDb, kMaxLevel / 10.0);
    // The 1e-9 keeps a product such as 0.3 * 10 = 2.9999999… from flooring to 2 instead of 3.
    p.levelHi = static_cast<int>(std::floor(p.gMax * 10.0 + 1e-9));
    p.floor = CutFloors(levels);
}

Problem InsideLimits(Problem p)
{
    // Both limits move by the same 0.1 dB: the ceiling comes down and every floor comes up.
    p.gMax -= kRoundingMargin;
    for (double& f : p.floor) f += kRoundingMargin;
    return p;
}

}  // namespace eqfit

using namespace eqfit;

std::vector<EqFitCutLimit> EqFitCutLimits(std::span<const float> measured, const TargetCurve& target, double lowHz,
                                          double highHz)
{
    const auto table = MeasuredFrequencyTable();
    const Measured m = PointsInRange(measured, table, target, lowHz, highHz);
    const std::vector<double> floors = CutFloors(m.level);
    std::vector<EqFitCutLimit> limits;
    // m.index[k] is the shown point j, so table gives its frequency; the floor's sign is flipped
    // to give a depth.
    for (std::size_t k = 0; k < floors.size(); ++k) limits.push_back({table[m.index[k]], -floors[k]});
    return limits;
}

std::vector<double> BoostCheckFrequencies()
{
    const auto table = MeasuredFrequencyTable();
    std::vector<double> hz(table.begin(), table.begin() + kMeasuredShownCount);
    constexpr int kPerOctave = 192;
    // log2(30) * 192 is about 942.1, so 942 steps: the grid runs from 10 Hz to just under 300 Hz,
    // and 300 is added exactly.
    const int steps = static_cast<int>(std::floor(std::log2(300.0 / 10.0) * kPerOctave));
    for (int i = 0; i <= steps; ++i) hz.push_back(10.0 * std::exp2(static_cast<double>(i) / kPerOctave));
    hz.push_back(300.0);
    std::sort(hz.begin(), hz.end());
    // Only exact duplicates go, where a shown frequency equals a grid value.
    hz.erase(std::unique(hz.begin(), hz.end()), hz.end());
    return hz;
}
