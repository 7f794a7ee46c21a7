#pragma once
// What the two graphs show, in words, for assistive technology: a screen
// reader cannot see a curve.

#include "plot/eq_band_values.h"

#include <span>
#include <string>
#include <string_view>

// The EQ plot: whose EQ it is and the band selected with its values, and
// the columns whose EQ is drawn over it for comparison, if any.
std::string EqPlotDescription(std::string_view column, const EqBandValues& bands, int selected,
                              std::span<const std::string> compared = {});

// The measured-response graph: the highest and the lowest level measured
// within the drawn range, as its dB scale reads, each with its frequency;
// or that nothing has been measured yet. response holds the
// kMeasuredResponseCount levels relative to the graph's top line.
std::string MeasuredResponseDescription(std::span<const float> response);

// A seat measured besides the first, drawn on the same graph: its number
// and name, and its highest and lowest level as above.
std::string SeatDescription(int number, std::string_view name, std::span<const float> response);
