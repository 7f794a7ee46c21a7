#include "plot/response_grid.h"

#include <cmath>

using namespace response_grid_constants;

ResponseGrid::ResponseGrid(int n, int sampleRate)
    : size(n),
      pointsPerOctave(PointsPerOctave(n)),
      nyquist(static_cast<float>(sampleRate / 2))
{}

float ResponseGrid::Octaves()
{
    const float span = static_cast<float>(std::log10(kSpan));
    const float octave = static_cast<float>(std::log10(2.0));
    return static_cast<float>(static_cast<double>(span) / octave);
}

float ResponseGrid::PointsPerOctave(int n) { return static_cast<float>(static_cast<double>(n) / Octaves()); }

float ResponseGrid::Frequency(int i) const
{
    const float x = static_cast<float>(static_cast<double>(i) / pointsPerOctave);
    const float f = static_cast<float>(static_cast<double>(static_cast<float>(std::pow(2.0, static_cast<double>(x)))) *
                                       kLowestFrequency);
    return f > nyquist ? nyquist : f;
}
