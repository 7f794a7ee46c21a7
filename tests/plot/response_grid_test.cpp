#include <gtest/gtest.h>

#include "plot/response_grid.h"

namespace {

constexpr int kWidth = 579;

TEST(ResponseGridTest, AxisSpansFifteenToTwoHundredHertz)
{
    EXPECT_FLOAT_EQ(ResponseGrid::Octaves(), 3.7369654f);
    EXPECT_EQ(ResponseGrid::PointsPerOctave(kWidth), 154.93855f);

    const ResponseGrid grid(kWidth);
    EXPECT_EQ(grid.Frequency(0), 15.0f);
    // Single-precision figures of this very grid, worked out independently.
    EXPECT_EQ(grid.Frequency(100), 23.462871551513672f);
    EXPECT_EQ(grid.Frequency(269), 49.972511291503906f);
    EXPECT_EQ(grid.Frequency(578), 199.1072235107422f);
    // Point n would be 200 Hz.
    EXPECT_NEAR(grid.Frequency(kWidth), 200.0f, 0.01f);
    EXPECT_EQ(ResponseGrid(1).Frequency(0), 15.0f);
}

TEST(ResponseGridTest, NeverExceedsHalfTheSampleRate)
{
    // At 300 Hz the model's Nyquist limit (150 Hz) falls inside the axis.
    const ResponseGrid grid(kWidth, 300);
    EXPECT_EQ(grid.Frequency(kWidth - 1), 150.0f);
    EXPECT_LT(grid.Frequency(100), 150.0f);
}

}  // namespace
