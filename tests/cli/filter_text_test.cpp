// Filter text: the formats' layouts out, and back in with rounding, limits
// and refusals; the apo preamp from the bands' combined response.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "cli/filter_text.h"
#include "plot/eq_filter_bank.h"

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

EqSet Bands(std::initializer_list<EqBand> bands)
{
    EqSet eq = Defaults();
    int b = 0;
    for (const EqBand& band : bands) eq.SetBand(b++, band);
    return eq;
}

TEST(FilterText, WritesEachFormatsLayout)
{
    EXPECT_EQ(cli::FormatFilterText(Sample(), FilterFormat::Rew),
              "Filter Settings file\n"
              "\n"
              "vizo eq export\n"
              "\n"
              "Notes:VIZO subwoofer EQ\n"
              "\n"
              "Equaliser: Generic\n"
              "No measurement\n"
              "Filter  1: ON  PK       Fc   20.00 Hz  Gain   0.00 dB  Q  1.000\n"
              "Filter  2: ON  PK       Fc   25.00 Hz  Gain  -3.00 dB  Q  0.700\n"
              "Filter  3: ON  PK       Fc   32.00 Hz  Gain   6.00 dB  Q 20.000\n"
              "Filter  4: ON  PK       Fc   40.00 Hz  Gain -13.00 dB  Q  0.100\n"
              "Filter  5: ON  PK       Fc   50.00 Hz  Gain   1.50 dB  Q  4.500\n"
              "Filter  6: ON  PK       Fc   63.00 Hz  Gain  -0.20 dB  Q  1.000\n"
              "Filter  7: ON  PK       Fc   80.00 Hz  Gain   0.50 dB  Q 12.700\n"
              "Filter  8: ON  PK       Fc   120.0 Hz  Gain  -7.50 dB  Q  3.300\n");
    // The 32 Hz band's +6.0 dB lies inside the 40 Hz band's -13.0 dB at
    // Q 0.1, which is so wide that nothing rises above 0 dB: the largest band
    // level would have taken 6 dB for nothing.
    EXPECT_EQ(cli::FormatFilterText(Sample(), FilterFormat::Apo), "Preamp: 0.0 dB\n"
                                                                  "Filter: ON PK Fc 20 Hz Gain 0.0 dB Q 1.00\n"
                                                                  "Filter: ON PK Fc 25 Hz Gain -3.0 dB Q 0.70\n"
                                                                  "Filter: ON PK Fc 32 Hz Gain 6.0 dB Q 20.00\n"
                                                                  "Filter: ON PK Fc 40 Hz Gain -13.0 dB Q 0.10\n"
                                                                  "Filter: ON PK Fc 50 Hz Gain 1.5 dB Q 4.50\n"
                                                                  "Filter: ON PK Fc 63 Hz Gain -0.2 dB Q 1.00\n"
                                                                  "Filter: ON PK Fc 80 Hz Gain 0.5 dB Q 12.70\n"
                                                                  "Filter: ON PK Fc 120 Hz Gain -7.5 dB Q 3.30\n");
}

// Lines as the measurement program lays them out, written by hand from its
// documented layout: "Filter", the number right-aligned in two places, the
// state and type in their columns, the frequency right-aligned in seven
// places at the program's resolution (hundredths below 100 Hz, tenths up
// to 1 kHz), the gain in six with hundredths, Q in six with thousandths.
TEST(FilterText, TheMeasurementProgramsLayoutColumnForColumn)
{
    struct Case {
        EqBand band;
        std::string line;  // as the program writes it, as filter 1
    };
    const Case cases[] = {
        {{22, 8, 40}, "Filter  1: ON  PK       Fc   22.00 Hz  Gain   4.00 dB  Q  0.800"},
        {{15, 1, -1}, "Filter  1: ON  PK       Fc   15.00 Hz  Gain  -0.10 dB  Q  0.100"},
        {{99, 127, 60}, "Filter  1: ON  PK       Fc   99.00 Hz  Gain   6.00 dB  Q 12.700"},
        {{100, 10, 0}, "Filter  1: ON  PK       Fc   100.0 Hz  Gain   0.00 dB  Q  1.000"},
        {{127, 33, -130}, "Filter  1: ON  PK       Fc   127.0 Hz  Gain -13.00 dB  Q  3.300"},
        {{45, 40, -60}, "Filter  1: ON  PK       Fc   45.00 Hz  Gain  -6.00 dB  Q  4.000"},
    };
    for (const Case& c : cases) {
        const std::string text = cli::FormatFilterText(Bands({c.band}), FilterFormat::Rew);
        const std::size_t first = text.find("Filter  1:");
        ASSERT_NE(first, std::string::npos) << text;
        EXPECT_EQ(text.substr(first, text.find('\n', first) - first), c.line);
    }
    // The header lines it writes above the filters, in its order: the
    // title, the program (where it adds its date, left out here so the
    // same bands give the same bytes), the notes, the equaliser, and the
    // measurement the filters were made for, none here. Filter 8 is the
    // last line.
    const std::string text = cli::FormatFilterText(Defaults(), FilterFormat::Rew);
    EXPECT_EQ(text.substr(0, text.find("Filter  1:")), "Filter Settings file\n"
                                                       "\n"
                                                       "vizo eq export\n"
                                                       "\n"
                                                       "Notes:VIZO subwoofer EQ\n"
                                                       "\n"
                                                       "Equaliser: Generic\n"
                                                       "No measurement\n");
    EXPECT_EQ(text.substr(text.rfind("Filter")), "Filter  8: ON  PK       Fc   100.0 Hz  Gain   0.00 dB  Q  1.000\n");
}

TEST(FilterText, ExportImportExportIsTheSameForEveryFormat)
{
    // Columns the unit holds and gives back unchanged, to the ends of its
    // ranges, with negative levels, the levels next to the two it cannot
    // carry back, and bands that overlap.
    const EqSet columns[] = {
        Holdable(),
        Defaults(),
        Bands({{15, 1, -130},
               {127, 127, 60},
               {15, 127, 60},
               {127, 1, -130},
               {16, 2, -128},
               {126, 126, -3},
               {64, 64, -1},
               {100, 99, 1}}),
        Bands({{50, 10, 60},
               {50, 10, 60},
               {52, 30, 60},
               {48, 5, 60},
               {50, 127, 60},
               {51, 1, 60},
               {49, 20, 60},
               {53, 12, 60}}),
        Bands({{30, 40, -100},
               {31, 40, -99},
               {45, 12, -11},
               {70, 33, -77},
               {90, 5, -130},
               {110, 50, -55},
               {127, 8, -1},
               {15, 90, -3}}),
    };
    for (const cli::FilterFormatName& format : cli::kFilterFormats) {
        for (const EqSet& eq : columns) {
            const std::string text = cli::FormatFilterText(eq, format.format);
            const cli::FilterImport in = ParseFilterText(text, Sample());
            ASSERT_EQ(in.error, "") << text;
            EXPECT_EQ(in.filterCount, 8);
            EXPECT_EQ(in.eq, eq) << text;
            EXPECT_TRUE(in.notes.empty()) << format.name << ": " << in.notes.front();
            EXPECT_EQ(cli::FormatFilterText(in.eq, format.format), text);
        }
    }
}

// The combined response of the bands by the window's display model (the
// unit's 8 kHz design in single precision), 1000 points an octave from 1 Hz
// to 4 kHz: another model, so the peak computed for the preamp is checked
// against code that does not share its arithmetic.
double DisplayPeakDb(const EqSet& eq)
{
    EqFilterBank bank;
    ResetFilterBank(bank);
    for (int k = 0; k < kEqBandCount; ++k) {
        bank.designFrequency = eq.frequency[k];
        bank.designQ = static_cast<float>(eq.q[k] / 10.0);
        bank.designLevel = static_cast<float>(eq.level[k] / 10.0);
        DesignPeakingSection(bank, k);
    }
    std::vector<float> f, out;
    for (int i = 0; i <= 12000; ++i) f.push_back(static_cast<float>(std::exp2(i / 1000.0)));
    out.resize(f.size());
    ComputeResponseAt(bank, f.data(), out.data(), static_cast<int>(f.size()), 0, kEqBandCount);
    return std::max(0.0f, *std::max_element(out.begin(), out.end()));
}

TEST(FilterText, ThePreampIsMinusThePeakOfTheCombinedResponse)
{
    struct Case {
        const char* what;
        EqSet eq;
        int preamp;  // tenths of a dB
    };
    const Case cases[] = {
        {"no band boosts", Bands({{25, 7, -30}, {40, 1, -130}}), 0},
        {"every band at 0 dB", Defaults(), 0},
        {"one boost: its level", Bands({{50, 45, 60}}), -60},
        {"a small boost", Bands({{50, 45, 1}}), -1},
        // The largest band level would give -3.0 dB and clip by 3 dB.
        {"two equal boosts on one frequency add up", Bands({{50, 10, 30}, {50, 10, 30}}), -60},
        // And would give -6.0 dB where nothing rises above 0 dB.
        {"a boost undone by an equal cut", Bands({{50, 40, 60}, {50, 40, -60}}), 0},
        // Boosts an octave apart overlap: more than either, less than both.
        {"two wide boosts side by side (4.81 dB)", Bands({{40, 7, 30}, {80, 7, 30}}), -49},
        {"a narrow boost on a wide cut (3.10 dB)", Bands({{50, 5, -30}, {60, 80, 60}}), -31},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cli::PreampTenths(c.eq), c.preamp) << c.what;
        // Never short of the peak, and less than a tenth beyond it.
        const double peak = cli::CombinedPeakDb(c.eq);
        EXPECT_LE(peak + c.preamp / 10.0, 1e-6) << c.what;
        EXPECT_GT(peak + c.preamp / 10.0, -0.1) << c.what;
        EXPECT_NEAR(peak, DisplayPeakDb(c.eq), 0.02) << c.what;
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
    EXPECT_NE(notes.find("line 9: Preamp -6.0 dB is not imported (the unit has none; its volume sets the level)"),
              std::string::npos)
        << notes;
    EXPECT_NE(notes.find("line 12: the filter is OFF"), std::string::npos) << notes;
    EXPECT_NE(notes.find("line 11: Q 1.41421 (from BW 1 Oct) rounded to 1.4"), std::string::npos) << notes;
}

TEST(FilterText, ReadsTheMeasurementProgramsExportAsItWritesIt)
{
    // Its header, padded columns, two places for the gain and three for Q,
    // empty and OFF slots, numbers up to 20, and a blank line at the end.
    const std::string text = "Filter Settings file\r\n"
                             "\r\n"
                             "Room EQ V5.31\r\n"
                             "Dated: 4 Oct 2026 13:30:00\r\n"
                             "\r\n"
                             "Notes:Sub at the front wall\r\n"
                             "\r\n"
                             "Equaliser: Generic\r\n"
                             "Average 1\r\n"
                             "Filter  1: ON  PK       Fc   46.50 Hz  Gain  -9.40 dB  Q  4.470\r\n"
                             "Filter  2: ON  None\r\n"
                             "Filter  3: OFF PK       Fc    80.0 Hz  Gain  -2.00 dB  Q  2.000\r\n"
                             "Filter  4: ON  PK       Fc   120.0 Hz  Gain   3.00 dB  Q 12.700\r\n"
                             "Filter 19: ON  None\r\n"
                             "Filter 20: ON  None\r\n"
                             "\r\n";
    const cli::FilterImport in = ParseFilterText(text, Defaults());
    ASSERT_EQ(in.error, "");
    EXPECT_EQ(in.filterCount, 2);
    EXPECT_EQ(in.eq.Band(0), (EqBand{47, 45, -94}));
    EXPECT_EQ(in.eq.Band(1), (EqBand{120, 127, 30}));
    EXPECT_EQ(in.notes, (std::vector<std::string>{
                            "line 10: Fc 46.50 Hz rounded to 47 Hz",
                            "line 10: Q 4.470 rounded to 4.5",
                            "line 12: the filter is OFF; not imported",
                        }));
}

TEST(FilterText, APreampThatOnlyGivesHeadroomIsPassedOverAnyOtherIsSaid)
{
    // +6.0 dB at 50 Hz alone: the filters need -6.0 dB.
    const std::string filter = "Filter 1: ON PK Fc 50 Hz Gain 6 dB Q 2\n";
    const std::string noted = ": Preamp -3 dB is not imported (the unit has none; its volume sets the level)";
    struct Case {
        std::string text;
        std::vector<std::string> notes;
    };
    const Case cases[] = {
        {"Preamp: -6.0 dB\n" + filter, {}},
        {"preamp:\t-6,0 DB\n" + filter, {}},
        {"Preamp: -6 dB\n" + filter + "Preamp: 0 dB\n", {}},
        // Several add up, as the equaliser takes them.
        {"Preamp: -2 dB\n" + filter + "Preamp: -4 dB\n", {}},
        {"Preamp: -3 dB\n" + filter, {"line 1" + noted}},
        {"Preamp: -3 dB\nPreamp: -4 dB\n" + filter,
         {"line 1" + noted, "line 2: Preamp -4 dB is not imported (the unit has none; its volume sets the level)"}},
        {"Preamp: loud\n" + filter, {"line 1: a Preamp line without a level in dB; not imported"}},
        // Said in its place among the other notes.
        {"Filter 1: ON PK Fc 49.6 Hz Gain 6 dB Q 2\nPreamp: -7 dB\nFilter 2: OFF PK Fc 50 Hz Gain 1 dB Q 1\n",
         {"line 1: Fc 49.6 Hz rounded to 50 Hz",
          "line 2: Preamp -7 dB is not imported (the unit has none; its volume sets the level)",
          "line 3: the filter is OFF; not imported"}},
        // Another channel's preamp is not this channel's.
        {"Preamp: -6 dB\nChannel: L\nPreamp: -9 dB\nChannel: SUB\n" + filter, {}},
        // Nor is a word that only begins like it.
        {"Preamplifier gain: -3 dB\n" + filter + "Preamp: -6 dB\n", {}},
        // What the unit's bands cannot take is said, not dropped in silence.
        {"Include: speakers.txt\nGraphicEQ: 20 -3; 40 2\n" + filter + "Preamp: -6 dB\n",
         {"line 1: the filters of an Include: file are not imported (import that file itself)",
          "line 2: a GraphicEQ: curve is not imported (only peaking filters are)"}},
    };
    for (const Case& c : cases) {
        cli::FilterImportOptions options;
        options.channel = c.text.find("Channel:") != std::string::npos ? "SUB" : "";
        const cli::FilterImport in = ParseFilterText(c.text, Defaults(), options);
        ASSERT_EQ(in.error, "") << c.text;
        EXPECT_EQ(in.filterCount, 1);
        EXPECT_EQ(in.eq.Band(0), (EqBand{50, 20, 60})) << c.text;
        EXPECT_EQ(in.notes, c.notes) << c.text;
    }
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

namespace {

std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

// The equaliser's lines that vizo does not apply are skipped, each named
// where it stands; the measurement program's header lines are no commands
// and pass without a word.
TEST(FilterText, EveryLineOfTheEqualiserThatIsNotAppliedIsNamed)
{
    const std::string text = "Device: Speakers Realtek; all\n"
                             "Stage: pre-mix\n"
                             "Delay: 12.5 ms\n"
                             "Copy: L=R\n"
                             "Eval: x = 2\n"
                             "VSTPlugin: Library \"c:\\x.dll\"\n"
                             "LoadPlugin: y.dll\n"
                             "Include: other.txt\n"
                             "Notes:Sub\n"
                             "Equaliser: Generic\n"
                             "Filter: ON PK Fc 50 Hz Gain -3.0 dB Q 1.00\n";
    const cli::FilterImport in = ParseFilterText(text, Defaults());
    ASSERT_EQ(in.error, "");
    EXPECT_EQ(in.filterCount, 1);
    EXPECT_EQ(in.notes, (std::vector<std::string>{
                            "line 1: a Device: line is not applied: the filters are taken whatever device it names",
                            "line 2: a Stage: line is not applied: the filters are taken whatever stage it names",
                            "line 3: a Delay: line is not applied (the unit's EQ takes peaking filters only)",
                            "line 4: a Copy: line is not applied (the unit mixes no channels)",
                            "line 5: an Eval: line is not applied (its values are not worked out)",
                            "line 6: a VSTPlugin: line is not applied (only peaking filters are imported)",
                            "line 7: a LoadPlugin: line is not applied (only peaking filters are imported)",
                            "line 8: the filters of an Include: file are not imported (import that file itself)",
                        }))
        << Joined(in.notes);
}

// A filter inside an If: block applies only when its condition holds, which
// the unit cannot check: the text is refused unless the options say how to
// take the block.
TEST(FilterText, AnIfBlockIsRefusedUnlessTheOptionsSayHowToTakeIt)
{
    const std::string text = "Filter: ON PK Fc 40 Hz Gain -2.0 dB Q 1.00\n"
                             "If: sampleRate == 48000\n"
                             "  Filter: ON PK Fc 50 Hz Gain -3.0 dB Q 1.00\n"
                             "  If: 1 == 1\n"
                             "    Filter: ON PK Fc 55 Hz Gain -4.0 dB Q 1.00\n"
                             "  Else:\n"
                             "    Filter: ON PK Fc 56 Hz Gain -5.0 dB Q 1.00\n"
                             "  EndIf:\n"
                             "ElseIf: sampleRate == 44100\n"
                             "  Filter: ON PK Fc 60 Hz Gain -6.0 dB Q 1.00\n"
                             "Else:\n"
                             "  Filter: ON PK Fc 70 Hz Gain -7.0 dB Q 1.00\n"
                             "  Delay: 3 ms\n"
                             "EndIf:\n"
                             "Filter: ON PK Fc 80 Hz Gain -8.0 dB Q 1.00\n";
    // The frequencies of the bands taken, in order.
    auto taken = [](const cli::FilterImport& in) {
        std::vector<int> hz;
        for (int b = 0; b < in.filterCount; ++b) hz.push_back(in.eq.Band(b).frequency);
        return hz;
    };
    cli::FilterImport in = ParseFilterText(text, Defaults());
    EXPECT_EQ(in.error, "line 2: an If: block (\"sampleRate == 48000\") makes its filters depend on a condition; "
                        "--if-blocks skip leaves its lines out, --if-blocks first takes its first branch as if the "
                        "condition held");
    EXPECT_EQ(in.eq, Defaults());

    cli::FilterImportOptions options;
    options.ifBlocks = cli::IfBlocks::Skip;
    in = ParseFilterText(text, Defaults(), options);
    ASSERT_EQ(in.error, "");
    EXPECT_EQ(taken(in), (std::vector<int>{40, 80}));
    EXPECT_EQ(in.notes, (std::vector<std::string>{"line 2: the If: block's lines are left out (--if-blocks skip)"}));

    options.ifBlocks = cli::IfBlocks::First;
    in = ParseFilterText(text, Defaults(), options);
    ASSERT_EQ(in.error, "");
    EXPECT_EQ(taken(in), (std::vector<int>{40, 50, 55, 80}));
    EXPECT_EQ(in.notes, (std::vector<std::string>{
                            "line 2: the If: block's first branch is taken as if \"sampleRate == 48000\" held "
                            "(--if-blocks first)",
                            "line 4: the If: block's first branch is taken as if \"1 == 1\" held (--if-blocks first)",
                        }))
        << Joined(in.notes);

    // Blocks that do not close, or close what was never opened.
    for (const auto& [broken, error] : std::vector<std::pair<std::string, std::string>>{
             {"If: a\nFilter: ON PK Fc 50 Hz Gain -3.0 dB Q 1.00\n", "line 1: an If: block without EndIf:"},
             {"Filter: ON PK Fc 50 Hz Gain -3.0 dB Q 1.00\nEndIf:\n", "line 2: EndIf: without If:"},
             {"Filter: ON PK Fc 50 Hz Gain -3.0 dB Q 1.00\nElse:\n", "line 2: Else: without If:"},
         }) {
        EXPECT_EQ(ParseFilterText(broken, Defaults(), options).error, error) << broken;
    }
}

}  // namespace
