#pragma once
// What the measured-response graph reads from the window it sits in (the
// main dialog), found among its ancestor widgets on every paint.

#include <span>

struct EqFilterBank;

inline constexpr int kMeasuredResponseCount = 495;

class GraphHost {
public:
    // The measured levels in dB relative to the graph's top line
    // (kMeasuredResponseCount values; entries 20..449 are drawn).
    virtual std::span<const float> MeasuredResponse() const = 0;
    // The current column's EQ model, for the predicted response (measured
    // plus EQ); none means no prediction can be drawn.
    virtual const EqFilterBank* PredictionModel() const { return nullptr; }

protected:
    virtual ~GraphHost() = default;
};
