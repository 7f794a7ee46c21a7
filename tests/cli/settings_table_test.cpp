// The settings as a table for people and as JSON for scripts, every value
// by the field table: exact text for a record with odd values, and a row, a
// JSON key and a diff name for every field the table has.
#include "cli/settings_table.h"

#include "model/settings_diff.h"
#include "model/settings_field.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

DeviceSettings OddRecord()
{
    DeviceSettings s{};
    ApplyDefaults(s);
    s.volume[4] = 77;
    s.lowPassFrequency[3] = 200;
    s.lowPassSlope[1] = 9;
    s.phase[1] = 45;
    s.contourLevel[5] = -24;
    s.polarity[2] = 0;
    s.eq[2].SetBand(2, EqBand{36, 15, -2});
    s.autoOn = 7;
    s.nightMode = 55;
    s.carriedValue2 = -70000;
    s.fileHeaderValue = 3;
    return s;
}

}  // namespace

TEST(SettingsTable, TheTableAsItHasAlwaysBeen)
{
    std::ostringstream out;
    cli::PrintSettingsTable(out, OddRecord());
    EXPECT_EQ(
        out.str(),
        R"(                                               Setup       1 - Theater          2 - Rock          3 - Jazz        4 - Custom         5 - Games
Volume                                            30                30                30                30                77                30
Low Pass Crossover Frequency (Hz)                 80                80                80                --                80                80
Low Pass Crossover Slope                   18 dB/Oct             ? (9)         18 dB/Oct         18 dB/Oct         18 dB/Oct         18 dB/Oct
Subsonic Frequency (Hz)                           15                15                15                15                15                15
Subsonic Slope                             18 dB/Oct         18 dB/Oct         18 dB/Oct         18 dB/Oct         18 dB/Oct         18 dB/Oct
Phase (deg)                                        0                45                 0                 0                 0                 0
Polarity                                           +                 +                 -                 +                 +                 +
Contour Frequency (Hz)                            35                35                35                35                35                35
Contour Level (dB)                               0.0               0.0               0.0               0.0               0.0              -2.4
Theater/Music                                      3                 3                 3                 3                 3                 3
Auto On                                        ? (7)
Night Mode %                                      55

EQ (Hz / Q / dB)                               Setup       1 - Theater          2 - Rock          3 - Jazz        4 - Custom         5 - Games
Band 1                                20 / 1.0 / 0.0    20 / 1.0 / 0.0    20 / 1.0 / 0.0    20 / 1.0 / 0.0    20 / 1.0 / 0.0    20 / 1.0 / 0.0
Band 2                                25 / 1.0 / 0.0    25 / 1.0 / 0.0    25 / 1.0 / 0.0    25 / 1.0 / 0.0    25 / 1.0 / 0.0    25 / 1.0 / 0.0
Band 3                                32 / 1.0 / 0.0    32 / 1.0 / 0.0   36 / 1.5 / -0.2    32 / 1.0 / 0.0    32 / 1.0 / 0.0    32 / 1.0 / 0.0
Band 4                                40 / 1.0 / 0.0    40 / 1.0 / 0.0    40 / 1.0 / 0.0    40 / 1.0 / 0.0    40 / 1.0 / 0.0    40 / 1.0 / 0.0
Band 5                                50 / 1.0 / 0.0    50 / 1.0 / 0.0    50 / 1.0 / 0.0    50 / 1.0 / 0.0    50 / 1.0 / 0.0    50 / 1.0 / 0.0
Band 6                                63 / 1.0 / 0.0    63 / 1.0 / 0.0    63 / 1.0 / 0.0    63 / 1.0 / 0.0    63 / 1.0 / 0.0    63 / 1.0 / 0.0
Band 7                                80 / 1.0 / 0.0    80 / 1.0 / 0.0    80 / 1.0 / 0.0    80 / 1.0 / 0.0    80 / 1.0 / 0.0    80 / 1.0 / 0.0
Band 8                               100 / 1.0 / 0.0   100 / 1.0 / 0.0   100 / 1.0 / 0.0   100 / 1.0 / 0.0   100 / 1.0 / 0.0   100 / 1.0 / 0.0
)");
}

TEST(SettingsTable, TheJsonAsItHasAlwaysBeen)
{
    std::ostringstream out;
    cli::PrintSettingsJson(out, OddRecord());
    const std::string json = out.str();
    EXPECT_EQ(json.substr(0, json.find("    {")), R"({
  "autoOn": 7,
  "autoOnText": "",
  "nightMode": 55,
  "carriedValue1": 1,
  "carriedValue2": -70000,
  "fileHeaderValue": 3,
  "columns": [
)");
    EXPECT_NE(
        json.find(
            R"(    {"index": 1, "name": "1 - Theater", "volume": 30, "lowPassFrequency": 80, "lowPassSlope": 9, "lowPassSlopeText": "", "subsonicFrequency": 15, "subsonicSlope": 3, "subsonicSlopeText": "18 dB/Oct", "phase": 45, "polarity": 1, "contourFrequency": 35, "contourLevelDb": 0.0, "theaterMusic": 3,
)"),
        std::string::npos)
        << json;
    EXPECT_NE(
        json.find(
            R"(     "bands": [{"frequency": 20, "q": 1.0, "levelDb": 0.0}, {"frequency": 25, "q": 1.0, "levelDb": 0.0}, {"frequency": 36, "q": 1.5, "levelDb": -0.2}, {"frequency": 40, "q": 1.0, "levelDb": 0.0}, {"frequency": 50, "q": 1.0, "levelDb": 0.0}, {"frequency": 63, "q": 1.0, "levelDb": 0.0}, {"frequency": 80, "q": 1.0, "levelDb": 0.0}, {"frequency": 100, "q": 1.0, "levelDb": 0.0}]},
)"),
        std::string::npos)
        << json;
}

TEST(SettingsTable, EveryFieldOfTheTableIsPrintedAndNamed)
{
    DeviceSettings s{};
    ApplyDefaults(s);
    std::ostringstream table, json;
    cli::PrintSettingsTable(table, s);
    cli::PrintSettingsJson(json, s);
    for (const FieldInfo& f : kSettingsFields) {
        SCOPED_TRACE(std::string(f.name));
        const std::string key = "\"" + std::string(f.jsonKey.empty() ? f.name : f.jsonKey) + "\": ";
        // Per column: six times in the JSON; per band: 48 times.
        std::size_t count = 0;
        for (std::size_t at = json.str().find(key); at != std::string::npos; at = json.str().find(key, at + 1)) ++count;
        const std::size_t expected = f.scope == FieldScope::Device ? 1 : f.scope == FieldScope::Column ? 6 : 48;
        EXPECT_EQ(count, expected);
        // The table has a row for each per-column value and each value the
        // window shows.
        if (f.scope == FieldScope::Column || (f.scope == FieldScope::Device && f.hasRange)) {
            EXPECT_NE(table.str().find("\n" + std::string(f.label)), std::string::npos);
        }
    }
    // A diff names every value that differs.
    DeviceSettings other = s;
    ForEachSettingsPlace([&](const FieldPlace& place) { WriteSettingsField(other, place, 1000); });
    EXPECT_EQ(DiffSettings(s, other).size(), std::size_t(kColumnCount * (10 + 3 * kBandCount) + 5));
}
