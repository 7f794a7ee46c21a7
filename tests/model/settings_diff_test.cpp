// The field list, the diff and the check of values one byte cannot carry.

#include <gtest/gtest.h>

#include "model/settings_diff.h"

namespace {

DeviceSettings Defaults()
{
    DeviceSettings s{};
    ApplyDefaults(s);
    return s;
}

std::vector<std::string> Described(const std::vector<FieldChange>& diffs)
{
    std::vector<std::string> out;
    for (const auto& d : diffs) out.push_back(DescribeDifference(d));
    return out;
}

TEST(SettingsDiff, NamesEveryChangedFieldWithColumnBandAndUnits)
{
    DeviceSettings a = Defaults();
    DeviceSettings b = a;
    b.volume[0] = 31;
    b.lowPassFrequency[4] = 200;
    b.lowPassSlope[1] = 5;
    b.phase[2] = 45;
    b.polarity[3] = 0;
    b.contourLevel[5] = -24;
    b.eq[2].q[2] = 15;
    b.eq[5].level[7] = -2;
    b.eq[1].frequency[0] = 36;
    b.autoOn = 2;
    b.nightMode = 55;
    b.carriedValue2 = 70000;
    EXPECT_EQ(Described(DiffSettings(a, b, false)), (std::vector<std::string>{
                                                        "Setup, Volume: 30 -> 31",
                                                        "1 - Theater, Low Pass Crossover Slope: 18 dB/Oct -> 30 dB/Oct",
                                                        "1 - Theater, EQ band 1 frequency: 20 Hz -> 36 Hz",
                                                        "2 - Rock, Phase: 0 degrees -> 45 degrees",
                                                        "2 - Rock, EQ band 3 Q: Q 1.0 -> Q 1.5",
                                                        "3 - Jazz, Polarity: + -> -",
                                                        "4 - Custom, Low Pass Crossover Frequency: 80 Hz -> -- (off)",
                                                        "5 - Games, Contour Level: 0.0 dB -> -2.4 dB",
                                                        "5 - Games, EQ band 8 level: 0.0 dB -> -0.2 dB",
                                                        "Auto On: Active -> 12V Trigger",
                                                        "Night Mode %: 30 % -> 55 %",
                                                        "carried value 2: 1 -> 70000",
                                                    }));
    EXPECT_TRUE(DiffSettings(a, a, false).empty());
    // The file's header value is no setting of the unit.
    b = a;
    b.fileHeaderValue = 9;
    EXPECT_EQ(DiffSettings(a, b, false).size(), 1u);
    EXPECT_TRUE(DiffSettings(a, b, true).empty());
    // Odd stored values still get a readable text.
    b = a;
    b.subsonicSlope[0] = 9;
    b.autoOn = 7;
    EXPECT_EQ(Described(DiffSettings(a, b, true)),
              (std::vector<std::string>{"Setup, Subsonic Slope: 18 dB/Oct -> ? (9)", "Auto On: Active -> ? (7)"}));
}

TEST(SettingsDiff, ValuesOneByteCannotCarry)
{
    EXPECT_TRUE(UncarriedValues(Defaults()).empty());
    DeviceSettings s = Defaults();
    s.eq[1].q[2] = 150;           // Q 15.0: byte 0x96 reads back as -106
    s.contourFrequency[2] = 150;  // above 127 Hz
    s.eq[3].level[0] = -2;        // byte 0xFE reads back as 36
    s.lowPassFrequency[0] = 200;  // an unsigned byte carries 200
    s.phase[4] = 180;             // and 180
    s.eq[4].frequency[1] = 36;    // 0x24 goes out as it is and comes back
    s.eq[5].level[3] = -130;      // -13.0 dB travels as 0x7E
    s.contourLevel[5] = -130;     // and in a preset's contour
    s.contourLevel[0] = -130;     // but not in the Setup column's contour
    s.volume[1] = 300;            // beyond a byte
    s.carriedValue2 = 1000;       // one byte on the line, too
    s.volume[2] = 256;            // 0x00 comes back as 0
    s.volume[3] = 65480;          // 0xC8 comes back as -56: the same 16 bits, as a unit's own byte reads
    s.volume[4] = 65535;          // 0xFF, -1: the same 16 bits too
    EXPECT_EQ(Described(UncarriedValues(s)), (std::vector<std::string>{
                                                 "Setup, Contour Level: -13.0 dB -> 12.6 dB",
                                                 "1 - Theater, Volume: 300 -> 44",
                                                 "1 - Theater, EQ band 3 Q: Q 15.0 -> Q -10.6",
                                                 "2 - Rock, Volume: 256 -> 0",
                                                 "2 - Rock, Contour Frequency: 150 Hz -> -106 Hz",
                                                 "3 - Jazz, EQ band 1 level: -0.2 dB -> 3.6 dB",
                                                 "carried value 2: 1000 -> -24",
                                             }));
}

TEST(SettingsDiff, EverythingAUnitGivesWritesBackToIt)
{
    // Every byte a unit can hold in every field's place, read as the codec
    // reads it and stored as the record stores it: none of it counts as a
    // value the unit cannot hold.
    for (int byte = 0; byte < 256; ++byte) {
        DeviceSettings s = Defaults();
        ForEachSettingsPlace([&](const FieldPlace& place) {
            if (!CarriedByDevice(place.field)) return;
            const int column = place.column < 0 ? 0 : place.column;
            WriteSettingsField(s, place, FieldValueFromByte(place.field, column, static_cast<std::uint8_t>(byte)));
        });
        EXPECT_TRUE(UncarriedValues(s).empty()) << "byte " << byte;
    }
}

TEST(SettingsFields, EveryValueOnceInTheDialogsOrder)
{
    const auto fields = AllFields(Defaults());
    // 10 rows and 24 band values per column, then 5 device-wide values.
    ASSERT_EQ(fields.size(), 6u * 34u + 5u);
    EXPECT_EQ(fields[0].place, (FieldPlace{SettingsField::Volume, 0, -1}));
    EXPECT_EQ(fields[10].place, (FieldPlace{SettingsField::BandFrequency, 0, 0}));
    EXPECT_EQ(fields[13].place, (FieldPlace{SettingsField::BandFrequency, 0, 1}));
    EXPECT_EQ(fields[34].place, (FieldPlace{SettingsField::Volume, 1, -1}));
    EXPECT_EQ(fields.back().place.field, SettingsField::FileHeaderValue);
    EXPECT_EQ(fields[13].value, 25);
    EXPECT_EQ(Tenths(-5), "-0.5");
    EXPECT_EQ(Tenths(0), "0.0");
    EXPECT_EQ(Tenths(-32768), "-3276.8");
}

}  // namespace
