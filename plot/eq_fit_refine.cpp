/*
 * Scores sets of bands and refines them. FitCost wraps a Problem; its cost is the spread of level
 * plus EQ about its mean at the in-range points. To that it adds a quadratic penalty for each
 * shown point above gMax and for each in-range point below its floor. Refine runs
 * Levenberg-Marquardt on log frequency, log Q and level of the bands from first on, holding the
 * earlier ones fixed. Each iteration adds penalty rows only where a limit is currently broken,
 * forms the normal equations, and raises lambda until a step lowers the cost. level, fitIndex and
 * floor must have equal lengths.
 */
#include "plot/eq_fit_refine.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace eqfit {

namespace {

// The penalty weight is relative to the spread's units, dB² summed: 0.1 dB over the limit costs
// 1e4 · 0.01 = 100.
constexpr double kBoostPenalty = 1e4;
constexpr double kCutPenalty = 1e4;  // per point under its floor

// Solves m x = v in place (v becomes x) by Gaussian elimination with
// partial pivoting; false when m is singular.
bool Solve(std::vector<double>& m, std::vector<double>& v, int n)
{
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        for (int row = col + 1; row < n; ++row)
            if (std::abs(m[row * n + col]) > std::abs(m[pivot * n + col])) pivot = row;
        // A pivot this small is treated as singular; the caller then raises lambda and tries
        // again.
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
    // A solution containing infinities or NaN is reported as a failure just like a singular
    // matrix.
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

}  // namespace

FitCost::FitCost(Problem p) : problem(std::move(p))
{
    n = static_cast<double>(problem.level.size());
    // start is the spread with no EQ. Both the band worth threshold and Score scale from it.
    start = Spread(problem.level, Zeros(), &problem.fitIndex);
}

std::vector<double> FitCost::Zeros() const { return std::vector<double>(problem.shown.size(), 0.0); }

std::vector<double> FitCost::Total(const std::vector<Band>& bands) const
{
    std::vector<double> total = Zeros();
    AddBands(bands, 0, problem.shown, total);
    return total;
}

double FitCost::CostOf(const std::vector<double>& total) const
{
    double cost = Spread(problem.level, total, &problem.fitIndex);
    for (double g : total) {
        const double over = g - problem.gMax;
        // Only the shown points carry the boost penalty here.
        if (over > 0.0) cost += kBoostPenalty * over * over;
    }
    for (std::size_t k = 0; k < problem.fitIndex.size(); ++k) {
        const double under = problem.floor[k] - total[problem.fitIndex[k]];
        if (under > 0.0) cost += kCutPenalty * under * under;
    }
    return cost;
}

double FitCost::Cost(const std::vector<Band>& bands) const { return CostOf(Total(bands)); }

double FitCost::Score(const std::vector<Band>& bands, double cost) const
{
    // Each band adds kBandWorth · start, the same margin AddBand demands before it keeps a band,
    // so sets of different sizes compare on one scale.
    return cost + kBandWorth * start * static_cast<double>(bands.size());
}

void Refine(const FitCost& fit, std::vector<Band>& bands, int iterations, std::size_t first)
{
    // There are no free bands to refine.
    if (first >= bands.size()) return;
    const int nb = static_cast<int>(bands.size() - first);
    const int np = 3 * nb;
    const std::vector<Point>& points = fit.problem.shown;
    const std::size_t nShown = points.size(), nFit = fit.problem.fitIndex.size();
    std::vector<double> held = fit.Zeros();
    // held is the gain of the fixed bands, computed once, so each trial only recomputes the bands
    // that move.
    AddBands(std::vector<Band>(bands.begin(), bands.begin() + static_cast<std::ptrdiff_t>(first)), 0, points, held);
    std::vector<double> total = held;
    AddBands(bands, first, points, total);
    double cost = fit.CostOf(total);
    double lambda = 1e-2;
    // These bounds in log space match what a band can hold: Q from 0.1 to 12.7, frequency
    // fLo..fHi, and level up to levelHi. fromX clamps every trial into them.
    const double qLo = std::log(kMinQ / 10.0), qHi = std::log(kMaxQ / 10.0);
    const double fLo = std::log(double(fit.problem.fLo)), fHi = std::log(double(fit.problem.fHi));
    const double gLo = kMinLevel / 10.0, gHi = fit.problem.levelHi / 10.0;
    auto fromX = [&](double lf, double lq, double g) {
        return Band{std::exp(std::clamp(lf, fLo, fHi)), std::exp(std::clamp(lq, qLo, qHi)), std::clamp(g, gLo, gHi)};
    };

    std::vector<std::array<std::vector<double>, 3>> slopes(nb);
    std::vector<double> a(static_cast<std::size_t>(np) * np), g(np), colMean(np), rows, r;
    std::vector<const double*> columns(np);
    for (int iteration = 0; iteration < iterations; ++iteration) {
        for (int b = 0; b < nb; ++b) {
            // The slopes are recomputed at the current bands each iteration; columns points into
            // them.
            BandSlopes(bands[first + b], points, slopes[b]);
            for (int k = 0; k < 3; ++k) columns[3 * b + k] = slopes[b][k].data();
        }
        // The rows of the least-squares problem, one array per parameter:
        // the deviation about the mean (residuals and slopes centred),
        // then the penalties where they act.
        const int* fitIndex = fit.problem.fitIndex.data();
        double mean = 0.0;
        for (std::size_t k = 0; k < nFit; ++k) mean += fit.problem.level[k] + total[fitIndex[k]];
        mean /= fit.n;
        for (int c = 0; c < np; ++c) {
            const double* column = columns[c];
            double sum = 0.0;
            for (std::size_t k = 0; k < nFit; ++k) sum += column[fitIndex[k]];
            // The columns are centred because the spread is taken about the mean, so a uniform
            // shift of the EQ has no effect on it.
            colMean[c] = sum / fit.n;
        }
        std::vector<std::size_t> over, under;
        for (std::size_t i = 0; i < nShown; ++i)
            if (total[i] > fit.problem.gMax) over.push_back(i);
        for (std::size_t k = 0; k < nFit; ++k)
            if (total[fit.problem.fitIndex[k]] < fit.problem.floor[k]) under.push_back(k);
        const std::size_t nRows = nFit + over.size() + under.size();
        // Square-root weights, so that a squared row reproduces the 1e4 penalty.
        const double wBoost = std::sqrt(kBoostPenalty), wCut = std::sqrt(kCutPenalty);
        rows.resize(static_cast<std::size_t>(np) * nRows);
        r.resize(nRows);
        for (std::size_t k = 0; k < nFit; ++k) r[k] = fit.problem.level[k] + total[fit.problem.fitIndex[k]] - mean;
        for (std::size_t o = 0; o < over.size(); ++o) r[nFit + o] = wBoost * (total[over[o]] - fit.problem.gMax);
        for (std::size_t u = 0; u < under.size(); ++u)
            r[nFit + over.size() + u] = wCut * (fit.problem.floor[under[u]] - total[fit.problem.fitIndex[under[u]]]);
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
            // g = Jᵀr and a = JᵀJ; a is symmetric, so only its lower half is computed and then
            // mirrored.
            g[i] = Dot(ri, r.data(), nRows);
            for (int j = 0; j <= i; ++j)
                a[i * np + j] = a[j * np + i] = Dot(ri, &rows[static_cast<std::size_t>(j) * nRows], nRows);
        }

        bool accepted = false;
        while (lambda < 1e8) {
            std::vector<double> m = a;
            // The diagonal is scaled by 1 + lambda, plus 1e-9 so that a parameter whose slopes all
            // vanish does not leave the matrix singular.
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
                // Frequency and Q step in log space: a step of 0.1 moves 50 Hz to about 55.3 Hz.
                tried[first + b] =
                    fromX(std::log(from.f) + step[3 * b], std::log(from.q) + step[3 * b + 1], from.g + step[3 * b + 2]);
            }
            std::vector<double> triedTotal = held;
            AddBands(tried, first, points, triedTotal);
            const double triedCost = fit.CostOf(triedTotal);
            // Only a strict fall in cost is taken.
            if (triedCost < cost) {
                const double gainRatio = (cost - triedCost) / cost;
                bands = std::move(tried);
                total = std::move(triedTotal);
                cost = triedCost;
                // After a success lambda eases towards plain Gauss-Newton, but never below 1e-7.
                lambda = std::max(lambda / 3.0, 1e-7);
                // A relative gain of 1e-7 or less keeps the step but ends the iterations.
                accepted = gainRatio > 1e-7;
                break;
            }
            // After a rejected step, the next try is shorter and closer to the gradient direction.
            // Once lambda reaches 1e8 the iteration loop stops.
            lambda *= 4.0;
        }
        if (!accepted) break;
    }
}

}  // namespace eqfit
