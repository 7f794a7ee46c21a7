#pragma once
// Pixel <-> value mappings of the two graphs, kept apart from the widgets so
// that they can be checked against known figures. Conversions to int
// truncate towards zero; results that would not fit a pixel coordinate
// (infinite, not a number, absurdly large) saturate instead of overflowing.

#include <array>

inline constexpr int kGridLineCount = 10;
// Frequencies of the vertical grid lines (Hz); index 8 is the 125 Hz line.
inline constexpr std::array<int, kGridLineCount> kGridFrequencies = {20, 25, 32, 40, 50, 63, 80, 100, 125, 160};
inline constexpr int kGrid125HzIndex = 8;

// trunc(v) limited to +-2^24 pixels; NaN gives 0.
int TruncPixel(double v);

// x of frequency f for a given points-per-octave: trunc(log10(f/15) ppo / log10 2).
int FrequencyToX(double f, float ppo);
// x of the vertical grid lines for a client width of ppo.
std::array<int, kGridLineCount> GridColumns(float ppo);

// --- Measured-response graph (CGraph) -------------------------------------

// Its ppo divides by log10 2 in double precision, which makes it differ in
// the last place from the EQ plot's (154.93854 against 154.93855 at 579).
float GraphPointsPerOctave(int width);

inline constexpr int kMeasuredShownCount = 430;  // entries 20..449
inline constexpr int kMeasuredFirstShown = 20;
inline constexpr int kMeasuredTableSize = 500;
inline constexpr int kMeasuredTableFilled = 450;

// Frequencies of the measurement points, 15 Hz * 14.933333^(j/450); entries
// 0..449 are filled, the rest stay 0.
std::array<float, kMeasuredTableSize> MeasuredFrequencyTable();
// Column of a measurement point, rounded to the nearest pixel.
int GraphPointX(float frequency, float ppo);
// The dB the graph's label scale reads at its top line, where a level is 0:
// a level v reads as kGraphTopLineDb + v (text exports give that figure).
inline constexpr float kGraphTopLineDb = 87.0f;
// Row of level v (0 = top edge, -25 = bottom edge) in a graph h pixels high.
int GraphLevelY(float v, int h);
// Horizontal grid lines: k = 4, 7, 11, 14, 18, 21 twenty-fifths of the height.
inline constexpr std::array<int, 6> kGraphGridLevels = {4, 7, 11, 14, 18, 21};
int GraphGridY(int k, int h);

// --- EQ plot (CPlotFilter) -------------------------------------------------

// ppo of the ResponseGrid for a plot width.
float PlotPointsPerOctave(int width);
// Whole hertz under column x while dragging.
int XToFrequency(int x, float ppo);
// Row of the 0 dB line: 9/24 of the height.
int ZeroDbY(int h);
// Pixels per dB, negative (higher levels are higher on screen).
float DbScale(int y0);
// Row of a curve value (rounded) and of a marker (truncated).
int CurveY(float db, float k, int y0);
int MarkerY(float db, float k, int y0);
// The press hit test rounds the marker row to single first.
int PressMarkerY(float db, float k, int y0);
// Level under row y while dragging.
float YToDb(int y, int y0, float k);
// Distance of the Q handles from the marker, and back.
int QHandleOffset(float q);
float HandleDistanceToQ(float d);
