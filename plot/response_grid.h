#pragma once
// The logarithmic frequency axis shared by both graphs: n points, one per
// pixel column, from 15 Hz (point 0) towards 200 Hz (point n, never drawn).

namespace response_grid_constants {
inline constexpr double kLowestFrequency = 15.0;
// 40/3 rounded to single: 15 Hz times this is the 200 Hz end of the axis.
inline constexpr double kSpan = 13.333333015441895;
// 2 pi rounded to single, as the section design uses it.
inline constexpr double kTwoPi = 6.2831854820251465;
}  // namespace response_grid_constants

class ResponseGrid {
public:
    // n points at the given model sample rate (Hz).
    explicit ResponseGrid(int n, int sampleRate = 8000);

    // Octaves between 15 Hz and 200 Hz, in single precision (3.7369654).
    static float Octaves();
    // Points per octave for an axis n points wide.
    static float PointsPerOctave(int n);

    int Size() const { return size; }
    float PointsPerOctave() const { return pointsPerOctave; }
    // Frequency of point i in Hz (single), limited to half the sample rate.
    float Frequency(int i) const;

private:
    int size;
    float pointsPerOctave;
    float nyquist;
};
