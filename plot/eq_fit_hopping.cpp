#include "plot/eq_fit_hopping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "plot/eq_fit_placement.h"
#include "plot/eq_fit_refine.h"

namespace eqfit {

namespace {

constexpr int kStarts = 2;
constexpr int kHops = 40;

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

// Makes the two bands nearest each other in frequency one, if they are
// of one sign and within 0.4 octave: at their levels' weighted centre,
// the narrower Q, the levels added. False (and bands as they were) if
// not.
bool Merge(const Problem& problem, std::vector<Band>& bands)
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
                 std::clamp(x.g + y.g, kMinLevel / 10.0, problem.levelHi / 10.0)};
    bands.erase(bands.begin() + static_cast<std::ptrdiff_t>(b2));
    return true;
}

// Basin hopping: a band taken out (or two close ones of one sign made
// one) and one of the few that would help most put in, or a band nudged;
// all refined; kept if it pays.
void Hop(const FitCost& fit, const BandPlacement& placement, std::vector<Band>& bands, double& cost, int maxBands,
         std::uint64_t& rng)
{
    for (int hop = 0; hop < kHops && !bands.empty(); ++hop) {
        std::vector<Band> tried = bands;
        const double u = Uniform(rng);
        if (u < 0.55) {
            Band out{};
            const bool merged = u < 0.1 && tried.size() >= 2 && Merge(fit.problem, tried);
            if (!merged) {
                const std::size_t b = Pick(rng, tried.size());
                out = tried[b];
                tried.erase(tried.begin() + static_cast<std::ptrdiff_t>(b));
            }
            double triedCost = fit.Cost(tried);
            if (!placement.AddBand(tried, triedCost, static_cast<int>(Pick(rng, 4)))) continue;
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
            b.f = std::clamp(b.f * std::exp2(0.15 * Normal(rng)), double(fit.problem.fLo), double(fit.problem.fHi));
            b.q = std::clamp(b.q * std::exp2(0.5 * Normal(rng)), kMinQ / 10.0, kMaxQ / 10.0);
            b.g = std::clamp(b.g + Normal(rng), kMinLevel / 10.0, fit.problem.levelHi / 10.0);
        }
        // Most hops lead nowhere: a short refine shows which.
        Refine(fit, tried, 5);
        if (fit.Cost(tried) > 1.02 * cost) continue;
        Refine(fit, tried, 15);
        const double triedCost = fit.Cost(tried);
        if (fit.Score(tried, triedCost) < fit.Score(bands, cost)) {
            bands = std::move(tried);
            cost = triedCost;
        }
    }
    while (static_cast<int>(bands.size()) < maxBands && placement.AddBand(bands, cost)) {}
}

}  // namespace

std::vector<Band> SearchBands(Problem coarse, int maxBands)
{
    const FitCost fit(std::move(coarse));
    std::vector<Band> best;
    if (fit.start <= 1e-9) return best;
    const BandPlacement placement(fit);
    double bestCost = fit.Cost(best);
    // The numbers that choose below come from a fixed seed, so the same
    // input gives the same fit.
    std::uint64_t rng = 0x243F6A8885A308D3ull;
    for (int start = 0; start < kStarts; ++start) {
        // Place bands while any helps: the best each time in the first
        // start, one of the best few in the others.
        std::vector<Band> bands;
        double cost = fit.Cost(bands);
        while (static_cast<int>(bands.size()) < maxBands &&
               placement.AddBand(bands, cost, start == 0 ? -1 : static_cast<int>(Pick(rng, 3)))) {}
        Refine(fit, bands, 40);
        cost = fit.Cost(bands);
        Hop(fit, placement, bands, cost, maxBands, rng);
        if (fit.Score(bands, cost) < fit.Score(best, bestCost)) {
            best = std::move(bands);
            bestCost = cost;
        }
    }
    Refine(fit, best, 80);
    return best;
}

}  // namespace eqfit
