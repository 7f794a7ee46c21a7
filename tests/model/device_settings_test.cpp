#include "model/device_settings.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(DeviceSettings, DefaultsFillEveryColumnAndTheDeviceWideValues)
{
    DeviceSettings s{};
    ApplyDefaults(s);
    const std::array<int, 8> frequencies = {20, 25, 32, 40, 50, 63, 80, 100};
    for (int c = 0; c < kColumnCount; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(s.volume[c], 30);
        EXPECT_EQ(s.lowPassFrequency[c], 80);
        EXPECT_EQ(s.lowPassSlope[c], 3);
        EXPECT_EQ(s.subsonicFrequency[c], 15);
        EXPECT_EQ(s.subsonicSlope[c], 3);
        EXPECT_EQ(s.phase[c], 0);
        EXPECT_EQ(s.polarity[c], 1);
        EXPECT_EQ(s.contourFrequency[c], 35);
        EXPECT_EQ(s.contourLevel[c], 0);
        EXPECT_EQ(s.theaterMusic[c], 3);
        for (int b = 0; b < kBandCount; ++b) {
            EXPECT_EQ(s.eq[c].Band(b), (EqBand{static_cast<std::int16_t>(frequencies[b]), 10, 0}));
        }
    }
    EXPECT_EQ(s.autoOn, 1);
    EXPECT_EQ(s.nightMode, 30);
    EXPECT_EQ(s.carriedValue1, 1);
    EXPECT_EQ(s.carriedValue2, 1);
}

TEST(DeviceSettings, DefaultsLeaveFileHeaderAndIdentityAlone)
{
    DeviceSettings s{};
    s.fileHeaderValue = 77;
    s.model.assign("QS-KC+");
    s.serial.assign("A12345678");
    ApplyDefaults(s);
    EXPECT_EQ(s.fileHeaderValue, 77);
    EXPECT_EQ(s.model.view(), "QS-KC+");
    EXPECT_EQ(s.serial.view(), "A12345678");
}

TEST(DeviceSettings, CopyIsIndependentAndComplete)
{
    DeviceSettings a{};
    ApplyDefaults(a);
    a.eq[4].level[7] = -130;
    a.serial.assign("Z");
    DeviceSettings b = a;
    EXPECT_EQ(a, b);
    b.eq[4].level[7] = 5;
    b.serial.assign("Y");
    EXPECT_EQ(a.eq[4].level[7], -130);
    EXPECT_EQ(a.serial.view(), "Z");
    EXPECT_NE(a, b);
}

TEST(DeviceSettings, ColumnViewRoundTripsAndTouchesOnlyItsColumn)
{
    DeviceSettings s{};
    ApplyDefaults(s);
    PresetSettings p = s.Column(2);
    p.volume = 99;
    p.phase = 180;
    p.eq.SetBand(7, EqBand{120, 200, -130});
    s.SetColumn(2, p);
    EXPECT_EQ(s.Column(2), p);
    EXPECT_EQ(s.volume[2], 99);
    EXPECT_EQ(s.eq[2].frequency[7], 120);
    EXPECT_EQ(s.eq[2].q[7], 200);
    EXPECT_EQ(s.eq[2].level[7], -130);
    EXPECT_EQ(s.Column(1), DefaultPresetSettings());
    EXPECT_EQ(s.Column(3), DefaultPresetSettings());
}

TEST(DeviceSettings, FileValuesTakenKeepTheUnitsModelAndSerial)
{
    DeviceSettings unit{};
    ApplyDefaults(unit);
    unit.model.assign("QS-KC+");
    unit.serial.assign("A12345678");
    DeviceSettings file{};
    ApplyDefaults(file);
    file.volume[3] = 61;
    file.eq[5].level[2] = -130;
    file.fileHeaderValue = 4;
    file.model.assign("QS-KA+");  // a backup names the unit it came from

    const DeviceSettings taken = WithIdentityOf(file, unit);
    EXPECT_EQ(taken.model.view(), "QS-KC+");
    EXPECT_EQ(taken.serial.view(), "A12345678");
    DeviceSettings expected = file;
    expected.model = unit.model;
    expected.serial = unit.serial;
    EXPECT_EQ(taken, expected);

    // The same values are the same whichever unit either record names.
    EXPECT_TRUE(SameValues(file, taken));
    EXPECT_TRUE(SameValues(taken, file));
    EXPECT_FALSE(SameValues(file, unit));
    DeviceSettings other = taken;
    other.carriedValue2 = 2;
    EXPECT_FALSE(SameValues(other, taken));
}

TEST(FixedText, KeepsAtMostItsLengthAndStopsAtAZeroByte)
{
    FixedText<9> t;
    EXPECT_TRUE(t.empty());
    t.assign("A1234567890");
    EXPECT_EQ(t.view(), "A12345678");
    t.assign(std::string_view("AB\0CD", 5));
    EXPECT_EQ(t.view(), "AB");
    t.assign("");
    EXPECT_TRUE(t.empty());
}
