#pragma once
// Rounding to the unit's grid and the search on device words: the
// continuous search's bands rounded to whole hertz, tenths of Q and level
// words the line carries back, then moved a word at a time while the
// deviation falls. Every state the search moves to holds both limits
// exactly (at every point that counts, to kSlack), once Repair has brought
// the rounded bands inside them; Prune takes out the bands not worth their
// place. Internal to the fit.

#include <cstddef>
#include <vector>

#include "model/device_settings.h"
#include "plot/eq_fit_model.h"

namespace eqfit {

// Rounds the bands to device words within what they can be.
std::vector<EqBand> ToWords(const std::vector<Band>& bands, const Problem& p);

// The search on device words: whole hertz, tenths of Q, level words the line
// carries back. Both limits hold in every state it moves to: it walks the
// words a step at a time (and a few steps, and two levels at once) while that
// lowers the deviation.
class WordFit {
public:
    WordFit(const Problem& p, std::vector<EqBand> initial);

    // Steps levels towards 0 dB until both limits hold: at the point most
    // over the boost limit the band that lifts it most, else at the point
    // most under its floor the band that cuts it most. Every level at 0 dB
    // holds both, so this ends.
    void Repair();

    // Moves each word of each band a step or four, and the levels of two
    // neighbouring bands at once, while that lowers the deviation with both
    // limits held, until no move does.
    void Polish();

    // Takes out bands while each takes away less than kBandWorth of the
    // squared deviation without EQ: the one whose loss is least first, the
    // others polished after it.
    void Prune();

    const std::vector<EqBand>& Words() const { return words; }

private:
    // Band b becomes w (and band b2 becomes w2, unless b2 < 0) if that lowers
    // the deviation and both limits hold.
    bool Try(std::size_t b, const EqBand& w, int b2, const EqBand& w2);

    // Moves one word of w by steps; false when that leaves what a band can be.
    bool Step(EqBand& w, int field, int steps) const;

    // Band b becomes w, with the curves given or worked out afresh.
    void Set(std::size_t b, const EqBand& w, const std::vector<double>* fitCurve = nullptr,
             const std::vector<double>* checkCurve = nullptr);

    // Totals summed afresh, so that rounding never builds up.
    void Sum();

    const Problem* problem;
    std::vector<EqBand> words;
    std::vector<std::vector<double>> fitCurves, checkCurves;
    std::vector<double> fitTotal, checkTotal;
    std::vector<double> fit, fit2, check, check2;  // scratch
};

}  // namespace eqfit
