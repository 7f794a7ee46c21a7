// Reading and writing the record by field name: each name reaches its own
// member and no other, and a write keeps the low 16 bits (32 for
// carriedValue2) in the member's own signedness.
#include "model/settings_field.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct Case {
    SettingsField field;
    int column;
    int band;
    // The member the name stands for, reached directly.
    std::function<std::int64_t(const DeviceSettings&)> member;
    std::int64_t written;
    std::int64_t readBack;
};

const Case kCases[] = {
    {SettingsField::Volume, 2, 0, [](const DeviceSettings& s) { return s.volume[2]; }, 40000, 40000},
    {SettingsField::LowPassFrequency, 5, 0, [](const DeviceSettings& s) { return s.lowPassFrequency[5]; }, -1, 65535},
    {SettingsField::LowPassSlope, 1, 0, [](const DeviceSettings& s) { return s.lowPassSlope[1]; }, 0x10004, 4},
    {SettingsField::SubsonicFrequency, 0, 0, [](const DeviceSettings& s) { return s.subsonicFrequency[0]; }, 17, 17},
    {SettingsField::SubsonicSlope, 3, 0, [](const DeviceSettings& s) { return s.subsonicSlope[3]; }, 2, 2},
    {SettingsField::Phase, 4, 0, [](const DeviceSettings& s) { return s.phase[4]; }, 180, 180},
    {SettingsField::Polarity, 1, 0, [](const DeviceSettings& s) { return s.polarity[1]; }, 0, 0},
    {SettingsField::ContourFrequency, 2, 0, [](const DeviceSettings& s) { return s.contourFrequency[2]; }, 45, 45},
    {SettingsField::ContourLevel, 3, 0, [](const DeviceSettings& s) { return s.contourLevel[3]; }, 65535, -1},
    {SettingsField::TheaterMusic, 5, 0, [](const DeviceSettings& s) { return s.theaterMusic[5]; }, 7, 7},
    {SettingsField::BandFrequency, 4, 7, [](const DeviceSettings& s) { return s.eq[4].frequency[7]; }, 127, 127},
    {SettingsField::BandQ, 0, 3, [](const DeviceSettings& s) { return s.eq[0].q[3]; }, 40000, 40000 - 65536},
    {SettingsField::BandLevel, 1, 0, [](const DeviceSettings& s) { return s.eq[1].level[0]; }, -130, -130},
    {SettingsField::AutoOn, 0, 0, [](const DeviceSettings& s) { return s.autoOn; }, 2, 2},
    {SettingsField::NightMode, 3, 5, [](const DeviceSettings& s) { return s.nightMode; }, 70, 70},
    {SettingsField::CarriedValue1, 0, 0, [](const DeviceSettings& s) { return s.carriedValue1; }, 0x18000, -32768},
    {SettingsField::CarriedValue2, 0, 0, [](const DeviceSettings& s) { return s.carriedValue2; }, 0x123456789,
     0x23456789},
    {SettingsField::FileHeaderValue, 0, 0, [](const DeviceSettings& s) { return s.fileHeaderValue; }, 9, 9},
};

DeviceSettings Filled()
{
    DeviceSettings s{};
    ApplyDefaults(s);
    s.fileHeaderValue = 3;
    s.carriedValue1 = 11;
    s.carriedValue2 = -5;
    return s;
}

}  // namespace

TEST(SettingsField, EachNameReachesItsOwnMemberAndNoOther)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.field));
        DeviceSettings s = Filled();
        EXPECT_EQ(ReadSettingsField(s, c.field, c.column, c.band), c.member(s));

        WriteSettingsField(s, c.field, c.column, c.band, c.written);
        EXPECT_EQ(c.member(s), c.readBack);
        EXPECT_EQ(ReadSettingsField(s, c.field, c.column, c.band), c.readBack);

        // Putting the old value back by hand gives the untouched record.
        DeviceSettings restored = s;
        const DeviceSettings original = Filled();
        WriteSettingsField(restored, c.field, c.column, c.band, c.member(original));
        EXPECT_EQ(restored, original);
    }
}
