#include "plot/eq_fit.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <numeric>
#include <tuple>

#include "plot/eq_filter_bank.h"
#include "plot/plot_mapping.h"

namespace {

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

constexpr double kFloorDb = -100.0;
constexpr double kSampleRate = 8000.0;
constexpr double kTwoPi = 6.283185307179586;

bool LevelWordFits(int level)
{
    return level >= kMinLevel && level <= kMaxLevel && level != kLevelSentAsFE && level != kLevelSentAs7F;
}

// --- reading target files ---------------------------------------------------

bool ParseNumber(std::string_view field, bool commaIsPoint, double& value)
{
    std::string text(field);
    if (commaIsPoint) std::replace(text.begin(), text.end(), ',', '.');
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    return ec == std::errc() && ptr == end && std::isfinite(value);
}

std::vector<std::string_view> SplitFields(std::string_view line, bool& commaIsPoint)
{
    commaIsPoint = line.find(';') != std::string_view::npos;
    const std::string_view separators = commaIsPoint ? std::string_view(";") : std::string_view(" \t,");
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        const std::size_t next = line.find_first_of(separators, pos);
        std::string_view field = line.substr(pos, next == std::string_view::npos ? line.npos : next - pos);
        while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) field.remove_prefix(1);
        while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.remove_suffix(1);
        if (!field.empty()) fields.push_back(field);
        if (next == std::string_view::npos) break;
        pos = next + 1;
    }
    return fields;
}

// --- the band model used while fitting ----------------------------------------

// One measured point: its place on the unit circle at the model's rate.
struct Point {
    double c1, s1, c2, s2;
};

struct Band {
    double f, q, g;  // Hz, Q, dB
};

// The peaking section's gain in dB at every point: the display model's
// design in double precision (the final figures use the display model
// itself).
void BandCurve(const Band& b, const std::vector<Point>& points, std::vector<double>& out)
{
    out.assign(points.size(), 0.0);
    if (b.g == 0.0) return;
    const double w0 = b.f * kTwoPi / kSampleRate;
    const double a = std::pow(10.0, b.g / 40.0);
    const double c = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * b.q);
    const double a0 = 1.0 + alpha / a;
    const double b0 = (1.0 + alpha * a) / a0;
    const double b1 = -2.0 * c / a0;
    const double b2 = (1.0 - alpha * a) / a0;
    const double a2 = (1.0 - alpha / a) / a0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point& p = points[i];
        const double nr = b0 + b1 * p.c1 + b2 * p.c2;
        const double ni = b1 * p.s1 + b2 * p.s2;
        const double er = 1.0 + b1 * p.c1 + a2 * p.c2;
        const double ei = b1 * p.s1 + a2 * p.s2;
        out[i] = 10.0 * std::log10((nr * nr + ni * ni) / (er * er + ei * ei));
    }
}

// The problem: every shown point carries the EQ (so that no point of the
// curve rises above the boost limit), the points inside the range carry the
// deviation.
class Fit {
public:
    Fit(std::vector<Point> points, std::vector<int> fitIndex, std::vector<double> residual, double gMax, double fLo,
        double fHi)
        : points_(std::move(points)),
          fitIndex_(std::move(fitIndex)),
          residual_(std::move(residual)),
          gMax_(gMax),
          fLo_(fLo),
          fHi_(fHi)
    {}

    // Cost of a total EQ curve: squared deviation from the target, plus a
    // steep price for every point that the whole EQ lifts above the limit.
    double Cost(const std::vector<double>& total) const
    {
        double sum = 0.0;
        for (std::size_t k = 0; k < fitIndex_.size(); ++k) {
            const double d = residual_[k] + total[fitIndex_[k]];
            sum += d * d;
        }
        for (double g : total) {
            const double over = g - gMax_;
            if (over > 0.0) sum += kBoostPenalty * over * over;
        }
        return sum;
    }

    std::vector<double> Total(const std::vector<std::vector<double>>& curves) const
    {
        std::vector<double> total(points_.size(), 0.0);
        for (const auto& c : curves)
            for (std::size_t i = 0; i < total.size(); ++i) total[i] += c[i];
        return total;
    }

    // Adds up to maxBands bands, one at a time where it pays, refining all of
    // them after each; returns the bands in the continuous parameters.
    std::vector<Band> Run(int maxBands)
    {
        std::vector<Band> bands;
        std::vector<std::vector<double>> curves;
        std::vector<double> total(points_.size(), 0.0);
        double cost = Cost(total);
        const double start = cost;
        if (start <= 1e-12) return bands;
        BuildCandidates();
        while (static_cast<int>(bands.size()) < maxBands) {
            Band next{};
            if (!BestCandidate(total, next)) break;
            std::vector<Band> tried = bands;
            tried.push_back(next);
            // Each new band gets a short polish of all; the last a full one.
            Refine(tried, static_cast<int>(tried.size()) == maxBands ? 40 : 12);
            std::vector<std::vector<double>> triedCurves(tried.size());
            for (std::size_t b = 0; b < tried.size(); ++b) BandCurve(tried[b], points_, triedCurves[b]);
            const std::vector<double> triedTotal = Total(triedCurves);
            const double triedCost = Cost(triedTotal);
            // A band that takes away less than a thousandth of the start is
            // not worth its place.
            if (!(triedCost < cost - 1e-3 * start)) break;
            bands = std::move(tried);
            curves = std::move(triedCurves);
            total = triedTotal;
            cost = triedCost;
        }
        if (!bands.empty() && static_cast<int>(bands.size()) < maxBands) Refine(bands, 40);
        return bands;
    }

    double Gmax() const { return gMax_; }
    double FLo() const { return fLo_; }
    double FHi() const { return fHi_; }
    const std::vector<Point>& Points() const { return points_; }

private:
    static constexpr double kBoostPenalty = 1000.0;

    // Shapes of candidate bands per dB: whole hertz across the range, a few
    // widths. The cookbook peaking section is mirror-symmetric in boost and
    // cut, so one shape serves both signs.
    void BuildCandidates()
    {
        static constexpr double kQs[] = {0.5, 1.0, 2.0, 3.5, 5.0, 8.0, 12.0};
        const int lo = static_cast<int>(std::ceil(fLo_));
        const int hi = static_cast<int>(std::floor(fHi_));
        std::vector<double> curve;
        for (int f = lo; f <= hi; ++f) {
            for (double q : kQs) {
                BandCurve({static_cast<double>(f), q, kShapeDb}, points_, curve);
                Candidate c{{static_cast<double>(f), q, 0.0}, {}, 0.0};
                c.shape.resize(fitIndex_.size());
                for (std::size_t k = 0; k < fitIndex_.size(); ++k) {
                    c.shape[k] = curve[fitIndex_[k]] / kShapeDb;
                    c.norm += c.shape[k] * c.shape[k];
                }
                if (c.norm > 1e-12) candidates_.push_back(std::move(c));
            }
        }
    }

    // The candidate that takes away the most deviation at its best level
    // within the limits (to first order in the level).
    bool BestCandidate(const std::vector<double>& total, Band& out) const
    {
        std::vector<double> e(fitIndex_.size());
        for (std::size_t k = 0; k < fitIndex_.size(); ++k) e[k] = residual_[k] + total[fitIndex_[k]];
        double best = 0.0;
        bool found = false;
        for (const Candidate& c : candidates_) {
            double a = 0.0;
            for (std::size_t k = 0; k < e.size(); ++k) a += e[k] * c.shape[k];
            const double g = std::clamp(-a / c.norm, -13.0, gMax_);
            const double gain = 2.0 * g * a + g * g * c.norm;  // change of the cost
            if (gain < best - 1e-12) {
                best = gain;
                out = c.band;
                out.g = g;
                found = true;
            }
        }
        return found && std::abs(out.g) >= 0.05;
    }

    // Levenberg-Marquardt on every band's log frequency, log Q and level,
    // kept inside the limits.
    void Refine(std::vector<Band>& bands, int iterations) const
    {
        const int nb = static_cast<int>(bands.size());
        const int np = 3 * nb;
        std::vector<std::vector<double>> curves(nb);
        for (int b = 0; b < nb; ++b) BandCurve(bands[b], points_, curves[b]);
        std::vector<double> total = Total(curves);
        double cost = Cost(total);
        double lambda = 1e-2;
        const double qLo = std::log(kMinQ / 10.0), qHi = std::log(kMaxQ / 10.0);
        const double fLo = std::log(fLo_), fHi = std::log(fHi_);

        auto toX = [](const Band& b) { return std::array<double, 3>{std::log(b.f), std::log(b.q), b.g}; };
        auto fromX = [&](const std::array<double, 3>& x) {
            return Band{std::exp(std::clamp(x[0], fLo, fHi)), std::exp(std::clamp(x[1], qLo, qHi)),
                        std::clamp(x[2], -13.0, gMax_)};
        };

        const std::size_t nFit = fitIndex_.size();
        const std::size_t nRes = nFit + points_.size();
        auto residuals = [&](const std::vector<double>& t, std::vector<double>& r) {
            r.resize(nRes);
            for (std::size_t k = 0; k < nFit; ++k) r[k] = residual_[k] + t[fitIndex_[k]];
            const double w = std::sqrt(kBoostPenalty);
            for (std::size_t i = 0; i < points_.size(); ++i) r[nFit + i] = w * std::max(0.0, t[i] - gMax_);
        };

        std::vector<double> r, rTry, jac(static_cast<std::size_t>(np) * nRes), curve;
        for (int iteration = 0; iteration < iterations; ++iteration) {
            residuals(total, r);
            for (int b = 0; b < nb; ++b) {
                const auto x = toX(bands[b]);
                for (int p = 0; p < 3; ++p) {
                    static constexpr double kStep[] = {1e-4, 1e-4, 1e-3};
                    auto xp = x;
                    xp[p] += kStep[p];
                    Band moved = fromX(xp);
                    double h = kStep[p];
                    if (toX(moved)[p] <= x[p]) {  // at the upper bound: step down
                        xp[p] = x[p] - kStep[p];
                        moved = fromX(xp);
                        h = -kStep[p];
                    }
                    BandCurve(moved, points_, curve);
                    std::vector<double> t = total;
                    for (std::size_t i = 0; i < t.size(); ++i) t[i] += curve[i] - curves[b][i];
                    residuals(t, rTry);
                    double* column = &jac[static_cast<std::size_t>(3 * b + p) * nRes];
                    for (std::size_t i = 0; i < nRes; ++i) column[i] = (rTry[i] - r[i]) / h;
                }
            }
            std::vector<double> a(static_cast<std::size_t>(np) * np), g(np);
            for (int i = 0; i < np; ++i) {
                const double* ci = &jac[static_cast<std::size_t>(i) * nRes];
                g[i] = std::inner_product(ci, ci + nRes, r.begin(), 0.0);
                for (int j = 0; j <= i; ++j) {
                    const double* cj = &jac[static_cast<std::size_t>(j) * nRes];
                    a[i * np + j] = a[j * np + i] = std::inner_product(ci, ci + nRes, cj, 0.0);
                }
            }
            bool accepted = false;
            while (lambda < 1e8) {
                std::vector<double> m = a;
                for (int i = 0; i < np; ++i) m[i * np + i] += lambda * a[i * np + i] + 1e-9;
                std::vector<double> step(np);
                for (int i = 0; i < np; ++i) step[i] = -g[i];
                if (!Solve(m, step, np)) {
                    lambda *= 4.0;
                    continue;
                }
                std::vector<Band> tried = bands;
                std::vector<std::vector<double>> triedCurves(nb);
                for (int b = 0; b < nb; ++b) {
                    auto x = toX(bands[b]);
                    for (int p = 0; p < 3; ++p) x[p] += step[3 * b + p];
                    tried[b] = fromX(x);
                    BandCurve(tried[b], points_, triedCurves[b]);
                }
                const std::vector<double> triedTotal = Total(triedCurves);
                const double triedCost = Cost(triedTotal);
                if (triedCost < cost) {
                    const double gainRatio = (cost - triedCost) / cost;
                    bands = std::move(tried);
                    curves = std::move(triedCurves);
                    total = triedTotal;
                    cost = triedCost;
                    lambda = std::max(lambda / 3.0, 1e-7);
                    accepted = gainRatio > 1e-6;
                    break;
                }
                lambda *= 4.0;
            }
            if (!accepted) break;
        }
    }

    // Solves m x = v in place (v becomes x) by Gaussian elimination with
    // partial pivoting; false when m is singular.
    static bool Solve(std::vector<double>& m, std::vector<double>& v, int n)
    {
        for (int col = 0; col < n; ++col) {
            int pivot = col;
            for (int row = col + 1; row < n; ++row)
                if (std::abs(m[row * n + col]) > std::abs(m[pivot * n + col])) pivot = row;
            if (std::abs(m[pivot * n + col]) < 1e-300) return false;
            if (pivot != col) {
                for (int k = 0; k < n; ++k) std::swap(m[col * n + k], m[pivot * n + k]);
                std::swap(v[col], v[pivot]);
            }
            for (int row = col + 1; row < n; ++row) {
                const double factor = m[row * n + col] / m[col * n + col];
                for (int k = col; k < n; ++k) m[row * n + k] -= factor * m[col * n + k];
                v[row] -= factor * v[col];
            }
        }
        for (int row = n - 1; row >= 0; --row) {
            double sum = v[row];
            for (int k = row + 1; k < n; ++k) sum -= m[row * n + k] * v[k];
            v[row] = sum / m[row * n + row];
        }
        return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
    }

    struct Candidate {
        Band band;
        std::vector<double> shape;  // dB per dB of level at the fit points
        double norm;
    };
    static constexpr double kShapeDb = 6.0;

    std::vector<Point> points_;
    std::vector<int> fitIndex_;
    std::vector<double> residual_;
    double gMax_;
    double fLo_, fHi_;
    std::vector<Candidate> candidates_;
};

// A band in device words, in the fitting model's terms.
Band FromWords(const EqBand& w) { return {double(w.frequency), w.q / 10.0, w.level / 10.0}; }

// The nearest level word the line carries back, on the side of zero first.
int NearestFittingLevel(int level, int lo, int hi)
{
    level = std::clamp(level, lo, hi);
    if (LevelWordFits(level)) return level;
    return level < 0 ? level + 1 : level - 1;
}

// Rounds the bands to device words and walks each word a step at a time
// while that lowers the cost: whole hertz, tenths of Q and of a dB.
std::vector<EqBand> Quantise(const Fit& fit, const std::vector<Band>& bands,
                             const std::function<double(const std::vector<double>&)>& cost)
{
    const int fLo = static_cast<int>(std::ceil(fit.FLo()));
    const int fHi = static_cast<int>(std::floor(fit.FHi()));
    const int gHi = static_cast<int>(std::floor(fit.Gmax() * 10.0 + 1e-9));
    std::vector<EqBand> words;
    for (const Band& b : bands) {
        EqBand w;
        w.frequency = static_cast<std::int16_t>(std::clamp(static_cast<int>(std::lround(b.f)), fLo, fHi));
        w.q = static_cast<std::int16_t>(std::clamp(static_cast<int>(std::lround(b.q * 10.0)), kMinQ, kMaxQ));
        w.level =
            static_cast<std::int16_t>(NearestFittingLevel(static_cast<int>(std::lround(b.g * 10.0)), kMinLevel, gHi));
        words.push_back(w);
    }
    const std::vector<Point>& points = fit.Points();
    std::vector<std::vector<double>> curves(words.size());
    for (std::size_t b = 0; b < words.size(); ++b) BandCurve(FromWords(words[b]), points, curves[b]);
    std::vector<double> total = fit.Total(curves);
    double best = cost(total);

    std::vector<double> curve, t;
    for (int pass = 0; pass < 60; ++pass) {
        bool moved = false;
        for (std::size_t b = 0; b < words.size(); ++b) {
            for (int field = 0; field < 3; ++field) {
                for (int dir : {-1, 1}) {
                    EqBand w = words[b];
                    if (field == 0) {
                        const int f = w.frequency + dir;
                        if (f < fLo || f > fHi) continue;
                        w.frequency = static_cast<std::int16_t>(f);
                    } else if (field == 1) {
                        const int q = w.q + dir;
                        if (q < kMinQ || q > kMaxQ) continue;
                        w.q = static_cast<std::int16_t>(q);
                    } else {
                        int level = w.level + dir;
                        if (!LevelWordFits(level)) level += dir;
                        if (level < kMinLevel || level > gHi || !LevelWordFits(level)) continue;
                        w.level = static_cast<std::int16_t>(level);
                    }
                    BandCurve(FromWords(w), points, curve);
                    t = total;
                    for (std::size_t i = 0; i < t.size(); ++i) t[i] += curve[i] - curves[b][i];
                    const double c = cost(t);
                    if (c < best - 1e-12) {
                        best = c;
                        words[b] = w;
                        curves[b] = curve;
                        total = t;
                        moved = true;
                    }
                }
            }
        }
        if (!moved) break;
    }
    return words;
}

struct Measured {
    std::vector<int> index;     // shown point j of each value inside the range
    std::vector<double> level;  // measured minus target
};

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

EqSet DefaultEq() { return DefaultPresetSettings().eq; }

// The level the target is held at while fitting: the most common level of
// the measurement against the target, the peak of its density smoothed over
// a few dB. Narrow peaks and deep nulls barely move it, so the fit cuts peaks
// down to where the bulk of the response lies and does not lower everything
// around a null that it may not fill; a mean sits above that level in a room
// with tall peaks and below it in one with a deep null.
double TypicalLevel(const std::vector<double>& levels)
{
    const auto [lo, hi] = std::minmax_element(levels.begin(), levels.end());
    constexpr double kWidth = 4.0;  // dB
    constexpr double kStep = 0.05;
    double best = *lo, bestDensity = -1.0;
    for (double x = *lo; x <= *hi + kStep / 2; x += kStep) {
        double density = 0.0;
        for (double v : levels) {
            const double z = (v - x) / kWidth;
            if (z * z < 25.0) density += std::exp(-0.5 * z * z);
        }
        if (density > bestDensity + 1e-9) {
            bestDensity = density;
            best = x;
        }
    }
    return best;
}

}  // namespace

double TargetCurve::LevelAt(double frequency) const
{
    if (points.empty()) return 0.0;
    if (frequency <= points.front().frequency) return points.front().level;
    if (frequency >= points.back().frequency) return points.back().level;
    const auto hi = std::upper_bound(points.begin(), points.end(), frequency,
                                     [](double f, const TargetPoint& p) { return f < p.frequency; });
    const auto lo = hi - 1;
    const double span = std::log(hi->frequency / lo->frequency);
    if (span <= 0.0) return hi->level;
    const double t = std::log(frequency / lo->frequency) / span;
    return lo->level + t * (hi->level - lo->level);
}

bool ParseTargetCurve(std::string_view text, TargetCurve& curve, std::string& error)
{
    std::vector<TargetPoint> points;
    int lineNumber = 0;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t end = text.find('\n', pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? text.npos : end - pos);
        pos = end == std::string_view::npos ? text.size() + 1 : end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos) continue;
        line.remove_prefix(first);
        const char c = line.front();
        // Headers and comments.
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.')) continue;
        bool commaIsPoint = false;
        const std::vector<std::string_view> fields = SplitFields(line, commaIsPoint);
        TargetPoint p;
        if (fields.size() < 2 || !ParseNumber(fields[0], commaIsPoint, p.frequency) ||
            !ParseNumber(fields[1], commaIsPoint, p.level)) {
            error = "line " + std::to_string(lineNumber) + ": expected a frequency and a level";
            return false;
        }
        if (!(p.frequency > 0.0)) {
            error = "line " + std::to_string(lineNumber) + ": the frequency must be above 0 Hz";
            return false;
        }
        points.push_back(p);
    }
    if (points.empty()) {
        error = "no frequency/level lines";
        return false;
    }
    std::stable_sort(points.begin(), points.end(),
                     [](const TargetPoint& a, const TargetPoint& b) { return a.frequency < b.frequency; });
    curve.points = std::move(points);
    return true;
}

bool BandFitsDevice(const EqBand& band)
{
    return band.frequency >= kMinFrequency && band.frequency <= kMaxFrequency && band.q >= kMinQ && band.q <= kMaxQ &&
           LevelWordFits(band.level);
}

std::vector<float> EqGainAtMeasuredPoints(const EqSet& eq)
{
    EqFilterBank bank;
    ResetFilterBank(bank);
    for (int k = 0; k < kEqBandCount; ++k) {
        bank.designFrequency = eq.frequency[k];
        bank.designQ = static_cast<float>(eq.q[k] / 10.0);
        bank.designLevel = static_cast<float>(eq.level[k] / 10.0);
        DesignPeakingSection(bank, k);
    }
    const auto table = MeasuredFrequencyTable();
    std::vector<float> gain(kMeasuredShownCount);
    ComputeResponseAt(bank, table.data(), gain.data(), kMeasuredShownCount, 0, kEqBandCount);
    return gain;
}

double ResponseDeviation(std::span<const float> measured, const EqSet& eq, const TargetCurve& target, double lowHz,
                         double highHz)
{
    const auto table = MeasuredFrequencyTable();
    Measured m = PointsInRange(measured, table, target, lowHz, highHz);
    const std::vector<float> gain = EqGainAtMeasuredPoints(eq);
    for (std::size_t k = 0; k < m.index.size(); ++k) m.level[k] += gain[m.index[k]];
    return RmsAboutMean(m.level);
}

bool FitEqToTarget(std::span<const float> measured, const EqFitOptions& options, EqFitResult& result,
                   std::string& error)
{
    const double lowHz = options.lowHz, highHz = options.highHz;
    if (!(std::isfinite(lowHz) && std::isfinite(highHz) && lowHz < highHz)) {
        error = "the range must run from a lower to a higher frequency";
        return false;
    }
    const double fLo = std::max<double>(lowHz, kMinFrequency), fHi = std::min<double>(highHz, kMaxFrequency);
    if (std::ceil(fLo) > std::floor(fHi)) {
        error = "the range must overlap 15..127 Hz, where the bands can lie";
        return false;
    }
    if (options.bands < 1 || options.bands > kEqBandCount) {
        error = "the number of bands must be 1..8";
        return false;
    }
    if (!(options.maxBoostDb >= 0.0)) {
        error = "the maximum boost must be 0 dB or more";
        return false;
    }
    const auto table = MeasuredFrequencyTable();
    const Measured m = PointsInRange(measured, table, options.target, lowHz, highHz);
    if (m.index.size() < 3) {
        error = "no measured response in the range";
        return false;
    }

    const double reference = TypicalLevel(m.level);
    std::vector<double> residual(m.level.size());
    for (std::size_t k = 0; k < residual.size(); ++k) residual[k] = m.level[k] - reference;

    std::vector<Point> points(kMeasuredShownCount);
    for (int j = 0; j < kMeasuredShownCount; ++j) {
        const double w = table[j] * kTwoPi / kSampleRate;
        points[j] = {std::cos(w), -std::sin(w), std::cos(2.0 * w), -std::sin(2.0 * w)};
    }
    const double gMax = options.cutOnly ? 0.0 : std::min(options.maxBoostDb, kMaxLevel / 10.0);
    Fit fit(std::move(points), m.index, std::move(residual), gMax, fLo, fHi);
    const std::vector<Band> bands = fit.Run(options.bands);
    std::vector<EqBand> words = Quantise(fit, bands, [&fit](const std::vector<double>& t) { return fit.Cost(t); });

    // Bands that ended at 0 dB are unused; the rest go in order of frequency.
    words.erase(std::remove_if(words.begin(), words.end(), [](const EqBand& w) { return w.level == 0; }), words.end());
    std::sort(words.begin(), words.end(), [](const EqBand& a, const EqBand& b) {
        return std::tie(a.frequency, a.q, a.level) < std::tie(b.frequency, b.q, b.level);
    });

    EqFitResult out;
    out.eq = DefaultEq();
    for (std::size_t b = 0; b < words.size(); ++b) out.eq.SetBand(static_cast<int>(b), words[b]);
    out.usedBands = static_cast<int>(words.size());
    out.points = static_cast<int>(m.index.size());
    out.rmsBefore = ResponseDeviation(measured, DefaultEq(), options.target, lowHz, highHz);
    out.rmsAfter = ResponseDeviation(measured, out.eq, options.target, lowHz, highHz);
    if (!(out.rmsAfter < out.rmsBefore)) {
        // The EQ only helps or stays away.
        out.eq = DefaultEq();
        out.usedBands = 0;
        out.rmsAfter = out.rmsBefore;
    }
    result = out;
    return true;
}
