/*
 * Checks the byte layout of the emulator's replies: the 28-byte identity with serial and model at
 * fixed offsets and zero padding, the 456-byte parameter block sent as two framed pages in which
 * every 0x24 data byte turns into 0xFE, where single memory fields land inside that block, the
 * 3-byte status and the 498-byte measurement frame, whose values start at offset 3.
 */
#include "sim/replies.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace sim {
namespace {

// Reads byte i as unsigned, so bytes above 127 compare equal to constants such as 0xFE instead of
// to negative chars.
std::uint8_t At(const Bytes& b, std::size_t i) { return static_cast<std::uint8_t>(b[i]); }

TEST(Replies, IdentityCarriesSerialAndModelWhereTheProgramLooks)
{
    const Bytes r = IdentityReply("QSKB", "Z98765432");
    ASSERT_EQ(r.size(), 28u);
    EXPECT_EQ(r.substr(0, 3), "#SN");
    EXPECT_EQ(r.substr(8, 9), "Z98765432");
    EXPECT_EQ(r.substr(21, 4), "QSKB");
    EXPECT_EQ(r[27], '$');

    // Shorter texts are padded with zero bytes; the layout does not move.
    const Bytes s = IdentityReply("QS", "A1");
    ASSERT_EQ(s.size(), 28u);
    EXPECT_EQ(s.substr(8, 9), std::string("A1\0\0\0\0\0\0\0", 9));
    EXPECT_EQ(s.substr(21, 4), std::string("QS\0\0", 4));
    EXPECT_EQ(s[27], '$');
}

TEST(Replies, BlockIsTwoFramedPagesWithDollarBytesEscaped)
{
    MemoryImage m{};
    // Fills each address from a*7+1 so that shifted offsets show up as mismatches, then plants two
    // 0x24 bytes to be escaped and one real 0xFE at 301.
    for (int a = 0; a < kMemorySize; ++a) m[a] = static_cast<std::uint8_t>(a * 7 + 1);
    m[5] = 0x24;
    m[300] = 0x24;
    m[301] = 0xFE;
    const Bytes r = BlockReply(m);
    // Each page is a 3-byte header, 224 data bytes and a closing '$': 228 + 228 = 456, and the
    // second header's third byte 0xE0 is 224, the page's first address.
    ASSERT_EQ(r.size(), 456u);
    EXPECT_EQ(r.substr(0, 3), std::string("#<\0", 3));
    EXPECT_EQ(r[227], '$');
    EXPECT_EQ(r.substr(228, 3), "#<\xE0");
    EXPECT_EQ(r[455], '$');
    for (int a = 0; a < kMemorySize; ++a) {
        // Page 2 data sits behind page 1's 228 bytes and its own 3-byte header, so address 300
        // lands at offset 307.
        const std::size_t offset = a < 224 ? a + 3 : a + 7;
        const std::uint8_t expected = m[a] == 0x24 ? 0xFE : m[a];
        ASSERT_EQ(At(r, offset), expected) << "address " << a;
    }
    EXPECT_EQ(At(r, 8), 0xFE);
    EXPECT_EQ(At(r, 307), 0xFE);
    EXPECT_EQ(At(r, 308), 0xFE);  // a real 0xFE stays what it is
}

TEST(Replies, FieldsLieAtTheirBlockOffsets)
{
    // Known positions on the wire: a setting placed by the unit's own memory
    // map must come out at exactly this block offset, and nowhere else.
    const struct {
        const char* field;
        int column, offset;
        std::size_t block;
    } spots[] = {
        {"Setup auto-on", 0, rec::kAutoOn, 52},
        {"Setup contour level", 0, rec::kSetupContourLevel, 66},
        {"preset 1 contour level", 1, rec::kPresetContourLevel, 70},
        {"column 3 low-pass, end of page 1", 3, rec::kLowPassFrequency, 224},
        {"column 3 volume, page 2", 3, rec::kVolume, 243},
        {"column 4 volume", 4, rec::kVolume, 307},
        {"column 5 band 1 frequency", 5, BandOffset(0).frequency, 332},
        {"column 5 band 7 q", 5, BandOffset(6).q, 381},
        {"column 5 band 8 level, the last field", 5, BandOffset(7).level, 386},
    };
    for (const auto& s : spots) {
        SCOPED_TRACE(s.field);
        MemoryImage m{};
        m[Address(s.column, s.offset)] = 0x5A;
        const Bytes r = BlockReply(m);
        EXPECT_EQ(At(r, s.block), 0x5A);
        // The rest of the image is zero and no header or '$' byte equals 0x5A, so a count of one
        // proves the field appears at no second place.
        EXPECT_EQ(std::count(r.begin(), r.end(), '\x5A'), 1);
    }
}

TEST(Replies, StatusAndFrameLayout)
{
    // -10 goes out as its two's-complement byte, 0xF6.
    const Bytes s = StatusReply(-10);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(At(s, 1), 0xF6);

    std::array<std::uint8_t, kFrameValues> values{};
    for (int k = 0; k < kFrameValues; ++k) values[k] = static_cast<std::uint8_t>(1 + k % 128);
    // Unlike the block, frame values are not escaped, so 0x24 must arrive unchanged.
    values[10] = 0x24;  // a value of 36 is sent as it is
    const Bytes f = FrameReply(values);
    ASSERT_EQ(f.size(), 498u);
    for (int k = 0; k < kFrameValues; ++k) ASSERT_EQ(At(f, k + 3), values[k]) << k;
}

}  // namespace
}  // namespace sim
