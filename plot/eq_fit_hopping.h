#pragma once
// The continuous search: bands placed one at a time where they help most and
// refined together by Levenberg-Marquardt on log frequency, log Q and level,
// both limits as steep penalties at the shown points (the search on device
// words afterwards holds them exactly, at every point that counts).
// Basin hopping on top: from each start, bands placed and refined, then
// changed at random and refined again, kept when that scores better.
//
// SearchBands gives at most maxBands bands, each worth its place, within
// what a band can be and (to the penalties' weight) both limits. Its random
// choices come from a fixed seed: the same problem always gives the same
// bands. Internal to the fit.

#include <vector>

#include "plot/eq_fit_model.h"

namespace eqfit {

std::vector<Band> SearchBands(Problem coarse, int maxBands);

}  // namespace eqfit
