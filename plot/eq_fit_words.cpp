/*
 * Turns the continuous fit's bands into device words, then searches over those words. ToWords
 * rounds each band to whole hertz, tenths of Q and a level word. WordFit keeps each band's curve
 * at the fit points and at the check points, side by side with its words, plus the two totals; Set
 * and Sum rebuild these after every change. Repair lowers levels until the limits hold; Polish
 * then moves words only through Try, which takes a move only if it lowers the deviation and keeps
 * both limits. Prune zeroes bands on a copy, repairing and polishing it, and keeps the copy only
 * if it costs little.
 */
#include "plot/eq_fit_words.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace eqfit {

std::vector<EqBand> ToWords(const std::vector<Band>& bands, const Problem& p)
{
    std::vector<EqBand> words;
    for (const Band& b : bands) {
        EqBand w;
        // Each word is rounded, then held to its range before the narrowing cast. For example f
        // 99.6 gives 100 Hz, and q 0.74 gives lround(7.4) = 7 tenths. The level in dB is taken in
        // tenths and handed to NearestFittingLevel with kMinLevel..levelHi.
        w.frequency = static_cast<std::int16_t>(std::clamp(static_cast<int>(std::lround(b.f)), p.fLo, p.fHi));
        w.q = static_cast<std::int16_t>(std::clamp(static_cast<int>(std::lround(b.q * 10.0)), kMinQ, kMaxQ));
        w.level = static_cast<std::int16_t>(
            NearestFittingLevel(static_cast<int>(std::lround(b.g * 10.0)), kMinLevel, p.levelHi));
        words.push_back(w);
    }
    return words;
}

// Each band's two curves are worked out once here. Try, Repair and Prune then read them instead of
// recomputing a band's curve for every candidate.
WordFit::WordFit(const Problem& p, std::vector<EqBand> initial) : problem(&p), words(std::move(initial))
{
    for (const EqBand& w : words) {
        fitCurves.emplace_back();
        checkCurves.emplace_back();
        BandCurve(FromWords(w), problem->fit, fitCurves.back());
        BandCurve(FromWords(w), problem->check, checkCurves.back());
    }
    Sum();
}

void WordFit::Repair()
{
    while (!words.empty()) {
        // worst is the check point with the highest total. lowest is the fit point with the least
        // margin above its own floor, so a point far under a low floor wins over one barely under
        // a high floor.
        const std::size_t worst = std::max_element(checkTotal.begin(), checkTotal.end()) - checkTotal.begin();
        std::size_t lowest = 0;
        for (std::size_t k = 1; k < fitTotal.size(); ++k)
            if (fitTotal[k] - problem->floor[k] < fitTotal[lowest] - problem->floor[lowest]) lowest = k;
        int band = -1;
        double most = 0.0;
        // The boost limit comes first: the floor is looked at only once no check point is over
        // gMax by more than kSlack.
        if (checkTotal[worst] > problem->gMax + kSlack) {
            // most starts at 0, so only a band that actually lifts the worst point (or, below,
            // cuts the lowest point) can be picked.
            for (std::size_t b = 0; b < words.size(); ++b)
                if (checkCurves[b][worst] > most) most = checkCurves[b][worst], band = static_cast<int>(b);
        } else if (fitTotal[lowest] < problem->floor[lowest] - kSlack) {
            for (std::size_t b = 0; b < words.size(); ++b)
                if (-fitCurves[b][lowest] > most) most = -fitCurves[b][lowest], band = static_cast<int>(b);
        }
        // This is reached when both limits hold, or when no band pushes the offending point the
        // wrong way.
        if (band < 0) return;
        EqBand w = words[band];
        w.level = static_cast<std::int16_t>(TowardsZero(w.level));
        Set(band, w);
    }
}

void WordFit::Polish()
{
    // A pass tries every single move first. Pairs are tried only when no single move helped, and
    // the search stops after a pass with no move or after 200 passes.
    for (int pass = 0; pass < 200; ++pass) {
        bool moved = false;
        for (std::size_t b = 0; b < words.size(); ++b) {
            // Bands at level 0 are never moved, so a band Prune has switched off stays off.
            if (words[b].level == 0) continue;
            // field 0 is frequency, 1 is Q and 2 is level. Each is tried one step and four steps
            // each way, and every accepted move changes the state the next try starts from.
            for (int field = 0; field < 3; ++field)
                for (int step : {1, 4})
                    for (int dir : {-1, 1}) {
                        EqBand w = words[b];
                        if (Step(w, field, dir * step)) moved |= Try(b, w, -1, {});
                    }
        }
        if (moved) continue;
        // Two levels at once: where a limit binds, one band gives what
        // another takes.
        for (std::size_t b = 0; b < words.size(); ++b)
            for (std::size_t b2 = 0; b2 < words.size(); ++b2) {
                if (b2 == b || words[b].level == 0 || words[b2].level == 0) continue;
                // Neighbours trade; bands far apart hardly share a point.
                if (std::abs(std::log2(double(words[b].frequency) / words[b2].frequency)) > 1.0) continue;
                for (int dir : {-1, 1}) {
                    EqBand w = words[b], w2 = words[b2];
                    if (Step(w, 2, dir) && Step(w2, 2, dir)) moved |= Try(b, w, static_cast<int>(b2), w2);
                    // Step changed w and w2 in place, so both are reset before the
                    // opposite-direction pair is tried.
                    w = words[b], w2 = words[b2];
                    if (Step(w, 2, dir) && Step(w2, 2, -dir)) moved |= Try(b, w, static_cast<int>(b2), w2);
                }
            }
        if (!moved) break;
    }
}

void WordFit::Prune()
{
    // worth is kBandWorth times the deviation of an all-zero total, which is the deviation with no
    // EQ.
    const double worth = kBandWorth * Deviation(*problem, std::vector<double>(problem->fit.size(), 0.0));
    while (true) {
        const double spread = Deviation(*problem, fitTotal);
        int weakest = -1;
        double least = 0.0;
        for (std::size_t b = 0; b < words.size(); ++b) {
            if (words[b].level == 0) continue;
            std::vector<double> t = fitTotal;
            for (std::size_t k = 0; k < t.size(); ++k) t[k] -= fitCurves[b][k];
            const double loss = Deviation(*problem, t) - spread;
            // loss is how much the deviation rises without band b. It can be negative for a band
            // that hurts the fit, and such a band is then taken first.
            if (weakest < 0 || loss < least) least = loss, weakest = static_cast<int>(b);
        }
        // A band whose loss exceeds ten worths is not even tried, which saves a Repair and Polish
        // on a copy that could not be kept.
        if (weakest < 0 || least > 10.0 * worth) return;
        WordFit without = *this;
        EqBand w = words[weakest];
        w.level = 0;
        without.Set(weakest, w);
        without.Repair();
        without.Polish();
        // The copy is repaired and polished before it is judged, so the other bands get the chance
        // to make up for the lost one.
        if (Deviation(*problem, without.fitTotal) > spread + worth) return;
        *this = std::move(without);
    }
}

bool WordFit::Try(std::size_t b, const EqBand& w, int b2, const EqBand& w2)
{
    std::vector<double> t = fitTotal;
    BandCurve(FromWords(w), problem->fit, fit);
    // The candidate total swaps band b's old curve for the new one, built in scratch space so that
    // nothing is changed unless the move is taken.
    for (std::size_t k = 0; k < t.size(); ++k) t[k] += fit[k] - fitCurves[b][k];
    if (b2 >= 0) {
        BandCurve(FromWords(w2), problem->fit, fit2);
        for (std::size_t k = 0; k < t.size(); ++k) t[k] += fit2[k] - fitCurves[b2][k];
    }
    const double spread = Deviation(*problem, fitTotal);
    // Only a fall larger than a tiny relative margin counts, so rounding noise is never taken as a
    // gain and Polish ends on ties. The negated form also turns down a NaN deviation.
    if (!(Deviation(*problem, t) < spread - 1e-12 * (1.0 + spread))) return false;
    for (std::size_t k = 0; k < t.size(); ++k)
        if (t[k] < problem->floor[k] - kSlack) return false;
    // The check curves are worked out only after the fit-point tests pass.
    BandCurve(FromWords(w), problem->check, check);
    if (b2 >= 0) BandCurve(FromWords(w2), problem->check, check2);
    for (std::size_t i = 0; i < check.size(); ++i) {
        double g = checkTotal[i] + check[i] - checkCurves[b][i];
        if (b2 >= 0) g += check2[i] - checkCurves[b2][i];
        if (g > problem->gMax + kSlack) return false;
    }
    // The scratch curves are handed to Set, so an accepted move is not computed twice.
    Set(b, w, &fit, &check);
    if (b2 >= 0) Set(b2, w2, &fit2, &check2);
    return true;
}

bool WordFit::Step(EqBand& w, int field, int steps) const
{
    if (field == 0) {
        const int f = w.frequency + steps;
        if (f < problem->fLo || f > problem->fHi) return false;
        w.frequency = static_cast<std::int16_t>(f);
    } else if (field == 1) {
        const int q = w.q + steps;
        if (q < kMinQ || q > kMaxQ) return false;
        w.q = static_cast<std::int16_t>(q);
    } else {
        int level = w.level + steps;
        // A level that is not a word the line carries is pushed one more in the same direction; if
        // that is no word either, or it is above levelHi, the step fails.
        if (!LevelWordFits(level)) level += steps > 0 ? 1 : -1;
        if (level > problem->levelHi || !LevelWordFits(level)) return false;
        w.level = static_cast<std::int16_t>(level);
    }
    return true;
}

void WordFit::Set(std::size_t b, const EqBand& w, const std::vector<double>* fitCurve,
                  const std::vector<double>* checkCurve)
{
    words[b] = w;
    // When fitCurve is given, checkCurve must be too: both are copied.
    if (fitCurve) {
        fitCurves[b] = *fitCurve;
        checkCurves[b] = *checkCurve;
    } else {
        BandCurve(FromWords(w), problem->fit, fitCurves[b]);
        BandCurve(FromWords(w), problem->check, checkCurves[b]);
    }
    Sum();
}

void WordFit::Sum()
{
    fitTotal.assign(problem->fit.size(), 0.0);
    checkTotal.assign(problem->check.size(), 0.0);
    for (std::size_t b = 0; b < words.size(); ++b) {
        for (std::size_t k = 0; k < fitTotal.size(); ++k) fitTotal[k] += fitCurves[b][k];
        for (std::size_t i = 0; i < checkTotal.size(); ++i) checkTotal[i] += checkCurves[b][i];
    }
}

}  // namespace eqfit
