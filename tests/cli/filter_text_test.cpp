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

// Bands the unit gives back as written, to the ends of what it holds.
EqSet Holdable()
{
    EqSet eq;
    const EqBand bands[8] = {{15, 10, 0},  {25, 7, -30}, {32, 127, 60}, {40, 1, -130},
                             {50, 45, 15}, {63, 10, -3}, {80, 126, -1}, {127, 33, -75}};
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
        const cli::FilterImport in = ParseFilterText(cli::FormatFilterText(Holdable(), format), Defaults());
        EXPECT_EQ(in.error, "");
        EXPECT_EQ(in.filterCount, 8);
        EXPECT_EQ(in.eq, Holdable());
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
        {"Filter 1: ON PK Fc 127.4 Hz Gain 0 dB Q 1", {127, 10, 0}, "line 1: Fc 127.4 Hz rounded to 127 Hz"},
        {"Filter 1: ON PK Fc 14.5 Hz Gain 0 dB Q 1", {15, 10, 0}, "line 1: Fc 14.5 Hz rounded to 15 Hz"},
        {"Filter 1: ON PK Fc 50 Hz Gain 12 dB Q 1",
         {50, 10, 60},
         "line 1: Gain 12 dB is outside what the unit holds (-13.0..6.0 dB); set to 6.0 dB"},
        {"Filter 1: ON PK Fc 50 Hz Gain -20 dB Q 1",
         {50, 10, -130},
         "line 1: Gain -20 dB is outside what the unit holds (-13.0..6.0 dB); set to -13.0 dB"},
        // Q 12.7 is the most one signed byte carries back.
        {"Filter 1: ON PK Fc 50 Hz Gain 0 dB Q 14",
         {50, 127, 0},
         "line 1: Q 14 is outside what the unit holds (0.1..12.7); set to 12.7"},
        {"Filter 1: ON PK Fc 50 Hz Gain 0 dB Q 0.01",
         {50, 1, 0},
         "line 1: Q 0.01 is outside what the unit holds (0.1..12.7); set to 0.1"},
        // The levels whose byte does not come back move a tenth towards 0 dB.
        {"Filter 1: ON PK Fc 50 Hz Gain -0.2 dB Q 1",
         {50, 10, -1},
         "line 1: Gain -0.2 dB would not come back from the unit as it is; set to -0.1 dB"},
        {"Filter 1: ON PK Fc 50 Hz Gain -12.9 dB Q 1",
         {50, 10, -128},
         "line 1: Gain -12.9 dB would not come back from the unit as it is; set to -12.8 dB"},
        {"Filter 1: ON PK Fc 50 Hz Gain -0.05 dB Q 1", {50, 10, -1}, "line 1: Gain -0.05 dB rounded to -0.1 dB"},
        {"Filter 1: ON PK Fc 50 Hz Gain 0.04 dB Q 1.0", {50, 10, 0}, "line 1: Gain 0.04 dB rounded to 0.0 dB"},
        // Quoted in the unit the file gave.
        {"Filter 1: ON PK Fc 0.0505 kHz Gain 0 dB Q 1", {51, 10, 0}, "line 1: Fc 0.0505 kHz rounded to 51 Hz"},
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
        // A filter for something else than the subwoofer's bands is not moved
        // unasked.
        {"Filter 1: ON PK Fc 10 Hz Gain 0 dB Q 1",
         "line 1: Fc 10 Hz lies outside 15..127 Hz, where the unit's bands are (--clamp moves it to 15 Hz)"},
        {"\nFilter 2: ON PK Fc 1000 Hz Gain -3 dB Q 1",
         "line 2: Fc 1000 Hz lies outside 15..127 Hz, where the unit's bands are (--clamp moves it to 127 Hz)"},
        {"Filter 1: ON PK Fc 0,2 KHZ Gain 0 dB Q 1",
         "line 1: Fc 0,2 kHz lies outside 15..127 Hz, where the unit's bands are (--clamp moves it to 127 Hz)"},
        {"Filter 1: ON PK Fc 1e300 Hz Gain -1e300 dB Q 1",
         "line 1: Fc 1e300 Hz lies outside 15..127 Hz, where the unit's bands are (--clamp moves it to 127 Hz)"},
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

TEST(FilterText, ClampMovesAFrequencyBeyondTheBandsAndSaysSo)
{
    cli::FilterImportOptions clamp;
    clamp.clamp = true;
    const cli::FilterImport in = ParseFilterText(
        "Filter 1: ON PK Fc 1000 Hz Gain -3 dB Q 1\nFilter 2: ON PK Fc 5 Hz Gain 2 dB Q 2\n", Defaults(), clamp);
    ASSERT_EQ(in.error, "");
    EXPECT_EQ(in.eq.Band(0), (EqBand{127, 10, -30}));
    EXPECT_EQ(in.eq.Band(1), (EqBand{15, 20, 20}));
    EXPECT_EQ(in.notes, (std::vector<std::string>{
                            "line 1: Fc 1000 Hz lies outside 15..127 Hz, where the unit's bands are; moved to 127 Hz",
                            "line 2: Fc 5 Hz lies outside 15..127 Hz, where the unit's bands are; moved to 15 Hz",
                        }));
}

TEST(FilterText, OffFiltersOfEveryKindAreSkippedAndTabsSeparateWords)
{
    const std::string text = "Filter 1: OFF LS Fc 40 Hz Gain 3.0 dB Q 0.71\n"
                             "Filter\t2:\tON\tPK\tFc\t45\tHz\tGain\t-5.5\tdB\tQ\t4.00\n"
                             "Filter 3: OFF HPQ Fc 20 Hz Q 0.7\n"
                             "\tFilter:\tON PK\tFc 60 Hz Gain 2 dB Q 1\r\n";
    const cli::FilterImport in = ParseFilterText(text, Defaults());
    ASSERT_EQ(in.error, "");
    EXPECT_EQ(in.filterCount, 2);
    EXPECT_EQ(in.eq.Band(0), (EqBand{45, 40, -55}));
    EXPECT_EQ(in.eq.Band(1), (EqBand{60, 10, 20}));
    EXPECT_EQ(in.notes.at(0), "line 1: the filter is OFF; not imported");
    EXPECT_EQ(in.notes.at(1), "line 3: the filter is OFF; not imported");
}

TEST(FilterText, ChannelSectionsNeedAChannelAndGiveOnlyItsFilters)
{
    // As a system-wide equaliser keeps them: filters for all channels, then
    // sections for some.
    const std::string text = "Preamp: -3 dB\n"
                             "Filter 1: ON PK Fc 30 Hz Gain -2 dB Q 2\n"
                             "Channel: L R\n"
                             "Filter 2: ON PK Fc 1000 Hz Gain -3 dB Q 1\n"
                             "Channel:\tSUB\n"
                             "Filter 3: ON PK Fc 45 Hz Gain -6 dB Q 5\n"
                             "Channel: all\n"
                             "Filter 4: ON PK Fc 90 Hz Gain 1 dB Q 1\n";
    const cli::FilterImport none = ParseFilterText(text, Defaults());
    EXPECT_EQ(none.error, "the file has filters for the channels L, R, SUB; choose the one for the subwoofer with "
                          "--channel NAME");
    EXPECT_EQ(none.eq, Defaults());

    cli::FilterImportOptions sub;
    sub.channel = "sub";
    const cli::FilterImport in = ParseFilterText(text, Defaults(), sub);
    ASSERT_EQ(in.error, "");
    // The 1000 Hz filter of L and R is not read, so it is not refused.
    EXPECT_EQ(in.filterCount, 3);
    EXPECT_EQ(in.eq.Band(0), (EqBand{30, 20, -20}));
    EXPECT_EQ(in.eq.Band(1), (EqBand{45, 50, -60}));
    EXPECT_EQ(in.eq.Band(2), (EqBand{90, 10, 10}));

    cli::FilterImportOptions left;
    left.channel = "L";
    EXPECT_EQ(ParseFilterText(text, Defaults(), left).error,
              "line 4: Fc 1000 Hz lies outside 15..127 Hz, where the unit's bands are (--clamp moves it to 127 Hz)");
    cli::FilterImportOptions other;
    other.channel = "C";
    EXPECT_EQ(ParseFilterText(text, Defaults(), other).error, "no channel C in the file (its channels: L, R, SUB)");
    // Without "Channel:" lines every filter is for every channel.
    const cli::FilterImport plain = ParseFilterText("Filter: ON PK Fc 50 Hz Gain 1 dB Q 1\n", Defaults(), sub);
    EXPECT_EQ(plain.error, "");
    EXPECT_EQ(plain.filterCount, 1);
}

}  // namespace
