#pragma once
// What the measured-response graph reads from the window it sits in (the
// main dialog), found among its ancestor widgets on every paint.

#include <span>

inline constexpr int kMeasuredResponseCount = 495;

class GraphHost {
public:
    // The measured levels in dB relative to the graph's top line
    // (kMeasuredResponseCount values; entries 20..449 are drawn).
    virtual std::span<const float> MeasuredResponse() const = 0;

protected:
    virtual ~GraphHost() = default;
};
