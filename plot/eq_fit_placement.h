#pragma once
// Candidate placement, the continuous search's way of adding a band: on a
// ladder of candidates (whole hertz where the bands can lie, eight widths),
// the band that lowers the cost most at its best level, to first order and
// within what the other bands leave of both limits, the best few tried in
// full. A band is added only when it takes off more than its worth; the
// same bands, cost and pick always add the same band. Internal to the fit.

#include <cstddef>
#include <utility>
#include <vector>

#include "plot/eq_fit_model.h"
#include "plot/eq_fit_refine.h"

namespace eqfit {

class BandPlacement {
public:
    // Shapes of candidate bands per dB of level: whole hertz where the bands
    // can lie, a ladder of widths. The peaking section's curve for -g dB is
    // that for +g dB upside down, so one shape serves both signs.
    explicit BandPlacement(const FitCost& fit);

    // Adds the band that helps most, if one does: candidates ranked by what
    // they take off the cost at their best level, with what the other bands
    // leave of both limits (to first order), the best few of different
    // frequencies tried in full. A candidate that the limits block gives way
    // to the next. With pick, the pick-th of those is put in unseen.
    bool AddBand(std::vector<Band>& bands, double& cost, int pick = -1) const;

private:
    struct Candidate {
        Band band;
        std::vector<double> shape;        // dB per dB of level at the shown points
        std::vector<double> fitShape;     // the same at the points in the range
        std::size_t first = 0, last = 0;  // where that is above 0.01
        double mean;                      // its mean over the points in the range
        double norm;                      // the squared length of its part in the range, mean taken out
    };

    // A candidate's best level and what it takes off the spread there, to
    // first order in its shape, within what the other bands leave of both
    // limits: a boost stops where the EQ would reach the boost limit
    // (nearLimit holds the points that a boost of the highest level could
    // lift over it), a cut where it would reach the floor at a point.
    std::pair<double, double> BestLevel(const Candidate& c, const std::vector<double>& e,
                                        const std::vector<double>& total, const std::vector<double>& room,
                                        const std::vector<std::size_t>& nearLimit) const;

    const FitCost& fit;
    std::vector<Candidate> candidates;
};

}  // namespace eqfit
