/*
 * Picks the next band for the continuous search. The constructor precomputes, from the FitCost's
 * problem, one unit-level shape per whole hertz in fLo..fHi and per width. AddBand measures the
 * current residual and what the existing bands leave of both limits. It ranks every candidate by
 * BestLevel's first-order change in spread, then tries the best few distinct frequencies in full
 * through Refine. A band is kept only if the cost falls by more than kBandWorth times the starting
 * spread. The FitCost is held by reference and must outlive the placement.
 */
#include "plot/eq_fit_placement.h"

#include <algorithm>
#include <cmath>

namespace eqfit {

BandPlacement::BandPlacement(const FitCost& fit) : fit(fit)
{
    static constexpr double kQs[] = {0.5, 0.8, 1.2, 2.0, 3.2, 5.0, 8.0, 12.7};
    for (int f = fit.problem.fLo; f <= fit.problem.fHi; ++f) {
        for (double q : kQs) {
            Candidate c{{static_cast<double>(f), q, 0.0}, {}, {}, 0, 0, 0.0, 0.0};
            BandCurve({static_cast<double>(f), q, 1.0}, fit.problem.shown, c.shape);
            for (int i : fit.problem.fitIndex) c.fitShape.push_back(c.shape[i]);
            c.first = c.fitShape.size();
            for (std::size_t k = 0; k < c.fitShape.size(); ++k)
                if (c.fitShape[k] > 0.01) c.first = std::min(c.first, k), c.last = k + 1;
            for (double v : c.fitShape) c.mean += v;
            c.mean /= fit.n;
            for (double v : c.fitShape) c.norm += (v - c.mean) * (v - c.mean);
            // Candidates nearly flat inside the range, such as those lying wholly outside it, are
            // dropped; this also keeps the division by norm away from zero.
            if (c.norm > 1e-9) candidates.push_back(std::move(c));
        }
    }
}

std::pair<double, double> BandPlacement::BestLevel(const Candidate& c, const std::vector<double>& e,
                                                   const std::vector<double>& total, const std::vector<double>& room,
                                                   const std::vector<std::size_t>& nearLimit) const
{
    // The spread change for level g is 2ga + g²·norm. Because e already has its mean removed,
    // dotting it with the uncentred shape equals dotting it with the centred one. Example: a = -4
    // and norm = 2 give g = 2 dB and a change of -8.
    const double a = Dot(e.data(), c.fitShape.data(), e.size());
    double g = std::clamp(-a / c.norm, kMinLevel / 10.0, fit.problem.levelHi / 10.0);
    if (g > 0.0) {
        const double* shape = c.shape.data();
        const double* t = total.data();
        for (std::size_t i : nearLimit) {
            if (shape[i] <= 0.01) continue;
            // Example: gMax 6, total 5 and shape 0.5 give at most 2 dB. A point already over the
            // limit gives 0.
            const double most = (fit.problem.gMax - t[i]) / shape[i];
            g = most < g ? (most > 0.0 ? most : 0.0) : g;
        }
    } else {
        const double* shape = c.fitShape.data();
        const double* r = room.data();
        for (std::size_t k = c.first; k < c.last; ++k) {
            if (shape[k] <= 0.01) continue;
            // room is never negative, so this is the deepest cut the point allows. Taking the
            // larger of the two keeps the cut shallower.
            const double most = -r[k] / shape[k];
            g = most > g ? most : g;
        }
    }
    return {g, 2.0 * g * a + g * g * c.norm};
}

bool BandPlacement::AddBand(std::vector<Band>& bands, double& cost, int pick) const
{
    const std::vector<double> total = fit.Total(bands);
    std::vector<double> e(fit.problem.level.size());
    double mean = 0.0;
    // e is the residual at the in-range points, with its mean removed below.
    for (std::size_t k = 0; k < e.size(); ++k) mean += e[k] = fit.problem.level[k] + total[fit.problem.fitIndex[k]];
    mean /= fit.n;
    for (double& x : e) x -= mean;
    // How much further the EQ may go down at each point in the range.
    std::vector<double> room(e.size());
    for (std::size_t k = 0; k < room.size(); ++k)
        room[k] = std::max(0.0, total[fit.problem.fitIndex[k]] - fit.problem.floor[k]);
    std::vector<std::size_t> nearLimit;
    for (std::size_t i = 0; i < total.size(); ++i)
        if (total[i] > fit.problem.gMax - fit.problem.levelHi / 10.0) nearLimit.push_back(i);
    // 0.15 in natural log is about 16% in frequency.
    auto near = [](double f1, double f2) { return std::abs(std::log(f1 / f2)) < 0.15; };

    std::vector<std::pair<double, std::size_t>> ranked;
    std::vector<double> level(candidates.size(), 0.0);
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        const auto [g, change] = BestLevel(candidates[c], e, total, room, nearLimit);
        // Levels under 0.05 dB (half a level step) are dropped, and so are changes that are not
        // negative; the !(…) form also drops NaN.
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
        const Candidate& cand = candidates[c];
        // The next ranks near a tried one mostly differ in Q.
        if (std::any_of(triedHz.begin(), triedHz.end(), [&](double f) { return near(f, cand.band.f); })) continue;
        triedHz.push_back(cand.band.f);
        // pick is zero-based over distinct frequencies: with pick 1, the first is skipped and the
        // second is tried and returned at once, without the final joint refine.
        if (pick >= 0 && static_cast<int>(triedHz.size()) <= pick) continue;
        std::vector<Band> tried = bands;
        tried.push_back({cand.band.f, cand.band.q, level[c]});
        // Only the new band moves, for 6 iterations, while the existing bands are held.
        Refine(fit, tried, 6, bands.size());
        if (pick >= 0) {
            const double triedCost = fit.Cost(tried);
            if (!(triedCost < cost - kBandWorth * fit.start)) return false;
            bands = std::move(tried);
            cost = triedCost;
            return true;
        }
        const double triedCost = fit.Cost(tried);
        if (triedCost < bestCost - kBandWorth * fit.start) {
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
        Refine(fit, closest, 10);
        if (fit.Cost(closest) < cost - kBandWorth * fit.start) best = std::move(closest);
    }
    if (best.empty()) return false;
    // The accepted set gets a joint refine of all its bands before its cost is stored.
    Refine(fit, best, 10);
    bands = std::move(best);
    cost = fit.Cost(bands);
    return true;
}

}  // namespace eqfit
