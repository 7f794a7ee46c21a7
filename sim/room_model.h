#pragma once
// What the unit's measuring microphone picks up: the subwoofer in a room
// with a few strong modes, shaped by the active column's crossover, subsonic
// filter and EQ bands, plus a little noise. Also the unit's own automatic
// EQ: the bands that would flatten the room, and the steps toward them.

#include <array>
#include <cstdint>
#include <random>

#include "sim/memory_image.h"
#include "sim/replies.h"

namespace sim {

struct EqBandValue {
    int frequency;  // Hz
    int q;          // Q x 10
    int level;      // tenths of a dB
    friend bool operator==(const EqBandValue&, const EqBandValue&) = default;
};
using EqBandValues = std::array<EqBandValue, kBands>;

EqBandValues ReadBands(const MemoryImage& memory, int column);
void WriteBands(MemoryImage& memory, int column, const EqBandValues& bands);

class RoomModel {
public:
    explicit RoomModel(std::uint32_t seed = 1) : random(seed) {}

    // Frequency in Hz of frame value k: the logarithmic axis the program
    // draws, about 13 Hz at k = 0 to 200 Hz near k = 430.
    static double FrequencyAt(int index);
    // A frame value v stands for 22 * log10(v) - 45.3 dB; values 1..128.
    static std::uint8_t ValueForLevel(double db);
    static double LevelForValue(int value);

    // The level in dB, without noise, that the microphone hears at f with
    // the column's settings.
    double ResponseDb(const MemoryImage& memory, int column, double frequency) const;

    // One frame's values. Without sound (no microphone, or muted) the
    // values stay at the noise floor.
    std::array<std::uint8_t, kFrameValues> Measure(const MemoryImage& memory, int column, bool sound);

    // The bands that cancel the room's modes within the EQ's reach (20..120
    // Hz): Auto EQ cuts peaks and fills dips, Self EQ only cuts peaks. Bands
    // that no mode needs keep their place and go to 0 dB.
    EqBandValues TargetBands(const EqBandValues& current, bool cutOnly) const;

private:
    std::mt19937 random;
};

// Moves every band a 1/stepsLeft part of the way to the target; with
// stepsLeft 1 the bands arrive. Levels never take the byte 0xFE, which
// the line would deliver as 36.
EqBandValues StepToward(const EqBandValues& current, const EqBandValues& target, int stepsLeft);

}  // namespace sim
