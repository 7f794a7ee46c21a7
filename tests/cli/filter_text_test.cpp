// Filter text: the two line forms out, and back in with rounding, limits
// and refusals.

#include <gtest/gtest.h>

#include "cli/filter_text.h"

namespace {

using cli::FilterFormat;
using cli::ParseFilterText;

EqSet Sample()
{
    EqSet eq;
    const EqBand bands[8] = {{20, 10, 0},  {25, 7, -30}, {32, 200, 60}, {40, 1, -130},
                             {50, 45, 15}, {63, 10, -2}, {80, 127, 5},  {120, 33, -75}};
    for (int b = 0; b < 8; ++b) eq.SetBand(b, bands[b]);
    return eq;
}

EqSet Defaults()
{
    EqSet eq;
    const int f[8] = {20, 25, 32, 40, 50, 63, 80, 100};
    for (int b = 0; b < 8; ++b) eq.SetBand(b, {static_cast<std::int16_t>(f[b]), 10, 0});
    return eq;
}

TEST(FilterText, WritesBothForms)
{
    const std::string numbered = cli::FormatFilterText(Sample(), FilterFormat::Numbered);
    EXPECT_EQ(numbered.substr(0, numbered.find('\n', numbered.find('\n') + 1) + 1),
              "Filter 1: ON PK Fc 20 Hz Gain 0.0 dB Q 1.00\n"
              "Filter 2: ON PK Fc 25 Hz Gain -3.0 dB Q 0.70\n");
    EXPECT_NE(numbered.find("Filter 4: ON PK Fc 40 Hz Gain -13.0 dB Q 0.10\n"), std::string::npos);
    EXPECT_NE(numbered.find("Filter 6: ON PK Fc 63 Hz Gain -0.2 dB Q 1.00\n"), std::string::npos);
    EXPECT_NE(numbered.find("Filter 8: ON PK Fc 120 Hz Gain -7.5 dB Q 3.30\n"), std::string::npos);
    const std::string plain = cli::FormatFilterText(Sample(), FilterFormat::Unnumbered);
    EXPECT_EQ(plain.substr(0, plain.find('\n') + 1), "Filter: ON PK Fc 20 Hz Gain 0.0 dB Q 1.00\n");
    EXPECT_EQ(std::count(plain.begin(), plain.end(), '\n'), 8);
}

TEST(FilterText, RoundTripsEveryBandExactly)
{
    for (FilterFormat format : {FilterFormat::Numbered, FilterFormat::Unnumbered}) {
        const cli::FilterImport in = ParseFilterText(cli::FormatFilterText(Sample(), format), Defaults());
        EXPECT_EQ(in.error, "");
        EXPECT_EQ(in.filterCount, 8);
        EXPECT_EQ(in.eq, Sample());
        EXPECT_TRUE(in.notes.empty()) << in.notes.front();
    }
}

TEST(FilterText, ReadsTheFormsOtherToolsWrite)
{
    const std::string text = "\xEF\xBB\xBF"
                             "Filter Settings file\r\n"
                             "\r\n"
                             "Room EQ V5.20\r\n"
                             "Dated: today\r\n"
                             "Equaliser: Generic\r\n"
                             "Filter  1: ON  PK       Fc   45.0 Hz  Gain  -5.5 dB  Q  4.00\r\n"
                             "Filter  2: ON  None\r\n"
                             "# a comment\n"
                             "Preamp: -6.0 dB\n"
                             "filter 3: on pk fc 0.06 kHz gain +2,5 db q 0,7\n"
                             "Filter: ON PEQ Fc 100 Hz Gain -3 dB BW Oct 1.0\n"
                             "Filter 10: OFF PK Fc 30 Hz Gain 3.0 dB Q 1.0\n";
    const cli::FilterImport in = ParseFilterText(text, Defaults());
    ASSERT_EQ(in.error, "");
    EXPECT_EQ(in.filterCount, 3);
    EXPECT_EQ(in.eq.Band(0), (EqBand{45, 40, -55}));
    EXPECT_EQ(in.eq.Band(1), (EqBand{60, 7, 25}));
    // One octave is Q 1.414, rounded to 1.4.
    EXPECT_EQ(in.eq.Band(2), (EqBand{100, 14, -30}));
    // Bands without a filter keep frequency and Q at 0 dB.
    EXPECT_EQ(in.eq.Band(3), (EqBand{40, 10, 0}));
    const std::string notes = [&] {
        std::string all;
        for (const std::string& n : in.notes) all += n + "\n";
        return all;
    }();
    EXPECT_NE(notes.find("line 9: the preamp setting is not imported"), std::string::npos) << notes;
    EXPECT_NE(notes.find("line 12: the filter is OFF"), std::string::npos) << notes;
    EXPECT_NE(notes.find("line 11: Q 1.41421 (from BW 1 Oct) rounded to 1.4"), std::string::npos) << notes;
}

TEST(FilterText, RoundsToTheUnitsStepsAndLimitsAndSaysSo)
{
    struct Case {
        std::string line;
        EqBand band;
        std::string note;  // empty: nothing changed
    };
    const Case cases[] = {
        {"Filter 1: ON PK Fc 49.6 Hz Gain -3.0 dB Q 1.00", {50, 10, -30}, "line 1: Fc 49.6 Hz rounded to 50 Hz"},
        {"Filter 1: ON PK Fc 50 Hz Gain -3.04 dB Q 1.00", {50, 10, -30}, "line 1: Gain -3.04 dB rounded to -3.0 dB"},
        {"Filter 1: ON PK Fc 50 Hz Gain -3.0 dB Q 1.26", {50, 13, -30}, "line 1: Q 1.26 rounded to 1.3"},
        {"Filter 1: ON PK Fc 10 Hz Gain 0 dB Q 1",
         {20, 10, 0},
         "line 1: Fc 10 Hz is outside the band's range; set to 20 Hz"},
        {"Filter 1: ON PK Fc 3000 Hz Gain 0 dB Q 1",
         {120, 10, 0},
         "line 1: Fc 3000 Hz is outside the band's range; set to 120 Hz"},
        {"Filter 1: ON PK Fc 50 Hz Gain 12 dB Q 1",
         {50, 10, 60},
         "line 1: Gain 12 dB is outside the band's range; set to 6.0 dB"},
        {"Filter 1: ON PK Fc 50 Hz Gain -20 dB Q 1",
         {50, 10, -130},
         "line 1: Gain -20 dB is outside the band's range; set to -13.0 dB"},
        {"Filter 1: ON PK Fc 50 Hz Gain 0 dB Q 35",
         {50, 200, 0},
         "line 1: Q 35 is outside the band's range; set to 20.0"},
        {"Filter 1: ON PK Fc 50 Hz Gain 0 dB Q 0.01",
         {50, 1, 0},
         "line 1: Q 0.01 is outside the band's range; set to 0.1"},
        {"Filter 1: ON PK Fc 1e300 Hz Gain -1e300 dB Q 1",
         {120, 10, -130},
         "line 1: Fc 1e300 Hz is outside the band's range; set to 120 Hz"},
        {"Filter 1: ON PK Fc 50 Hz Gain -0.05 dB Q 1", {50, 10, -1}, "line 1: Gain -0.05 dB rounded to -0.1 dB"},
        {"Filter 1: ON PK Fc 50 Hz Gain 0.04 dB Q 1.0", {50, 10, 0}, "line 1: Gain 0.04 dB rounded to 0.0 dB"},
        // Quoted in the unit the file gave.
        {"Filter 1: ON PK Fc 0.0505 kHz Gain 0 dB Q 1", {51, 10, 0}, "line 1: Fc 0.0505 kHz rounded to 51 Hz"},
        {"Filter 1: ON PK Fc 0,2 KHZ Gain 0 dB Q 1",
         {120, 10, 0},
         "line 1: Fc 0,2 kHz is outside the band's range; set to 120 Hz"},
    };
    for (const Case& c : cases) {
        const cli::FilterImport in = ParseFilterText(c.line, Defaults());
        ASSERT_EQ(in.error, "") << c.line;
        EXPECT_EQ(in.eq.Band(0), c.band) << c.line;
        ASSERT_FALSE(in.notes.empty()) << c.line;
        EXPECT_EQ(in.notes.front(), c.note);
    }
}

TEST(FilterText, RefusesWhatTheUnitCannotDoWithTheLine)
{
    struct Case {
        std::string text;
        std::string error;
    };
    const std::string nine = [] {
        std::string t;
        for (int i = 1; i <= 9; ++i) t += "Filter " + std::to_string(i) + ": ON PK Fc 50 Hz Gain 1 dB Q 1\n";
        return t;
    }();
    const Case cases[] = {
        {"Filter 1: ON LS Fc 50 Hz Gain 3 dB Q 0.7",
         "line 1: filter type LS is not a peaking filter; the unit's EQ bands are peaking filters only (PK)"},
        {"\nFilter 2: ON HPQ Fc 20 Hz Q 0.7",
         "line 2: filter type HPQ is not a peaking filter; the unit's EQ bands are peaking filters only (PK)"},
        {nine, "line 9: more than eight filters; the unit has eight EQ bands"},
        {"Filter 1: ON PK Fc abc Hz Gain 3 dB Q 1", "line 1: Fc value \"abc\" is not a number"},
        {"Filter 1: ON PK Fc nan Hz Gain 3 dB Q 1", "line 1: Fc value \"nan\" is not a number"},
        {"Filter 1: ON PK Fc inf Hz Gain 3 dB Q 1", "line 1: Fc value \"inf\" is not a number"},
        {"Filter 1: ON PK Fc 1e999 Hz Gain 3 dB Q 1", "line 1: Fc value \"1e999\" is not a number"},
        {"Filter 1: ON PK Fc 50 Hz Gain 3 dB", "line 1: a PK filter needs Fc, Gain and Q"},
        {"Filter 1: ON PK Fc 50 Hz Fc 60 Hz Gain 3 dB Q 1", "line 1: Fc given twice"},
        {"Filter 1: ON PK Fc 50 Hz Gain 3 dB Q", "line 1: Q without a value"},
        {"Filter 1: ON PK Fc 50 Hz Gain 3 dB Q 1 T60 300",
         "line 1: unexpected \"T60\" (expected Fc, Gain, Q or BW Oct)"},
        {"Filter 1: MAYBE PK Fc 50 Hz Gain 3 dB Q 1", "line 1: expected ON or OFF after the colon, found \"MAYBE\""},
        {"Filter 1:", "line 1: a filter line with nothing after the colon"},
        {"Filter 1 ON PK Fc 50 Hz Gain 3 dB Q 1", "line 1: expected \":\" after the filter number"},
        {"Filter: ON PK Fc 50 Hz Gain 3 dB BW Oct 0", "line 1: bandwidth 0 octaves is out of range"},
        {"", "no peaking filter found (lines such as \"Filter 1: ON PK Fc 50 Hz Gain -3.0 dB Q 1.00\")"},
        {"Filter Settings file\nFilter 1: OFF PK Fc 50 Hz Gain 3 dB Q 1\n",
         "no peaking filter found (lines such as \"Filter 1: ON PK Fc 50 Hz Gain -3.0 dB Q 1.00\")"},
        {std::string("Filter 1: ON PK Fc 50\0 Hz", 25), "line 1: not text (a zero byte)"},
        {std::string(5000, 'x'), "line 1: the line is too long for a filter file"},
    };
    for (const Case& c : cases) {
        const cli::FilterImport in = ParseFilterText(c.text, Defaults());
        EXPECT_EQ(in.error, c.error) << c.text.substr(0, 80);
        EXPECT_EQ(in.eq, Defaults()) << "an import that fails changes nothing";
        EXPECT_EQ(in.filterCount, 0);
    }
}

}  // namespace
