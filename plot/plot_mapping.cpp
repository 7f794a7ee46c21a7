#include "plot/plot_mapping.h"

#include <cmath>

#include "plot/response_grid.h"

namespace {

float Single(double v) { return static_cast<float>(v); }

constexpr double kPixelLimit = 16777216.0;

}  // namespace

int TruncPixel(double v)
{
    if (std::isnan(v)) return 0;
    if (v > kPixelLimit) v = kPixelLimit;
    if (v < -kPixelLimit) v = -kPixelLimit;
    return static_cast<int>(v);
}

int FrequencyToX(double f, float ppo)
{
    return TruncPixel(std::log10(f / response_grid_constants::kLowestFrequency) * ppo / std::log10(2.0));
}

std::array<int, kGridLineCount> GridColumns(float ppo)
{
    std::array<int, kGridLineCount> columns{};
    for (int i = 0; i < kGridLineCount; ++i) columns[i] = FrequencyToX(kGridFrequencies[i], ppo);
    return columns;
}

float GraphPointsPerOctave(int width)
{
    const float span = Single(std::log10(response_grid_constants::kSpan));
    const float octaves = Single(span / std::log10(2.0));
    return Single(static_cast<double>(width) / octaves);
}

std::array<float, kMeasuredTableSize> MeasuredFrequencyTable()
{
    std::array<float, kMeasuredTableSize> table{};
    const float base = Single(std::pow(10.0, static_cast<double>(Single(std::log10(14.933333396911621))) / 3.4));
    float e = 0.0f;
    for (int j = 0; j < kMeasuredTableFilled; ++j) {
        const float power = Single(std::pow(static_cast<double>(base), static_cast<double>(e)));
        table[j] = Single(power * 15.0);
        e = Single(static_cast<double>(e) + 0.007555555552244186);
    }
    return table;
}

int GraphPointX(float frequency, float ppo)
{
    const float inverseOctave = Single(1.0 / std::log10(2.0));
    const float ratio = Single(static_cast<double>(frequency) * Single(1.0 / 15.0));
    const float octaves = Single(std::log10(static_cast<double>(ratio)));
    return TruncPixel(static_cast<double>(ppo) * octaves * inverseOctave + 0.5);
}

int GraphLevelY(float v, int h) { return TruncPixel(0.5 - h * static_cast<double>(v) / 25.0); }

int GraphGridY(int k, int h) { return k * h / 25; }

float PlotPointsPerOctave(int width) { return ResponseGrid::PointsPerOctave(width); }

int XToFrequency(int x, float ppo) { return TruncPixel(Single(std::pow(2.0, x / static_cast<double>(ppo)) * 15.0)); }

int ZeroDbY(int h) { return h * 9 / 24; }

float DbScale(int y0) { return Single(static_cast<double>(Single(-static_cast<double>(Single(y0)) / 24.0)) * 2.75); }

int CurveY(float db, float k, int y0) { return TruncPixel(static_cast<double>(db) * k + 0.5 + y0); }

int MarkerY(float db, float k, int y0) { return TruncPixel(static_cast<double>(db) * k + y0); }

int PressMarkerY(float db, float k, int y0) { return TruncPixel(Single(static_cast<double>(db) * k + y0)); }

float YToDb(int y, int y0, float k) { return Single(static_cast<double>(Single(y - y0)) / k); }

int QHandleOffset(float q) { return TruncPixel(125.0 / q); }

float HandleDistanceToQ(float d) { return Single(125.0 / d); }
