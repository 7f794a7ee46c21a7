/*
 * Checks that CopyGridFields takes the per-column grid rows plus autoOn and nightMode from one
 * record into another and leaves everything else alone, using two records built to differ in every
 * field.
 */
#include "model/grid_fields.h"

#include <gtest/gtest.h>

namespace {

// Every field different from the defaults, so that a field copied or left
// alone by mistake shows.
DeviceSettings Distinct(int base)
{
    // Fields not set below keep their defaults, so they are equal in both records.
    DeviceSettings s;
    ApplyDefaults(s);
    for (int c = 0; c < kColumnCount; ++c) {
        // With base 100 and 200, the two records' values differ at every column.
        s.volume[c] = static_cast<std::int16_t>(base + c);
        s.lowPassFrequency[c] = static_cast<std::int16_t>(base + 10 + c);
        s.lowPassSlope[c] = static_cast<std::int16_t>(base + 20 + c);
        s.subsonicFrequency[c] = static_cast<std::int16_t>(base + 30 + c);
        s.subsonicSlope[c] = static_cast<std::int16_t>(base + 40 + c);
        s.phase[c] = static_cast<std::int16_t>(base + 50 + c);
        s.polarity[c] = static_cast<std::int16_t>(base + 60 + c);
        s.contourFrequency[c] = static_cast<std::int16_t>(base + 70 + c);
        s.contourLevel[c] = static_cast<std::int16_t>(-base - c);
        s.theaterMusic[c] = static_cast<std::int16_t>(base + 80 + c);
        // One eq slot per column is changed, enough for the restore check below to catch eq being
        // copied.
        s.eq[c].frequency[3] = static_cast<std::int16_t>(base + 90 + c);
        s.eq[c].level[7] = static_cast<std::int16_t>(-base - 10 - c);
    }
    s.autoOn = static_cast<std::int16_t>(base + 100);
    s.nightMode = static_cast<std::int16_t>(base + 101);
    s.carriedValue1 = static_cast<std::int16_t>(base + 102);
    s.carriedValue2 = base + 103;
    s.fileHeaderValue = static_cast<std::int16_t>(base + 104);
    s.model.assign(base == 100 ? "QS-KA+" : "QS-KD+");
    s.serial.assign(base == 100 ? "A1" : "D4");
    return s;
}

}  // namespace

TEST(GridFields, CopiesTheGridAndKeepsEverythingElse)
{
    const DeviceSettings edited = Distinct(100);
    const DeviceSettings live = Distinct(200);
    DeviceSettings result = live;
    CopyGridFields(edited, result);

    // The grid's rows and the two device-wide values come from the edit...
    EXPECT_EQ(result.volume, edited.volume);
    EXPECT_EQ(result.lowPassFrequency, edited.lowPassFrequency);
    EXPECT_EQ(result.lowPassSlope, edited.lowPassSlope);
    EXPECT_EQ(result.subsonicFrequency, edited.subsonicFrequency);
    EXPECT_EQ(result.subsonicSlope, edited.subsonicSlope);
    EXPECT_EQ(result.phase, edited.phase);
    EXPECT_EQ(result.polarity, edited.polarity);
    EXPECT_EQ(result.contourFrequency, edited.contourFrequency);
    EXPECT_EQ(result.contourLevel, edited.contourLevel);
    EXPECT_EQ(result.theaterMusic, edited.theaterMusic);
    EXPECT_EQ(result.autoOn, edited.autoOn);
    EXPECT_EQ(result.nightMode, edited.nightMode);
    // ...and nothing else does: put the grid back and the live record is whole.
    DeviceSettings restored = result;
    // Copying live's grid fields back over the result must give live exactly. Any other field the
    // first copy changed, such as eq, model or serial, would still hold the edit's value.
    CopyGridFields(live, restored);
    EXPECT_TRUE(restored == live);
}
