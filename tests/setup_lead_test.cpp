/*
 * Checks the settings helpers through which column 0, the Setup column, leads the five preset
 * columns: copying one row's column 0 value across it, shifting preset volumes within 0 to 99, and
 * inverting polarity. Each test starts from a defaulted record and applies one helper. It then
 * checks the touched row, restores that row from a snapshot and compares the whole record, so a
 * write to any other field fails the test.
 */
#include "model/setup_lead.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Row = std::array<std::uint16_t, kColumnCount>;

// ApplyDefaults gives every field the test leaves alone a known value, which lets the whole-record
// comparisons below catch stray writes.
DeviceSettings WithDefaults()
{
    DeviceSettings s;
    ApplyDefaults(s);
    return s;
}

}  // namespace

TEST(SetupLead, CopyTouchesOnlyTheGivenRow)
{
    DeviceSettings s = WithDefaults();
    // Column 0 holds 200 and no other column repeats it, so a copy from any other source column
    // would show in the expected row.
    s.lowPassFrequency = {200, 40, 90, 120, 199, 60};
    s.subsonicFrequency = {34, 15, 20, 25, 30, 35};
    const DeviceSettings before = s;
    // Only the row is passed in, and each of its six columns takes column 0's value, 200.
    CopySetupToPresets(s.lowPassFrequency);
    EXPECT_EQ(s.lowPassFrequency, (Row{200, 200, 200, 200, 200, 200}));
    // Putting the old row back makes the record equal to the snapshot only if nothing outside that
    // row changed.
    s.lowPassFrequency = before.lowPassFrequency;
    EXPECT_TRUE(s == before);
}

TEST(SetupLead, ShiftHoldsEachPresetToTheVolumeRange)
{
    struct Case {
        Row volumes;
        int shift;
        Row expected;
    };
    // Column 0 never moves; each preset becomes its volume plus the shift, clamped to 0..99. In
    // the third case 3-4 = -1 is held at 0 and 99-4 gives 95. In the sixth, 150-10 = 140 is
    // clamped back to 99, so the clamp applies after the shift.
    const std::vector<Case> cases = {
        // The Setup volume is the caller's; only the presets move.
        {{45, 20, 50, 60, 97, 0}, 5, {45, 25, 55, 65, 99, 5}},
        {{43, 25, 55, 65, 99, 5}, -2, {43, 23, 53, 63, 97, 3}},
        {{0, 3, 0, 99, 50, 1}, -4, {0, 0, 0, 95, 46, 0}},
        {{30, 30, 30, 30, 30, 30}, 0, {30, 30, 30, 30, 30, 30}},
        // A volume typed past the range comes back into it with any shift.
        {{30, 150, 30, 30, 30, 30}, 0, {30, 99, 30, 30, 30, 30}},
        {{30, 150, 30, 30, 30, 30}, -10, {30, 99, 20, 20, 20, 20}},
        {{99, 0, 0, 0, 0, 0}, 200, {99, 99, 99, 99, 99, 99}},
    };
    for (const Case& c : cases) {
        DeviceSettings s = WithDefaults();
        s.volume = c.volumes;
        const DeviceSettings before = s;
        ShiftPresetVolumes(s, c.shift);
        EXPECT_EQ(s.volume, c.expected) << "shift " << c.shift;
        s.volume = before.volume;
        EXPECT_TRUE(s == before) << "shift " << c.shift;
    }
}

TEST(SetupLead, InvertPolarity)
{
    struct Case {
        Row polarity;
        int column;
        Row expected;
    };
    // Inversion maps 0 to 1 and any non-zero value, 2 included, to 0. Column 0 writes its inverted
    // value to all six columns, a preset column flips alone, and a column outside 0..5 changes
    // nothing.
    const std::vector<Case> cases = {
        // Setup leads: all six take its new polarity, whatever they held.
        {{1, 1, 1, 0, 1, 1}, 0, {0, 0, 0, 0, 0, 0}},
        {{0, 0, 0, 0, 0, 0}, 0, {1, 1, 1, 1, 1, 1}},
        {{0, 1, 2, 0, 1, 0}, 0, {1, 1, 1, 1, 1, 1}},
        {{2, 1, 1, 1, 1, 1}, 0, {0, 0, 0, 0, 0, 0}},
        // A preset changes alone.
        {{1, 1, 1, 0, 1, 1}, 2, {1, 1, 0, 0, 1, 1}},
        {{1, 1, 1, 0, 1, 1}, 3, {1, 1, 1, 1, 1, 1}},
        {{1, 1, 1, 1, 1, 2}, 5, {1, 1, 1, 1, 1, 0}},
        // No such column: nothing moves.
        {{1, 0, 1, 0, 1, 0}, 6, {1, 0, 1, 0, 1, 0}},
        {{1, 0, 1, 0, 1, 0}, -1, {1, 0, 1, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        DeviceSettings s = WithDefaults();
        s.polarity = c.polarity;
        const DeviceSettings before = s;
        InvertPolarity(s, c.column);
        EXPECT_EQ(s.polarity, c.expected) << "column " << c.column;
        // Same restore-and-compare check as above, here for the polarity row.
        s.polarity = before.polarity;
        EXPECT_TRUE(s == before) << "column " << c.column;
    }
}
