#include "sim/room_model.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

struct RoomMode {
    double frequency;
    double gainDb;
    double q;
};

// A listening room of ordinary size: a few axial modes, one of them beyond
// the EQ's reach.
constexpr RoomMode kModes[] = {
    {31.0, 7.0, 5.0}, {47.0, -6.0, 4.0}, {68.0, 9.0, 6.0}, {95.0, 5.0, 4.0}, {140.0, -4.0, 3.0},
};
constexpr double kBaseLevelDb = -14.0;    // mid-graph on the program's scale
constexpr double kDriverCornerHz = 18.0;  // the driver's own low-end roll-off
constexpr double kNoiseDb = 0.4;

// The magnitude in dB of an analogue peaking filter.
double PeakingDb(double f, double f0, double gainDb, double q)
{
    if (f0 <= 0.0 || gainDb == 0.0) return 0.0;
    q = std::max(q, 0.1);
    const double a = std::pow(10.0, gainDb / 40.0);
    const double x = f / f0;
    const double d = (1.0 - x * x) * (1.0 - x * x);
    const double num = d + (x * a / q) * (x * a / q);
    const double den = d + (x / (a * q)) * (x / (a * q));
    return 10.0 * std::log10(num / den);
}

double LowPassDb(double f, double corner, int order)
{
    return -10.0 * std::log10(1.0 + std::pow(f / corner, 2.0 * order));
}

double HighPassDb(double f, double corner, int order)
{
    return -10.0 * std::log10(1.0 + std::pow(corner / f, 2.0 * order));
}

int Signed(std::uint8_t b) { return static_cast<std::int8_t>(b); }

}  // namespace

EqBandValues ReadBands(const MemoryImage& memory, int column)
{
    EqBandValues bands{};
    for (int k = 0; k < kBands; ++k) {
        const BandOffsets o = BandOffset(k);
        bands[k] = {Signed(memory[Address(column, o.frequency)]), Signed(memory[Address(column, o.q)]),
                    DecodeLevel(memory[Address(column, o.level)])};
    }
    return bands;
}

void WriteBands(MemoryImage& memory, int column, const EqBandValues& bands)
{
    for (int k = 0; k < kBands; ++k) {
        const BandOffsets o = BandOffset(k);
        memory[Address(column, o.frequency)] = static_cast<std::uint8_t>(bands[k].frequency);
        memory[Address(column, o.q)] = static_cast<std::uint8_t>(bands[k].q);
        memory[Address(column, o.level)] = EncodeLevel(bands[k].level);
    }
}

double RoomModel::FrequencyAt(int index) { return 15.0 * std::pow(224.0 / 15.0, (index - 20) / 450.0); }

std::uint8_t RoomModel::ValueForLevel(double db)
{
    const double v = std::round(std::pow(10.0, (db + 45.3) / 22.0));
    return static_cast<std::uint8_t>(std::clamp(v, 1.0, 128.0));
}

double RoomModel::LevelForValue(int value) { return 22.0 * std::log10(value) - 45.3; }

double RoomModel::ResponseDb(const MemoryImage& m, int column, double f) const
{
    double db = kBaseLevelDb;
    for (const RoomMode& mode : kModes) db += PeakingDb(f, mode.frequency, mode.gainDb, mode.q);
    db += HighPassDb(f, kDriverCornerHz, 2);

    const int lowPass = m[Address(column, rec::kLowPassFrequency)];
    const int lowPassOrder = std::clamp(Signed(m[Address(column, rec::kLowPassSlope)]), 1, 6);
    if (lowPass > 0 && lowPass < 200) db += LowPassDb(f, lowPass, lowPassOrder);  // 200: crossover off

    const int subsonic = Signed(m[Address(column, rec::kSubsonicFrequency)]);
    const int subsonicOrder = std::clamp(Signed(m[Address(column, rec::kSubsonicSlope)]), 1, 4);
    if (subsonic > 0) db += HighPassDb(f, subsonic, subsonicOrder);

    for (const EqBandValue& b : ReadBands(m, column)) {
        db += PeakingDb(f, b.frequency, b.level / 10.0, b.q / 10.0);
    }
    return db;
}

std::array<std::uint8_t, kFrameValues> RoomModel::Measure(const MemoryImage& memory, int column, bool sound)
{
    std::array<std::uint8_t, kFrameValues> values{};
    std::uniform_real_distribution<double> noise(-kNoiseDb, kNoiseDb);
    std::uniform_int_distribution<int> floor(1, 3);
    for (int k = 0; k < kFrameValues; ++k) {
        values[k] = sound ? ValueForLevel(ResponseDb(memory, column, FrequencyAt(k)) + noise(random))
                          : static_cast<std::uint8_t>(floor(random));
    }
    return values;
}

EqBandValues RoomModel::TargetBands(const EqBandValues& current, bool cutOnly) const
{
    EqBandValues target = current;
    for (EqBandValue& b : target) b.level = 0;
    int next = 0;
    for (const RoomMode& mode : kModes) {
        if (mode.frequency < 20.0 || mode.frequency > 120.0) continue;
        if (cutOnly && mode.gainDb < 0.0) continue;
        const int level = std::clamp(static_cast<int>(std::lround(-mode.gainDb * 10.0)), -130, 60);
        target[next++] = {static_cast<int>(std::lround(mode.frequency)), static_cast<int>(std::lround(mode.q * 10.0)),
                          level};
    }
    return target;
}

EqBandValues StepToward(const EqBandValues& current, const EqBandValues& target, int stepsLeft)
{
    auto step = [stepsLeft](int from, int to) {
        if (stepsLeft <= 1) return to;
        return from + static_cast<int>(std::lround(static_cast<double>(to - from) / stepsLeft));
    };
    EqBandValues out{};
    for (int k = 0; k < kBands; ++k) {
        out[k].frequency = step(current[k].frequency, target[k].frequency);
        out[k].q = step(current[k].q, target[k].q);
        int level = step(current[k].level, target[k].level);
        if (level == -2) level = target[k].level < -2 ? -3 : -1;  // 0xFE would read back as +3.6 dB
        out[k].level = level;
    }
    return out;
}

}  // namespace sim
