#pragma once
// The model every stage of the EQ fit works on (the stages: plot/eq_fit.cpp).
// What one band of the unit holds in device words; a band as the continuous
// search sees it (Hz, Q, dB in double precision) and its gain in dB, the
// display model's peaking design in double precision, with the gain's
// derivatives; and the problem: the measured points of the range against the
// target at each seat, where the boost limit holds, and both limits; and the
// deviation the fit minimises over the seats. Internal to the fit:
// nothing outside plot/eq_fit*.cpp includes it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "model/device_settings.h"
#include "plot/eq_band_limits.h"
#include "plot/eq_fit.h"
#include "plot/plot_mapping.h"

namespace eqfit {

// What one band of the unit can hold (plot/eq_band_limits.h).
constexpr int kMinFrequency = eqband::kFrequency.min;
constexpr int kMaxFrequency = eqband::kFrequency.max;
constexpr int kMinQ = eqband::kQ.min;  // Q x 10
constexpr int kMaxQ = eqband::kQ.max;
constexpr int kMinLevel = eqband::kLevel.min;  // tenths of a dB
constexpr int kMaxLevel = eqband::kLevel.max;
// Level words whose byte does not come back as sent.
constexpr int kLevelSentAsFE = -2;
constexpr int kLevelSentAs7F = -129;

inline bool LevelWordFits(int level)
{
    return level >= kMinLevel && level <= kMaxLevel && level != kLevelSentAsFE && level != kLevelSentAs7F;
}

// The next level word from level towards 0 dB that the line carries back.
int TowardsZero(int level);

// The nearest level word within lo..hi that the line carries back, on the
// side of zero first.
int NearestFittingLevel(int level, int lo, int hi);

// A frequency's place on the unit circle at the model's rate.
struct Point {
    double c1, s1, c2, s2;
};

Point PointAt(double f);

struct Band {
    double f, q, g;  // Hz, Q, dB
};

// A band in device words, in the fitting model's terms.
inline Band FromWords(const EqBand& w) { return {double(w.frequency), w.q / 10.0, w.level / 10.0}; }

// The band's gain in dB at every point.
void BandCurve(const Band& b, const std::vector<Point>& points, std::vector<double>& out);

// The derivatives of the band's gain in dB by log frequency, log Q and
// level at every point.
void BandSlopes(const Band& b, const std::vector<Point>& points, std::array<std::vector<double>, 3>& slopes);

// The gain in dB of bands first.. at every point, added to total.
void AddBands(const std::vector<Band>& bands, std::size_t first, const std::vector<Point>& points,
              std::vector<double>& total);

// One seat of the problem: its measured points in the range, as positions
// among the problem's points in the range (ascending), and their levels
// against the target there, the seat's mean taken out.
struct SeatLevels {
    std::vector<int> at;
    std::vector<double> level;
    double share = 1.0;  // its weight; the shares add up to 1
};

// The problem: the measured points inside the range (at each seat, their
// level against the target) carry the deviation and the level rule; the
// boost limit holds at the shown points and at a dense grid. The points in
// the range are those measured at any seat.
struct Problem {
    std::vector<Point> shown;       // every shown measured point
    std::vector<int> fitIndex;      // the shown point of each point in the range
    std::vector<SeatLevels> seats;  // one at least
    std::vector<Point> fit;         // the points in the range
    std::vector<Point> check;       // shown points and the dense grid: the boost limit
    std::vector<double> floor;      // the lowest gain the EQ may have at each point in the range
    double gMax = 0.0;              // dB
    int levelHi = 0;                // the highest level word
    int fLo = kMinFrequency;        // where the bands may lie: whole Hz within the range
    int fHi = kMaxFrequency;
};

// Spread of a seat's level + eq about its mean: its number of points times
// its squared RMS deviation. eq is given at the problem's points in the
// range, or at the shown points with fitIndex.
inline double SeatSpread(const SeatLevels& seat, const std::vector<double>& eq,
                         const std::vector<int>* fitIndex = nullptr)
{
    double sum = 0.0, sum2 = 0.0;
    const double* e = eq.data();
    const int* at = seat.at.data();
    const int* index = fitIndex ? fitIndex->data() : nullptr;
    for (std::size_t k = 0; k < seat.level.size(); ++k) {
        const double x = seat.level[k] + e[index ? index[at[k]] : at[k]];
        sum += x;
        sum2 += x * x;
    }
    // A seat with no point left (every other point taken) has nothing to say.
    if (seat.level.empty()) return 0.0;
    return sum2 - sum * sum / static_cast<double>(seat.level.size());
}

// The seats' spreads of an EQ given as SeatSpread takes it.
std::vector<double> SeatSpreads(const Problem& p, const std::vector<double>& eq,
                                const std::vector<int>* fitIndex = nullptr);

// What the fit minimises, from the seats' spreads. One seat: its spread.
// Several: the number of points in the range times the square of the
// seats' weighted mean RMS deviation, on the scale of one seat's spread;
// it is lower exactly when the mean deviation is.
double DeviationOfSpreads(const Problem& p, const std::vector<double>& spreads);
// The same for an EQ given as SeatSpread takes it.
inline double Deviation(const Problem& p, const std::vector<double>& eq, const std::vector<int>* fitIndex = nullptr)
{
    if (p.seats.size() == 1) return SeatSpread(p.seats[0], eq, fitIndex);
    return DeviationOfSpreads(p, SeatSpreads(p, eq, fitIndex));
}

// How much each seat's spread counts in a change of Deviation at the
// spreads given: to first order d Deviation = sum of weight x d spread.
// Exactly 1 for one seat. Weighing each seat's squared deviation by it
// makes a least-squares problem with the slope of the mean RMS deviation
// that lies above it elsewhere (the mean of square roots is concave in the
// spreads), so that lowering it lowers the mean too.
std::vector<double> SeatWeights(const Problem& p, const std::vector<double>& spreads);

// Limits are held to the rounding of double arithmetic.
constexpr double kSlack = 1e-12;

// More bands than are worth their place chase noise (or the last
// hundredths of a dB) and make the EQ harder to read.
constexpr double kBandWorth = kEqFitBandWorth;

// Every other point in the range and every fourth outside it (where only the
// boost limit counts): enough for the continuous search to find where the
// bands belong (the narrowest band spans a dozen points), at less than half
// the cost. The search on device words uses every point.
Problem Coarse(const Problem& p);

// The dot product of x and y, in four running sums.
inline double Dot(const double* x, const double* y, std::size_t n)
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        s0 += x[i] * y[i];
        s1 += x[i + 1] * y[i + 1];
        s2 += x[i + 2] * y[i + 2];
        s3 += x[i + 3] * y[i + 3];
    }
    for (; i < n; ++i) s0 += x[i] * y[i];
    return (s0 + s1) + (s2 + s3);
}

// The measured values inside a range, against the target.
struct Measured {
    std::vector<int> index;     // shown point j of each value inside the range
    std::vector<double> level;  // measured minus target
};

Measured PointsInRange(std::span<const float> measured, const std::array<float, kMeasuredTableSize>& table,
                       const TargetCurve& target, double lowHz, double highHz);

// Sets p's points in the range (those measured at any seat, ascending) and
// its seats: each seat's points among them, its levels with its mean taken
// out, and its share of the weights.
void SetSeats(Problem& p, const std::vector<Measured>& measured, const std::vector<double>& weights);

// The RMS of d about its mean; -1 for no values.
double RmsAboutMean(const std::vector<double>& d);

}  // namespace eqfit
