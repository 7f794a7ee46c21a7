/*
 * Builds the plain-text descriptions that the graphs' owner passes to assistive technology. One
 * describes the EQ plot: its column, the selected band's values and the columns it is compared
 * with. The others give the measured response's or a seat's highest and lowest measured points.
 * Numbers are written with std::to_chars, which ignores the locale.
 */
#include "plot/graph_description.h"

#include "plot/plot_mapping.h"

#include <charconv>
#include <cmath>

namespace {

// As the window's edits show numbers: up to six significant digits, no
// trailing zeros.
std::string Number(double value, int precision = 6)
{
    char buffer[64];
    // General format with six significant digits: 1234.5 stays 1234.5 and 0.70000001 becomes 0.7.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision).ptr;
    return std::string(buffer, end);
}

std::string OneDecimal(double value)
{
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1).ptr;
    return std::string(buffer, end);
}

}  // namespace

std::string EqPlotDescription(std::string_view column, const EqBandValues& bands, int selected,
                              std::span<const std::string> compared)
{
    std::string text = "EQ response of " + std::string(column) + ".";
    // A selection outside 0..kEqBandCount-1, such as -1, leaves the band sentence out. The
    // frequency is truncated, so 99.9 is read as 99 Hz, and the band number is 1-based.
    if (selected >= 0 && selected < kEqBandCount) {
        const auto band = static_cast<std::size_t>(selected);
        text += " Band " + std::to_string(selected + 1) + " of " + std::to_string(kEqBandCount) +
                " selected: " + Number(std::trunc(bands.frequency[band])) + " Hz, Q " + Number(bands.q[band]) +
                ", level " + Number(bands.level[band]) + " dB.";
    }
    if (!compared.empty()) {
        text += " Compared with";
        // The names are joined with commas: "Compared with A, B."
        for (std::size_t i = 0; i < compared.size(); ++i) text += (i == 0 ? " " : ", ") + compared[i];
        text += ".";
    }
    return text;
}

namespace {

// "highest 87.0 dB at 45 Hz, lowest 70.1 dB at 90 Hz", or "" when nothing
// was measured in the drawn range.
std::string HighestAndLowest(std::span<const float> response)
{
    const std::array<float, kMeasuredTableSize> frequencies = MeasuredFrequencyTable();
    int highest = -1;
    int lowest = -1;
    for (int j = 0; j < kMeasuredShownCount; ++j) {
        const std::size_t i = std::size_t(kMeasuredFirstShown + j);
        // The scan stops where the response ends, so a short response gives only the points it
        // has.
        if (i >= response.size()) break;
        // At the -100 dB floor nothing was measured.
        if (!(response[i] > -100.0f)) continue;
        // Strict comparisons keep the first point on ties.
        if (highest < 0 || response[i] > response[std::size_t(kMeasuredFirstShown + highest)]) highest = j;
        if (lowest < 0 || response[i] < response[std::size_t(kMeasuredFirstShown + lowest)]) lowest = j;
    }
    if (highest < 0) return {};
    auto at = [&](int j) {
        // The spoken level is the stored value plus kGraphTopLineDb, rounded to one decimal, and
        // the frequency is rounded to whole hertz.
        const float level = response[std::size_t(kMeasuredFirstShown + j)] + kGraphTopLineDb;
        return OneDecimal(level) + " dB at " + Number(std::round(frequencies[std::size_t(j)])) + " Hz";
    };
    return "highest " + at(highest) + ", lowest " + at(lowest);
}

}  // namespace

std::string MeasuredResponseDescription(std::span<const float> response)
{
    const std::string levels = HighestAndLowest(response);
    if (levels.empty()) return "Measured response: nothing measured yet.";
    return "Measured response from 15 to 200 Hz: " + levels + ".";
}

std::string SeatDescription(int number, std::string_view name, std::span<const float> response)
{
    const std::string levels = HighestAndLowest(response);
    return "Seat " + std::to_string(number) + ", " + std::string(name) + ": " +
           (levels.empty() ? std::string("nothing measured.") : levels + ".");
}
