#pragma once
// What the measured-response graph reads from the window it sits in (the
// main dialog), found among its ancestor widgets on every paint.

#include <span>
#include <string>
#include <vector>

struct EqFilterBank;

inline constexpr int kMeasuredResponseCount = 495;

// A response measured at another seat of the room, drawn with the host's own.
struct GraphSeat {
    std::string name;                 // as the legend shows it
    std::span<const float> measured;  // kMeasuredResponseCount levels, as MeasuredResponse
};

class GraphHost {
public:
    // The measured levels in dB relative to the graph's top line
    // (kMeasuredResponseCount values; entries 20..449 are drawn).
    virtual std::span<const float> MeasuredResponse() const = 0;
    // The current column's EQ model, for the predicted response (measured
    // plus EQ); none means no prediction can be drawn.
    virtual const EqFilterBank* PredictionModel() const { return nullptr; }
    // The seats measured besides MeasuredResponse (the first seat, named
    // FirstSeatName()), each drawn, and predicted, in a pen of its own with
    // a legend; none means the graph shows the one response.
    virtual std::vector<GraphSeat> ExtraSeats() const { return {}; }
    virtual std::string FirstSeatName() const { return {}; }

protected:
    virtual ~GraphHost() = default;
};
