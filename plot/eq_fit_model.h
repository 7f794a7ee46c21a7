#pragma once
// The model every stage of the EQ fit works on (the stages: plot/eq_fit.cpp).
// What one band of the unit holds in device words; a band as the continuous
// search sees it (Hz, Q, dB in double precision) and its gain in dB, the
// display model's peaking design in double precision, with the gain's
// derivatives; and the problem: the measured points of the range against the
// target, where the boost limit holds, and both limits. Internal to the fit:
// nothing outside plot/eq_fit*.cpp includes it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "model/device_settings.h"
#include "plot/eq_fit.h"
#include "plot/plot_mapping.h"

namespace eqfit {

// What one band of the unit can hold.
constexpr int kMinFrequency = 15;
constexpr int kMaxFrequency = 127;
constexpr int kMinQ = 1;  // Q x 10
constexpr int kMaxQ = 127;
constexpr int kMinLevel = -130;  // tenths of a dB
constexpr int kMaxLevel = 60;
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

// The problem: the measured points inside the range (their level against the
// target, mean taken out) carry the deviation and the level rule; the boost
// limit holds at the shown points and at a dense grid.
struct Problem {
    std::vector<Point> shown;   // every shown measured point
    std::vector<int> fitIndex;  // the shown point of each point in the range
    std::vector<double> level;  // measured minus target there, mean taken out
    std::vector<Point> fit;     // the points in the range
    std::vector<Point> check;   // shown points and the dense grid: the boost limit
    std::vector<double> floor;  // the lowest gain the EQ may have at each point in the range
    double gMax = 0.0;          // dB
    int levelHi = 0;            // the highest level word
    int fLo = kMinFrequency;    // where the bands may lie: whole Hz within the range
    int fHi = kMaxFrequency;
};

// Spread of level + eq about its mean: n times the squared RMS deviation.
// eq is given at the points in the range, or at the shown points with index.
inline double Spread(const std::vector<double>& level, const std::vector<double>& eq,
                     const std::vector<int>* index = nullptr)
{
    double sum = 0.0, sum2 = 0.0;
    for (std::size_t k = 0; k < level.size(); ++k) {
        const double x = level[k] + eq[index ? (*index)[k] : k];
        sum += x;
        sum2 += x * x;
    }
    return sum2 - sum * sum / static_cast<double>(level.size());
}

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

// The RMS of d about its mean; -1 for no values.
double RmsAboutMean(const std::vector<double>& d);

}  // namespace eqfit
