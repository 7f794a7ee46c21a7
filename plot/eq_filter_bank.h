#pragma once
// Display model of the eight parametric EQ bands: one peaking biquad per
// band, designed at a nominal 8000 Hz, evaluated on the ResponseGrid.
// The subwoofer does the real filtering; this only draws it.

#include <array>

// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
// Default-constructed it is the identity (flat 0 dB) section.
struct BiquadSection {
    float a1 = 0.0f;
    float a2 = 0.0f;
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
};

inline constexpr int kEqBandCount = 8;

struct EqFilterBank {
    std::array<BiquadSection, kEqBandCount> sections{};
    // Staged inputs of the next DesignPeakingSection; meaningless between designs.
    float designFrequency = 0.0f;  // Hz
    float designQ = 1.0f;
    float designLevel = 0.0f;  // dB
    int count = kEqBandCount;
    int sampleRate = 8000;  // Hz
};

// Eight identity sections at 8000 Hz.
void ResetFilterBank(EqFilterBank& bank);

// Designs section k (0..7) from the staged frequency, Q and level. A Q of 0
// or below (or not a number), or inputs so extreme that a coefficient is not
// finite, give the identity section: such a band has no defined shape, and
// a flat curve is the honest picture of it. k out of range changes nothing.
void DesignPeakingSection(EqFilterBank& bank, int k);

// Writes n magnitudes in dB into out: the cascade of sections first..last-1
// on the n-point ResponseGrid. The run is limited to the bank's sections.
// Values never go below -100 dB; a response beyond single range is capped
// (about +385 dB) instead of becoming infinite. Any n works; nothing is
// allocated.
void ComputeResponse(const EqFilterBank& bank, float* out, int n, int first, int last);

// The same cascade at n given frequencies (Hz) instead of the grid's: the
// EQ's gain at the points of a measurement.
void ComputeResponseAt(const EqFilterBank& bank, const float* frequencies, float* out, int n, int first, int last);
