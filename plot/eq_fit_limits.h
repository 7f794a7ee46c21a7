#pragma once
// The fit's two hard limits, set on the problem and checked: the boost
// limit (no point of the EQ above the maximum boost, 0 dB with cuts only,
// at BoostCheckFrequencies) and the level limit (no measured point of the
// range cut deeper than its floor, EqFitCutLimits); and the problem a
// little inside both, where the continuous search ends so that its bands,
// rounded to the unit's grid, need little mending. Internal to the fit.

#include <vector>

#include "plot/eq_fit.h"
#include "plot/eq_fit_model.h"

namespace eqfit {

// The lowest gain the EQ may have at each point: as far down as the point
// lies above the median of the levels, and kCutSlackDb more. Peaks come down
// to the bulk of the response, the bulk stays where it is (so does the
// output level), and nothing is pulled down to meet a null or a crossover's
// roll-off: relative to the bulk, a null rises by the boost at most. The
// slack lets a band's skirts reach into the bulk a little, as a mode's do.
std::vector<double> CutFloors(const std::vector<double>& levels);

// Sets both limits on p for options, whose range holds levels (measured
// minus target at p's points in the range, as PointsInRange gives them).
void SetLimits(Problem& p, const EqFitOptions& options, const std::vector<double>& levels);

// p with both limits moved inwards by about what rounding a band to whole
// hertz, tenths of Q and tenths of a dB moves it: where the continuous
// search ends, so that the search on device words starts close to a state
// that holds them.
Problem InsideLimits(Problem p);

}  // namespace eqfit
