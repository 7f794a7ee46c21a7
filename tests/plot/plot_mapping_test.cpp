#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "plot/plot_mapping.h"

namespace {

constexpr std::array<int, 10> kColumns579 = {64, 114, 169, 219, 269, 320, 374, 424, 473, 529};

TEST(GraphMappingTest, WorkedExampleAt579By263)
{
    const float ppo = GraphPointsPerOctave(579);
    EXPECT_EQ(ppo, 154.93854f);
    EXPECT_EQ(GridColumns(ppo), kColumns579);

    const int expectedRows[] = {42, 73, 115, 147, 189, 220};
    for (std::size_t i = 0; i < kGraphGridLevels.size(); ++i) {
        EXPECT_EQ(GraphGridY(kGraphGridLevels[i], 263), expectedRows[i]);
    }

    const auto table = MeasuredFrequencyTable();
    const struct {
        int j;
        float hz;
        int x;
    } points[] = {{0, 15.0f, 0}, {100, 27.35f, 134}, {200, 49.88f, 269}, {300, 90.96f, 403}, {429, 197.45f, 576}};
    for (const auto& p : points) {
        EXPECT_NEAR(table[p.j], p.hz, 0.005f) << "point " << p.j;
        EXPECT_EQ(GraphPointX(table[p.j], ppo), p.x) << "point " << p.j;
    }
    EXPECT_NEAR(table[449], 222.66f, 0.01f);
    // Only 450 entries are filled.
    EXPECT_EQ(table[450], 0.0f);
    EXPECT_EQ(table[499], 0.0f);
}

TEST(GraphMappingTest, LevelsToRows)
{
    const struct {
        float v;
        int y;
    } cases[] = {{0.0f, 0}, {-10.0f, 105}, {-12.5f, 132}, {-25.0f, 263}, {-100.0f, 1052}, {5.0f, -52}, {0.001f, 0}};
    for (const auto& c : cases) EXPECT_EQ(GraphLevelY(c.v, 263), c.y) << c.v;
}

TEST(PlotMappingTest, WorkedExampleAt579By214)
{
    const float ppo = PlotPointsPerOctave(579);
    EXPECT_EQ(ppo, 154.93855f);
    EXPECT_EQ(GridColumns(ppo), kColumns579);

    const int y0 = ZeroDbY(214);
    EXPECT_EQ(y0, 80);
    const float k = DbScale(y0);
    EXPECT_FLOAT_EQ(k, -9.1666660f);
    EXPECT_EQ(CurveY(6.0f, k, y0), 25);
    EXPECT_EQ(CurveY(-12.0f, k, y0), 190);
    EXPECT_EQ(CurveY(0.0f, k, y0), 80);

    EXPECT_EQ(XToFrequency(300, ppo), 57);
    EXPECT_NEAR(YToDb(0, y0, k), 8.73f, 0.005f);
    EXPECT_NEAR(YToDb(213, y0, k), -14.51f, 0.005f);
    EXPECT_EQ(YToDb(y0, y0, k), 0.0f);
}

TEST(PlotMappingTest, FrequencyAndColumnAgree)
{
    const float ppo = PlotPointsPerOctave(579);
    EXPECT_EQ(FrequencyToX(15.0, ppo), 0);
    EXPECT_EQ(XToFrequency(0, ppo), 15);
    EXPECT_GE(FrequencyToX(200.0, ppo), 578);  // the plot clamps it to w - 1
    EXPECT_LT(FrequencyToX(14.0, ppo), 0);
    for (int f : {20, 32, 57, 80, 120}) {
        const int x = FrequencyToX(f, ppo);
        EXPECT_LE(XToFrequency(x, ppo), f);
        EXPECT_GT(XToFrequency(x + 1, ppo), f - 1);
    }
}

TEST(PlotMappingTest, MarkerRowsTruncateCurveRowsRound)
{
    const int y0 = 80;
    const float k = DbScale(y0);
    // Just above 0 dB: the marker row truncates to the line above,
    // the curve row rounds back onto it.
    EXPECT_EQ(MarkerY(0.0001f, k, y0), 79);
    EXPECT_EQ(CurveY(0.0001f, k, y0), 80);
    EXPECT_EQ(MarkerY(-0.0001f, k, y0), 80);
    EXPECT_EQ(PressMarkerY(0.0001f, k, y0), 79);
    // The press rounds to single before truncating: 1e-8 dB above the line
    // is 80 - 9e-8, which is 80 in single precision.
    EXPECT_EQ(MarkerY(1e-8f, k, y0), 79);
    EXPECT_EQ(PressMarkerY(1e-8f, k, y0), 80);
}

TEST(PlotMappingTest, QHandles)
{
    const struct {
        float q;
        int d;
    } cases[] = {// Q 0.1 is a hair above 0.1 in single: 1249.99998 pixels
                 {1.0f, 125},
                 {2.0f, 62},
                 {0.1f, 1249},
                 {20.0f, 6},
                 {3.0f, 41}};
    for (const auto& c : cases) EXPECT_EQ(QHandleOffset(c.q), c.d) << c.q;
    EXPECT_EQ(HandleDistanceToQ(2.0f), 62.5f);
    EXPECT_EQ(HandleDistanceToQ(125.0f), 1.0f);
}

TEST(PlotMappingTest, DegenerateValuesSaturate)
{
    const float ppo = PlotPointsPerOctave(579);
    constexpr int kLimit = 1 << 24;
    EXPECT_EQ(FrequencyToX(0.0, ppo), -kLimit);
    EXPECT_EQ(FrequencyToX(-50.0, ppo), 0);  // not a number
    EXPECT_EQ(FrequencyToX(std::numeric_limits<double>::infinity(), ppo), kLimit);
    EXPECT_EQ(QHandleOffset(0.0f), kLimit);
    EXPECT_EQ(QHandleOffset(-0.0f), -kLimit);
    EXPECT_EQ(CurveY(std::numeric_limits<float>::infinity(), -9.0f, 80), -kLimit);
    EXPECT_EQ(TruncPixel(-2.9), -2);
    EXPECT_EQ(TruncPixel(2.9), 2);
}

}  // namespace
