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
        w.frequency = static_cast<std::int16_t>(std::clamp(static_cast<int>(std::lround(b.f)), p.fLo, p.fHi));
        w.q = static_cast<std::int16_t>(std::clamp(static_cast<int>(std::lround(b.q * 10.0)), kMinQ, kMaxQ));
        w.level = static_cast<std::int16_t>(
            NearestFittingLevel(static_cast<int>(std::lround(b.g * 10.0)), kMinLevel, p.levelHi));
        words.push_back(w);
    }
    return words;
}

WordFit::WordFit(const Problem& p, std::vector<EqBand> words) : p_(&p), words_(std::move(words))
{
    for (const EqBand& w : words_) {
        fitCurves_.emplace_back();
        checkCurves_.emplace_back();
        BandCurve(FromWords(w), p_->fit, fitCurves_.back());
        BandCurve(FromWords(w), p_->check, checkCurves_.back());
    }
    Sum();
}

void WordFit::Repair()
{
    while (!words_.empty()) {
        const std::size_t worst = std::max_element(checkTotal_.begin(), checkTotal_.end()) - checkTotal_.begin();
        std::size_t lowest = 0;
        for (std::size_t k = 1; k < fitTotal_.size(); ++k)
            if (fitTotal_[k] - p_->floor[k] < fitTotal_[lowest] - p_->floor[lowest]) lowest = k;
        int band = -1;
        double most = 0.0;
        if (checkTotal_[worst] > p_->gMax + kSlack) {
            for (std::size_t b = 0; b < words_.size(); ++b)
                if (checkCurves_[b][worst] > most) most = checkCurves_[b][worst], band = static_cast<int>(b);
        } else if (fitTotal_[lowest] < p_->floor[lowest] - kSlack) {
            for (std::size_t b = 0; b < words_.size(); ++b)
                if (-fitCurves_[b][lowest] > most) most = -fitCurves_[b][lowest], band = static_cast<int>(b);
        }
        if (band < 0) return;
        EqBand w = words_[band];
        w.level = static_cast<std::int16_t>(TowardsZero(w.level));
        Set(band, w);
    }
}

void WordFit::Polish()
{
    for (int pass = 0; pass < 200; ++pass) {
        bool moved = false;
        for (std::size_t b = 0; b < words_.size(); ++b) {
            if (words_[b].level == 0) continue;
            for (int field = 0; field < 3; ++field)
                for (int step : {1, 4})
                    for (int dir : {-1, 1}) {
                        EqBand w = words_[b];
                        if (Step(w, field, dir * step)) moved |= Try(b, w, -1, {});
                    }
        }
        if (moved) continue;
        // Two levels at once: where a limit binds, one band gives what
        // another takes.
        for (std::size_t b = 0; b < words_.size(); ++b)
            for (std::size_t b2 = 0; b2 < words_.size(); ++b2) {
                if (b2 == b || words_[b].level == 0 || words_[b2].level == 0) continue;
                // Neighbours trade; bands far apart hardly share a point.
                if (std::abs(std::log2(double(words_[b].frequency) / words_[b2].frequency)) > 1.0) continue;
                for (int dir : {-1, 1}) {
                    EqBand w = words_[b], w2 = words_[b2];
                    if (Step(w, 2, dir) && Step(w2, 2, dir)) moved |= Try(b, w, static_cast<int>(b2), w2);
                    w = words_[b], w2 = words_[b2];
                    if (Step(w, 2, dir) && Step(w2, 2, -dir)) moved |= Try(b, w, static_cast<int>(b2), w2);
                }
            }
        if (!moved) break;
    }
}

void WordFit::Prune()
{
    const double worth = kBandWorth * Spread(p_->level, std::vector<double>(p_->level.size(), 0.0));
    while (true) {
        const double spread = Spread(p_->level, fitTotal_);
        int weakest = -1;
        double least = 0.0;
        for (std::size_t b = 0; b < words_.size(); ++b) {
            if (words_[b].level == 0) continue;
            std::vector<double> t = fitTotal_;
            for (std::size_t k = 0; k < t.size(); ++k) t[k] -= fitCurves_[b][k];
            const double loss = Spread(p_->level, t) - spread;
            if (weakest < 0 || loss < least) least = loss, weakest = static_cast<int>(b);
        }
        if (weakest < 0 || least > 10.0 * worth) return;
        WordFit without = *this;
        EqBand w = words_[weakest];
        w.level = 0;
        without.Set(weakest, w);
        without.Repair();
        without.Polish();
        if (Spread(p_->level, without.fitTotal_) > spread + worth) return;
        *this = std::move(without);
    }
}

bool WordFit::Try(std::size_t b, const EqBand& w, int b2, const EqBand& w2)
{
    std::vector<double> t = fitTotal_;
    BandCurve(FromWords(w), p_->fit, fit_);
    for (std::size_t k = 0; k < t.size(); ++k) t[k] += fit_[k] - fitCurves_[b][k];
    if (b2 >= 0) {
        BandCurve(FromWords(w2), p_->fit, fit2_);
        for (std::size_t k = 0; k < t.size(); ++k) t[k] += fit2_[k] - fitCurves_[b2][k];
    }
    const double spread = Spread(p_->level, fitTotal_);
    if (!(Spread(p_->level, t) < spread - 1e-12 * (1.0 + spread))) return false;
    for (std::size_t k = 0; k < t.size(); ++k)
        if (t[k] < p_->floor[k] - kSlack) return false;
    BandCurve(FromWords(w), p_->check, check_);
    if (b2 >= 0) BandCurve(FromWords(w2), p_->check, check2_);
    for (std::size_t i = 0; i < check_.size(); ++i) {
        double g = checkTotal_[i] + check_[i] - checkCurves_[b][i];
        if (b2 >= 0) g += check2_[i] - checkCurves_[b2][i];
        if (g > p_->gMax + kSlack) return false;
    }
    Set(b, w, &fit_, &check_);
    if (b2 >= 0) Set(b2, w2, &fit2_, &check2_);
    return true;
}

bool WordFit::Step(EqBand& w, int field, int steps) const
{
    if (field == 0) {
        const int f = w.frequency + steps;
        if (f < p_->fLo || f > p_->fHi) return false;
        w.frequency = static_cast<std::int16_t>(f);
    } else if (field == 1) {
        const int q = w.q + steps;
        if (q < kMinQ || q > kMaxQ) return false;
        w.q = static_cast<std::int16_t>(q);
    } else {
        int level = w.level + steps;
        if (!LevelWordFits(level)) level += steps > 0 ? 1 : -1;
        if (level > p_->levelHi || !LevelWordFits(level)) return false;
        w.level = static_cast<std::int16_t>(level);
    }
    return true;
}

void WordFit::Set(std::size_t b, const EqBand& w, const std::vector<double>* fitCurve,
                  const std::vector<double>* checkCurve)
{
    words_[b] = w;
    if (fitCurve) {
        fitCurves_[b] = *fitCurve;
        checkCurves_[b] = *checkCurve;
    } else {
        BandCurve(FromWords(w), p_->fit, fitCurves_[b]);
        BandCurve(FromWords(w), p_->check, checkCurves_[b]);
    }
    Sum();
}

void WordFit::Sum()
{
    fitTotal_.assign(p_->fit.size(), 0.0);
    checkTotal_.assign(p_->check.size(), 0.0);
    for (std::size_t b = 0; b < words_.size(); ++b) {
        for (std::size_t k = 0; k < fitTotal_.size(); ++k) fitTotal_[k] += fitCurves_[b][k];
        for (std::size_t i = 0; i < checkTotal_.size(); ++i) checkTotal_[i] += checkCurves_[b][i];
    }
}

}  // namespace eqfit
