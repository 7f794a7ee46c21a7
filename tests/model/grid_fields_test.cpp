#include "model/grid_fields.h"

#include <gtest/gtest.h>

namespace {

// Every field different from the defaults and from every other base, so that
// a field copied or left alone by mistake shows.
DeviceSettings Distinct(int base)
{
    DeviceSettings s;
    ApplyDefaults(s);
    for (int c = 0; c < kColumnCount; ++c) {
        s.volume[c] = static_cast<std::uint16_t>(base + c);
        s.lowPassFrequency[c] = static_cast<std::uint16_t>(base + 10 + c);
        s.lowPassSlope[c] = static_cast<std::uint16_t>(base + 20 + c);
        s.subsonicFrequency[c] = static_cast<std::uint16_t>(base + 30 + c);
        s.subsonicSlope[c] = static_cast<std::uint16_t>(base + 40 + c);
        s.phase[c] = static_cast<std::uint16_t>(base + 50 + c);
        s.polarity[c] = static_cast<std::uint16_t>(base + 60 + c);
        s.contourFrequency[c] = static_cast<std::uint16_t>(base + 70 + c);
        s.contourLevel[c] = static_cast<std::int16_t>(-base - c);
        s.theaterMusic[c] = static_cast<std::uint16_t>(base + 80 + c);
        s.eq[c].frequency[3] = static_cast<std::int16_t>(base + 90 + c);
        s.eq[c].level[7] = static_cast<std::int16_t>(-base - 10 - c);
    }
    s.autoOn = static_cast<std::uint16_t>(base + 100);
    s.nightMode = static_cast<std::uint16_t>(base + 101);
    s.carriedValue1 = static_cast<std::int16_t>(base + 102);
    s.carriedValue2 = base + 103;
    s.fileHeaderValue = static_cast<std::uint16_t>(base + 104);
    s.model.assign(base == 100 ? "QS-KA+" : base == 200 ? "QS-KD+" : "QS-KB+");
    s.serial.assign(base == 100 ? "A1" : base == 200 ? "D4" : "B2");
    return s;
}

// The record with the grid's fields of `grid` and everything else of `rest`.
DeviceSettings GridOf(const DeviceSettings& grid, const DeviceSettings& rest)
{
    DeviceSettings s = rest;
    s.volume = grid.volume;
    s.lowPassFrequency = grid.lowPassFrequency;
    s.lowPassSlope = grid.lowPassSlope;
    s.subsonicFrequency = grid.subsonicFrequency;
    s.subsonicSlope = grid.subsonicSlope;
    s.phase = grid.phase;
    s.polarity = grid.polarity;
    s.contourFrequency = grid.contourFrequency;
    s.contourLevel = grid.contourLevel;
    s.theaterMusic = grid.theaterMusic;
    s.autoOn = grid.autoOn;
    s.nightMode = grid.nightMode;
    return s;
}

}  // namespace

TEST(GridFields, EveryGridFieldEditedComesBackAndNothingElse)
{
    const DeviceSettings original = Distinct(300);
    // The grid changed all of its own fields, and (as it never does) the rest.
    const DeviceSettings edited = Distinct(100);
    DeviceSettings live = original;
    CopyGridEdits(original, edited, live);
    EXPECT_TRUE(live == GridOf(edited, original));
}

TEST(GridFields, WhatTheUnitReportedMeanwhileSurvivesWhereTheGridChangedNothing)
{
    const DeviceSettings original = Distinct(300);
    // A settings read replaced the whole live record while the grid was open.
    const DeviceSettings reported = Distinct(200);
    DeviceSettings live = reported;
    CopyGridEdits(original, original, live);
    EXPECT_TRUE(live == reported);
}

TEST(GridFields, EachEditedValueWinsOverTheUnitsAndOnlyThatOne)
{
    const DeviceSettings original = Distinct(300);
    const DeviceSettings reported = Distinct(200);
    // Each edit sets values outright, so the same edit made to what the
    // unit reported is the expected result.
    struct Edit {
        const char* what;
        void (*apply)(DeviceSettings&);
    };
    const Edit edits[] = {
        {"preset 3's volume", [](DeviceSettings& s) { s.volume[3] = 44; }},
        {"Setup low-pass in all six", [](DeviceSettings& s) { s.lowPassFrequency.fill(200); }},
        {"Setup low-pass slope in all six", [](DeviceSettings& s) { s.lowPassSlope.fill(5); }},
        {"preset 5's subsonic slope", [](DeviceSettings& s) { s.subsonicSlope[5] = 1; }},
        {"preset 4's subsonic frequency", [](DeviceSettings& s) { s.subsonicFrequency[4] = 25; }},
        {"Setup phase", [](DeviceSettings& s) { s.phase[0] = 90; }},
        {"Setup polarity", [](DeviceSettings& s) { s.polarity[0] = 0; }},
        {"preset 5's contour frequency", [](DeviceSettings& s) { s.contourFrequency[5] = 120; }},
        {"preset 1's contour level", [](DeviceSettings& s) { s.contourLevel[1] = -128; }},
        {"preset 2's theater/music", [](DeviceSettings& s) { s.theaterMusic[2] = 8; }},
        {"auto-on", [](DeviceSettings& s) { s.autoOn = 2; }},
        {"night mode", [](DeviceSettings& s) { s.nightMode = 55; }},
    };
    for (const Edit& e : edits) {
        DeviceSettings edited = original;
        e.apply(edited);
        DeviceSettings live = reported;
        CopyGridEdits(original, edited, live);
        DeviceSettings expected = reported;
        e.apply(expected);
        EXPECT_FALSE(expected == reported) << e.what;  // the edit shows
        EXPECT_TRUE(live == expected) << e.what;
    }
}
