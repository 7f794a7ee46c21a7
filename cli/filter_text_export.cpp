// What `vizo eq export` writes: the filter lines of each format, and the
// preamp that keeps the combined response from clipping (filter_text.h).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/filter_text.h"
#include "model/field_text.h"

namespace cli {

namespace {

// One band as the peaking filter's analog shape, with what its gain at a
// frequency needs: 1 / centre (Hz), 1 / Q^2, and its gain at the centre as
// A^2 = 10^(dB/20) and 1 / A^2.
struct Peaking {
    double f, invF, invQ2, a2, invA2;
};

Peaking MakePeaking(double f, double q, double db)
{
    const double a2 = std::pow(10.0, db / 20.0);
    return {f, 1.0 / f, 1.0 / (q * q), a2, 1.0 / a2};
}

constexpr double kLowestEqualiserRate = 44100.0;  // Hz
constexpr double kPi = 3.14159265358979323846;

// The bands' combined gain (dB) at f:
//   |H|^2 = ((1 - x^2)^2 + x^2 A^2 / Q^2) / ((1 - x^2)^2 + x^2 / (A^2 Q^2)),
// x = f / centre. With every band within +-100 dB (anything the unit holds)
// the numerators and the denominators are multiplied over the bands, far
// inside a double's range, with one logarithm at the end; beyond that each
// band takes logarithms of its own. No comparison in the loop: this is the
// search's innermost work.
double CombinedDb(const std::vector<Peaking>& bands, bool tame, double f)
{
    double num = 1.0, den = 1.0, db = 0.0;
    for (const Peaking& b : bands) {
        const double x2 = f * b.invF * f * b.invF;
        const double u2 = (1.0 - x2) * (1.0 - x2);
        const double y = x2 * b.invQ2;
        if (tame) {
            num *= u2 + y * b.a2;
            den *= u2 + y * b.invA2;
        } else {
            db += 10.0 * (std::log10(u2 + y * b.a2) - std::log10(u2 + y * b.invA2));
        }
    }
    return tame ? 10.0 * std::log10(num / den) : db;
}

// The highest combined gain of the analog shapes, 0 dB at least (the
// response tends to it far from every band). A grid of 24 points an octave
// from 2 octaves below the lowest centre to 2 above the highest, and 2 an
// octave for 10 octaves more on either side (so wide a Q 0.1 band is flat to
// within 0.0001 dB beyond them); then a golden-section search between the
// neighbours of every grid point, and around every centre, that stands near
// the highest. Between grid points a maximum rises little above them except
// at a narrow band's centre, where the search goes too; far out every shape
// is wide.
double AnalogPeakDb(const std::vector<Peaking>& bands)
{
    if (bands.empty()) return 0.0;
    bool tame = true;
    double lo = std::log2(bands.front().f), hi = lo;
    for (const Peaking& b : bands) {
        lo = std::min(lo, std::log2(b.f));
        hi = std::max(hi, std::log2(b.f));
        tame = tame && b.a2 <= 1e5 && b.a2 >= 1e-5;
    }
    auto at = [&](double t) { return CombinedDb(bands, tame, std::exp2(t)); };
    std::vector<double> grid;  // log2 of the frequency, ascending
    const int core = static_cast<int>(std::ceil((hi - lo + 4.0) * 24.0));
    for (int i = 20; i > 0; --i) grid.push_back(lo - 2.0 - i * 0.5);
    for (int i = 0; i <= core; ++i) grid.push_back(lo - 2.0 + i / 24.0);
    for (int i = 1; i <= 20; ++i) grid.push_back(grid[static_cast<std::size_t>(20 + core)] + i * 0.5);
    std::vector<double> value(grid.size());
    for (std::size_t i = 0; i < grid.size(); ++i) value[i] = at(grid[i]);
    double highest = 0.0;
    for (const double v : value) highest = std::max(highest, v);
    std::vector<double> centres(bands.size());
    for (std::size_t k = 0; k < bands.size(); ++k) {
        centres[k] = std::log2(bands[k].f);
        highest = std::max(highest, at(centres[k]));
    }
    // Only above 0 dB: far from the bands the response is 0 dB give or
    // take rounding.
    const double near = std::max(highest - 0.5, 1e-6);
    double peak = highest;
    auto search = [&](double a, double b) {
        constexpr double kGolden = 0.6180339887498949;
        double c = b - kGolden * (b - a), d = a + kGolden * (b - a);
        double vc = at(c), vd = at(d);
        for (int step = 0; step < 40; ++step) {
            if (vc >= vd) {
                b = d;
                d = c;
                vd = vc;
                c = b - kGolden * (b - a);
                vc = at(c);
            } else {
                a = c;
                c = d;
                vc = vd;
                d = a + kGolden * (b - a);
                vd = at(d);
            }
        }
        peak = std::max({peak, vc, vd});
    };
    for (std::size_t i = 1; i + 1 < grid.size(); ++i)
        if (value[i] > near && value[i] > value[i - 1] && value[i] >= value[i + 1]) search(grid[i - 1], grid[i + 1]);
    for (const double c : centres)
        if (at(c) > near) search(c - 1.0 / 24.0, c + 1.0 / 24.0);
    return peak;
}

// v with `places` decimals; no "-0.00".
std::string Fixed(double v, int places)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", places, v);
    std::string out = text;
    if (out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
    return out;
}

std::string PadLeft(std::string text, std::size_t width)
{
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

}  // namespace

std::string FormatFilterText(const EqSet& eq, FilterFormat format)
{
    std::string out;
    switch (format) {
    case FilterFormat::Rew: {
        // The measurement program's header: its title, the program that
        // wrote it (where the measurement program puts its name, version
        // and the date: no date here, so the same bands give the same
        // bytes), notes, and the equaliser whose filter shapes the lines
        // mean. The name of a measurement, which the program may add, has
        // none to give.
        // The line after the equaliser names the measurement the filters
        // were made for: these belong to a column, not to a measurement.
        out += "Filter Settings file\n\nvizo eq export\n\nNotes:VIZO subwoofer EQ\n\nEqualiser: Generic\n"
               "No measurement\n";
        // Numbers right-aligned in the program's columns: the frequency at
        // its resolution (hundredths below 100 Hz, tenths below 1 kHz), the
        // gain in hundredths, Q in thousandths.
        for (int b = 0; b < kBandCount; ++b)
            out += "Filter " + PadLeft(std::to_string(b + 1), 2) + ": ON  PK       Fc " +
                   PadLeft(Fixed(eq.frequency[b], eq.frequency[b] < 100    ? 2
                                                  : eq.frequency[b] < 1000 ? 1
                                                                           : 0),
                           7) +
                   " Hz  Gain " + PadLeft(Fixed(eq.level[b] / 10.0, 2), 6) + " dB  Q " +
                   PadLeft(Fixed(eq.q[b] / 10.0, 3), 6) + "\n";
        return out;
    }
    case FilterFormat::Apo:
        out += "Preamp: " + Tenths(PreampTenths(eq)) + " dB\n";
        for (int b = 0; b < kBandCount; ++b)
            out += "Filter: ON PK Fc " + std::to_string(eq.frequency[b]) + " Hz Gain " + Tenths(eq.level[b]) +
                   " dB Q " + Tenths(eq.q[b]) + "0\n";
        return out;
    }
    // Every format of the table is written above: a format without its
    // writer is a fault to see, never another format's text.
    return {};
}

double CombinedPeakDb(const EqSet& eq)
{
    std::vector<Peaking> analog, sampled;
    for (int b = 0; b < kBandCount; ++b) {
        if (eq.level[b] == 0 || eq.frequency[b] <= 0 || eq.q[b] <= 0) continue;
        const double f = eq.frequency[b], q = eq.q[b] / 10.0, db = eq.level[b] / 10.0;
        analog.push_back(MakePeaking(f, q, db));
        // At 44.1 kHz: the centre prewarped; one at or above half the
        // rate is not there.
        const double w = kPi * f / kLowestEqualiserRate;
        if (w < kPi / 2.0) sampled.push_back(MakePeaking(kLowestEqualiserRate / kPi * std::tan(w), q, db));
    }
    return std::max(AnalogPeakDb(analog), AnalogPeakDb(sampled));
}

int PreampTenths(const EqSet& eq)
{
    // Up to the next tenth, but not past a peak that lies on one (a single
    // +6.0 dB band gives -6.0 dB, not -6.1).
    const double tenths = std::ceil(std::min(CombinedPeakDb(eq), 1.0e5) * 10.0 - 1e-6);
    return tenths <= 0.0 ? 0 : -static_cast<int>(tenths);
}

}  // namespace cli
