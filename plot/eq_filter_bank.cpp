#include "plot/eq_filter_bank.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "plot/response_grid.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define VIZO_CLEAR_UPPER_VECTOR_STATE 1
#endif

namespace {

#ifdef VIZO_CLEAR_UPPER_VECTOR_STATE
// Code elsewhere in the process (seen after the GUI library starts up) can
// leave the upper halves of the AVX registers dirty. Every plain SSE
// instruction then waits on them, which made a curve several times slower.
// Clearing the state first costs nothing.
__attribute__((target("avx"))) void ClearUpperVectorState() { _mm256_zeroupper(); }
const bool kHasAvx = __builtin_cpu_supports("avx");
#endif

float Single(double v) { return static_cast<float>(v); }

// 1e-10 in single precision: the -100 dB floor of every curve.
constexpr float kPowerFloor = 1e-10f;

bool AllFinite(const BiquadSection& s)
{
    return std::isfinite(s.a1) && std::isfinite(s.a2) && std::isfinite(s.b0) && std::isfinite(s.b1) &&
           std::isfinite(s.b2);
}

}  // namespace

void ResetFilterBank(EqFilterBank& bank)
{
    bank.count = kEqBandCount;
    bank.sampleRate = 8000;
    bank.sections.fill(BiquadSection{});
}

void DesignPeakingSection(EqFilterBank& bank, int k)
{
    if (k < 0 || k >= kEqBandCount) return;
    const double q = bank.designQ;
    // !(q > 0) also catches NaN.
    if (!(q > 0.0)) {
        bank.sections[k] = BiquadSection{};
        return;
    }
    const double fs = bank.sampleRate;
    const float w0 = Single(bank.designFrequency * response_grid_constants::kTwoPi / fs);
    const float a = Single(std::pow(10.0, static_cast<double>(Single(bank.designLevel / 40.0))));
    const float c = Single(std::cos(static_cast<double>(w0)));
    const float s = Single(std::sin(static_cast<double>(w0)));
    const float alpha = Single(s / static_cast<double>(bank.designQ + bank.designQ));
    const double alphaA = static_cast<double>(alpha) * a;
    const double alphaOverA = static_cast<double>(alpha) / a;
    const float a0 = Single(1.0 + alphaOverA);

    BiquadSection section;
    section.b0 = Single((1.0 + alphaA) / a0);
    section.b1 = Single(-2.0 * c / a0);
    section.b2 = Single((1.0 - alphaA) / a0);
    section.a1 = section.b1;
    section.a2 = Single((1.0 - alphaOverA) / a0);
    bank.sections[k] = AllFinite(section) ? section : BiquadSection{};
}

namespace {

// Magnitude in dB of sections first..last-1 at frequency f: the cascade as a
// product of the section responses, on the -100 dB floor.
float CascadeDb(const EqFilterBank& bank, float f, int first, int last)
{
    const double fs = bank.sampleRate;
    const float w = Single(f * response_grid_constants::kTwoPi / fs);
    const double c = Single(std::cos(static_cast<double>(w)));
    const double s = Single(std::sin(static_cast<double>(w)));
    const double cos2w = c * c - s * s;
    const double sin2w = 2.0 * s * c;

    // Complex arithmetic written out: the library's checked division and
    // multiplication cost more than the rest of the point, and every
    // value here is finite and far from overflow.
    double hr = 1.0;
    double hi = 0.0;
    for (int k = first; k < last; ++k) {
        const BiquadSection& q = bank.sections[k];
        const double nr = q.b0 + q.b1 * c + q.b2 * cos2w;
        const double ni = -q.b1 * s - q.b2 * sin2w;
        const double er = 1.0 + q.a1 * c + q.a2 * cos2w;
        const double ei = -q.a1 * s - q.a2 * sin2w;
        const double e2 = er * er + ei * ei;
        const double qr = (nr * er + ni * ei) / e2;
        const double qi = (ni * er - nr * ei) / e2;
        const double r = hr * qr - hi * qi;
        hi = hr * qi + hi * qr;
        hr = r;
    }

    float p = Single(hr * hr + hi * hi);
    // NaN fails every comparison: it lands on the floor too.
    if (!(p >= kPowerFloor)) p = kPowerFloor;
    if (p > FLT_MAX) p = FLT_MAX;
    return Single(10.0 * static_cast<double>(Single(std::log10(static_cast<double>(p)))));
}

// The run first..last-1 limited to the bank's sections.
void ClampRun(const EqFilterBank& bank, int& first, int& last)
{
    const int count = std::clamp(bank.count, 0, kEqBandCount);
    first = std::clamp(first, 0, count);
    last = std::clamp(last, first, count);
}

}  // namespace

void ComputeResponse(const EqFilterBank& bank, float* out, int n, int first, int last)
{
    if (out == nullptr || n <= 0) return;
#ifdef VIZO_CLEAR_UPPER_VECTOR_STATE
    if (kHasAvx) ClearUpperVectorState();
#endif
    ClampRun(bank, first, last);
    const ResponseGrid grid(n, bank.sampleRate);
    for (int i = 0; i < n; ++i) out[i] = CascadeDb(bank, grid.Frequency(i), first, last);
}

void ComputeResponseAt(const EqFilterBank& bank, const float* frequencies, float* out, int n, int first, int last)
{
    if (frequencies == nullptr || out == nullptr || n <= 0) return;
#ifdef VIZO_CLEAR_UPPER_VECTOR_STATE
    if (kHasAvx) ClearUpperVectorState();
#endif
    ClampRun(bank, first, last);
    for (int i = 0; i < n; ++i) out[i] = CascadeDb(bank, frequencies[i], first, last);
}
