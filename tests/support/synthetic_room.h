#pragma once
// Synthetic rooms for the EQ fit's tests and benchmarks: a measured response
// as the window holds it, level -14 dB (mid-graph) with resonances and nulls
// and a slope on it, at the frequencies of the measured points.

#include <cmath>
#include <vector>

#include "plot/plot_mapping.h"

// A resonance or a null of a room: an analogue peaking curve.
struct RoomMode {
    double frequency, gainDb, q;
};

inline double RoomModeDb(double f, const RoomMode& m)
{
    const double a = std::pow(10.0, m.gainDb / 40.0);
    const double x = f / m.frequency;
    const double d = (1.0 - x * x) * (1.0 - x * x);
    const double num = d + (x * a / m.q) * (x * a / m.q);
    const double den = d + (x / (a * m.q)) * (x / (a * m.q));
    return 10.0 * std::log10(num / den);
}

// The modes and a slope (dB per octave about 50 Hz) on a -14 dB level.
inline std::vector<float> SyntheticRoom(const std::vector<RoomMode>& modes, double slopePerOctave = 0.0)
{
    std::vector<float> measured(kMeasuredValueCount, -14.0f);
    const auto table = MeasuredFrequencyTable();
    for (int j = 0; j < kMeasuredShownCount; ++j) {
        double db = -14.0 + slopePerOctave * std::log2(table[j] / 50.0);
        for (const RoomMode& m : modes) db += RoomModeDb(table[j], m);
        measured[kMeasuredFirstShown + j] = static_cast<float>(db);
    }
    return measured;
}
