// The .frd export: the graph's points, ascending, on the graph's scale.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <sstream>

#include "cli/frd_writer.h"
#include "plot/eq_fit.h"

namespace {

std::vector<std::pair<double, double>> Points(const std::string& text)
{
    std::vector<std::pair<double, double>> points;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '*') continue;
        double f = 0, l = 0;
        std::istringstream fields(line);
        fields >> f >> l;
        EXPECT_TRUE(fields && fields.eof()) << line;
        points.emplace_back(f, l);
    }
    return points;
}

TEST(FrdWriter, TheDrawnPointsAscendingWithTheirLevels)
{
    std::array<float, 495> response;
    response.fill(-100.0f);
    for (int i = 0; i < 465; ++i) response[i] = -25.0f + 0.05f * static_cast<float>(i);
    const auto points = Points(cli::FormatFrd(response, "room.qsp"));
    ASSERT_EQ(points.size(), 430u);
    // The graph's table: 15 Hz at its first point, about 49.88 Hz at point
    // 200, about 197.45 Hz at the last drawn point 429.
    EXPECT_DOUBLE_EQ(points[0].first, 15.0);
    EXPECT_NEAR(points[200].first, 49.88, 0.01);
    EXPECT_NEAR(points[429].first, 197.45, 0.01);
    for (std::size_t j = 1; j < points.size(); ++j) EXPECT_GT(points[j].first, points[j - 1].first);
    // Point j is response entry 20 + j, on the 87 dB label scale.
    EXPECT_NEAR(points[0].second, 87.0 - 25.0 + 0.05 * 20, 0.001);
    EXPECT_NEAR(points[429].second, 87.0 - 25.0 + 0.05 * 449, 0.001);
    EXPECT_TRUE(cli::HasMeasuredPoints(response));
}

TEST(FrdWriter, UnmeasuredAndUnreadableValues)
{
    std::array<float, 495> response;
    response.fill(-100.0f);
    // Entries outside the drawn range do not count as a measurement.
    response[0] = 5.0f;
    response[470] = 5.0f;
    EXPECT_FALSE(cli::HasMeasuredPoints(response));
    response[20 + 7] = std::numeric_limits<float>::quiet_NaN();
    response[20 + 8] = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(cli::HasMeasuredPoints(response));
    const std::string text = cli::FormatFrd(response, "");
    EXPECT_EQ(text.find("nan"), std::string::npos);
    EXPECT_EQ(text.find("inf"), std::string::npos);
    EXPECT_EQ(Points(text).size(), 428u);
    // A short response array gives only the points it has (entries 20..29,
    // less the two unreadable ones).
    EXPECT_EQ(Points(cli::FormatFrd(std::span<const float>(response.data(), 30), "")).size(), 8u);
}

TEST(FrdWriter, APhaseColumnOfZerosAndBothReadBackAsATarget)
{
    std::array<float, 495> response;
    response.fill(-100.0f);
    for (int i = 20; i < 450; ++i) response[i] = -40.0f + 0.125f * static_cast<float>(i % 37);
    const std::string plain = cli::FormatFrd(response, "room.qsp");
    const std::string phased = cli::FormatFrd(response, "room.qsp", cli::FrdPhase::Zero);
    EXPECT_EQ(phased.substr(0, phased.find("15.000")),
              "* VIZO measured response from room.qsp\n* Frequency (Hz)  Level (dB)  Phase (degrees)\n");
    EXPECT_NE(phased.find("\n15.000 49.500 0.000\n"), std::string::npos);
    // Every data line has three columns, the third 0.000.
    std::istringstream lines(phased);
    std::string line;
    int data = 0;
    while (std::getline(lines, line)) {
        if (line[0] == '*') continue;
        ++data;
        EXPECT_EQ(std::count(line.begin(), line.end(), ' '), 2) << line;
        EXPECT_EQ(line.substr(line.rfind(' ')), " 0.000") << line;
    }
    EXPECT_EQ(data, 430);
    // What eq fit reads as a target gets the same points from either.
    TargetCurve a, b;
    std::string error;
    ASSERT_TRUE(ParseTargetCurve(plain, a, error)) << error;
    ASSERT_TRUE(ParseTargetCurve(phased, b, error)) << error;
    ASSERT_EQ(a.points.size(), 430u);
    ASSERT_EQ(b.points.size(), 430u);
    for (std::size_t j = 0; j < a.points.size(); ++j) {
        EXPECT_EQ(a.points[j].frequency, b.points[j].frequency);
        EXPECT_EQ(a.points[j].level, b.points[j].level);
        EXPECT_NEAR(a.points[j].level, 87.0 + response[20 + j], 0.0005);
    }
}

}  // namespace

namespace {

// A file name may hold any byte but "/" and NUL: a newline in it must not
// end the header line and begin a line that a tool reads as data.
TEST(FrdWriter, ANameWithControlCharactersStaysOnItsHeaderLine)
{
    std::array<float, 495> response;
    response.fill(-10.0f);
    struct Case {
        std::string name, shown;
    };
    const Case cases[] = {
        {"room.qsp", "room.qsp"},
        {"a\nb.qsp", "a\\nb.qsp"},
        {"1 2\r\n3\t.qsp", "1 2\\r\\n3\\t.qsp"},
        {"esc\x1b[2J.qsp", "esc\\x1b[2J.qsp"},
        {"back\\slash.qsp", "back\\\\slash.qsp"},
        {"caf\xc3\xa9.qsp", "caf\xc3\xa9.qsp"},
    };
    for (const Case& c : cases) {
        const std::string text = cli::FormatFrd(response, c.name);
        EXPECT_EQ(text.substr(0, text.find('\n')), "* VIZO measured response from " + c.shown) << c.shown;
        // Two comment lines, then data only.
        EXPECT_EQ(Points(text).size(), 430u) << c.shown;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 432) << c.shown;
    }
}

}  // namespace
