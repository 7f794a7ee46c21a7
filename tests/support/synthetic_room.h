#pragma once
// Synthetic rooms for the EQ fit's tests and benchmarks: a measured response
// as the window holds it, level -14 dB (mid-graph) with resonances and nulls,
// a slope, crossover roll-offs and measurement noise on it, at the
// frequencies of the measured points. And a slow, strong search for the best
// EQ of such a room, written apart from the fitter's own, to judge it by.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "plot/eq_fit.h"
#include "plot/plot_mapping.h"

// A resonance or a null of a room: an analogue peaking curve.
struct RoomMode {
    double frequency, gainDb, q;
};

inline double RoomModeDb(double f, const RoomMode& m)
{
    const double a = std::pow(10.0, m.gainDb / 40.0);
    const double x = f / m.frequency;
    const double d = (1.0 - x * x) * (1.0 - x * x);
    const double num = d + (x * a / m.q) * (x * a / m.q);
    const double den = d + (x / (a * m.q)) * (x / (a * m.q));
    return 10.0 * std::log10(num / den);
}

// A room in full: modes, a slope (dB per octave about 50 Hz), the unit's
// crossover (a 24 dB/octave low-pass) and subsonic filter (12 dB/octave
// high-pass), and noise of a measurement (a ripple of noiseDb at most).
struct RoomSpec {
    std::string name;
    std::vector<RoomMode> modes;
    double slopePerOctave = 0.0;
    double lowPassHz = 0.0;   // none when 0
    double highPassHz = 0.0;  // none when 0
    double noiseDb = 0.0;
    std::uint64_t seed = 1;
};

inline double RoomNoise(std::uint64_t& state)
{
    // splitmix64: the same numbers on every platform.
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) / 9007199254740992.0 * 2.0 - 1.0;  // -1..1
}

inline std::vector<float> RoomResponse(const RoomSpec& room)
{
    std::vector<float> measured(kMeasuredValueCount, -14.0f);
    const auto table = MeasuredFrequencyTable();
    std::uint64_t state = room.seed;
    double ripple = 0.0;
    for (int j = 0; j < kMeasuredShownCount; ++j) {
        const double f = table[j];
        double db = -14.0 + room.slopePerOctave * std::log2(f / 50.0);
        for (const RoomMode& m : room.modes) db += RoomModeDb(f, m);
        if (room.lowPassHz > 0.0) db -= 20.0 * std::log10(1.0 + std::pow(f / room.lowPassHz, 4.0));
        if (room.highPassHz > 0.0) db -= 10.0 * std::log10(1.0 + std::pow(room.highPassHz / f, 4.0));
        // Noise correlated over a few points, as a measurement's is.
        ripple = 0.6 * ripple + 0.4 * RoomNoise(state);
        db += room.noiseDb * ripple;
        measured[kMeasuredFirstShown + j] = static_cast<float>(db);
    }
    return measured;
}

// The modes and a slope on a -14 dB level.
inline std::vector<float> SyntheticRoom(const std::vector<RoomMode>& modes, double slopePerOctave = 0.0)
{
    RoomSpec room;
    room.modes = modes;
    room.slopePerOctave = slopePerOctave;
    return RoomResponse(room);
}

// Rooms a fit meets: tall and narrow modes, close pairs, nulls that boost
// cannot fill, crossover and subsonic roll-offs inside the range, slopes and
// noise.
inline const std::vector<RoomSpec>& SyntheticRoomTable()
{
    static const std::vector<RoomSpec> rooms = {
        {"one mode", {{45, 8, 5}}, 0.0, 0.0, 0.0, 0.0, 1},
        {"tall narrow mode", {{65, 12, 11}, {34, 5, 3}, {95, 4, 4}}, 0.0, 0.0, 0.0, 0.3, 2},
        {"modes and a null", {{28, 6, 4}, {44, 8, 5}, {63, -10, 4}, {90, 5, 3}}, 0.0, 0.0, 0.0, 0.3, 3},
        {"crossover 80 Hz", {{36, 7, 4}, {52, -6, 5}, {71, 6, 7}}, 0.0, 80.0, 0.0, 0.4, 4},
        {"subsonic and slope", {{30, 5, 3}, {57, 9, 9}, {110, -5, 3}}, -1.5, 0.0, 22.0, 0.3, 5},
        {"deep nulls", {{38, -12, 3}, {55, 9, 8}, {85, -15, 5}, {100, 6, 4}}, 0.0, 0.0, 0.0, 0.5, 6},
        {"many modes",
         {{22, 6, 3}, {31, -5, 4}, {40, 8, 6}, {52, -4, 3}, {64, 9, 8}, {77, 5, 2}, {96, -6, 5}, {115, 7, 4}},
         0.0,
         0.0,
         0.0,
         0.6,
         7},
        {"broad hump and crossover", {{40, 6, 0.8}, {75, 5, 6}, {47, -7, 9}}, 1.0, 100.0, 18.0, 0.4, 8},
    };
    return rooms;
}

// One room measured at three seats: the same modes, of other strengths at
// each seat, a null at one. Each seat's own fit serves the others poorly,
// and the fit of their dB average is held back by the null that only one
// seat hears.
inline const std::vector<RoomSpec>& SyntheticSeatsTable()
{
    static const std::vector<RoomSpec> seats = {
        {"front", {{27, 1, 6}, {37, 3, 6}, {47, 6, 5}, {62, -12, 4}, {83, 2, 4}, {103, 5, 6}}, 0.0, 0.0, 0.0, 0.4, 41},
        {"middle", {{26, 6, 4}, {36, 6, 4}, {47, 1, 4}, {60, 7, 7}, {82, 6, 5}, {105, 1, 4}}, 0.0, 0.0, 0.0, 0.4, 42},
        {"back", {{27, 1, 5}, {36, 6, 5}, {48, 2, 4}, {61, 7, 5}, {84, 2, 6}, {107, 6, 5}}, 0.0, 0.0, 0.0, 0.4, 43},
    };
    return seats;
}

// count seats of that room: the table's first, then more of the same modes
// at strengths varied by a fixed seed (a mode may become a null there).
inline std::vector<RoomSpec> SyntheticSeats(int count)
{
    const std::vector<RoomSpec>& table = SyntheticSeatsTable();
    std::vector<RoomSpec> seats;
    std::uint64_t state = 99;
    for (int s = 0; s < count; ++s) {
        if (s < static_cast<int>(table.size())) {
            seats.push_back(table[static_cast<std::size_t>(s)]);
            continue;
        }
        RoomSpec seat = table[static_cast<std::size_t>(s) % table.size()];
        seat.name = "seat " + std::to_string(s + 1);
        seat.seed = 100 + static_cast<std::uint64_t>(s);
        for (RoomMode& mode : seat.modes) {
            mode.gainDb = RoomNoise(state) < -0.7 ? -8.0 - 4.0 * RoomNoise(state) : 4.0 + 3.0 * RoomNoise(state);
            mode.frequency *= 1.0 + 0.03 * RoomNoise(state);
        }
        seats.push_back(seat);
    }
    return seats;
}

// --- a strong reference search ----------------------------------------------
//
// The same problem as FitEqToTarget (the RMS deviation about the mean over
// the range's measured points, the same boost limit at the same frequencies,
// the same cut allowance, bands the unit gives back unchanged), or as
// FitEqToSeats for several seats (the weighted mean of the seats' RMS
// deviations, each about its own mean), searched slowly and written apart
// from the fitter, with its own band model (the peaking section in double
// precision, complex arithmetic) and its own weighing of the seats:
//  1. continuous: greedy placement, then randomised greedy starts, each
//     refined by least squares (both limits as steep penalties) and
//     perturbed again and again (basin hopping);
//  2. on the unit's grid: the best continuous results rounded to device
//     words and brought within the limits, then an integer pattern search
//     over whole hertz, tenths of Q and level words (steps of 8, 4, 2, 1,
//     pairs of fields, pairs of bands' levels) with its own basin hopping.
// Every integer state it accepts keeps both limits exactly.

struct StrongSearchEffort {
    int starts = 6;     // continuous starts: greedy, then randomised greedy
    int hops = 30;      // continuous perturbations of each start's best
    int finalists = 4;  // the best continuous results taken to the grid
    int wordHops = 20;  // integer perturbations of each finalist's best
};

class StrongEqSearch {
public:
    StrongEqSearch(std::span<const float> measured, const EqFitOptions& options)
        : StrongEqSearch(std::vector<EqFitSeat>{{measured, 1.0}}, options)
    {}
    StrongEqSearch(std::span<const EqFitSeat> given, const EqFitOptions& options) : maxBands(options.bands)
    {
        const auto table = MeasuredFrequencyTable();
        std::vector<double> shownHz(table.begin(), table.begin() + kMeasuredShownCount), fitHz;
        // The fit points: the shown points in the range measured at any seat.
        auto measuredAt = [&](const EqFitSeat& seat, int j, double& level) {
            const double f = table[j];
            if (kMeasuredFirstShown + j >= static_cast<int>(seat.measured.size())) return false;
            const double v = seat.measured[kMeasuredFirstShown + j];
            if (f < options.lowHz || f > options.highHz || !std::isfinite(v) || v <= -100.0) return false;
            level = v - options.target.LevelAt(f);
            return true;
        };
        for (int j = 0; j < kMeasuredShownCount; ++j) {
            double level = 0.0;
            if (std::none_of(given.begin(), given.end(), [&](const EqFitSeat& s) { return measuredAt(s, j, level); }))
                continue;
            fitHz.push_back(table[j]);
            fitIndex.push_back(j);
        }
        double weights = 0.0;
        for (const EqFitSeat& seat : given) weights += seat.weight;
        for (const EqFitSeat& seat : given) {
            Seat s;
            s.share = seat.weight / weights;
            for (std::size_t k = 0; k < fitIndex.size(); ++k) {
                double level = 0.0;
                if (!measuredAt(seat, fitIndex[k], level)) continue;
                s.at.push_back(k);
                s.d.push_back(level);
            }
            if (s.d.empty()) throw std::logic_error("a seat without a measured point in the range");
            seats.push_back(std::move(s));
        }
        fit = Grid(fitHz);
        shown = Grid(shownHz);
        check = Grid(BoostCheckFrequencies());
        // One limit per fit point, in the same order.
        for (const EqFitCutLimit& limit : EqFitCutLimits(given, options.target, options.lowHz, options.highHz))
            floor.push_back(-limit.mostCutDb);
        if (floor.size() != fitIndex.size()) throw std::logic_error("the cut limits are not those of the fit points");
        gMax = options.cutOnly ? 0.0 : std::min(options.maxBoostDb, 6.0);
        // The bands lie in the range, in whole hertz the unit holds.
        fLo = static_cast<int>(std::ceil(std::max(options.lowHz, 15.0)));
        fHi = static_cast<int>(std::floor(std::min(options.highHz, 127.0)));
        const int levelHi = static_cast<int>(std::floor(gMax * 10.0 + 1e-9));
        for (int w = -130; w <= levelHi; ++w)
            if (BandFitsDevice({50, 10, static_cast<std::int16_t>(w)})) levels.push_back(w);
        zero = LevelIndex(0);
    }

    // The RMS deviation about the mean of the response plus eq over the
    // range (with several seats the mean of theirs, by weight; each seat's
    // on its own), how far eq falls below the most it may cut at any point
    // there (not above 0 when it keeps the level rule), and its highest gain
    // at the boost limit's frequencies, worked out in this model.
    double Deviation(const EqSet& eq) const
    {
        const std::vector<double> total = Total(eq, fit);
        double mean = 0.0;
        for (const Seat& seat : seats) mean += seat.share * Rms(seat, total);
        return mean;
    }
    std::vector<double> SeatDeviations(const EqSet& eq) const
    {
        const std::vector<double> total = Total(eq, fit);
        std::vector<double> rms;
        for (const Seat& seat : seats) rms.push_back(Rms(seat, total));
        return rms;
    }
    double BelowFloor(const EqSet& eq) const { return Under(Total(eq, fit)); }
    double PeakGain(const EqSet& eq) const
    {
        const std::vector<double> total = Total(eq, check);
        return *std::max_element(total.begin(), total.end());
    }
    double MaxBoost() const { return gMax; }

    EqSet Run(const StrongSearchEffort& effort)
    {
        BuildCandidates();
        std::uint64_t rng = 12345;
        // 1. Continuous.
        std::vector<Smooth> pool;
        for (int start = 0; start < effort.starts; ++start) {
            Smooth s = GreedySmooth(start == 0 ? 1 : 3, rng);
            for (int hop = 0; hop < effort.hops; ++hop) {
                Smooth t = s;
                PerturbSmooth(t, rng);
                Refine(t, 30);
                if (Score(t) < Score(s)) s = std::move(t);
            }
            pool.push_back(std::move(s));
        }
        std::sort(pool.begin(), pool.end(), [&](const Smooth& a, const Smooth& b) { return Score(a) < Score(b); });
        // 2. On the unit's grid.
        State best = Load(std::vector<EqBand>(maxBands, EqBand{50, 10, 0}));
        for (int k = 0; k < effort.finalists && k < static_cast<int>(pool.size()); ++k) {
            State s = OnTheGrid(pool[k]);
            Descend(s);
            for (int hop = 0; hop < effort.wordHops; ++hop) {
                State t = s;
                Perturb(t, rng);
                Descend(t);
                if (Score(t) < Score(s) - 1e-12) s = std::move(t);
            }
            Prune(s);
            if (Score(s) < Score(best) - 1e-12) best = std::move(s);
        }
        std::vector<EqBand> bands = best.bands;
        std::sort(bands.begin(), bands.end(), [](const EqBand& a, const EqBand& b) {
            return std::tie(a.frequency, a.q, a.level) < std::tie(b.frequency, b.q, b.level);
        });
        EqSet eq = DefaultPresetSettings().eq;
        int k = 0;
        for (const EqBand& b : bands)
            if (b.level != 0) eq.SetBand(k++, b);
        return eq;
    }

private:
    // A seat: where it was measured among the fit points, measured minus
    // target there, and its share of the weights.
    struct Seat {
        std::vector<std::size_t> at;
        std::vector<double> d;
        double share = 1.0;
    };
    // Points on the unit circle at the model's 8000 Hz: z^-1 and z^-2.
    struct Grid {
        Grid() = default;
        explicit Grid(const std::vector<double>& fs)
        {
            for (double f : fs) {
                z1.push_back(std::polar(1.0, -2.0 * kPi * f / 8000.0));
                z2.push_back(z1.back() * z1.back());
            }
        }
        std::size_t Size() const { return z1.size(); }
        std::vector<std::complex<double>> z1, z2;
    };
    struct Candidate {
        double f, q;
        std::vector<double> shape;  // gain per dB at the fit points, its mean taken out
        double mean, norm;          // the mean taken out; the shape's squared length
        std::size_t centre;         // the shown point nearest f
        std::vector<double> raw;    // gain per dB at the fit points
        std::vector<double> norms;  // at each seat, the squared length about its mean at the seat's points
    };
    // Bands as log frequency, log Q and level, and the penalised cost.
    struct Smooth {
        std::vector<std::array<double, 3>> x;
        double cost = 0.0;
    };
    struct State {
        std::vector<EqBand> bands;
        std::vector<std::vector<double>> curves, checkCurves;
        std::vector<double> total, checkTotal;
        double spread = 0.0;
    };

    static constexpr double kPi = 3.141592653589793;
    static constexpr double kPenalty = 1e4;

    // The peaking section's gain in dB (the cookbook design at 8000 Hz), and
    // with slopes its derivatives by log frequency, log Q and level:
    // d(20 log10 |H|) = 20 / ln 10 * Re(dH / H).
    static std::vector<double> Curve(double f, double q, double g, const Grid& grid,
                                     std::array<std::vector<double>, 3>* slopes = nullptr)
    {
        std::vector<double> out(grid.Size(), 0.0);
        if (slopes)
            for (auto& v : *slopes) v.assign(grid.Size(), 0.0);
        if (g == 0.0 && !slopes) return out;
        const double w0 = 2.0 * kPi * f / 8000.0;
        const double a = std::pow(10.0, g / 40.0);
        const double alpha = std::sin(w0) / (2.0 * q);
        const double c = -2.0 * std::cos(w0);
        const double dAlphaDlf = std::cos(w0) * w0 / (2.0 * q);
        const double ln10 = std::log(10.0);
        // d(alpha a), d(alpha / a), d(-2 cos w0) by log f, log q, g.
        const double dAa[3] = {dAlphaDlf * a, -alpha * a, alpha * a * ln10 / 40.0};
        const double dAd[3] = {dAlphaDlf / a, -alpha / a, -alpha / a * ln10 / 40.0};
        const double dC[3] = {2.0 * std::sin(w0) * w0, 0.0, 0.0};
        for (std::size_t i = 0; i < grid.Size(); ++i) {
            const std::complex<double> num = (1.0 + alpha * a) + c * grid.z1[i] + (1.0 - alpha * a) * grid.z2[i];
            const std::complex<double> den = (1.0 + alpha / a) + c * grid.z1[i] + (1.0 - alpha / a) * grid.z2[i];
            out[i] = 10.0 * std::log10(std::norm(num) / std::norm(den));
            if (!slopes) continue;
            for (int k = 0; k < 3; ++k) {
                const std::complex<double> dNum = dAa[k] * (1.0 - grid.z2[i]) + dC[k] * grid.z1[i];
                const std::complex<double> dDen = dAd[k] * (1.0 - grid.z2[i]) + dC[k] * grid.z1[i];
                // Re(dN / N) without the library's careful complex division.
                (*slopes)[k][i] = 20.0 / ln10 *
                                  (std::real(dNum * std::conj(num)) / std::norm(num) -
                                   std::real(dDen * std::conj(den)) / std::norm(den));
            }
        }
        return out;
    }
    static std::vector<double> Curve(const EqBand& band, const Grid& grid)
    {
        return Curve(band.frequency, band.q / 10.0, band.level / 10.0, grid);
    }
    std::vector<double> Total(const EqSet& eq, const Grid& grid) const
    {
        std::vector<double> total(grid.Size(), 0.0);
        for (int b = 0; b < kBandCount; ++b) {
            const std::vector<double> curve = Curve(eq.Band(b), grid);
            for (std::size_t i = 0; i < total.size(); ++i) total[i] += curve[i];
        }
        return total;
    }
    // A seat's squared deviation about its mean of the response plus an EQ
    // given at the fit points (or at the shown points, with atShown).
    double SeatSpread(const Seat& seat, const std::vector<double>& total, bool atShown = false) const
    {
        double sum = 0.0, sum2 = 0.0;
        for (std::size_t k = 0; k < seat.d.size(); ++k) {
            const std::size_t at = seat.at[k];
            const double x = seat.d[k] + total[atShown ? fitIndex[at] : at];
            sum += x;
            sum2 += x * x;
        }
        return sum2 - sum * sum / static_cast<double>(seat.d.size());
    }
    double Rms(const Seat& seat, const std::vector<double>& total, bool atShown = false) const
    {
        return std::sqrt(std::max(0.0, SeatSpread(seat, total, atShown)) / static_cast<double>(seat.d.size()));
    }
    // What the search lowers: one seat's squared deviation; for several, the
    // square of the seats' mean RMS deviation times the fit points, so that
    // a band's worth is measured alike.
    double Spread(const std::vector<double>& total, bool atShown = false) const
    {
        if (seats.size() == 1) return SeatSpread(seats[0], total, atShown);
        double mean = 0.0;
        for (const Seat& seat : seats) mean += seat.share * Rms(seat, total, atShown);
        return static_cast<double>(fitIndex.size()) * mean * mean;
    }
    // d Spread / d SeatSpread of each seat: how much each seat's squared
    // deviation counts where the EQ stands (1 for one seat).
    std::vector<double> SeatWeights(const std::vector<double>& total, bool atShown) const
    {
        if (seats.size() == 1) return {1.0};
        double mean = 0.0;
        std::vector<double> rms;
        for (const Seat& seat : seats) {
            rms.push_back(std::max(Rms(seat, total, atShown), 1e-4));
            mean += seat.share * rms.back();
        }
        std::vector<double> weights;
        for (std::size_t s = 0; s < seats.size(); ++s)
            weights.push_back(static_cast<double>(fitIndex.size()) * mean * seats[s].share /
                              (static_cast<double>(seats[s].d.size()) * rms[s]));
        return weights;
    }
    // How far the EQ falls below the most it may cut, at the worst point.
    double Under(const std::vector<double>& total, bool atShown = false) const
    {
        double worst = -1e9;
        for (std::size_t k = 0; k < floor.size(); ++k)
            worst = std::max(worst, floor[k] - total[atShown ? fitIndex[k] : k]);
        return worst;
    }

    // Candidate shapes for placing a band: whole hertz, a ladder of Q.
    // Built when a search starts (checking the limits needs none).
    void BuildCandidates()
    {
        if (!candidates.empty()) return;
        const auto table = MeasuredFrequencyTable();
        for (int f = fLo; f <= fHi; ++f)
            for (double q : {0.5, 0.7, 1.0, 1.4, 2.0, 2.8, 4.0, 5.6, 8.0, 12.7}) {
                Candidate c{static_cast<double>(f), q, Curve(f, q, 1.0, fit), 0.0, 0.0, 0, {}, {}};
                c.raw = c.shape;
                for (const Seat& seat : seats) {
                    double mean = 0.0, norm = 0.0;
                    for (std::size_t at : seat.at) mean += c.raw[at];
                    mean /= static_cast<double>(seat.at.size());
                    for (std::size_t at : seat.at) norm += (c.raw[at] - mean) * (c.raw[at] - mean);
                    c.norms.push_back(norm);
                }
                for (double v : c.shape) c.mean += v;
                c.mean /= static_cast<double>(c.shape.size());
                for (double& v : c.shape) v -= c.mean;
                for (double v : c.shape) c.norm += v * v;
                for (std::size_t j = 0; j < static_cast<std::size_t>(kMeasuredShownCount); ++j)
                    if (std::abs(table[j] - f) < std::abs(table[c.centre] - f)) c.centre = j;
                if (c.norm > 1e-12) candidates.push_back(std::move(c));
            }
    }

    // Each band has to earn its place: kEqFitBandWorth of the squared
    // deviation without EQ.
    double Worth() const { return kEqFitBandWorth * Spread(std::vector<double>(fitIndex.size(), 0.0)); }
    double Score(const Smooth& s) const { return s.cost + Worth() * static_cast<double>(s.x.size()); }
    double Score(const State& s) const
    {
        double used = 0.0;
        for (const EqBand& b : s.bands) used += b.level != 0 ? 1.0 : 0.0;
        return s.spread + Worth() * used;
    }

    // Takes out bands that do not earn their place, the others searched
    // again after each.
    void Prune(State& s) const
    {
        for (bool pruned = true; pruned;) {
            pruned = false;
            for (std::size_t b = 0; b < s.bands.size() && !pruned; ++b) {
                if (s.bands[b].level == 0) continue;
                State t = s;
                EqBand off = t.bands[b];
                off.level = 0;
                if (!TryBand(t, static_cast<int>(b), off, true)) continue;
                Descend(t);
                if (Score(t) < Score(s)) {
                    s = std::move(t);
                    pruned = true;
                }
            }
        }
    }

    // --- continuous ---

    static double Uniform(std::uint64_t& rng) { return RoomNoise(rng); }  // -1..1
    static double Normal(std::uint64_t& rng) { return (Uniform(rng) + Uniform(rng) + Uniform(rng)) / 1.73; }

    std::array<double, 3> Clamped(std::array<double, 3> x) const
    {
        x[0] = std::clamp(x[0], std::log(double(fLo)), std::log(double(fHi)));
        x[1] = std::clamp(x[1], std::log(0.1), std::log(12.7));
        x[2] = std::clamp(x[2], -13.0, std::floor(gMax * 10.0 + 1e-9) / 10.0);
        return x;
    }
    // The whole EQ in dB: the bands' power gains multiplied, one logarithm
    // per point.
    std::vector<double> SmoothTotal(const Smooth& s) const
    {
        std::vector<double> power(shown.Size(), 1.0);
        for (const auto& x : s.x) {
            const double w0 = 2.0 * kPi * std::exp(x[0]) / 8000.0;
            const double a = std::pow(10.0, x[2] / 40.0);
            const double alpha = std::sin(w0) / (2.0 * std::exp(x[1]));
            const double c = -2.0 * std::cos(w0);
            for (std::size_t i = 0; i < power.size(); ++i) {
                const std::complex<double> num = (1.0 + alpha * a) + c * shown.z1[i] + (1.0 - alpha * a) * shown.z2[i];
                const std::complex<double> den = (1.0 + alpha / a) + c * shown.z1[i] + (1.0 - alpha / a) * shown.z2[i];
                power[i] *= std::norm(num) / std::norm(den);
            }
        }
        std::vector<double> total(power.size());
        for (std::size_t i = 0; i < total.size(); ++i) total[i] = 10.0 * std::log10(power[i]);
        return total;
    }
    double SmoothCost(const std::vector<double>& total) const
    {
        double cost = Spread(total, true);
        for (double e : total) cost += kPenalty * std::pow(std::max(0.0, e - gMax), 2.0);
        for (std::size_t k = 0; k < floor.size(); ++k)
            cost += kPenalty * std::pow(std::max(0.0, floor[k] - total[fitIndex[k]]), 2.0);
        return cost;
    }

    // Levenberg-Marquardt on the penalised least squares.
    void Refine(Smooth& s, int iterations) const
    {
        const int np = 3 * static_cast<int>(s.x.size());
        std::vector<double> total = SmoothTotal(s);
        s.cost = SmoothCost(total);
        if (np == 0) return;
        const std::size_t n = floor.size(), m = shown.Size();
        double lambda = 1e-3;
        for (int it = 0; it < iterations; ++it) {
            // Residuals and their slopes: the deviation about the mean, the
            // boost over the limit at the shown points, the cut over its
            // allowance.
            std::vector<std::vector<double>> jac(np);
            for (std::size_t b = 0; b < s.x.size(); ++b) {
                std::array<std::vector<double>, 3> slopes;
                Curve(std::exp(s.x[b][0]), std::exp(s.x[b][1]), s.x[b][2], shown, &slopes);
                for (int k = 0; k < 3; ++k) jac[3 * b + k] = std::move(slopes[k]);
            }
            std::vector<std::vector<double>> rows;
            std::vector<double> r;
            // Each seat's rows weighed by what its squared deviation counts
            // in the cost where the EQ stands.
            const std::vector<double> weights = SeatWeights(total, true);
            for (std::size_t s = 0; s < seats.size(); ++s) {
                const Seat& seat = seats[s];
                const double w = std::sqrt(weights[s]);
                const std::size_t ns = seat.d.size();
                double mean = 0.0;
                for (std::size_t k = 0; k < ns; ++k) mean += seat.d[k] + total[fitIndex[seat.at[k]]];
                mean /= static_cast<double>(ns);
                std::vector<double> colMean(np, 0.0);
                for (int p = 0; p < np; ++p) {
                    for (std::size_t k = 0; k < ns; ++k) colMean[p] += jac[p][fitIndex[seat.at[k]]];
                    colMean[p] /= static_cast<double>(ns);
                }
                for (std::size_t k = 0; k < ns; ++k) {
                    std::vector<double> row(np);
                    for (int p = 0; p < np; ++p) row[p] = w * (jac[p][fitIndex[seat.at[k]]] - colMean[p]);
                    rows.push_back(std::move(row));
                    r.push_back(w * (seat.d[k] + total[fitIndex[seat.at[k]]] - mean));
                }
            }
            const double w = std::sqrt(kPenalty);
            for (std::size_t i = 0; i < m; ++i) {
                if (total[i] <= gMax) continue;
                std::vector<double> row(np);
                for (int p = 0; p < np; ++p) row[p] = w * jac[p][i];
                rows.push_back(std::move(row));
                r.push_back(w * (total[i] - gMax));
            }
            for (std::size_t k = 0; k < n; ++k) {
                const double under = floor[k] - total[fitIndex[k]];
                if (under <= 0.0) continue;
                std::vector<double> row(np);
                for (int p = 0; p < np; ++p) row[p] = -w * jac[p][fitIndex[k]];
                rows.push_back(std::move(row));
                r.push_back(w * under);
            }
            std::vector<double> jtj(static_cast<std::size_t>(np * np), 0.0), jtr(np, 0.0);
            for (std::size_t k = 0; k < rows.size(); ++k) {
                const double* row = rows[k].data();
                for (int p = 0; p < np; ++p) {
                    jtr[p] += row[p] * r[k];
                    for (int q = 0; q <= p; ++q) jtj[p * np + q] += row[p] * row[q];
                }
            }
            for (int p = 0; p < np; ++p)
                for (int q = 0; q < p; ++q) jtj[q * np + p] = jtj[p * np + q];
            bool better = false;
            while (lambda < 1e10 && !better) {
                std::vector<double> a = jtj, step(np);
                for (int p = 0; p < np; ++p) {
                    a[p * np + p] *= 1.0 + lambda;
                    a[p * np + p] += 1e-12;
                    step[p] = -jtr[p];
                }
                if (!SolveInPlace(a, step, np)) {
                    lambda *= 10.0;
                    continue;
                }
                Smooth t = s;
                for (std::size_t b = 0; b < t.x.size(); ++b) {
                    for (int k = 0; k < 3; ++k) t.x[b][k] += step[3 * b + k];
                    t.x[b] = Clamped(t.x[b]);
                }
                std::vector<double> tTotal = SmoothTotal(t);
                t.cost = SmoothCost(tTotal);
                if (t.cost < s.cost) {
                    better = (s.cost - t.cost) > 1e-9 * s.cost;
                    s = std::move(t);
                    total = std::move(tTotal);
                    lambda = std::max(lambda * 0.3, 1e-9);
                    if (!better) return;
                } else {
                    lambda *= 10.0;
                }
            }
            if (!better) return;
        }
    }

    // Gaussian elimination with partial pivoting; false when singular.
    static bool SolveInPlace(std::vector<double>& a, std::vector<double>& v, int n)
    {
        for (int c = 0; c < n; ++c) {
            int pivot = c;
            for (int r = c + 1; r < n; ++r)
                if (std::abs(a[r * n + c]) > std::abs(a[pivot * n + c])) pivot = r;
            if (!(std::abs(a[pivot * n + c]) > 1e-300)) return false;
            for (int k = 0; k < n; ++k) std::swap(a[c * n + k], a[pivot * n + k]);
            std::swap(v[c], v[pivot]);
            for (int r = c + 1; r < n; ++r) {
                const double f = a[r * n + c] / a[c * n + c];
                for (int k = c; k < n; ++k) a[r * n + k] -= f * a[c * n + k];
                v[r] -= f * v[c];
            }
        }
        for (int r = n - 1; r >= 0; --r) {
            for (int k = r + 1; k < n; ++k) v[r] -= a[r * n + k] * v[k];
            v[r] /= a[r * n + r];
        }
        for (double x : v)
            if (!std::isfinite(x)) return false;
        return true;
    }

    // Candidates ranked by what each takes away at its best level within
    // what the limits leave (to first order in the level), with that level.
    std::vector<std::pair<double, std::array<double, 3>>> Ranked(const std::vector<double>& shownTotal) const
    {
        // The seats' deviations about their means, weighed as the cost
        // counts them, at each fit point.
        const std::vector<double> weights = SeatWeights(shownTotal, true);
        std::vector<double> e(floor.size(), 0.0);
        for (std::size_t s = 0; s < seats.size(); ++s) {
            const Seat& seat = seats[s];
            double mean = 0.0;
            for (std::size_t k = 0; k < seat.d.size(); ++k) mean += seat.d[k] + shownTotal[fitIndex[seat.at[k]]];
            mean /= static_cast<double>(seat.d.size());
            for (std::size_t k = 0; k < seat.d.size(); ++k)
                e[seat.at[k]] += weights[s] * (seat.d[k] + shownTotal[fitIndex[seat.at[k]]] - mean);
        }
        std::vector<std::pair<double, std::array<double, 3>>> ranked;
        for (const Candidate& cand : candidates) {
            double a = 0.0, norm = 0.0;
            for (std::size_t k = 0; k < e.size(); ++k) a += e[k] * cand.raw[k];
            for (std::size_t s = 0; s < seats.size(); ++s) norm += weights[s] * cand.norms[s];
            if (!(norm > 1e-12)) continue;
            double g = -a / norm;
            if (g > 0.0) g = std::min({g, gMax, gMax - shownTotal[cand.centre]});
            if (g < 0.0) {
                g = std::max(g, -13.0);
                for (std::size_t k = 0; k < floor.size(); ++k)
                    if (cand.raw[k] > 0.01)
                        g = std::max(g, std::min(0.0, (floor[k] - shownTotal[fitIndex[k]]) / cand.raw[k]));
            }
            const double gain = 2.0 * g * a + g * g * norm;
            if (gain < 0.0) ranked.push_back({gain, {std::log(cand.f), std::log(cand.q), g}});
        }
        std::sort(ranked.begin(), ranked.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        return ranked;
    }

    // Adds one of the `choose` best candidates (of different frequencies)
    // and refines; false when none helps.
    bool AddSmooth(Smooth& s, int choose, std::uint64_t& rng) const
    {
        const auto ranked = Ranked(SmoothTotal(s));
        std::vector<std::array<double, 3>> picks;
        for (const auto& [gain, x] : ranked) {
            if (static_cast<int>(picks.size()) >= choose) break;
            bool near = false;
            for (const auto& p : picks) near |= std::abs(p[0] - x[0]) < 0.1;
            if (!near) picks.push_back(x);
        }
        if (picks.empty()) return false;
        const int i = std::min(static_cast<int>(picks.size()) - 1,
                               static_cast<int>((Uniform(rng) + 1.0) / 2.0 * static_cast<double>(picks.size())));
        Smooth t = s;
        t.x.push_back(picks[i]);
        Refine(t, 20);
        if (!(Score(t) < Score(s))) return false;
        s = std::move(t);
        return true;
    }

    Smooth GreedySmooth(int choose, std::uint64_t& rng) const
    {
        Smooth s;
        s.cost = SmoothCost(SmoothTotal(s));
        while (static_cast<int>(s.x.size()) < maxBands && AddSmooth(s, choose, rng)) {}
        Refine(s, 60);
        return s;
    }

    void PerturbSmooth(Smooth& s, std::uint64_t& rng) const
    {
        if (s.x.empty() || Uniform(rng) < -0.3) {
            // Take out a band (or none, with a free slot) and place one again.
            if (!s.x.empty() && static_cast<int>(s.x.size()) == maxBands) {
                const std::size_t b =
                    std::min(s.x.size() - 1,
                             static_cast<std::size_t>((Uniform(rng) + 1.0) / 2.0 * static_cast<double>(s.x.size())));
                s.x.erase(s.x.begin() + static_cast<std::ptrdiff_t>(b));
            }
            AddSmooth(s, 5, rng);
            return;
        }
        // Shake one or two bands.
        const int shaken = Uniform(rng) < 0.0 ? 1 : 2;
        for (int k = 0; k < shaken; ++k) {
            auto& x = s.x[std::min(s.x.size() - 1, static_cast<std::size_t>((Uniform(rng) + 1.0) / 2.0 *
                                                                            static_cast<double>(s.x.size())))];
            x[0] += 0.25 * Normal(rng);
            x[1] += 0.7 * Normal(rng);
            x[2] += 2.0 * Normal(rng);
            x = Clamped(x);
        }
    }

    // --- on the unit's grid ---

    bool Fits(const EqBand& band) const
    {
        return band.frequency >= fLo && band.frequency <= fHi && band.q >= 1 && band.q <= 127 && BandFitsDevice(band);
    }

    State Load(const std::vector<EqBand>& bands) const
    {
        State s;
        s.bands = bands;
        s.total.assign(fit.Size(), 0.0);
        s.checkTotal.assign(check.Size(), 0.0);
        for (const EqBand& b : bands) {
            s.curves.push_back(Curve(b, fit));
            s.checkCurves.push_back(Curve(b, check));
            for (std::size_t k = 0; k < s.total.size(); ++k) s.total[k] += s.curves.back()[k];
            for (std::size_t i = 0; i < s.checkTotal.size(); ++i) s.checkTotal[i] += s.checkCurves.back()[i];
        }
        s.spread = Spread(s.total);
        return s;
    }

    // The bands rounded to device words, then levels taken a word at a time
    // towards 0 dB (the boost that lifts the worst point most, or the cut
    // that takes the point furthest under its floor down most) until both
    // limits hold.
    State OnTheGrid(const Smooth& smooth) const
    {
        std::vector<EqBand> bands(maxBands, EqBand{50, 10, 0});
        for (std::size_t b = 0; b < smooth.x.size(); ++b) {
            const auto& x = smooth.x[b];
            bands[b].frequency = static_cast<std::int16_t>(std::clamp<long>(std::lround(std::exp(x[0])), fLo, fHi));
            bands[b].q = static_cast<std::int16_t>(std::clamp<long>(std::lround(10.0 * std::exp(x[1])), 1, 127));
            bands[b].level = static_cast<std::int16_t>(levels[LevelIndex(static_cast<int>(std::lround(x[2] * 10.0)))]);
        }
        State s = Load(bands);
        while (true) {
            const std::size_t worst = std::max_element(s.checkTotal.begin(), s.checkTotal.end()) - s.checkTotal.begin();
            int pick = -1;
            double most = 0.0;
            if (s.checkTotal[worst] > gMax + 1e-12) {
                for (std::size_t b = 0; b < bands.size(); ++b)
                    if (s.checkCurves[b][worst] > most) most = s.checkCurves[b][worst], pick = static_cast<int>(b);
            } else if (Under(s.total) > 1e-12) {
                std::size_t lowest = 0;
                for (std::size_t k = 0; k < floor.size(); ++k)
                    if (floor[k] - s.total[k] > floor[lowest] - s.total[lowest]) lowest = k;
                for (std::size_t b = 0; b < bands.size(); ++b)
                    if (-s.curves[b][lowest] > most) most = -s.curves[b][lowest], pick = static_cast<int>(b);
            }
            if (pick < 0) return s;
            const int i = LevelIndex(s.bands[pick].level);
            s.bands[pick].level = static_cast<std::int16_t>(levels[i + (i < zero ? 1 : -1)]);
            s = Load(s.bands);
        }
    }

    // Band b of s becomes band (and band b2 becomes band2, if b2 >= 0), if
    // that lowers the deviation (or, with anyway, whatever it does) and
    // keeps both limits.
    bool TryBand(State& s, int b, const EqBand& band, bool anyway = false, int b2 = -1, const EqBand& band2 = {}) const
    {
        if (!Fits(band) || band == s.bands[b]) return false;
        if (b2 >= 0 && (!Fits(band2) || band2 == s.bands[b2])) return false;
        std::vector<double> curve = Curve(band, fit), curve2;
        std::vector<double> total = s.total;
        for (std::size_t k = 0; k < total.size(); ++k) total[k] += curve[k] - s.curves[b][k];
        if (b2 >= 0) {
            curve2 = Curve(band2, fit);
            for (std::size_t k = 0; k < total.size(); ++k) total[k] += curve2[k] - s.curves[b2][k];
        }
        const double spread = Spread(total);
        if (!anyway && !(spread < s.spread - 1e-12)) return false;
        if (Under(total) > 1e-12) return false;
        std::vector<double> checkCurve = Curve(band, check), checkCurve2;
        if (b2 >= 0) checkCurve2 = Curve(band2, check);
        std::vector<double> checkTotal = s.checkTotal;
        for (std::size_t i = 0; i < checkTotal.size(); ++i) {
            checkTotal[i] += checkCurve[i] - s.checkCurves[b][i];
            if (b2 >= 0) checkTotal[i] += checkCurve2[i] - s.checkCurves[b2][i];
            if (checkTotal[i] > gMax + 1e-12) return false;
        }
        s.bands[b] = band;
        s.curves[b] = std::move(curve);
        s.checkCurves[b] = std::move(checkCurve);
        if (b2 >= 0) {
            s.bands[b2] = band2;
            s.curves[b2] = std::move(curve2);
            s.checkCurves[b2] = std::move(checkCurve2);
        }
        s.total = std::move(total);
        s.checkTotal = std::move(checkTotal);
        s.spread = spread;
        return true;
    }

    int LevelIndex(int word) const
    {
        const auto it = std::lower_bound(levels.begin(), levels.end(), word);
        if (it == levels.end()) return static_cast<int>(levels.size()) - 1;
        return static_cast<int>(it - levels.begin());
    }
    EqBand Moved(const EqBand& band, int field, int steps) const
    {
        EqBand m = band;
        if (field == 0) {
            m.frequency = static_cast<std::int16_t>(band.frequency + steps);
        } else if (field == 1) {
            // Q in steps of about 3 % (at least a tenth).
            const int q = static_cast<int>(std::lround(band.q * std::pow(1.03, steps)));
            m.q = static_cast<std::int16_t>(q == band.q ? band.q + (steps > 0 ? 1 : -1) : q);
        } else {
            const int i = std::clamp(LevelIndex(band.level) + steps, 0, static_cast<int>(levels.size()) - 1);
            m.level = static_cast<std::int16_t>(levels[i]);
        }
        return m;
    }

    // Integer pattern search to a local minimum.
    void Descend(State& s) const
    {
        const int n = static_cast<int>(s.bands.size());
        for (int step : {8, 4, 2, 1}) {
            bool moved = true;
            while (moved) {
                moved = false;
                for (int b = 0; b < n; ++b) {
                    if (s.bands[b].level == 0) continue;
                    for (int field = 0; field < 3; ++field)
                        for (int dir : {-1, 1}) moved |= TryBand(s, b, Moved(s.bands[b], field, dir * step));
                }
                if (moved || step != 1) continue;
                // Two fields at once, a step each.
                for (int b = 0; b < n; ++b) {
                    if (s.bands[b].level == 0) continue;
                    for (int f1 = 0; f1 < 3; ++f1)
                        for (int f2 = f1 + 1; f2 < 3; ++f2)
                            for (int d1 : {-1, 1})
                                for (int d2 : {-1, 1}) moved |= TryBand(s, b, Moved(Moved(s.bands[b], f1, d1), f2, d2));
                }
                // Two bands' levels at once: where a limit binds, one gives
                // what the other takes.
                for (int b = 0; b < n; ++b)
                    for (int b2 = b + 1; b2 < n; ++b2) {
                        if (s.bands[b].level == 0 || s.bands[b2].level == 0) continue;
                        for (int d1 : {-1, 1})
                            for (int d2 : {-1, 1})
                                moved |= TryBand(s, b, Moved(s.bands[b], 2, d1), false, b2, Moved(s.bands[b2], 2, d2));
                    }
            }
        }
    }

    // Puts a new band into slot b (taking out what it held): one of the best
    // candidates, at its best level within the limits. False when none helps.
    bool Place(State& s, int b, std::uint64_t& rng) const
    {
        State base = s;
        if (base.bands[b].level != 0) {
            EqBand off = base.bands[b];
            off.level = 0;
            if (!TryBand(base, b, off, true)) return false;
        }
        std::vector<double> shownTotal(shown.Size(), 0.0);
        for (const EqBand& band : base.bands) {
            const std::vector<double> curve = Curve(band, shown);
            for (std::size_t i = 0; i < curve.size(); ++i) shownTotal[i] += curve[i];
        }
        const auto ranked = Ranked(shownTotal);
        std::vector<State> tried;
        for (std::size_t r = 0; r < ranked.size() && r < 40 && tried.size() < 3; ++r) {
            const auto& x = ranked[r].second;
            State t = base;
            EqBand band{static_cast<std::int16_t>(std::lround(std::exp(x[0]))),
                        static_cast<std::int16_t>(std::clamp<long>(std::lround(10.0 * std::exp(x[1])), 1, 127)), 0};
            int index = zero;
            for (int step : {32, 16, 8, 4, 2, 1}) {
                bool moved = true;
                while (moved) {
                    moved = false;
                    for (int dir : {-1, 1}) {
                        const int i = index + dir * step;
                        if (i < 0 || i >= static_cast<int>(levels.size())) continue;
                        band.level = static_cast<std::int16_t>(levels[i]);
                        if (TryBand(t, b, band)) {
                            index = i;
                            moved = true;
                        }
                    }
                }
            }
            if (t.bands[b].level != 0 && Score(t) < Score(base)) tried.push_back(std::move(t));
        }
        if (tried.empty()) return false;
        const int pick = static_cast<int>(static_cast<double>(tried.size()) * (Uniform(rng) + 1.0) / 2.0);
        s = std::move(tried[std::min(pick, static_cast<int>(tried.size()) - 1)]);
        return true;
    }

    void Perturb(State& s, std::uint64_t& rng) const
    {
        const int n = static_cast<int>(s.bands.size());
        const int b = std::min(n - 1, static_cast<int>((Uniform(rng) + 1.0) / 2.0 * n));
        if (Uniform(rng) < 0.0 || s.bands[b].level == 0) {
            // Take a band out and place one again where it helps most.
            Place(s, b, rng);
            return;
        }
        // Move a band a long way and let the others follow; its level goes
        // towards 0 dB until the limits hold.
        EqBand m = s.bands[b];
        m.frequency = static_cast<std::int16_t>(
            std::clamp(static_cast<int>(std::lround(m.frequency * std::pow(2.0, 0.3 * Uniform(rng)))), fLo, fHi));
        m.q = static_cast<std::int16_t>(
            std::clamp(static_cast<int>(std::lround(m.q * std::pow(2.0, Uniform(rng)))), 1, 127));
        int index = std::clamp(LevelIndex(m.level) + static_cast<int>(std::lround(15.0 * Uniform(rng))), 0,
                               static_cast<int>(levels.size()) - 1);
        while (true) {
            m.level = static_cast<std::int16_t>(levels[index]);
            if (index == zero || TryBand(s, b, m, true)) break;
            index += index < zero ? 1 : -1;
        }
        if (index == zero) TryBand(s, b, m, true);
    }

    int maxBands;
    std::vector<int> fitIndex;  // the shown point of each fit point
    std::vector<Seat> seats;
    Grid fit, shown, check;
    std::vector<double> floor;  // the lowest gain the EQ may have at each fit point
    double gMax = 0.0;
    int fLo = 15, fHi = 127;  // where the bands may lie
    std::vector<int> levels;  // the level words the unit gives back, ascending
    int zero = 0;
    std::vector<Candidate> candidates;
};
