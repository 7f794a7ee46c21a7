#include "model/typed_level.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

TEST(TypedLevel, TenthsAndSpinPositionOfTheTypedDecimal)
{
    struct Case {
        const char* typed;
        std::int64_t tenths;
        std::int64_t position;
    };
    // Several of these land just below the whole number in binary (1.4f is
    // 1.39999998), where a float multiplication would lose a tenth.
    const Case cases[] = {
        {"1.4", 14, 72},      {"-0.2", -2, 64},    {"1.3", 13, 71},   {"1.47", 14, 72},   {"0", 0, 65},
        {"-0", 0, 65},        {"6", 60, 95},       {"-13", -130, 0},  {"-12.8", -128, 1}, {"1.5", 15, 72},
        {"0.7", 7, 68},       {"-0.7", -7, 61},    {"2.3", 23, 76},   {"-2.3", -23, 53},  {"4.1", 41, 85},
        {"-13.05", -130, 0},  {"-13.3", -133, -1}, {"0.05", 0, 65},   {"-0.05", 0, 64},   {"100", 1000, 565},
        {"1e-30", 0, 65},     {"-1e-30", 0, 64},   {"-1e-45", 0, 64}, {"0.1", 1, 65},     {"-26", -260, -65},
        {"-26.1", -261, -65}, {"5.99", 59, 94},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const float db = std::strtof(c.typed, nullptr);
        EXPECT_EQ(TypedLevelTenths(db), c.tenths);
        EXPECT_EQ(TypedContourLevelSpinPosition(db), c.position);
    }
}

TEST(TypedLevel, HugeValuesSaturateToTheIntRange)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(TypedLevelTenths(3.0e38f), kMax);
    EXPECT_EQ(TypedLevelTenths(-3.0e38f), kMin);
    EXPECT_EQ(TypedLevelTenths(1.0e9f), kMax);
    EXPECT_EQ(TypedContourLevelSpinPosition(-1.0e12f), kMin);
    EXPECT_EQ(TypedLevelTenths(std::numeric_limits<float>::infinity()), 0);
    EXPECT_EQ(TypedLevelTenths(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(TypedLevel, TheWordKeepsTheLow16BitsOfTheExactTenths)
{
    struct Case {
        const char* typed;
        std::int16_t word;
        bool exact;
    };
    const Case cases[] = {
        {"-2.4", -24, true},       {"1.4", 14, true},
        {"3276.7", 32767, true},   {"-3276.8", -32768, true},
        {"3276.8", -32768, false},                               // 32768 wraps
        {"7000", 4464, false},                                   // 70000 = 65536 + 4464
        {"-7000", -4464, false},   {"6553.6", 0, false},         // 65536
        {"1e9", -7168, false},                                   // 10^10 = 152587 * 65536 + 58368
        {"1e15", 0, false},                                      // 10^16 is a multiple of 2^16
        {"1e30", 0, false},        {"123456.7", -10617, false},  // 1234567 = 18 * 65536 + 54919
        {"0.05", 0, true},         {"-0", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const TypedLevelWord w = TypedLevelToWord(std::strtof(c.typed, nullptr));
        EXPECT_EQ(w.word, c.word);
        EXPECT_EQ(w.exact, c.exact);
    }
}
