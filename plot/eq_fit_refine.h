#pragma once
// Refinement, the continuous search's step that every other builds on: the
// cost the search lowers (the deviation's spread over the range, plus both
// limits as steep penalties at the shown points: the boost limit and each
// point's floor) and Levenberg-Marquardt on the log frequency, log Q and
// level of bands, which takes a set of bands down to the nearest low of that
// cost and never leaves what a band can be. It never raises the cost: a step
// is taken only when it lowers it. Internal to the fit.

#include <cstddef>
#include <vector>

#include "plot/eq_fit_model.h"

namespace eqfit {

// The cost of bands on one problem, with what the search compares by.
struct FitCost {
    explicit FitCost(Problem p);

    std::vector<double> Zeros() const;
    // The bands' gain at the shown points.
    std::vector<double> Total(const std::vector<Band>& bands) const;
    // The spread plus the penalties, for an EQ given at the shown points.
    double CostOf(const std::vector<double>& total) const;
    double Cost(const std::vector<Band>& bands) const;
    // A cost to compare fits with different numbers of bands by: each band
    // has to earn its place.
    double Score(const std::vector<Band>& bands, double cost) const;

    const Problem problem;
    double n = 0.0;      // the points in the range
    double start = 0.0;  // the spread without EQ, what a band's worth is measured against
};

// Levenberg-Marquardt on the log frequency, log Q and level of bands
// first.. (the others held), kept inside what a band can be.
void Refine(const FitCost& fit, std::vector<Band>& bands, int iterations, std::size_t first = 0);

}  // namespace eqfit
