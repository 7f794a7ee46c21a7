#include "sim/memory_image.h"

namespace sim {

namespace {

bool IsBandOffset(int offset)
{
    for (int band = 0; band < kBands; ++band) {
        const BandOffsets b = BandOffset(band);
        if (offset == b.frequency || offset == b.q || offset == b.level) return true;
    }
    return false;
}

struct ColumnValues {
    int volume, lowPass, lowPassSlope, subsonic, subsonicSlope, phase, polarity;
    int contourFrequency, contourLevel, theaterMusic;
    int band[kBands][3];  // frequency Hz, Q x 10, level in tenths of a dB
};

// One voicing per column. A few values are chosen to sit on the awkward
// corners of the byte format: 36 Hz (the byte that goes out escaped),
// -13.0 dB, a low-pass of 200 and a phase of 180 (above 127, unsigned).
constexpr ColumnValues kColumnValues[kColumns] = {
    // Setup
    {40,
     80,
     4,
     20,
     3,
     0,
     1,
     35,
     0,
     3,
     {{20, 10, 0}, {25, 10, 0}, {32, 20, -15}, {40, 10, 0}, {50, 10, 0}, {63, 10, 0}, {80, 10, 0}, {100, 10, 0}}},
    // 1 - Theater
    {45,
     90,
     4,
     18,
     3,
     0,
     1,
     40,
     30,
     2,
     {{22, 8, 40}, {28, 12, 20}, {36, 20, -30}, {45, 15, -20}, {56, 10, 0}, {70, 25, -45}, {85, 10, 10}, {110, 10, 0}}},
    // 2 - Rock
    {38,
     100,
     3,
     25,
     2,
     15,
     1,
     60,
     20,
     5,
     {{25, 10, 30},
      {32, 14, -20},
      {40, 18, 50},
      {50, 10, -40},
      {63, 30, -60},
      {80, 12, 20},
      {100, 10, -10},
      {120, 8, 0}}},
    // 3 - Jazz
    {32,
     70,
     2,
     22,
     2,
     30,
     1,
     50,
     -130,
     6,
     {{20, 10, -130},
      {27, 10, -20},
      {34, 16, -35},
      {42, 10, 0},
      {55, 22, -25},
      {68, 10, 10},
      {90, 10, 0},
      {115, 10, -10}}},
    // 4 - Custom
    {35,
     200,
     6,
     15,
     4,
     180,
     0,
     30,
     -24,
     8,
     {{24, 50, -80},
      {30, 10, 60},
      {38, 70, -100},
      {48, 10, 15},
      {60, 35, -50},
      {75, 10, 0},
      {95, 20, 25},
      {118, 10, -5}}},
    // 5 - Games
    {50,
     120,
     5,
     30,
     1,
     90,
     1,
     80,
     60,
     4,
     {{21, 10, 60},
      {26, 12, 45},
      {33, 10, 20},
      {44, 40, -70},
      {52, 10, -10},
      {66, 18, -35},
      {82, 10, 5},
      {105, 15, -15}}},
};

// Filler for the bytes the program does not edit: never zero, never the
// escaped byte 0x24 (which a read-back would turn into 0xFE), different at
// every address.
std::uint8_t KeptFiller(int address)
{
    const int v = 1 + (address * 131 + 71) % 253;
    return static_cast<std::uint8_t>(v == 0x24 ? 0x25 : v);
}

}  // namespace

bool IsKept(int column, int offset)
{
    if (offset < 0 || offset >= kRecordSize) return false;
    if (IsBandOffset(offset)) return false;
    switch (offset) {
    case rec::kLowPassFrequency:
    case rec::kLowPassSlope:
    case rec::kSubsonicFrequency:
    case rec::kSubsonicSlope:
    case rec::kPhase:
    case rec::kPolarity:
    case rec::kTheaterMusic:
    case rec::kVolume: return false;
    case rec::kPresetContourFrequency:
    case rec::kPresetContourLevel: return column == 0;
    case rec::kCarried1:
    case rec::kCarried2:
    case rec::kNightMode:
    case rec::kAutoOn:
    case rec::kSetupContourFrequency:
    case rec::kSetupContourLevel: return column != 0;
    default: return true;
    }
}

bool IsKeptAddress(int address)
{
    if (address >= kColumnAreaSize) return address < kMemorySize;
    if (address < 0) return false;
    return IsKept(address / kRecordSize, address % kRecordSize);
}

int DecodeLevel(std::uint8_t byte)
{
    if (byte == kMinus13dB) return -130;
    return static_cast<std::int8_t>(byte);
}

std::uint8_t EncodeLevel(int tenths)
{
    if (tenths == -130) return kMinus13dB;
    return static_cast<std::uint8_t>(tenths & 0xFF);
}

MemoryImage FactoryImage()
{
    MemoryImage m{};
    for (int a = 0; a < kMemorySize; ++a) {
        if (IsKeptAddress(a)) m[a] = KeptFiller(a);
    }
    // One kept byte holds 0xFE: it must travel back exactly as read, not as
    // the 0x24 it would decode to.
    m[Address(2, 45)] = 0xFE;

    auto put = [&m](int column, int offset, int value) {
        m[Address(column, offset)] = static_cast<std::uint8_t>(value & 0xFF);
    };
    for (int c = 0; c < kColumns; ++c) {
        const ColumnValues& v = kColumnValues[c];
        put(c, rec::kVolume, v.volume);
        put(c, rec::kLowPassFrequency, v.lowPass);
        put(c, rec::kLowPassSlope, v.lowPassSlope);
        put(c, rec::kSubsonicFrequency, v.subsonic);
        put(c, rec::kSubsonicSlope, v.subsonicSlope);
        put(c, rec::kPhase, v.phase);
        put(c, rec::kPolarity, v.polarity);
        put(c, rec::kTheaterMusic, v.theaterMusic);
        if (c == 0) {
            put(c, rec::kSetupContourFrequency, v.contourFrequency);
            put(c, rec::kSetupContourLevel, v.contourLevel);
            put(c, rec::kCarried1, 1);
            put(c, rec::kCarried2, 1);
            put(c, rec::kNightMode, 30);
            put(c, rec::kAutoOn, 1);
        } else {
            put(c, rec::kPresetContourFrequency, v.contourFrequency);
            m[Address(c, rec::kPresetContourLevel)] = EncodeLevel(v.contourLevel);
        }
        for (int b = 0; b < kBands; ++b) {
            const BandOffsets o = BandOffset(b);
            put(c, o.frequency, v.band[b][0]);
            put(c, o.q, v.band[b][1]);
            m[Address(c, o.level)] = EncodeLevel(v.band[b][2]);
        }
    }
    return m;
}

}  // namespace sim
