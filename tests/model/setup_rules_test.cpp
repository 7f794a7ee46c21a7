#include "model/setup_rules.h"

#include <gtest/gtest.h>

#include <array>

namespace {
DeviceSettings Defaults()
{
    DeviceSettings s{};
    ApplyDefaults(s);
    return s;
}
}  // namespace

TEST(SetupRules, StoreWordKeepsTheLowSixteenBits)
{
    DeviceSettings s = Defaults();
    StoreWord(s.volume[0], 150);
    EXPECT_EQ(s.volume[0], 150);
    StoreWord(s.volume[0], -5);
    EXPECT_EQ(s.volume[0], 65531);
    StoreWord(s.contourLevel[1], -14);
    EXPECT_EQ(s.contourLevel[1], -14);
    StoreWord(s.contourLevel[1], 65536 + 7);
    EXPECT_EQ(s.contourLevel[1], 7);
}

TEST(SetupRules, PresetsTakeTheSetupValueOfOneFieldOnly)
{
    DeviceSettings s = Defaults();
    s.lowPassFrequency[0] = 100;
    s.phase[0] = 45;
    s.subsonicSlope[0] = 2;
    CopySetupToPresets(s, SettingsField::LowPassFrequency);
    for (int c = 0; c < kColumnCount; ++c) {
        EXPECT_EQ(s.lowPassFrequency[c], 100) << c;
        if (c > 0) {
            EXPECT_EQ(s.phase[c], 0) << c;
            EXPECT_EQ(s.subsonicSlope[c], 3) << c;
        }
    }
    CopySetupToPresets(s, SettingsField::SubsonicSlope);
    for (int c = 1; c < kColumnCount; ++c) EXPECT_EQ(s.subsonicSlope[c], 2) << c;
    // A field the Setup column does not lead stays as each column has it.
    s.contourFrequency[0] = 99;
    s.volume[0] = 70;
    CopySetupToPresets(s, SettingsField::ContourFrequency);
    CopySetupToPresets(s, SettingsField::Volume);
    for (int c = 1; c < kColumnCount; ++c) {
        EXPECT_EQ(s.contourFrequency[c], 35) << c;
        EXPECT_EQ(s.volume[c], 30) << c;
    }
}

TEST(SetupRules, PresetVolumesShiftEachClampedToTheVolumeRange)
{
    struct Case {
        int shift;
        std::array<int, 5> before, after;
    };
    const Case cases[] = {
        {10, {10, 50, 95, 0, 60}, {20, 60, 99, 10, 70}},
        {-20, {10, 50, 95, 0, 60}, {0, 30, 75, 0, 40}},
        {0, {10, 50, 95, 0, 60}, {10, 50, 95, 0, 60}},
        // Values typed beyond the range come back into it.
        {1, {150, 65531, 99, 98, 0}, {99, 99, 99, 99, 1}},
    };
    for (const Case& k : cases) {
        DeviceSettings s = Defaults();
        for (int i = 0; i < 5; ++i) s.volume[i + 1] = std::uint16_t(k.before[i]);
        ShiftPresetVolumes(s, k.shift);
        EXPECT_EQ(s.volume[0], 30) << "the Setup volume is the caller's";
        for (int i = 0; i < 5; ++i) EXPECT_EQ(s.volume[i + 1], k.after[i]) << k.shift << " column " << i + 1;
    }
}

TEST(SetupRules, InvertingSetupSetsAllSixColumnsInAPresetOnlyThatOne)
{
    DeviceSettings s = Defaults();
    s.polarity[2] = 0;
    InvertPolarity(s, 4);
    for (int c = 0; c < kColumnCount; ++c) EXPECT_EQ(s.polarity[c], c == 4 || c == 2 ? 0 : 1) << c;
    InvertPolarity(s, 0);
    for (int c = 0; c < kColumnCount; ++c) EXPECT_EQ(s.polarity[c], 0) << c;
    InvertPolarity(s, 0);
    for (int c = 0; c < kColumnCount; ++c) EXPECT_EQ(s.polarity[c], 1) << c;
    // A stored value other than 0 counts as "+": inverting gives "-".
    s.polarity[3] = 7;
    InvertPolarity(s, 3);
    EXPECT_EQ(s.polarity[3], 0);
}
