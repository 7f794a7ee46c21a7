#pragma once
// The unit's 448 bytes of settings memory as the processor holds them, and
// where each setting sits in it. The emulator reads and changes its own
// memory through these offsets; they are written here from the device's
// memory map on purpose, independent of the program's decoder.
//
// The program's field table (model/settings_field.h) says the same things
// again, and the block codec, the preset file and both dialogs follow it.
// This map must never be derived from that table, nor share its constants:
// it is the tests' second opinion, so that a wrong offset, signedness or
// -13.0 dB rule in the table makes a test against the virtual subwoofer fail
// instead of being agreed with. A new setting of the unit is written into
// both, each from the unit's memory map.

#include <array>
#include <cstdint>

namespace sim {

inline constexpr int kMemorySize = 448;
inline constexpr int kColumns = 6;      // 0 = Setup, 1..5 = presets
inline constexpr int kRecordSize = 64;  // one column's record
inline constexpr int kBands = 8;
inline constexpr int kColumnAreaSize = kColumns * kRecordSize;  // 384; the rest is the unit's own

using MemoryImage = std::array<std::uint8_t, kMemorySize>;

// Offsets within a column record.
namespace rec {
inline constexpr int kPresetContourFrequency = 1;
inline constexpr int kPresetContourLevel = 3;
inline constexpr int kLowPassFrequency = 29;  // unsigned
inline constexpr int kLowPassSlope = 30;
inline constexpr int kSubsonicFrequency = 33;
inline constexpr int kSubsonicSlope = 34;
inline constexpr int kPhase = 36;  // unsigned
inline constexpr int kPolarity = 37;
inline constexpr int kCarried1 = 39;  // Setup only
inline constexpr int kTheaterMusic = 40;
inline constexpr int kCarried2 = 42;  // Setup only
inline constexpr int kVolume = 44;
inline constexpr int kNightMode = 48;  // Setup only
inline constexpr int kAutoOn = 49;     // Setup only
inline constexpr int kSetupContourFrequency = 61;
inline constexpr int kSetupContourLevel = 63;  // plain signed, no -13.0 dB code
}  // namespace rec

struct BandOffsets {
    int frequency;
    int q;
    int level;
};

// Bands 1..6 follow each other from offset 5; bands 7 and 8 sit near the end.
constexpr BandOffsets BandOffset(int band)
{
    if (band < 6) return {5 + 4 * band, 6 + 4 * band, 7 + 4 * band};
    const int base = band == 6 ? 53 : 57;
    return {base, base + 1, base + 2};
}

constexpr int Address(int column, int offset) { return column * kRecordSize + offset; }

// True for the bytes of a record that hold no setting the program edits:
// they belong to the unit and must come back from a write unchanged.
bool IsKept(int column, int offset);

// True for every address that holds no program setting: the kept record
// bytes and the unit's own area 384..447.
bool IsKeptAddress(int address);

// The level byte carries tenths of a dB as a signed byte, except that
// 0x7E stands for -13.0 dB (the byte for +12.6 dB is never needed).
inline constexpr std::uint8_t kMinus13dB = 0x7E;
int DecodeLevel(std::uint8_t byte);
std::uint8_t EncodeLevel(int tenths);

// The image the unit leaves the factory with: each column a distinct,
// plausible preset, and every byte the program does not edit non-zero.
MemoryImage FactoryImage();

}  // namespace sim
