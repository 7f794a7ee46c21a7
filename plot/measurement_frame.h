#pragma once
// Turning a live run's measurement frame into levels for the measured-
// response graph.

#include <cstdint>
#include <span>
#include <string>

// Converts entries 0..n-1 of frame into dB levels, stored in both response
// and work, and returns the highest of them (-100 when n is 0). A frame
// with any entry above 128 is overloaded and counts as silence; entries
// below 1 count as 1. The clamping is written back into frame. Entries from
// n on are left alone.
float ConvertMeasurementFrame(std::span<std::int32_t> frame, int n, std::span<float> response, std::span<float> work);

// The number of the "Max Signal =%d" text for that maximum.
int MaxSignalNumber(float maximum);
// The text itself: "Max Signal =57".
std::string MaxSignalText(float maximum);
