// The graphs in words: the EQ plot's selected band and the measured
// response's highest and lowest levels.
#include "plot/graph_description.h"
#include "plot/graph_host.h"
#include "plot/plot_mapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// The description gives the band number one-based and reads the frequency, Q and level from the
// chosen index.
TEST(GraphDescription, EqPlotNamesTheColumnAndTheSelectedBand)
{
    EqBandValues bands;
    // Band b sits at 20 + 10·b Hz, so the selected index 2 reads 40 Hz.
    for (int b = 0; b < kEqBandCount; ++b) {
        bands.frequency[b] = float(20 + 10 * b);
        bands.q[b] = 1.0f;
        bands.level[b] = 0.0f;
    }
    // Only band 2 gets a non-default Q and level, so the first expectation shows that band's own
    // values and not a neighbour's.
    bands.q[2] = 2.3f;
    bands.level[2] = -2.5f;
    EXPECT_EQ(EqPlotDescription("2 - Rock", bands, 2),
              "EQ response of 2 - Rock. Band 3 of 8 selected: 40 Hz, Q 2.3, level -2.5 dB.");
    // A whole Q of 1.0 prints as "1", and a level of 0 prints as "0".
    EXPECT_EQ(EqPlotDescription("Setup", bands, 0),
              "EQ response of Setup. Band 1 of 8 selected: 20 Hz, Q 1, level 0 dB.");
    // An index of 8, one past the last band, leaves out the band sentence.
    EXPECT_EQ(EqPlotDescription("Setup", bands, 8), "EQ response of Setup.");
    // The columns drawn over it for comparison, in the legend's order.
    const std::vector<std::string> compared{"Setup", "3 - Jazz"};
    EXPECT_EQ(EqPlotDescription("2 - Rock", bands, 2, compared),
              "EQ response of 2 - Rock. Band 3 of 8 selected: 40 Hz, Q 2.3, level -2.5 dB. Compared with Setup, 3 - "
              "Jazz.");
    // A one-name span still gives the "Compared with" sentence.
    EXPECT_EQ(EqPlotDescription("Setup", bands, 8, std::span(compared).first(1)),
              "EQ response of Setup. Compared with Setup.");
}

TEST(GraphDescription, ASeatIsNamedWithItsLevels)
{
    // Every point at -100 counts as nothing measured, so no levels are given.
    std::vector<float> response(kMeasuredResponseCount, -100.0f);
    EXPECT_EQ(SeatDescription(2, "room-2.qsp", response), "Seat 2, room-2.qsp: nothing measured.");
    const auto frequencies = MeasuredFrequencyTable();
    for (int j = 0; j < kMeasuredShownCount; ++j) response[kMeasuredFirstShown + j] = -10.0f;
    // On the scale -2.25 becomes 84.75 dB, printed with one decimal as 84.8.
    response[kMeasuredFirstShown + 100] = -2.25f;
    response[kMeasuredFirstShown + 300] = -21.5f;
    // The frequency table is indexed by drawn point, so hz(100) belongs to
    // response[kMeasuredFirstShown + 100].
    const auto hz = [&](int j) { return std::to_string(int(std::round(frequencies[j]))); };
    EXPECT_EQ(SeatDescription(3, "sofa.frd", response),
              "Seat 3, sofa.frd: highest 84.8 dB at " + hz(100) + " Hz, lowest 65.5 dB at " + hz(300) + " Hz.");
}

TEST(GraphDescription, MeasuredResponseGivesItsHighestAndLowestDrawnLevels)
{
    std::vector<float> response(kMeasuredResponseCount, -100.0f);
    // Unlike the seat wording, the empty case here ends in "yet".
    EXPECT_EQ(MeasuredResponseDescription(response), "Measured response: nothing measured yet.");

    const auto frequencies = MeasuredFrequencyTable();
    for (int j = 0; j < kMeasuredShownCount; ++j) response[kMeasuredFirstShown + j] = -10.0f;
    // Beyond the drawn points nothing counts, however high or low.
    response[kMeasuredFirstShown - 1] = 5.0f;
    response[kMeasuredFirstShown + kMeasuredShownCount] = -90.0f;
    response[kMeasuredFirstShown + 100] = -2.25f;  // 84.75 dB on the scale
    response[kMeasuredFirstShown + 300] = -21.5f;  // 65.5 dB
    const auto hz = [&](int j) { return std::to_string(int(std::round(frequencies[j]))); };
    EXPECT_EQ(MeasuredResponseDescription(response), "Measured response from 15 to 200 Hz: highest 84.8 dB at " +
                                                         hz(100) + " Hz, lowest 65.5 dB at " + hz(300) + " Hz.");
}
