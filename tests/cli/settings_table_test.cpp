// The settings as a table for people, every value by the field table: exact
// text for a record with odd values, and a row and a diff name for every
// field the table has (the JSON's are json_output_test's).
#include "cli/settings_table.h"

#include "model/settings_diff.h"
#include "model/settings_field.h"
#include "support/odd_record.h"

#include <gtest/gtest.h>

#include <sstream>

// Compares the whole table as exact text, so any change to a label, a column's width or how a
// value is formatted fails here. The text shows each value right-aligned in an 18-character column
// after the label column, codes the table cannot name printed as "? (n)", and a crossover
// frequency of "--" in column 4. The device-wide rows (Auto On, Night Mode %) fill only the Setup
// column.
TEST(SettingsTable, TheTableAsItHasAlwaysBeen)
{
    std::ostringstream out;
    cli::PrintSettingsTable(out, OddRecord());
    // The EQ section repeats the column header and prints each band as frequency / Q / gain. Band
    // 3 of column 2 shows that a negative gain widens the text to 15 characters, but it still ends
    // on the column's edge.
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

TEST(SettingsTable, EveryFieldOfTheTableIsPrintedAndNamed)
{
    // Value-initialised and then given defaults, so every field holds a value the table can print.
    DeviceSettings s{};
    ApplyDefaults(s);
    std::ostringstream table;
    cli::PrintSettingsTable(table, s);
    for (const FieldInfo& f : kSettingsFields) {
        // Names the field in any failure that follows, since the loop checks every entry of the
        // field table.
        SCOPED_TRACE(std::string(f.name));
        // The table has a row for each per-column value and each value the
        // window shows.
        if (f.scope == FieldScope::Column || (f.scope == FieldScope::Device && f.hasRange)) {
            // The label is searched for after a newline, so it must begin a row; the header line
            // never starts with a newline, so it cannot satisfy the search.
            EXPECT_NE(table.str().find("\n" + std::string(f.label)), std::string::npos);
        }
    }
    // A diff names every value that differs.
    DeviceSettings other = s;
    // Writes 1000 into every place of the copy, so that each field, column and band may differ
    // from the defaults.
    ForEachSettingsPlace([&](const FieldPlace& place) { WriteSettingsField(other, place, 1000); });
    // Ten per-column fields, three per band (frequency, Q, gain) and five device-wide values. With
    // the 6 columns and 8 bands the table shows, that is 6 × (10 + 24) + 5 = 209 differences.
    EXPECT_EQ(DiffSettings(s, other).size(), std::size_t(kColumnCount * (10 + 3 * kBandCount) + 5));
}
