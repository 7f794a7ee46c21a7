// A live run's measurement frame as levels: the clamping, the overload rule,
// the points that count, and the "Max Signal" text.
#include "plot/measurement_frame.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

struct Case {
    const char* name;
    int special;  // index of the one different entry
    int value;    // its value; every other entry is 1
    const char* signal;
    float levelThere;
};

const Case kCases[] = {
    {"one entry of 100", 7, 100, "Max Signal =89", -1.299f},
    {"128 is still a level", 0, 128, "Max Signal =91", 1.0602f},
    {"129 makes the frame silent", 300, 129, "Max Signal =45", -45.299f},
    {"0 counts as 1", 464, 0, "Max Signal =45", -45.299f},
    {"past the shown points it does not count", 470, 250, "Max Signal =45", -100.0f},
};

}  // namespace

TEST(MeasurementFrame, LevelsClampingAndTheMaximum)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::array<std::int32_t, 498> frame;
        frame.fill(1);
        frame[std::size_t(c.special)] = c.value;
        std::vector<float> response(495, -100.0f), work(495, 0.0f);
        const float maximum = ConvertMeasurementFrame(frame, 495 - 30, response, work);
        EXPECT_EQ(MaxSignalText(maximum), c.signal);
        EXPECT_NEAR(response[std::size_t(c.special)], c.levelThere, 0.001f);
        for (int i = 0; i < 465; ++i) {
            EXPECT_EQ(work[std::size_t(i)], response[std::size_t(i)]) << i;
            if (i == c.special) continue;
            EXPECT_NEAR(response[std::size_t(i)], -45.299f, 0.001f) << i;
            EXPECT_EQ(frame[std::size_t(i)], 1) << i;  // the clamping is written back
        }
        for (int i = 465; i < 495; ++i) EXPECT_EQ(response[std::size_t(i)], -100.0f) << i;
    }
}
