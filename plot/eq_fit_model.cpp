#include "plot/eq_fit_model.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace eqfit {

namespace {

constexpr double kFloorDb = -100.0;
constexpr double kSampleRate = 8000.0;
constexpr double kTwoPi = 6.283185307179586;

// The peaking section of a band: the display model's design in double
// precision, the exact shape the bands stand for (the display model rounds to
// single precision). Its a0 cancels out of the magnitude, so the numerator
// and denominator are used as they stand: n0 + c1 z^-1 + n2 z^-2 over
// d0 + c1 z^-1 + d2 z^-2.
struct Section {
    double n0, n2, d0, d2, c1;
    double w0, s, c, alpha, a;
};

Section Design(const Band& b)
{
    Section x;
    x.w0 = b.f * kTwoPi / kSampleRate;
    x.a = std::pow(10.0, b.g / 40.0);
    x.c = std::cos(x.w0);
    x.s = std::sin(x.w0);
    x.alpha = x.s / (2.0 * b.q);
    x.n0 = 1.0 + x.alpha * x.a;
    x.n2 = 1.0 - x.alpha * x.a;
    x.d0 = 1.0 + x.alpha / x.a;
    x.d2 = 1.0 - x.alpha / x.a;
    x.c1 = -2.0 * x.c;
    return x;
}

// Multiplies |numerator|^2 and |denominator|^2 of the section at n points
// into num and den. Written out in one loop with plain pointers: this is the
// fit's innermost work, and so it stays cheap in unoptimised builds too.
void MultiplyPowers(const Section& x, const Point* p, std::size_t n, double* num, double* den)
{
    const double n0 = x.n0, n2 = x.n2, d0 = x.d0, d2 = x.d2, c1 = x.c1;
    for (std::size_t i = 0; i < n; ++i) {
        const double re = c1 * p[i].c1, im = c1 * p[i].s1;
        const double nr = n0 + re + n2 * p[i].c2, ni = im + n2 * p[i].s2;
        const double er = d0 + re + d2 * p[i].c2, ei = im + d2 * p[i].s2;
        num[i] *= nr * nr + ni * ni;
        den[i] *= er * er + ei * ei;
    }
}

}  // namespace

int TowardsZero(int level)
{
    int next = level + (level < 0 ? 1 : -1);
    if (!LevelWordFits(next)) next += (next < 0 ? 1 : -1);
    return next;
}

int NearestFittingLevel(int level, int lo, int hi)
{
    level = std::clamp(level, lo, hi);
    return LevelWordFits(level) ? level : TowardsZero(level);
}

Point PointAt(double f)
{
    const double w = f * kTwoPi / kSampleRate;
    return {std::cos(w), -std::sin(w), std::cos(2.0 * w), -std::sin(2.0 * w)};
}

void BandCurve(const Band& b, const std::vector<Point>& points, std::vector<double>& out)
{
    const std::size_t n = points.size();
    out.assign(n, 0.0);
    if (b.g == 0.0) return;
    std::vector<double> num(n, 1.0), den(n, 1.0);
    MultiplyPowers(Design(b), points.data(), n, num.data(), den.data());
    double* o = out.data();
    for (std::size_t i = 0; i < n; ++i) o[i] = 10.0 * std::log10(num[i] / den[i]);
}

void BandSlopes(const Band& b, const std::vector<Point>& points, std::array<std::vector<double>, 3>& slopes)
{
    const Section x = Design(b);
    // d(alpha a) and d(alpha / a) by each parameter, and d(-2 cos w0) by log
    // frequency (Q and level leave w0 alone).
    constexpr double kLn10Over40 = 2.302585092994046 / 40.0;
    const double dAlpha = x.c * x.w0 / (2.0 * b.q);
    const double dNumF = dAlpha * x.a, dNumQ = -x.alpha * x.a, dNumG = x.alpha * x.a * kLn10Over40;
    const double dDenF = dAlpha / x.a, dDenQ = -x.alpha / x.a, dDenG = -x.alpha / x.a * kLn10Over40;
    const double dC1 = 2.0 * x.s * x.w0;
    constexpr double kDb = 20.0 / 2.302585092994046;
    const std::size_t n = points.size();
    for (auto& v : slopes) v.resize(n);
    double* sf = slopes[0].data();
    double* sq = slopes[1].data();
    double* sg = slopes[2].data();
    const Point* p = points.data();
    for (std::size_t i = 0; i < n; ++i) {
        const double re = x.c1 * p[i].c1, im = x.c1 * p[i].s1;
        const double nr = x.n0 + re + x.n2 * p[i].c2, ni = im + x.n2 * p[i].s2;
        const double er = x.d0 + re + x.d2 * p[i].c2, ei = im + x.d2 * p[i].s2;
        const double toN = kDb / (nr * nr + ni * ni), toE = kDb / (er * er + ei * ei);
        // A change of a0 or a2 by d moves the numerator by d (1 - z^-2), one
        // of c1 by d z^-1.
        const double ur = 1.0 - p[i].c2, ui = -p[i].s2;
        const double nu = (nr * ur + ni * ui) * toN, eu = (er * ur + ei * ui) * toE;
        const double nz = (nr * p[i].c1 + ni * p[i].s1) * toN, ez = (er * p[i].c1 + ei * p[i].s1) * toE;
        sf[i] = dNumF * nu - dDenF * eu + dC1 * (nz - ez);
        sq[i] = dNumQ * nu - dDenQ * eu;
        sg[i] = dNumG * nu - dDenG * eu;
    }
}

void AddBands(const std::vector<Band>& bands, std::size_t first, const std::vector<Point>& points,
              std::vector<double>& total)
{
    const std::size_t n = points.size();
    std::vector<double> num(n, 1.0), den(n, 1.0);
    for (std::size_t b = first; b < bands.size(); ++b)
        if (bands[b].g != 0.0) MultiplyPowers(Design(bands[b]), points.data(), n, num.data(), den.data());
    double* t = total.data();
    for (std::size_t i = 0; i < n; ++i) t[i] += 10.0 * std::log10(num[i] / den[i]);
}

Problem Coarse(const Problem& p)
{
    Problem c = p;
    c.shown.clear();
    c.fitIndex.clear();
    c.level.clear();
    c.fit.clear();
    c.floor.clear();
    c.check.clear();
    std::vector<int> fitPoint(p.shown.size(), -1);
    for (std::size_t k = 0; k < p.fitIndex.size(); ++k) fitPoint[p.fitIndex[k]] = static_cast<int>(k);
    for (std::size_t j = 0; j < p.shown.size(); ++j) {
        const int k = fitPoint[j];
        if (j % (k >= 0 ? 2 : 4) != 0) continue;
        if (k >= 0) {
            c.fitIndex.push_back(static_cast<int>(c.shown.size()));
            c.level.push_back(p.level[k]);
            c.floor.push_back(p.floor[k]);
            c.fit.push_back(p.fit[k]);
        }
        c.shown.push_back(p.shown[j]);
    }
    return c;
}

Measured PointsInRange(std::span<const float> measured, const std::array<float, kMeasuredTableSize>& table,
                       const TargetCurve& target, double lowHz, double highHz)
{
    Measured m;
    const int shown = std::clamp(static_cast<int>(measured.size()) - kMeasuredFirstShown, 0, kMeasuredShownCount);
    for (int j = 0; j < shown; ++j) {
        const double f = table[j];
        const double v = measured[kMeasuredFirstShown + j];
        if (f < lowHz || f > highHz || !std::isfinite(v) || v <= kFloorDb) continue;
        m.index.push_back(j);
        m.level.push_back(v - target.LevelAt(f));
    }
    return m;
}

double RmsAboutMean(const std::vector<double>& d)
{
    if (d.empty()) return -1.0;
    const double mean = std::accumulate(d.begin(), d.end(), 0.0) / d.size();
    double sum = 0.0;
    for (double x : d) sum += (x - mean) * (x - mean);
    return std::sqrt(sum / d.size());
}

}  // namespace eqfit
