#include "sim/memory_image.h"

#include <gtest/gtest.h>

#include <set>

namespace sim {
namespace {

TEST(MemoryImage, KeptBytesFollowTheRecordLayout)
{
    int keptSetup = 0, keptPreset = 0;
    for (int r = 0; r < kRecordSize; ++r) {
        keptSetup += IsKept(0, r);
        keptPreset += IsKept(1, r);
    }
    // Setup: 38 fields (with night mode, auto-on, the carried values and the
    // contour pair at the end); presets: 34 (contour pair at the start).
    EXPECT_EQ(keptSetup, 64 - 38);
    EXPECT_EQ(keptPreset, 64 - 34);

    struct Spot {
        int column, offset;
        bool kept;
    };
    const Spot spots[] = {
        {0, 1, true},   {0, 3, true},  {1, 1, false},  {1, 3, false},  {0, 61, false}, {0, 63, false},
        {5, 61, true},  {5, 63, true}, {0, 49, false}, {2, 49, true},  {0, 42, false}, {3, 42, true},
        {4, 44, false}, {4, 45, true}, {4, 52, true},  {4, 53, false}, {4, 59, false}, {4, 60, true},
        {0, 0, true},   {0, 4, true},  {0, 5, false},  {0, 27, false}, {0, 28, true},  {0, 29, false},
    };
    for (const Spot& s : spots) EXPECT_EQ(IsKept(s.column, s.offset), s.kept) << s.column << "/" << s.offset;
    for (int a = 384; a < 448; ++a) EXPECT_TRUE(IsKeptAddress(a));
}

TEST(MemoryImage, LevelBytesUseMinus13dBCode)
{
    const std::pair<int, std::uint8_t> cases[] = {{-130, 0x7E}, {0, 0x00},    {60, 0x3C},
                                                  {-1, 0xFF},   {-128, 0x80}, {-24, 0xE8}};
    for (const auto& [tenths, byte] : cases) {
        EXPECT_EQ(EncodeLevel(tenths), byte) << tenths;
        EXPECT_EQ(DecodeLevel(byte), tenths) << tenths;
    }
}

TEST(MemoryImage, FactoryImageIsDistinctPerColumnAndFillsEveryKeptByte)
{
    const MemoryImage m = FactoryImage();
    for (int a = 0; a < kMemorySize; ++a) {
        if (!IsKeptAddress(a)) continue;
        EXPECT_NE(m[a], 0) << "kept address " << a;
        // A kept 0x24 would come back from a write cycle as 0xFE.
        EXPECT_NE(m[a], 0x24) << "kept address " << a;
    }

    // No two columns share their volume, crossover or EQ.
    std::set<int> volumes, lowPasses;
    std::set<std::vector<std::uint8_t>> eqs;
    for (int c = 0; c < kColumns; ++c) {
        volumes.insert(m[Address(c, rec::kVolume)]);
        lowPasses.insert(m[Address(c, rec::kLowPassFrequency)]);
        std::vector<std::uint8_t> eq;
        for (int b = 0; b < kBands; ++b) {
            const BandOffsets o = BandOffset(b);
            eq.insert(eq.end(), {m[Address(c, o.frequency)], m[Address(c, o.q)], m[Address(c, o.level)]});
            EXPECT_GE(m[Address(c, o.frequency)], 20);
            EXPECT_LE(m[Address(c, o.frequency)], 120);
            EXPECT_NE(m[Address(c, o.level)], 0xFE) << "reads back as +3.6 dB";
        }
        eqs.insert(eq);
    }
    EXPECT_EQ(volumes.size(), 6u);
    EXPECT_EQ(lowPasses.size(), 6u);
    EXPECT_EQ(eqs.size(), 6u);

    // Spots on the awkward corners of the byte format, by plain address.
    EXPECT_EQ(m[49], 1);              // Setup auto-on
    EXPECT_EQ(m[48], 30);             // Setup night mode
    EXPECT_EQ(m[221], 70);            // column 3 low-pass, last field of page 1
    EXPECT_EQ(m[236], 32);            // column 3 volume, page 2
    EXPECT_EQ(m[64 * 4 + 29], 200);   // crossover off, above 127
    EXPECT_EQ(m[64 * 4 + 36], 180);   // phase above 127
    EXPECT_EQ(m[64 * 3 + 3], 0x7E);   // -13.0 dB contour
    EXPECT_EQ(m[64 * 1 + 13], 36);    // a 36 Hz band, escaped on the line
    EXPECT_EQ(m[64 * 2 + 45], 0xFE);  // a kept 0xFE
}

}  // namespace
}  // namespace sim
