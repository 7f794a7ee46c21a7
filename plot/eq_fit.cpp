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

// A frequency's place on the unit circle at the model's rate.
struct Point {
    double c1, s1, c2, s2;
};

Point PointAt(double f)
{
    const double w = f * kTwoPi / kSampleRate;
    return {std::cos(w), -std::sin(w), std::cos(2.0 * w), -std::sin(2.0 * w)};
}

struct Band {
    double f, q, g;  // Hz, Q, dB
};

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

// The band's gain in dB at every point.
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

// The derivatives of the band's gain in dB by log frequency, log Q and
// level at every point.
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

// The gain in dB of bands first.. at every point, added to total.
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

// A band in device words, in the fitting model's terms.
Band FromWords(const EqBand& w) { return {double(w.frequency), w.q / 10.0, w.level / 10.0}; }

// The next level word from level towards 0 dB that the line carries back.
int TowardsZero(int level)
{
    int next = level + (level < 0 ? 1 : -1);
    if (!LevelWordFits(next)) next += (next < 0 ? 1 : -1);
    return next;
}

// The nearest level word within lo..hi that the line carries back, on the
// side of zero first.
int NearestFittingLevel(int level, int lo, int hi)
{
    level = std::clamp(level, lo, hi);
    return LevelWordFits(level) ? level : TowardsZero(level);
}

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
double Spread(const std::vector<double>& level, const std::vector<double>& eq, const std::vector<int>* index = nullptr)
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

// How far inside the limits the continuous search stays (dB): about what
// rounding a band to whole hertz, tenths of Q and tenths of a dB moves it.
constexpr double kRoundingMargin = 0.1;

// More bands than are worth their place chase noise (or the last
// hundredths of a dB) and make the EQ harder to read.
constexpr double kBandWorth = kEqFitBandWorth;

// Every other point in the range and every fourth outside it (where only the
// boost limit counts): enough for the continuous search to find where the
// bands belong (the narrowest band spans a dozen points), at less than half
// the cost. The search on device words uses every point.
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

// The dot product of x and y, in four running sums.
double Dot(const double* x, const double* y, std::size_t n)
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

// Numbers from a fixed seed (splitmix64): 0..1, about normal, 0..n-1.
double Uniform(std::uint64_t& state)
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) / 9007199254740992.0;
}
double Normal(std::uint64_t& state) { return (Uniform(state) + Uniform(state) + Uniform(state) - 1.5) * 2.0; }
std::size_t Pick(std::uint64_t& state, std::size_t n)
{
    return std::min(n - 1, static_cast<std::size_t>(Uniform(state) * static_cast<double>(n)));
}

// The continuous search: bands placed one at a time where they help most and
// refined together by Levenberg-Marquardt on log frequency, log Q and level,
// both limits as steep penalties at the shown points (the search on device
// words afterwards holds them exactly, at every point that counts).
class ContinuousFit {
public:
    explicit ContinuousFit(Problem p) : p_(std::move(p))
    {
        n_ = static_cast<double>(p_.level.size());
        start_ = Spread(p_.level, Zeros(), &p_.fitIndex);
    }

    std::vector<Band> Run(int maxBands)
    {
        std::vector<Band> best;
        if (start_ <= 1e-9) return best;
        BuildCandidates();
        double bestCost = Cost(best);
        // The numbers that choose below come from a fixed seed, so the same
        // input gives the same fit.
        std::uint64_t rng = 0x243F6A8885A308D3ull;
        for (int start = 0; start < kStarts; ++start) {
            // Place bands while any helps: the best each time in the first
            // start, one of the best few in the others.
            std::vector<Band> bands;
            double cost = Cost(bands);
            while (static_cast<int>(bands.size()) < maxBands &&
                   AddBand(bands, cost, start == 0 ? -1 : static_cast<int>(Pick(rng, 3)))) {}
            Refine(bands, 40);
            cost = Cost(bands);
            Hop(bands, cost, maxBands, rng);
            if (Score(bands, cost) < Score(best, bestCost)) {
                best = std::move(bands);
                bestCost = cost;
            }
        }
        Refine(best, 80);
        return best;
    }

    // Refines bands as they are, to the end.
    void Polish(std::vector<Band>& bands) const { Refine(bands, 80); }

private:
    // Basin hopping: a band taken out (or two close ones of one sign made
    // one) and one of the few that would help most put in, or a band nudged;
    // all refined; kept if it pays.
    void Hop(std::vector<Band>& bands, double& cost, int maxBands, std::uint64_t& rng) const
    {
        for (int hop = 0; hop < kHops && !bands.empty(); ++hop) {
            std::vector<Band> tried = bands;
            const double u = Uniform(rng);
            if (u < 0.55) {
                Band out{};
                const bool merged = u < 0.1 && tried.size() >= 2 && Merge(tried);
                if (!merged) {
                    const std::size_t b = Pick(rng, tried.size());
                    out = tried[b];
                    tried.erase(tried.begin() + static_cast<std::ptrdiff_t>(b));
                }
                double triedCost = Cost(tried);
                if (!AddBand(tried, triedCost, static_cast<int>(Pick(rng, 4)))) continue;
                // The same band back, or a worse start than refining mends.
                const Band& in = tried.back();
                if (!merged && std::abs(std::log(in.f / out.f)) < 0.03 && std::abs(in.g - out.g) < 0.3) continue;
                if (triedCost > 1.05 * cost) continue;
            } else if (u < 0.7) {
                // A band made three times wider or narrower: the others
                // may then take another shape around it.
                Band& b = tried[Pick(rng, tried.size())];
                b.q = std::clamp(Uniform(rng) < 0.5 ? b.q * 3.0 : b.q / 3.0, kMinQ / 10.0, kMaxQ / 10.0);
            } else {
                Band& b = tried[Pick(rng, tried.size())];
                b.f = std::clamp(b.f * std::exp2(0.15 * Normal(rng)), double(p_.fLo), double(p_.fHi));
                b.q = std::clamp(b.q * std::exp2(0.5 * Normal(rng)), kMinQ / 10.0, kMaxQ / 10.0);
                b.g = std::clamp(b.g + Normal(rng), kMinLevel / 10.0, p_.levelHi / 10.0);
            }
            // Most hops lead nowhere: a short refine shows which.
            Refine(tried, 5);
            if (Cost(tried) > 1.02 * cost) continue;
            Refine(tried, 15);
            const double triedCost = Cost(tried);
            if (Score(tried, triedCost) < Score(bands, cost)) {
                bands = std::move(tried);
                cost = triedCost;
            }
        }
        while (static_cast<int>(bands.size()) < maxBands && AddBand(bands, cost)) {}
    }

    static constexpr double kBoostPenalty = 1e4;
    static constexpr double kCutPenalty = 1e4;  // per point under its floor
    static constexpr int kStarts = 2;
    static constexpr int kHops = 40;

    struct Candidate {
        Band band;
        std::vector<double> shape;        // dB per dB of level at the shown points
        std::vector<double> fitShape;     // the same at the points in the range
        std::size_t first = 0, last = 0;  // where that is above 0.01
        double mean;                      // its mean over the points in the range
        double norm;                      // the squared length of its part in the range, mean taken out
    };

    std::vector<double> Zeros() const { return std::vector<double>(p_.shown.size(), 0.0); }

    std::vector<double> Total(const std::vector<Band>& bands) const
    {
        std::vector<double> total = Zeros();
        AddBands(bands, 0, p_.shown, total);
        return total;
    }

    // The spread plus the penalties, for an EQ given at the shown points.
    double CostOf(const std::vector<double>& total) const
    {
        double cost = Spread(p_.level, total, &p_.fitIndex);
        for (double g : total) {
            const double over = g - p_.gMax;
            if (over > 0.0) cost += kBoostPenalty * over * over;
        }
        for (std::size_t k = 0; k < p_.fitIndex.size(); ++k) {
            const double under = p_.floor[k] - total[p_.fitIndex[k]];
            if (under > 0.0) cost += kCutPenalty * under * under;
        }
        return cost;
    }
    double Cost(const std::vector<Band>& bands) const { return CostOf(Total(bands)); }

    // A cost to compare fits with different numbers of bands by: each band
    // has to earn its place.
    double Score(const std::vector<Band>& bands, double cost) const
    {
        return cost + kBandWorth * start_ * static_cast<double>(bands.size());
    }

    // Makes the two bands nearest each other in frequency one, if they are
    // of one sign and within 0.4 octave: at their levels' weighted centre,
    // the narrower Q, the levels added. False (and bands as they were) if
    // not.
    bool Merge(std::vector<Band>& bands) const
    {
        std::size_t b1 = 0, b2 = 1;
        double nearest = 1e9;
        for (std::size_t i = 0; i < bands.size(); ++i)
            for (std::size_t j = i + 1; j < bands.size(); ++j) {
                const double d = std::abs(std::log2(bands[i].f / bands[j].f));
                if (d < nearest) nearest = d, b1 = i, b2 = j;
            }
        const Band x = bands[b1], y = bands[b2];
        const double w = std::abs(x.g) + std::abs(y.g);
        if (nearest >= 0.4 || (x.g > 0.0) != (y.g > 0.0) || !(w > 0.0)) return false;
        bands[b1] = {std::exp((std::abs(x.g) * std::log(x.f) + std::abs(y.g) * std::log(y.f)) / w), std::min(x.q, y.q),
                     std::clamp(x.g + y.g, kMinLevel / 10.0, p_.levelHi / 10.0)};
        bands.erase(bands.begin() + static_cast<std::ptrdiff_t>(b2));
        return true;
    }

    // Shapes of candidate bands per dB of level: whole hertz where the bands
    // can lie, a ladder of widths. The peaking section's curve for -g dB is
    // that for +g dB upside down, so one shape serves both signs.
    void BuildCandidates()
    {
        static constexpr double kQs[] = {0.5, 0.8, 1.2, 2.0, 3.2, 5.0, 8.0, 12.7};
        for (int f = p_.fLo; f <= p_.fHi; ++f) {
            for (double q : kQs) {
                Candidate c{{static_cast<double>(f), q, 0.0}, {}, {}, 0, 0, 0.0, 0.0};
                BandCurve({static_cast<double>(f), q, 1.0}, p_.shown, c.shape);
                for (int i : p_.fitIndex) c.fitShape.push_back(c.shape[i]);
                c.first = c.fitShape.size();
                for (std::size_t k = 0; k < c.fitShape.size(); ++k)
                    if (c.fitShape[k] > 0.01) c.first = std::min(c.first, k), c.last = k + 1;
                for (double v : c.fitShape) c.mean += v;
                c.mean /= n_;
                for (double v : c.fitShape) c.norm += (v - c.mean) * (v - c.mean);
                if (c.norm > 1e-9) candidates_.push_back(std::move(c));
            }
        }
    }

    // A candidate's best level and what it takes off the spread there, to
    // first order in its shape, within what the other bands leave of both
    // limits: a boost stops where the EQ would reach the boost limit
    // (nearLimit holds the points that a boost of the highest level could
    // lift over it), a cut where it would reach the floor at a point.
    std::pair<double, double> BestLevel(const Candidate& c, const std::vector<double>& e,
                                        const std::vector<double>& total, const std::vector<double>& room,
                                        const std::vector<std::size_t>& nearLimit) const
    {
        const double a = Dot(e.data(), c.fitShape.data(), e.size());
        double g = std::clamp(-a / c.norm, kMinLevel / 10.0, p_.levelHi / 10.0);
        if (g > 0.0) {
            const double* shape = c.shape.data();
            const double* t = total.data();
            for (std::size_t i : nearLimit) {
                if (shape[i] <= 0.01) continue;
                const double most = (p_.gMax - t[i]) / shape[i];
                g = most < g ? (most > 0.0 ? most : 0.0) : g;
            }
        } else {
            const double* shape = c.fitShape.data();
            const double* r = room.data();
            for (std::size_t k = c.first; k < c.last; ++k) {
                if (shape[k] <= 0.01) continue;
                const double most = -r[k] / shape[k];
                g = most > g ? most : g;
            }
        }
        return {g, 2.0 * g * a + g * g * c.norm};
    }

    // Adds the band that helps most, if one does: candidates ranked by what
    // they take off the cost at their best level, with what the other bands
    // leave of both limits (to first order), the best few of different
    // frequencies tried in full. A candidate that the limits block gives way
    // to the next. With pick, the pick-th of those is put in unseen.
    bool AddBand(std::vector<Band>& bands, double& cost, int pick = -1) const
    {
        const std::vector<double> total = Total(bands);
        std::vector<double> e(p_.level.size());
        double mean = 0.0;
        for (std::size_t k = 0; k < e.size(); ++k) mean += e[k] = p_.level[k] + total[p_.fitIndex[k]];
        mean /= n_;
        for (double& x : e) x -= mean;
        // How much further the EQ may go down at each point in the range.
        std::vector<double> room(e.size());
        for (std::size_t k = 0; k < room.size(); ++k) room[k] = std::max(0.0, total[p_.fitIndex[k]] - p_.floor[k]);
        std::vector<std::size_t> nearLimit;
        for (std::size_t i = 0; i < total.size(); ++i)
            if (total[i] > p_.gMax - p_.levelHi / 10.0) nearLimit.push_back(i);
        auto near = [](double f1, double f2) { return std::abs(std::log(f1 / f2)) < 0.15; };

        std::vector<std::pair<double, std::size_t>> ranked;
        std::vector<double> level(candidates_.size(), 0.0);
        for (std::size_t c = 0; c < candidates_.size(); ++c) {
            const auto [g, change] = BestLevel(candidates_[c], e, total, room, nearLimit);
            if (std::abs(g) < 0.05 || !(change < 0.0)) continue;
            level[c] = g;
            ranked.push_back({change, c});
        }
        std::sort(ranked.begin(), ranked.end());

        // Three tries at different frequencies; three more while none helps.
        constexpr int kTries = 3;
        constexpr int kMaxTries = 6;
        std::vector<double> triedHz;
        double bestCost = cost, closestCost = 0.0;
        std::vector<Band> best, closest;
        for (const auto& [change, c] : ranked) {
            const int tries = static_cast<int>(triedHz.size());
            if (tries >= kMaxTries || (tries >= kTries && !best.empty())) break;
            const Candidate& cand = candidates_[c];
            // The next ranks near a tried one mostly differ in Q.
            if (std::any_of(triedHz.begin(), triedHz.end(), [&](double f) { return near(f, cand.band.f); })) continue;
            triedHz.push_back(cand.band.f);
            if (pick >= 0 && static_cast<int>(triedHz.size()) <= pick) continue;
            std::vector<Band> tried = bands;
            tried.push_back({cand.band.f, cand.band.q, level[c]});
            Refine(tried, 6, bands.size());
            if (pick >= 0) {
                const double triedCost = Cost(tried);
                if (!(triedCost < cost - kBandWorth * start_)) return false;
                bands = std::move(tried);
                cost = triedCost;
                return true;
            }
            const double triedCost = Cost(tried);
            if (triedCost < bestCost - kBandWorth * start_) {
                bestCost = triedCost;
                best = std::move(tried);
            } else if (closest.empty() || triedCost < closestCost) {
                closestCost = triedCost;
                closest = std::move(tried);
            }
        }
        if (best.empty() && !closest.empty()) {
            // A band that pays only once the others make room for it (a
            // second band building a shelf with the first): the closest try
            // refined with all the others.
            Refine(closest, 10);
            if (Cost(closest) < cost - kBandWorth * start_) best = std::move(closest);
        }
        if (best.empty()) return false;
        Refine(best, 10);
        bands = std::move(best);
        cost = Cost(bands);
        return true;
    }

    // Levenberg-Marquardt on the log frequency, log Q and level of bands
    // first.. (the others held), kept inside what a band can be.
    void Refine(std::vector<Band>& bands, int iterations, std::size_t first = 0) const
    {
        if (first >= bands.size()) return;
        const int nb = static_cast<int>(bands.size() - first);
        const int np = 3 * nb;
        const std::vector<Point>& points = p_.shown;
        const std::size_t nShown = points.size(), nFit = p_.fitIndex.size();
        std::vector<double> held = Zeros();
        AddBands(std::vector<Band>(bands.begin(), bands.begin() + static_cast<std::ptrdiff_t>(first)), 0, points, held);
        std::vector<double> total = held;
        AddBands(bands, first, points, total);
        double cost = CostOf(total);
        double lambda = 1e-2;
        const double qLo = std::log(kMinQ / 10.0), qHi = std::log(kMaxQ / 10.0);
        const double fLo = std::log(double(p_.fLo)), fHi = std::log(double(p_.fHi));
        const double gLo = kMinLevel / 10.0, gHi = p_.levelHi / 10.0;
        auto fromX = [&](double lf, double lq, double g) {
            return Band{std::exp(std::clamp(lf, fLo, fHi)), std::exp(std::clamp(lq, qLo, qHi)),
                        std::clamp(g, gLo, gHi)};
        };

        std::vector<std::array<std::vector<double>, 3>> slopes(nb);
        std::vector<double> a(static_cast<std::size_t>(np) * np), g(np), colMean(np), rows, r;
        std::vector<const double*> columns(np);
        for (int iteration = 0; iteration < iterations; ++iteration) {
            for (int b = 0; b < nb; ++b) {
                BandSlopes(bands[first + b], points, slopes[b]);
                for (int k = 0; k < 3; ++k) columns[3 * b + k] = slopes[b][k].data();
            }
            // The rows of the least-squares problem, one array per parameter:
            // the deviation about the mean (residuals and slopes centred),
            // then the penalties where they act.
            const int* fitIndex = p_.fitIndex.data();
            double mean = 0.0;
            for (std::size_t k = 0; k < nFit; ++k) mean += p_.level[k] + total[fitIndex[k]];
            mean /= n_;
            for (int c = 0; c < np; ++c) {
                const double* column = columns[c];
                double sum = 0.0;
                for (std::size_t k = 0; k < nFit; ++k) sum += column[fitIndex[k]];
                colMean[c] = sum / n_;
            }
            std::vector<std::size_t> over, under;
            for (std::size_t i = 0; i < nShown; ++i)
                if (total[i] > p_.gMax) over.push_back(i);
            for (std::size_t k = 0; k < nFit; ++k)
                if (total[p_.fitIndex[k]] < p_.floor[k]) under.push_back(k);
            const std::size_t nRows = nFit + over.size() + under.size();
            const double wBoost = std::sqrt(kBoostPenalty), wCut = std::sqrt(kCutPenalty);
            rows.resize(static_cast<std::size_t>(np) * nRows);
            r.resize(nRows);
            for (std::size_t k = 0; k < nFit; ++k) r[k] = p_.level[k] + total[p_.fitIndex[k]] - mean;
            for (std::size_t o = 0; o < over.size(); ++o) r[nFit + o] = wBoost * (total[over[o]] - p_.gMax);
            for (std::size_t u = 0; u < under.size(); ++u)
                r[nFit + over.size() + u] = wCut * (p_.floor[under[u]] - total[p_.fitIndex[under[u]]]);
            for (int c = 0; c < np; ++c) {
                double* row = &rows[static_cast<std::size_t>(c) * nRows];
                const double* column = columns[c];
                const double m = colMean[c];
                for (std::size_t k = 0; k < nFit; ++k) row[k] = column[fitIndex[k]] - m;
                for (std::size_t o = 0; o < over.size(); ++o) row[nFit + o] = wBoost * column[over[o]];
                for (std::size_t u = 0; u < under.size(); ++u)
                    row[nFit + over.size() + u] = -wCut * column[fitIndex[under[u]]];
            }
            for (int i = 0; i < np; ++i) {
                const double* ri = &rows[static_cast<std::size_t>(i) * nRows];
                g[i] = Dot(ri, r.data(), nRows);
                for (int j = 0; j <= i; ++j)
                    a[i * np + j] = a[j * np + i] = Dot(ri, &rows[static_cast<std::size_t>(j) * nRows], nRows);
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
                for (int b = 0; b < nb; ++b) {
                    const Band& from = bands[first + b];
                    tried[first + b] = fromX(std::log(from.f) + step[3 * b], std::log(from.q) + step[3 * b + 1],
                                             from.g + step[3 * b + 2]);
                }
                std::vector<double> triedTotal = held;
                AddBands(tried, first, points, triedTotal);
                const double triedCost = CostOf(triedTotal);
                if (triedCost < cost) {
                    const double gainRatio = (cost - triedCost) / cost;
                    bands = std::move(tried);
                    total = std::move(triedTotal);
                    cost = triedCost;
                    lambda = std::max(lambda / 3.0, 1e-7);
                    accepted = gainRatio > 1e-7;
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

    const Problem p_;
    double n_ = 0.0;
    double start_ = 0.0;
    std::vector<Candidate> candidates_;
};

// The search on device words: whole hertz, tenths of Q, level words the line
// carries back. Both limits hold in every state it moves to: it walks the
// words a step at a time (and a few steps, and two levels at once) while that
// lowers the deviation.
class WordFit {
public:
    WordFit(const Problem& p, std::vector<EqBand> words) : p_(&p), words_(std::move(words))
    {
        for (const EqBand& w : words_) {
            fitCurves_.emplace_back();
            checkCurves_.emplace_back();
            BandCurve(FromWords(w), p_->fit, fitCurves_.back());
            BandCurve(FromWords(w), p_->check, checkCurves_.back());
        }
        Sum();
    }

    // Steps levels towards 0 dB until both limits hold: at the point most
    // over the boost limit the band that lifts it most, else at the point
    // most under its floor the band that cuts it most. Every level at 0 dB
    // holds both, so this ends.
    void Repair()
    {
        while (!words_.empty()) {
            const std::size_t worst = std::max_element(checkTotal_.begin(), checkTotal_.end()) - checkTotal_.begin();
            std::size_t lowest = 0;
            for (std::size_t k = 1; k < fitTotal_.size(); ++k)
                if (fitTotal_[k] - p_->floor[k] < fitTotal_[lowest] - p_->floor[lowest]) lowest = k;
            int band = -1;
            double most = 0.0;
            if (checkTotal_[worst] > p_->gMax + kSlack) {
                for (std::size_t b = 0; b < words_.size(); ++b)
                    if (checkCurves_[b][worst] > most) most = checkCurves_[b][worst], band = static_cast<int>(b);
            } else if (fitTotal_[lowest] < p_->floor[lowest] - kSlack) {
                for (std::size_t b = 0; b < words_.size(); ++b)
                    if (-fitCurves_[b][lowest] > most) most = -fitCurves_[b][lowest], band = static_cast<int>(b);
            }
            if (band < 0) return;
            EqBand w = words_[band];
            w.level = static_cast<std::int16_t>(TowardsZero(w.level));
            Set(band, w);
        }
    }

    void Polish()
    {
        for (int pass = 0; pass < 200; ++pass) {
            bool moved = false;
            for (std::size_t b = 0; b < words_.size(); ++b) {
                if (words_[b].level == 0) continue;
                for (int field = 0; field < 3; ++field)
                    for (int step : {1, 4})
                        for (int dir : {-1, 1}) {
                            EqBand w = words_[b];
                            if (Step(w, field, dir * step)) moved |= Try(b, w, -1, {});
                        }
            }
            if (moved) continue;
            // Two levels at once: where a limit binds, one band gives what
            // another takes.
            for (std::size_t b = 0; b < words_.size(); ++b)
                for (std::size_t b2 = 0; b2 < words_.size(); ++b2) {
                    if (b2 == b || words_[b].level == 0 || words_[b2].level == 0) continue;
                    // Neighbours trade; bands far apart hardly share a point.
                    if (std::abs(std::log2(double(words_[b].frequency) / words_[b2].frequency)) > 1.0) continue;
                    for (int dir : {-1, 1}) {
                        EqBand w = words_[b], w2 = words_[b2];
                        if (Step(w, 2, dir) && Step(w2, 2, dir)) moved |= Try(b, w, static_cast<int>(b2), w2);
                        w = words_[b], w2 = words_[b2];
                        if (Step(w, 2, dir) && Step(w2, 2, -dir)) moved |= Try(b, w, static_cast<int>(b2), w2);
                    }
                }
            if (!moved) break;
        }
    }

    // Takes out bands while each takes away less than kBandWorth of the
    // squared deviation without EQ: the one whose loss is least first, the
    // others polished after it.
    void Prune()
    {
        const double worth = kBandWorth * Spread(p_->level, std::vector<double>(p_->level.size(), 0.0));
        while (true) {
            const double spread = Spread(p_->level, fitTotal_);
            int weakest = -1;
            double least = 0.0;
            for (std::size_t b = 0; b < words_.size(); ++b) {
                if (words_[b].level == 0) continue;
                std::vector<double> t = fitTotal_;
                for (std::size_t k = 0; k < t.size(); ++k) t[k] -= fitCurves_[b][k];
                const double loss = Spread(p_->level, t) - spread;
                if (weakest < 0 || loss < least) least = loss, weakest = static_cast<int>(b);
            }
            if (weakest < 0 || least > 10.0 * worth) return;
            WordFit without = *this;
            EqBand w = words_[weakest];
            w.level = 0;
            without.Set(weakest, w);
            without.Repair();
            without.Polish();
            if (Spread(p_->level, without.fitTotal_) > spread + worth) return;
            *this = std::move(without);
        }
    }

    const std::vector<EqBand>& Words() const { return words_; }

private:
    // Band b becomes w (and band b2 becomes w2, unless b2 < 0) if that lowers
    // the deviation and both limits hold.
    bool Try(std::size_t b, const EqBand& w, int b2, const EqBand& w2)
    {
        std::vector<double> t = fitTotal_;
        BandCurve(FromWords(w), p_->fit, fit_);
        for (std::size_t k = 0; k < t.size(); ++k) t[k] += fit_[k] - fitCurves_[b][k];
        if (b2 >= 0) {
            BandCurve(FromWords(w2), p_->fit, fit2_);
            for (std::size_t k = 0; k < t.size(); ++k) t[k] += fit2_[k] - fitCurves_[b2][k];
        }
        const double spread = Spread(p_->level, fitTotal_);
        if (!(Spread(p_->level, t) < spread - 1e-12 * (1.0 + spread))) return false;
        for (std::size_t k = 0; k < t.size(); ++k)
            if (t[k] < p_->floor[k] - kSlack) return false;
        BandCurve(FromWords(w), p_->check, check_);
        if (b2 >= 0) BandCurve(FromWords(w2), p_->check, check2_);
        for (std::size_t i = 0; i < check_.size(); ++i) {
            double g = checkTotal_[i] + check_[i] - checkCurves_[b][i];
            if (b2 >= 0) g += check2_[i] - checkCurves_[b2][i];
            if (g > p_->gMax + kSlack) return false;
        }
        Set(b, w, &fit_, &check_);
        if (b2 >= 0) Set(b2, w2, &fit2_, &check2_);
        return true;
    }

    // Moves one word of w by steps; false when that leaves what a band can be.
    bool Step(EqBand& w, int field, int steps) const
    {
        if (field == 0) {
            const int f = w.frequency + steps;
            if (f < p_->fLo || f > p_->fHi) return false;
            w.frequency = static_cast<std::int16_t>(f);
        } else if (field == 1) {
            const int q = w.q + steps;
            if (q < kMinQ || q > kMaxQ) return false;
            w.q = static_cast<std::int16_t>(q);
        } else {
            int level = w.level + steps;
            if (!LevelWordFits(level)) level += steps > 0 ? 1 : -1;
            if (level > p_->levelHi || !LevelWordFits(level)) return false;
            w.level = static_cast<std::int16_t>(level);
        }
        return true;
    }

    // Band b becomes w, with the curves given or worked out afresh.
    void Set(std::size_t b, const EqBand& w, const std::vector<double>* fitCurve = nullptr,
             const std::vector<double>* checkCurve = nullptr)
    {
        words_[b] = w;
        if (fitCurve) {
            fitCurves_[b] = *fitCurve;
            checkCurves_[b] = *checkCurve;
        } else {
            BandCurve(FromWords(w), p_->fit, fitCurves_[b]);
            BandCurve(FromWords(w), p_->check, checkCurves_[b]);
        }
        Sum();
    }

    // Totals summed afresh, so that rounding never builds up.
    void Sum()
    {
        fitTotal_.assign(p_->fit.size(), 0.0);
        checkTotal_.assign(p_->check.size(), 0.0);
        for (std::size_t b = 0; b < words_.size(); ++b) {
            for (std::size_t k = 0; k < fitTotal_.size(); ++k) fitTotal_[k] += fitCurves_[b][k];
            for (std::size_t i = 0; i < checkTotal_.size(); ++i) checkTotal_[i] += checkCurves_[b][i];
        }
    }

    const Problem* p_;
    std::vector<EqBand> words_;
    std::vector<std::vector<double>> fitCurves_, checkCurves_;
    std::vector<double> fitTotal_, checkTotal_;
    std::vector<double> fit_, fit2_, check_, check2_;  // scratch
};

// Rounds the bands to device words within what they can be.
std::vector<EqBand> ToWords(const std::vector<Band>& bands, const Problem& p)
{
    std::vector<EqBand> words;
    for (const Band& b : bands) {
        EqBand w;
        w.frequency = static_cast<std::int16_t>(std::clamp(static_cast<int>(std::lround(b.f)), p.fLo, p.fHi));
        w.q = static_cast<std::int16_t>(std::clamp(static_cast<int>(std::lround(b.q * 10.0)), kMinQ, kMaxQ));
        w.level = static_cast<std::int16_t>(
            NearestFittingLevel(static_cast<int>(std::lround(b.g * 10.0)), kMinLevel, p.levelHi));
        words.push_back(w);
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

// The lowest gain the EQ may have at each point: as far down as the point
// lies above the median of the levels, and kCutSlackDb more. Peaks come down
// to the bulk of the response, the bulk stays where it is (so does the
// output level), and nothing is pulled down to meet a null or a crossover's
// roll-off: relative to the bulk, a null rises by the boost at most. The
// slack lets a band's skirts reach into the bulk a little, as a mode's do.
constexpr double kCutSlackDb = 0.4;

std::vector<double> CutFloors(const std::vector<double>& levels)
{
    if (levels.empty()) return {};
    std::vector<double> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    const double median = n % 2 ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]);
    std::vector<double> floors;
    for (double v : levels) floors.push_back(-(std::max(0.0, v - median) + kCutSlackDb));
    return floors;
}

EqSet DefaultEq() { return DefaultPresetSettings().eq; }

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
    std::vector<Point> points;
    for (int j : m.index) points.push_back(PointAt(table[j]));
    std::vector<double> curve;
    for (int b = 0; b < kEqBandCount; ++b) {
        BandCurve(FromWords(eq.Band(b)), points, curve);
        for (std::size_t k = 0; k < curve.size(); ++k) m.level[k] += curve[k];
    }
    return RmsAboutMean(m.level);
}

std::vector<EqFitCutLimit> EqFitCutLimits(std::span<const float> measured, const TargetCurve& target, double lowHz,
                                          double highHz)
{
    const auto table = MeasuredFrequencyTable();
    const Measured m = PointsInRange(measured, table, target, lowHz, highHz);
    const std::vector<double> floors = CutFloors(m.level);
    std::vector<EqFitCutLimit> limits;
    for (std::size_t k = 0; k < floors.size(); ++k) limits.push_back({table[m.index[k]], -floors[k]});
    return limits;
}

std::vector<double> BoostCheckFrequencies()
{
    const auto table = MeasuredFrequencyTable();
    std::vector<double> hz(table.begin(), table.begin() + kMeasuredShownCount);
    constexpr int kPerOctave = 192;
    const int steps = static_cast<int>(std::floor(std::log2(300.0 / 10.0) * kPerOctave));
    for (int i = 0; i <= steps; ++i) hz.push_back(10.0 * std::exp2(static_cast<double>(i) / kPerOctave));
    hz.push_back(300.0);
    std::sort(hz.begin(), hz.end());
    hz.erase(std::unique(hz.begin(), hz.end()), hz.end());
    return hz;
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

    Problem p;
    for (int j = 0; j < kMeasuredShownCount; ++j) p.shown.push_back(PointAt(table[j]));
    p.fitIndex = m.index;
    // The mean taken out: the spread is the same, its sums stay small.
    const double mean = std::accumulate(m.level.begin(), m.level.end(), 0.0) / static_cast<double>(m.level.size());
    for (double v : m.level) p.level.push_back(v - mean);
    for (int j : m.index) p.fit.push_back(p.shown[j]);
    for (double f : BoostCheckFrequencies()) p.check.push_back(PointAt(f));
    p.gMax = options.cutOnly ? 0.0 : std::min(options.maxBoostDb, kMaxLevel / 10.0);
    p.levelHi = static_cast<int>(std::floor(p.gMax * 10.0 + 1e-9));
    p.fLo = static_cast<int>(std::ceil(fLo));
    p.fHi = static_cast<int>(std::floor(fHi));
    p.floor = CutFloors(m.level);

    std::vector<Band> bands = ContinuousFit(Coarse(p)).Run(options.bands);
    // Its result moved a little inside both limits, so that the bands
    // rounded to words need little mending; the search on words then goes
    // up to the limits themselves.
    Problem inside = Coarse(p);
    inside.gMax -= kRoundingMargin;
    for (double& f : inside.floor) f += kRoundingMargin;
    ContinuousFit(std::move(inside)).Polish(bands);
    WordFit words(p, ToWords(bands, p));
    words.Repair();
    words.Polish();
    words.Prune();
    // Checked once more from nothing; the search holds the limits already.
    WordFit check(p, words.Words());
    check.Repair();
    std::vector<EqBand> fitted = check.Words();

    // Bands that ended at 0 dB are unused; the rest go in order of frequency.
    fitted.erase(std::remove_if(fitted.begin(), fitted.end(), [](const EqBand& w) { return w.level == 0; }),
                 fitted.end());
    std::sort(fitted.begin(), fitted.end(), [](const EqBand& a, const EqBand& b) {
        return std::tie(a.frequency, a.q, a.level) < std::tie(b.frequency, b.q, b.level);
    });

    EqFitResult out;
    out.eq = DefaultEq();
    for (std::size_t b = 0; b < fitted.size(); ++b) out.eq.SetBand(static_cast<int>(b), fitted[b]);
    out.usedBands = static_cast<int>(fitted.size());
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
