// The EQ fit, stage by stage: the problem and its limits
// (eq_fit_limits.h), the continuous search by candidate placement,
// refinement and basin hopping (eq_fit_placement.h, eq_fit_refine.h,
// eq_fit_hopping.h), and rounding to the unit's grid with the search on
// device words (eq_fit_words.h), all on the model of eq_fit_model.h. Also
// the target curve, and the deviation and gain the fit reports.
#include "plot/eq_fit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <tuple>

#include "plot/eq_filter_bank.h"
#include "plot/eq_fit_hopping.h"
#include "plot/eq_fit_limits.h"
#include "plot/eq_fit_model.h"
#include "plot/eq_fit_refine.h"
#include "plot/eq_fit_words.h"
#include "plot/plot_mapping.h"

using namespace eqfit;

namespace {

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

    // The problem: the range's measured points against the target, where
    // the bands may lie, and both limits.
    Problem p;
    for (int j = 0; j < kMeasuredShownCount; ++j) p.shown.push_back(PointAt(table[j]));
    p.fitIndex = m.index;
    // The mean taken out: the spread is the same, its sums stay small.
    const double mean = std::accumulate(m.level.begin(), m.level.end(), 0.0) / static_cast<double>(m.level.size());
    for (double v : m.level) p.level.push_back(v - mean);
    for (int j : m.index) p.fit.push_back(p.shown[j]);
    p.fLo = static_cast<int>(std::ceil(fLo));
    p.fHi = static_cast<int>(std::floor(fHi));
    SetLimits(p, options, m.level);

    // Placement, refinement and basin hopping, on continuous values and
    // every other point (eq_fit_hopping.h).
    std::vector<Band> bands = SearchBands(Coarse(p), options.bands);
    // Its result moved a little inside both limits, so that the bands
    // rounded to words need little mending; the search on words then goes
    // up to the limits themselves.
    Refine(FitCost(InsideLimits(Coarse(p))), bands, 80);
    // Rounded to the unit's grid, and the search on device words
    // (eq_fit_words.h).
    WordFit words(p, ToWords(bands, p));
    words.Repair();
    words.Polish();
    words.Prune();
    // The limits checked once more from nothing; the search holds them
    // already.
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
