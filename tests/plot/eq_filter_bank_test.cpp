#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "plot/eq_filter_bank.h"
#include "plot/response_grid.h"

namespace {

constexpr int kWidth = 579;

void Design(EqFilterBank& bank, int k, float f, float q, float level)
{
    bank.designFrequency = f;
    bank.designQ = q;
    bank.designLevel = level;
    DesignPeakingSection(bank, k);
}

std::vector<float> Response(const EqFilterBank& bank, int n, int first, int last)
{
    std::vector<float> out(n, 12345.0f);
    ComputeResponse(bank, out.data(), n, first, last);
    return out;
}

int NearestGridPoint(int n, float f)
{
    const ResponseGrid grid(n);
    int best = 0;
    for (int i = 1; i < n; ++i) {
        if (std::fabs(grid.Frequency(i) - f) < std::fabs(grid.Frequency(best) - f)) best = i;
    }
    return best;
}

std::uint32_t Bits(float v)
{
    std::uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// A bank with all eight bands in use, boosts and cuts, narrow and wide.
EqFilterBank MixedBank()
{
    EqFilterBank bank;
    ResetFilterBank(bank);
    const float f[8] = {20, 25, 32, 40, 50, 63, 80, 100};
    const float q[8] = {0.5f, 1.0f, 2.0f, 4.5f, 1.0f, 0.7f, 10.0f, 1.3f};
    const float level[8] = {6.0f, -3.0f, 2.5f, -13.0f, 4.0f, -6.5f, 3.0f, -1.0f};
    for (int k = 0; k < 8; ++k) Design(bank, k, f[k], q[k], level[k]);
    return bank;
}

TEST(EqFilterBankTest, ResetGivesEightIdentitySectionsAtEightKilohertz)
{
    EqFilterBank bank;
    bank.count = 3;
    bank.sampleRate = 44100;
    bank.sections[5] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    ResetFilterBank(bank);
    EXPECT_EQ(bank.count, 8);
    EXPECT_EQ(bank.sampleRate, 8000);
    for (const BiquadSection& s : bank.sections) {
        EXPECT_EQ(s.b0, 1.0f);
        EXPECT_EQ(s.b1, 0.0f);
        EXPECT_EQ(s.b2, 0.0f);
        EXPECT_EQ(s.a1, 0.0f);
        EXPECT_EQ(s.a2, 0.0f);
    }
}

TEST(EqFilterBankTest, IdentityBankIsZeroDecibelsForAnyRun)
{
    EqFilterBank bank;
    ResetFilterBank(bank);
    const int runs[][2] = {{0, 8}, {0, 1}, {7, 8}, {3, 6}, {4, 4}};
    for (const auto& run : runs) {
        for (float v : Response(bank, kWidth, run[0], run[1])) {
            ASSERT_EQ(v, 0.0f) << run[0] << ".." << run[1];
        }
    }
}

TEST(EqFilterBankTest, DesignMatchesSinglePrecisionReference)
{
    // 50 Hz, Q 1, +6 dB, rounded to single at every step of the design;
    // reference bits computed independently.
    EqFilterBank bank;
    Design(bank, 2, 50.0f, 1.0f, 6.0f);
    const BiquadSection& s = bank.sections[2];
    EXPECT_EQ(Bits(s.a1), 0xbffc4be6u);
    EXPECT_EQ(Bits(s.a2), 0x3f78fb78u);
    EXPECT_EQ(Bits(s.b0), 0x3f81bf01u);
    EXPECT_EQ(Bits(s.b1), 0xbffc4be6u);
    EXPECT_EQ(Bits(s.b2), 0x3f757d76u);
    // Only section 2 changed.
    EXPECT_EQ(bank.sections[1].b0, 1.0f);
    EXPECT_EQ(bank.sections[3].a1, 0.0f);
}

TEST(EqFilterBankTest, ResponseMatchesSinglePrecisionReference)
{
    // The same section's curve at 579 points, worked out independently with
    // the same roundings.
    EqFilterBank bank;
    Design(bank, 0, 50.0f, 1.0f, 6.0f);
    const std::vector<float> curve = Response(bank, kWidth, 0, 1);
    EXPECT_EQ(curve[0], 0.6218079328536987f);
    EXPECT_EQ(curve[100], 1.636854887008667f);
    EXPECT_EQ(curve[269], 5.999989032745361f);
    EXPECT_EQ(curve[300], 5.5446600914001465f);
    EXPECT_EQ(curve[578], 0.426410973072052f);
}

TEST(EqFilterBankTest, ZeroDecibelSectionIsFlatWithinItsRounding)
{
    // Every whole frequency of the axis and every Q the controls give. With
    // a level of 0 dB the design gives b1 = a1 and b2 = a2, but b0 =
    // single((1 + alpha) / single(1 + alpha)) may miss 1 by half an ulp
    // (6e-8). The curve divides that miss by the denominator's magnitude,
    // which shrinks as Q grows and the poles near the unit circle (most at
    // low frequencies), so the flat line bends by up to about 0.0018 dB per
    // unit of Q: 0.036 dB at 15 Hz and Q 20. The bound allows 0.002 dB per
    // unit of Q.
    std::vector<float> curve(kWidth);
    for (int f = 15; f <= 200; ++f) {
        for (int tenths = 1; tenths <= 200; ++tenths) {
            const float q = static_cast<float>(tenths / 10.0);
            EqFilterBank bank;
            ResetFilterBank(bank);
            Design(bank, 0, static_cast<float>(f), q, 0.0f);
            ASSERT_EQ(bank.sections[0].a1, bank.sections[0].b1) << f << " Hz, Q " << q;
            ComputeResponse(bank, curve.data(), kWidth, 0, 1);
            const float bound = 0.002f * q;
            for (float v : curve) ASSERT_LE(std::fabs(v), bound) << f << " Hz, Q " << q;
        }
    }
}

TEST(EqFilterBankTest, PeakReachesItsLevelAndFallsOffSymmetrically)
{
    EqFilterBank bank;
    Design(bank, 0, 50.0f, 1.0f, 6.0f);
    const std::vector<float> curve = Response(bank, kWidth, 0, 1);
    const int centre = NearestGridPoint(kWidth, 50.0f);
    EXPECT_NEAR(curve[centre], 6.0f, 0.01f);
    EXPECT_EQ(*std::max_element(curve.begin(), curve.end()), curve[centre]);

    // One octave either side (ppo columns away) lie level within a tenth of
    // a dB, and well below the peak.
    const int octave = static_cast<int>(ResponseGrid::PointsPerOctave(kWidth));
    EXPECT_NEAR(curve[centre - octave], curve[centre + octave], 0.1f);
    EXPECT_LT(curve[centre + octave], 4.0f);
    EXPECT_GT(curve[centre + octave], 1.0f);
}

TEST(EqFilterBankTest, HigherQIsNarrower)
{
    EqFilterBank bank;
    Design(bank, 0, 50.0f, 1.0f, 6.0f);
    Design(bank, 1, 50.0f, 4.0f, 6.0f);
    const int away = NearestGridPoint(kWidth, 70.0f);
    EXPECT_LT(Response(bank, kWidth, 1, 2)[away], Response(bank, kWidth, 0, 1)[away] - 1.0f);
}

TEST(EqFilterBankTest, TotalIsTheSumOfTheBands)
{
    const EqFilterBank bank = MixedBank();
    const std::vector<float> total = Response(bank, kWidth, 0, 8);
    std::vector<double> sum(kWidth, 0.0);
    for (int k = 0; k < 8; ++k) {
        const std::vector<float> band = Response(bank, kWidth, k, k + 1);
        for (int i = 0; i < kWidth; ++i) sum[i] += band[i];
    }
    for (int i = 0; i < kWidth; ++i) ASSERT_NEAR(total[i], sum[i], 0.002) << "point " << i;
}

TEST(EqFilterBankTest, WritesExactlyNPoints)
{
    const EqFilterBank bank = MixedBank();
    for (int n : {1, 2, 579}) {
        std::vector<float> out(n + 4, 12345.0f);
        ComputeResponse(bank, out.data(), n, 0, 8);
        for (int i = 0; i < n; ++i) ASSERT_NE(out[i], 12345.0f);
        for (int i = n; i < n + 4; ++i) ASSERT_EQ(out[i], 12345.0f) << "n = " << n;
    }
    // n = 1 is the single point 15 Hz: the same value as point 0 of any width.
    EXPECT_EQ(Response(bank, 1, 0, 8)[0], Response(bank, kWidth, 0, 8)[0]);
    // Nothing to write, nothing written.
    float untouched = 12345.0f;
    ComputeResponse(bank, &untouched, 0, 0, 8);
    ComputeResponse(bank, &untouched, -5, 0, 8);
    EXPECT_EQ(untouched, 12345.0f);
}

TEST(EqFilterBankTest, RunsBeyondTheBankAreLimitedToIt)
{
    const EqFilterBank bank = MixedBank();
    EXPECT_EQ(Response(bank, kWidth, -3, 20), Response(bank, kWidth, 0, 8));
    EXPECT_EQ(Response(bank, kWidth, 6, 2), std::vector<float>(kWidth, 0.0f));
}

TEST(EqFilterBankTest, CurveNeverGoesBelowMinusOneHundred)
{
    EqFilterBank bank;
    // Deep, narrow notches stacked on one frequency.
    for (int k = 0; k < 8; ++k) Design(bank, k, 50.0f, 0.5f, -200.0f);
    const std::vector<float> curve = Response(bank, kWidth, 0, 8);
    EXPECT_EQ(*std::min_element(curve.begin(), curve.end()), -100.0f);
    EXPECT_EQ(curve[NearestGridPoint(kWidth, 50.0f)], -100.0f);
}

TEST(EqFilterBankTest, QOfZeroOrBelowGivesAFlatSection)
{
    for (float q : {0.0f, -0.0f, -1.0f, -20.0f, NAN}) {
        EqFilterBank bank;
        Design(bank, 4, 63.0f, 1.0f, 6.0f);  // something to overwrite
        Design(bank, 4, 63.0f, q, 6.0f);
        const BiquadSection& s = bank.sections[4];
        EXPECT_EQ(s.b0, 1.0f) << q;
        EXPECT_EQ(s.a1, 0.0f) << q;
        for (float v : Response(bank, kWidth, 0, 8)) ASSERT_EQ(v, 0.0f) << "Q " << q;
    }
}

TEST(EqFilterBankTest, ExtremeTypedValuesKeepCurvesFinite)
{
    const struct {
        float f, q, level;
    } cases[] = {
        {50, 1, 2000},                    // the boost overflows single precision
        {50, 1, -2000}, {50, 1e-30f, 6},  // a vanishing Q
        {50, 1e30f, 6}, {0, 1, 6},        // no frequency
        {-80, 1, 6},    {4000, 1, 6},     // at the model's Nyquist limit
        {1e9f, 1, 6},   {50, 1, NAN},    {NAN, 1, 6},
    };
    for (const auto& c : cases) {
        EqFilterBank bank;
        for (int k = 0; k < 8; ++k) Design(bank, k, c.f, c.q, c.level);
        for (float v : Response(bank, kWidth, 0, 8)) {
            ASSERT_TRUE(std::isfinite(v)) << c.f << " Hz, Q " << c.q << ", " << c.level << " dB";
            ASSERT_GE(v, -100.0f);
        }
    }
    // A huge but finite stack of boosts caps rather than overflowing.
    EqFilterBank bank;
    for (int k = 0; k < 8; ++k) Design(bank, k, 50.0f, 1.0f, 300.0f);
    const std::vector<float> curve = Response(bank, kWidth, 0, 8);
    const float peak = *std::max_element(curve.begin(), curve.end());
    EXPECT_TRUE(std::isfinite(peak));
    EXPECT_GT(peak, 380.0f);
}

TEST(EqFilterBankTest, PlotsWiderThanAThousandPixels)
{
    const EqFilterBank bank = MixedBank();
    for (int n : {1001, 2400, 5000}) {
        std::vector<float> out(n + 1, 12345.0f);
        ComputeResponse(bank, out.data(), n, 0, 8);
        EXPECT_EQ(out[n], 12345.0f) << n;
        for (int i = 0; i < n; ++i) ASSERT_TRUE(std::isfinite(out[i])) << n << ": " << i;
    }
    // Twice the width puts point 2i on the frequency of point i, so the
    // wide curve holds the narrow one exactly, to its last point.
    const std::vector<float> wide = Response(bank, 2400, 0, 8);
    const std::vector<float> narrow = Response(bank, 1200, 0, 8);
    for (int i = 0; i < 1200; ++i) ASSERT_EQ(wide[2 * i], narrow[i]) << i;
}

}  // namespace

TEST(EqFilterBankTest, ResponseAtGivenFrequenciesMatchesTheGridCurveThere)
{
    // At the grid's own frequencies the two evaluations agree to the bit,
    // for the total and for single bands; the run is limited the same way.
    const EqFilterBank bank = MixedBank();
    const ResponseGrid grid(kWidth);
    std::vector<float> frequencies(kWidth);
    for (int i = 0; i < kWidth; ++i) frequencies[i] = grid.Frequency(i);
    const int runs[][2] = {{0, 8}, {3, 4}, {6, 20}, {-2, 1}, {5, 5}};
    for (const auto& run : runs) {
        const std::vector<float> expected = Response(bank, kWidth, run[0], run[1]);
        std::vector<float> at(kWidth, 12345.0f);
        ComputeResponseAt(bank, frequencies.data(), at.data(), kWidth, run[0], run[1]);
        for (int i = 0; i < kWidth; ++i)
            ASSERT_EQ(Bits(at[i]), Bits(expected[i])) << run[0] << ".." << run[1] << " at " << i;
    }
    // Off the grid: a +6 dB band reaches its level at its own frequency.
    EqFilterBank one;
    Design(one, 0, 47.0f, 2.0f, 6.0f);
    const float f[] = {47.0f, 15.0f, 200.0f};
    float out[3] = {};
    ComputeResponseAt(one, f, out, 3, 0, 8);
    EXPECT_NEAR(out[0], 6.0f, 0.01f);
    EXPECT_LT(out[1], 0.5f);
    EXPECT_LT(out[2], 0.5f);
}
