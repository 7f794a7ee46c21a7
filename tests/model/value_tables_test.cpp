#include "model/value_tables.h"

#include <gtest/gtest.h>

#include <limits>

TEST(ValueTables, Texts)
{
    EXPECT_EQ(kSlopeTexts[0], "6 dB/Oct");
    EXPECT_EQ(kSlopeTexts[5], "36 dB/Oct");
    EXPECT_EQ(SlopeText(3), "18 dB/Oct");
    EXPECT_EQ(SlopeText(0), "");
    EXPECT_EQ(SlopeText(7), "");
    EXPECT_EQ(AutoOnText(2), "12V Trigger");
    EXPECT_EQ(AutoOnText(-1), "");
    EXPECT_EQ(ColumnName(0), "Setup");
    EXPECT_EQ(ColumnName(5), "5 - Games");
    EXPECT_EQ(ColumnName(6), "");
    EXPECT_EQ(kEqModeNames[2], "Self");
    EXPECT_EQ(kEqBandNumbers[7], "8");
    EXPECT_EQ(PolarityText(1), "+");
    EXPECT_EQ(PolarityText(0), "-");
}

TEST(SlopeCombo, SelectionFollowsTheCode)
{
    struct Case {
        int code;
        bool subsonic;
        int item;
    };
    const Case cases[] = {
        {1, false, 0}, {3, false, 2}, {6, false, 5}, {0, false, 0}, {7, false, 0}, {-3, false, 0},
        {1, true, 0},  {4, true, 3},  {5, true, -1}, {6, true, -1}, {0, true, 0},  {9, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " subsonic " << c.subsonic);
        EXPECT_EQ(SlopeComboSelection(c.code, c.subsonic), c.item);
    }
    EXPECT_EQ(SlopeComboItemCount(false), 6);
    EXPECT_EQ(SlopeComboItemCount(true), 4);
    EXPECT_EQ(SlopeCodeFromComboItem(2), 3);
}

TEST(LowPassFrequency, TextAndParse)
{
    EXPECT_EQ(LowPassFrequencyText(200), "--");
    EXPECT_EQ(LowPassFrequencyText(80), "80");
    EXPECT_EQ(LowPassFrequencyText(-5), "-5");

    struct Case {
        const char* text;
        int value;
    };
    const Case cases[] = {
        {"--", 200},
        {"120abc", 120},
        {"abc", 0},
        {"", 0},
        {"  95", 95},
        {"-40", -40},
        {"+41", 41},
        {"--1", 0},
        {"- -", 0},
        {"200", 200},
        {"99999999999999999999999", std::numeric_limits<int>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseLowPassFrequencyText(c.text), c.value);
    }
}

TEST(LeadingInteger, SaturatesInsteadOfOverflowing)
{
    EXPECT_EQ(ParseLeadingInteger("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(ParseLeadingInteger("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(ParseLeadingInteger("9223372036854775808"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(ParseLeadingInteger("-99999999999999999999"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(ParseLeadingInteger("\t-12 34"), -12);
}

TEST(SpinPositions, EqBands)
{
    struct Case {
        int position;
        int frequency;
    };
    for (const Case& c : {Case{0, 20}, Case{1, 20}, Case{2, 20}, Case{3, 21}, Case{10, 25}, Case{30, 39}, Case{60, 79},
                          Case{78, 120}}) {
        EXPECT_EQ(EqFrequencyFromSpinPosition(c.position), c.frequency) << c.position;
    }
    EXPECT_EQ(EqFrequencySpinPosition(25), 9);
    EXPECT_EQ(EqFrequencySpinPosition(20), 0);
    EXPECT_EQ(EqFrequencySpinPosition(150), 87);
    // A device value of 0 or below has no logarithm; it must not crash or
    // give an undefined conversion.
    EXPECT_EQ(EqFrequencySpinPosition(0), std::numeric_limits<std::int16_t>::min());
    EXPECT_EQ(EqFrequencySpinPosition(-56), std::numeric_limits<std::int16_t>::min());
    EXPECT_EQ(EqFrequencyFromSpinPosition(32767), EqFrequencyFromSpinPosition(800));

    EXPECT_FLOAT_EQ(EqQFromSpinPosition(13), 1.3f);
    EXPECT_FLOAT_EQ(EqLevelFromSpinPosition(0), 6.0f);
    EXPECT_FLOAT_EQ(EqLevelFromSpinPosition(38), -13.0f);
    EXPECT_FLOAT_EQ(EqLevelFromSpinPosition(1), 5.5f);
    EXPECT_EQ(EqLevelSpinPosition(-13.0f), 38);
    EXPECT_EQ(EqLevelSpinPosition(6.0f), 0);
    EXPECT_EQ(EqLevelSpinPosition(-2.4f), 16);
    EXPECT_EQ(EqLevelSpinPosition(1e30f), std::numeric_limits<std::int16_t>::min());
}
