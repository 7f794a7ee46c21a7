/*
 * Tests the device protocol in two layers. The first layer has no line: it checks where each
 * settings field sits in the 456-byte parameter block, the byte rules that encoding and decoding
 * apply, status texts and model names. The second layer runs real exchanges through a SerialPort
 * against a PtyPeer. The peer answers each command text with replies queued beforehand, in order,
 * and records every command it receives. The Exchange fixture makes the DeviceProtocol before the
 * port, and can reopen the port while the protocol keeps its block template, stream flag and
 * empty-wait count. Measurement-frame tests depend on that kept state and on the LinkTiming
 * windows.
 */
#include "link/device_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>

#include "link/serial_port.h"
#include "model/settings_diff.h"
#include "support/pty_peer.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using Bytes = PtyPeer::Bytes;

// Record r of a column sits at address column * kColumnRecordSize + r, and BlockOffsetOfAddress
// turns that address into its offset in the framed block.
int Offset(int column, int r) { return BlockOffsetOfAddress(column * kColumnRecordSize + r); }

// Writes only the framing: page 1 spans offsets 0..227 and opens with '#', '<', 0x00; page 2 spans
// 228..455 and opens with '#', '<', 0xE0. Each page ends in '$'. Payload bytes pass through as
// given.
ParameterBlock Framed(ParameterBlock b)
{
    b[0] = '#', b[1] = '<', b[2] = 0x00, b[227] = '$';
    b[228] = '#', b[229] = '<', b[230] = 0xE0, b[455] = '$';
    return b;
}

// Bytes the program keeps without reading them (a few in each kind of
// place: both column kinds, column 3 on both pages, the tail addresses).
const std::vector<int> kKeptOffsets = {
    Offset(0, 0),
    Offset(0, 1),
    Offset(0, 3),
    Offset(0, 28),
    Offset(1, 39),
    Offset(1, 42),
    Offset(1, 48),
    Offset(1, 49),
    Offset(2, 61),
    Offset(2, 63),
    Offset(3, 31),
    Offset(3, 32),
    Offset(4, 45),
    Offset(5, 62),
    BlockOffsetOfAddress(384),
    BlockOffsetOfAddress(400),
    BlockOffsetOfAddress(447),
};

// A block as a device might send it: every payload byte set, never 0xFE or
// 0x7E in a field, and 0xFE in a number of kept bytes.
ParameterBlock DeviceBlock(unsigned seed)
{
    // Seeded, so a seed always yields the same block; tests pick different seeds when two blocks
    // must differ.
    std::mt19937 random(seed);
    ParameterBlock b{};
    for (int a = 0; a < kPayloadSize; ++a) {
        std::uint8_t v;
        // Also skips 0x24, the byte that 36 is written as (see
        // WritingSendsLowBytesWithoutSubstitution).
        do {
            v = static_cast<std::uint8_t>(random());
        } while (v == 0xFE || v == 0x7E || v == 0x24);
        // Every payload address goes through BlockOffsetOfAddress, so the framing offsets stay
        // free for Framed.
        b[BlockOffsetOfAddress(a)] = v;
    }
    // Set after the random fill so the kept bytes end up 0xFE; the write tests then check that
    // this 0xFE comes back unchanged.
    for (int o : kKeptOffsets) b[o] = 0xFE;
    return Framed(b);
}

Bytes ToBytes(const ParameterBlock& b) { return Bytes(b.begin(), b.end()); }

// Zeroed first, then ApplyDefaults; the Exchange fixture starts its settings from this.
DeviceSettings Defaults()
{
    DeviceSettings s{};
    ApplyDefaults(s);
    return s;
}

}  // namespace

// ---- The layout, without a line ----

TEST(ParameterBlockLayout, FieldsSitAtTheirOffsets)
{
    struct Case {
        const char* name;
        std::function<int&(DeviceSettings&)> unused;
    };
    // One field's expected absolute block offset, with a setter and a getter for it.
    struct Field {
        const char* name;
        int offset;
        std::function<void(DeviceSettings&, int)> set;
        std::function<int(const DeviceSettings&)> get;
    };
    const std::vector<Field> fields = {
        {"Setup autoOn", 52, [](auto& s, int v) { s.autoOn = v; }, [](auto& s) { return s.autoOn; }},
        {"Setup nightMode", 51, [](auto& s, int v) { s.nightMode = v; }, [](auto& s) { return s.nightMode; }},
        {"Setup carriedValue1", 42, [](auto& s, int v) { s.carriedValue1 = v; },
         [](auto& s) { return s.carriedValue1; }},
        {"Setup carriedValue2", 45, [](auto& s, int v) { s.carriedValue2 = v; },
         [](auto& s) { return s.carriedValue2; }},
        {"Setup contourFrequency", 64, [](auto& s, int v) { s.contourFrequency[0] = v; },
         [](auto& s) { return s.contourFrequency[0]; }},
        {"Setup contourLevel", 66, [](auto& s, int v) { s.contourLevel[0] = v; },
         [](auto& s) { return s.contourLevel[0]; }},
        {"Preset 1 contourFrequency", 68, [](auto& s, int v) { s.contourFrequency[1] = v; },
         [](auto& s) { return s.contourFrequency[1]; }},
        {"Preset 1 contourLevel", 70, [](auto& s, int v) { s.contourLevel[1] = v; },
         [](auto& s) { return s.contourLevel[1]; }},
        {"Column 3 lowPassFrequency", 224, [](auto& s, int v) { s.lowPassFrequency[3] = v; },
         [](auto& s) { return s.lowPassFrequency[3]; }},
        {"Column 3 volume", 243, [](auto& s, int v) { s.volume[3] = v; }, [](auto& s) { return s.volume[3]; }},
        {"Column 4 volume", 307, [](auto& s, int v) { s.volume[4] = v; }, [](auto& s) { return s.volume[4]; }},
        {"Column 5 band 1 frequency", 332, [](auto& s, int v) { s.eq[5].frequency[0] = v; },
         [](auto& s) { return s.eq[5].frequency[0]; }},
        {"Column 5 band 8 level", 386, [](auto& s, int v) { s.eq[5].level[7] = v; },
         [](auto& s) { return s.eq[5].level[7]; }},
        {"Setup band 7 q", 57, [](auto& s, int v) { s.eq[0].q[6] = v; }, [](auto& s) { return s.eq[0].q[6]; }},
        {"Column 2 phase", 128 + 36 + 3, [](auto& s, int v) { s.phase[2] = v; }, [](auto& s) { return s.phase[2]; }},
        {"Column 1 subsonicSlope", 64 + 34 + 3, [](auto& s, int v) { s.subsonicSlope[1] = v; },
         [](auto& s) { return s.subsonicSlope[1]; }},
    };
    // Encodes one field at a time on zeroed settings with an empty template. The result must equal
    // an empty framed block with only that offset set, so a write to any other byte fails the
    // comparison.
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        DeviceSettings s{};
        f.set(s, 0x5A);
        const ParameterBlock sent = EncodeParameterBlock(BlockTemplate{}, s);
        EXPECT_EQ(sent, [&] {
            ParameterBlock expected = Framed(ParameterBlock{});
            expected[f.offset] = 0x5A;
            return expected;
        }());

        // The read direction uses a different byte on an otherwise empty framed block and decodes
        // it into fresh settings.
        ParameterBlock received = Framed(ParameterBlock{});
        received[f.offset] = 0x33;
        DeviceSettings decoded{};
        DecodeParameterBlock(received, decoded);
        EXPECT_EQ(f.get(decoded), 0x33);
    }
}

TEST(ParameterBlockLayout, ByteRules)
{
    // The byte placed at an offset, and the value its field must decode to.
    struct Case {
        const char* name;
        int offset;
        std::uint8_t byte;
        std::function<int(const DeviceSettings&)> get;
        int value;
    };
    // Worked cases: 0x7E is -130 in band levels and preset contour levels but stays 126 in the
    // Setup contour level and in volume. 0xC8 as a signed byte is -56, stored in 16 bits as
    // 0xFFC8. 0x96 is -106, and 0xFF is -1.
    const Case cases[] = {
        {"band level 0x7E is -13.0 dB", Offset(0, 7), 0x7E, [](auto& s) { return s.eq[0].level[0]; }, -130},
        {"band 8 level in a preset", Offset(4, 59), 0x7E, [](auto& s) { return s.eq[4].level[7]; }, -130},
        {"preset contour level 0x7E", Offset(2, 3), 0x7E, [](auto& s) { return s.contourLevel[2]; }, -130},
        {"Setup contour level 0x7E stays 126", Offset(0, 63), 0x7E, [](auto& s) { return s.contourLevel[0]; }, 126},
        {"volume 0x7E stays 126", Offset(1, 44), 0x7E, [](auto& s) { return s.volume[1]; }, 126},
        {"0xFE reads as 36", Offset(1, 44), 0xFE, [](auto& s) { return s.volume[1]; }, 36},
        {"0xFE in a band level reads as 36", Offset(3, 55), 0xFE, [](auto& s) { return s.eq[3].level[6]; }, 36},
        {"lowPassFrequency is zero-extended", Offset(0, 29), 0xC8, [](auto& s) { return s.lowPassFrequency[0]; }, 200},
        {"phase is zero-extended", Offset(5, 36), 0xB4, [](auto& s) { return s.phase[5]; }, 180},
        {"volume is sign-extended into its 16 bits", Offset(0, 44), 0xC8, [](auto& s) { return s.volume[0]; }, 0xFFC8},
        {"band q is sign-extended", Offset(2, 6), 0x96, [](auto& s) { return s.eq[2].q[0]; }, -106},
        {"carriedValue2 is sign-extended to 32 bits", Offset(0, 42), 0xFF, [](auto& s) { return s.carriedValue2; }, -1},
    };
    // Each case runs on its own framed, otherwise empty block.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterBlock b = Framed(ParameterBlock{});
        b[c.offset] = c.byte;
        DeviceSettings s{};
        DecodeParameterBlock(b, s);
        EXPECT_EQ(c.get(s), c.value);
    }
}

// Encoding applies no reverse rule. -130 goes out as 0x7E and 36 as 0x24, not 0xFE. 0x12345 sends
// only its low byte, 0x45.
TEST(ParameterBlockLayout, WritingSendsLowBytesWithoutSubstitution)
{
    DeviceSettings s = Defaults();
    s.eq[1].level[2] = -130;
    s.volume[2] = 36;
    s.lowPassFrequency[0] = 200;
    s.contourLevel[0] = -130;
    s.carriedValue2 = 0x12345;
    const ParameterBlock b = EncodeParameterBlock(BlockTemplate{}, s);
    EXPECT_EQ(b[Offset(1, 15)], 0x7E);
    EXPECT_EQ(b[Offset(2, 44)], 0x24);
    EXPECT_EQ(b[Offset(0, 29)], 0xC8);
    EXPECT_EQ(b[Offset(0, 63)], 0x7E);
    EXPECT_EQ(b[Offset(0, 42)], 0x45);
}

TEST(ParameterBlockLayout, EveryFieldHasItsOwnByteAndSurvivesTheRoundTrip)
{
    // Distinct, byte-representable values in every field.
    DeviceSettings s{};
    // next counts 1, 2, 3..., and v runs 2..100 and wraps. The very first call gives 1 % 100 + 1 =
    // 2, which is replaced by 99.
    int next = 1;
    auto value = [&] {
        // 2 and 36 would meet the 0xFE rule on the way back (-2 is 0xFE).
        int v = next++ % 100 + 1;
        return static_cast<std::int16_t>(v == 2 || v == 36 ? 99 : v);
    };
    for (int c = 0; c < kColumnCount; ++c) {
        s.volume[c] = value(), s.lowPassFrequency[c] = value(), s.lowPassSlope[c] = value();
        s.subsonicFrequency[c] = value(), s.subsonicSlope[c] = value(), s.phase[c] = value();
        // Contour levels, band levels and carriedValue2 are negated so that signed values also
        // make the round trip.
        s.polarity[c] = value(), s.contourFrequency[c] = value(), s.contourLevel[c] = -value();
        s.theaterMusic[c] = value();
        for (int b = 0; b < kBandCount; ++b)
            s.eq[c].SetBand(b, EqBand{value(), value(), static_cast<std::int16_t>(-value())});
    }
    s.autoOn = value(), s.nightMode = value(), s.carriedValue1 = value(), s.carriedValue2 = -value();
    // model and fileHeaderValue are not in the block. They are set the same way on back, so the
    // final equality compares block fields only.
    s.model.assign("QS-KA+");
    s.fileHeaderValue = 9;

    const ParameterBlock b = EncodeParameterBlock(BlockTemplate{}, s);
    const ParameterBlock empty = Framed(ParameterBlock{});
    int written = 0;
    // Counts bytes that differ from an empty framed block; the expected total works out to 6*32 +
    // 6 + 5*2 = 208.
    for (int i = 0; i < kParameterBlockSize; ++i) written += b[i] != empty[i];
    // 24 band bytes and 8 column bytes in each column, 6 more in Setup and 2
    // contour bytes in each preset.
    EXPECT_EQ(written, 6 * 32 + 6 + 5 * 2);

    DeviceSettings back{};
    back.model.assign("QS-KA+");
    back.fileHeaderValue = 9;
    DecodeParameterBlock(b, back);
    EXPECT_EQ(back, s);
}

TEST(ParameterBlockLayout, EveryValueOfTheFieldTableHasAByteOfItsOwn)
{
    // One value at a time on a zero record: exactly one byte of the block
    // changes, a different one for every value, and it reads back.
    const ParameterBlock zero = EncodeParameterBlock(BlockTemplate{}, DeviceSettings{});
    // Offsets already claimed. A failed insert means two values were written to the same byte.
    std::set<int> taken;
    ForEachSettingsPlace([&](const FieldPlace& place) {
        SCOPED_TRACE(FieldInfoOf(place.field).name);
        DeviceSettings s{};
        WriteSettingsField(s, place, 0x55);
        const ParameterBlock sent = EncodeParameterBlock(BlockTemplate{}, s);
        std::vector<int> changed;
        for (int i = 0; i < kParameterBlockSize; ++i)
            if (sent[std::size_t(i)] != zero[std::size_t(i)]) changed.push_back(i);
        // A field the device does not carry must leave the block exactly as it is for zeroed
        // settings.
        if (!CarriedByDevice(place.field)) {
            EXPECT_TRUE(changed.empty());
            return;
        }
        // ASSERT here returns from this lambda call only, so the walk goes on with the next place.
        ASSERT_EQ(changed.size(), 1u);
        EXPECT_EQ(sent[std::size_t(changed[0])], 0x55);
        EXPECT_TRUE(taken.insert(changed[0]).second) << "byte " << changed[0] << " is another value's";
        DeviceSettings back{};
        DecodeParameterBlock(sent, back);
        EXPECT_EQ(back, s);
    });
    // Every carried place claimed a distinct offset, and this count is how many such places there
    // must be.
    EXPECT_EQ(taken.size(), std::size_t(kColumnCount * (10 + 3 * kBandCount) + 4));
}

// Values v * 7 + band reach past a byte (v = 300 gives 2100 + band), so truncation and the byte
// rules come into play.
TEST(ParameterBlockLayout, TheRecordsRoundTripIsTheCodecs)
{
    // What the settings model says the unit gives back is what a block
    // written and read back gives, for values in and beyond a byte.
    for (int v = -300; v <= 300; ++v) {
        DeviceSettings s{};
        ForEachSettingsPlace([&](const FieldPlace& place) { WriteSettingsField(s, place, v * 7 + place.band); });
        // Decoding onto a copy of s keeps the fields the block does not carry, which matches what
        // ThroughTheLine is compared against.
        DeviceSettings decoded = s;
        DecodeParameterBlock(EncodeParameterBlock(BlockTemplate{}, s), decoded);
        ASSERT_EQ(ThroughTheLine(s), decoded) << v;
    }
}

TEST(DeviceStatus, TextOfEachCodeInEachRun)
{
    // Code 6 is the EQ at work: "Auto EQ" in an Auto EQ run only. Codes
    // count as unsigned 32-bit numbers, so negative ones are beyond the table.
    const struct {
        // 64 bits, so codes beyond 32 bits can be passed: 0x100000006 reads as 6 and -1 reads as
        // 0xFFFFFFFF, past the table.
        std::int64_t code;
        const char* inAutoEq;
        const char* otherwise;
    } cases[] = {
        {0, "Syncing", "Syncing"},
        {1, "Synced", "Synced"},
        {2, "Volume", "Volume"},
        {3, "Crossover", "Crossover"},
        {4, "Slope", "Slope"},
        {5, "Phase", "Phase"},
        {6, "Auto EQ", "Self EQ"},
        {7, "Mic?", "Mic?"},
        {8, "High Signal", "High Signal"},
        {9, "Low Signal", "Low Signal"},
        {10, "Unknown", "Unknown"},
        {-1, "Unknown", "Unknown"},
        {-10, "Unknown", "Unknown"},
        {0x100000006, "Auto EQ", "Self EQ"},
    };
    // AutoEq is checked against every other mode, because only code 6 differs between them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(DeviceStatusText(c.code, LiveMode::AutoEq), c.inAutoEq);
        for (LiveMode mode : {LiveMode::None, LiveMode::SelfEq, LiveMode::Manual})
            EXPECT_EQ(DeviceStatusText(c.code, mode), c.otherwise);
    }
}

TEST(ParameterBlockLayout, ModelNames)
{
    // Only exact upper-case codes are mapped; "QSKE" and "qskb" both give "Unknown".
    EXPECT_EQ(ModelNameForCode("QSKA"), "QS-KA+");
    EXPECT_EQ(ModelNameForCode("QSKD"), "QS-KD+");
    EXPECT_EQ(ModelNameForCode("QSKE"), "Unknown");
    EXPECT_EQ(ModelNameForCode("qskb"), "Unknown");
}

// ---- Exchanges over a pseudo-terminal ----

class Exchange : public testing::Test {
protected:
    // Short windows and 10 ms retry waits, against the default 1000/500/500/500 ms, so failing
    // exchanges end quickly.
    static LinkTiming Fast()
    {
        LinkTiming t;
        t.readWindow = milliseconds(150);
        t.pagePause = milliseconds(20);
        t.frameRetryWaits = {milliseconds(10), milliseconds(10), milliseconds(10), milliseconds(10)};
        return t;
    }

    // A new protocol starts with an empty template, stream not opened and an empty-wait count of
    // zero; the port gets the same timing.
    void Start(LinkTiming timing = {})
    {
        protocol = std::make_unique<DeviceProtocol>(timing);
        OpenPort(timing);
    }

    // A fresh port with other windows; the protocol keeps its state.
    void OpenPort(LinkTiming timing)
    {
        // Reset first so the old port is destroyed before the new one is made; plain assignment
        // would build the new port while the old one still exists.
        port.reset();
        port = std::make_unique<SerialPort>(timing);
        const std::string path = peer.Path();
        // The lister offers only the peer's path, so Open(0) picks the pseudo-terminal.
        port->SetPortLister([path] { return PortList{path}; });
        ASSERT_TRUE(port->Open(0));
    }

    // Waits up to 3 s and returns whatever arrived, possibly fewer than count, so callers check
    // the size themselves.
    std::vector<std::string> Commands(std::size_t count)
    {
        peer.WaitForCommands(count, milliseconds(3000));
        return peer.CommandTexts();
    }

    PtyPeer peer;
    std::unique_ptr<SerialPort> port;
    std::unique_ptr<DeviceProtocol> protocol;
    DeviceSettings settings = Defaults();
};

// 28 bytes: "#SN" at 0..2, serial from 8, model code from 21, '$' at 27, and 'x' filler everywhere
// else. "A12345678" fills 8..16.
Bytes IdentityReply(std::string_view serial, std::string_view code)
{
    Bytes r(28, 'x');
    r[0] = '#', r[1] = 'S', r[2] = 'N', r[27] = '$';
    std::copy(serial.begin(), serial.end(), r.begin() + 8);
    std::copy(code.begin(), code.end(), r.begin() + 21);
    return r;
}

TEST_F(Exchange, IdentifyReadsSerialAndModel)
{
    Start(Fast());
    // The zero at 10 ends the serial after "AB" instead of running into the 'x' filler.
    Bytes shortSerial = IdentityReply("AB", "QSKC");
    shortSerial[10] = 0;
    Bytes badEnd = IdentityReply("A12345678", "QSKC");
    badEnd[27] = '#';
    Bytes cut = IdentityReply("D", "QSKA");
    cut.pop_back();
    Bytes badStart = IdentityReply("A12345678", "QSKC");
    // Turns "#SN" into "#SM".
    badStart[2] = 'M';
    struct Case {
        const char* name;
        Bytes reply;
        bool ok;
        const char* serial;
        const char* model;
    };
    const std::vector<Case> cases = {
        {"QSKB", IdentityReply("A12345678", "QSKB"), true, "A12345678", "QS-KB+"},
        {"three letters match", IdentityReply("B00000001", "QSKX"), true, "B00000001", "Unknown"},
        {"lower case", IdentityReply("C00000002", "qskc"), true, "C00000002", "Unknown"},
        {"serial ends at a zero byte", shortSerial, true, "AB", "QS-KC+"},
        {"27 bytes", cut, false, "", ""},
        {"wrong end byte", badEnd, false, "", ""},
        {"wrong start", badStart, false, "", ""},
    };
    // All replies are queued before any call, and each Identify takes the next one.
    for (const Case& c : cases) peer.Answer("#SN$", {{c.reply}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // "before" in both fields shows that a refused reply leaves serial and model untouched.
        DeviceSettings s = Defaults();
        s.serial.assign("before");
        s.model.assign("before");
        EXPECT_EQ(protocol->Identify(*port, s), c.ok);
        EXPECT_EQ(s.serial.view(), c.ok ? c.serial : "before");
        EXPECT_EQ(s.model.view(), c.ok ? c.model : "before");
    }
}

TEST_F(Exchange, ReadParameterBlockDecodesAndKeepsTheBlockAsReceived)
{
    Start();
    // Default timing: both pieces, at 5 ms and 60 ms, land inside one 500 ms read window.
    const ParameterBlock block = DeviceBlock(1);
    // In two pieces, the way a line delivers it.
    const Bytes all = ToBytes(block);
    peer.Answer("#DP$", {{Bytes(all.begin(), all.begin() + 200), milliseconds(5)},
                         {Bytes(all.begin() + 200, all.end()), milliseconds(60)}});
    // Not in the block, so expected gets the same values before decoding.
    settings.model.assign("QS-KD+");
    settings.fileHeaderValue = 12;
    ASSERT_TRUE(protocol->ReadParameterBlock(*port, settings));
    EXPECT_EQ(peer.CommandTexts(), std::vector<std::string>{"#DP$"});
    // The template is the block byte for byte, kept 0xFE bytes included.
    EXPECT_EQ(protocol->State().blockTemplate, block);

    DeviceSettings expected = Defaults();
    expected.model.assign("QS-KD+");
    expected.fileHeaderValue = 12;
    DecodeParameterBlock(block, expected);
    EXPECT_EQ(settings, expected);
    // Byte 243 is Column 3 volume, read as a signed byte and widened into 16 bits.
    EXPECT_EQ(settings.volume[3], static_cast<std::uint16_t>(static_cast<std::int8_t>(block[243])));
}

TEST_F(Exchange, RefusedBlocksChangeNeitherSettingsNorTemplate)
{
    Start(Fast());
    // Each bad block comes from seed 3 and the good one from seed 2, so accepting any bad block
    // would change both settings and template.
    const ParameterBlock good = DeviceBlock(2);
    struct Case {
        const char* name;
        int offset;  // -1: cut the last byte off
        std::uint8_t byte;
    };
    const Case cases[] = {
        {"page 2 address 0xE1", 230, 0xE1},
        {"page 1 address", 2, 0x01},
        {"first byte", 0, '!'},
        {"page 1 end", 227, 0x00},
        {"page 2 start", 229, '>'},
        {"block end", 455, '#'},
        {"455 bytes", -1, 0},
    };
    // The good reply is queued first, then the bad ones in case order.
    peer.Answer("#DP$", {{ToBytes(good)}});
    for (const Case& c : cases) {
        Bytes bad = ToBytes(DeviceBlock(3));
        if (c.offset < 0)
            bad.pop_back();
        else
            bad[c.offset] = c.byte;
        peer.Answer("#DP$", {{bad}});
    }
    // Sets the template and settings that every refused read must leave alone.
    ASSERT_TRUE(protocol->ReadParameterBlock(*port, settings));
    const DeviceSettings before = settings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(protocol->ReadParameterBlock(*port, settings));
        EXPECT_EQ(settings, before);
        EXPECT_EQ(protocol->State().blockTemplate, good);
    }
}

// Five commands in all: "#DP$", then both pages of the first write, then both pages of the second.
TEST_F(Exchange, WriteAfterReadSendsKeptBytesBackExactly)
{
    Start(Fast());
    const ParameterBlock block = DeviceBlock(4);
    peer.Answer("#DP$", {{ToBytes(block)}});
    ASSERT_TRUE(protocol->ReadParameterBlock(*port, settings));
    ASSERT_TRUE(protocol->WriteParameterBlock(*port, settings));
    settings.volume[4] = 42;
    settings.eq[0].level[7] = -130;
    ASSERT_TRUE(protocol->WriteParameterBlock(*port, settings));

    const auto commands = Commands(5);
    ASSERT_EQ(commands.size(), 5u);
    // Unchanged settings go back as the very block that came.
    EXPECT_EQ(commands[1] + commands[2], std::string(block.begin(), block.end()));
    std::string changed(block.begin(), block.end());
    // 307 is Column 4 volume; 42 goes out unchanged. Band 8 level of Setup at -130 goes out as
    // 0x7E.
    changed[307] = 42;
    changed[Offset(0, 59)] = 0x7E;
    EXPECT_EQ(commands[3] + commands[4], changed);
    // changed equals what was sent, so the kept bytes went back as the 0xFE that arrived.
    for (int o : kKeptOffsets) EXPECT_EQ(static_cast<std::uint8_t>(changed[o]), 0xFE) << o;
}

TEST_F(Exchange, WriteWithNoBlockReadSendsZerosInKeptBytes)
{
    Start();
    // Default timing, so the 500 ms page pause applies.
    const auto start = Clock::now();
    ASSERT_TRUE(protocol->WriteParameterBlock(*port, settings));
    EXPECT_GE(Clock::now() - start, milliseconds(490)) << "the pause between the pages";
    peer.WaitForCommands(2, milliseconds(3000));
    const auto commands = peer.Commands();
    ASSERT_EQ(commands.size(), 2u);
    // The pause shows on the line too: the second page arrives at least 400 ms after the first.
    EXPECT_GE(commands[1].at - commands[0].at, milliseconds(400));
    const std::string wire = commands[0].bytes + commands[1].bytes;
    ASSERT_EQ(wire.size(), 456u);
    EXPECT_EQ(wire.substr(0, 3), std::string("#<\0", 3));
    EXPECT_EQ(wire.substr(227, 4), "$#<\xE0");
    EXPECT_EQ(wire[455], '$');
    // With no block read, the template is all zero, so addresses 384 up to kPayloadSize and the
    // kept bytes go out as 0.
    for (int a = 384; a < kPayloadSize; ++a) EXPECT_EQ(wire[BlockOffsetOfAddress(a)], 0) << a;
    for (int o : kKeptOffsets) EXPECT_EQ(wire[o], 0) << o;
    // Values that come from Defaults(); Offset(0, 44) is Setup volume.
    EXPECT_EQ(wire[Offset(0, 44)], 30);
    EXPECT_EQ(wire[Offset(5, 57)], 100);
}

TEST_F(Exchange, CommandBytes)
{
    Start(Fast());
    struct Case {
        const char* name;
        std::function<bool(DeviceProtocol&, SerialPort&)> run;
        bool ok;
        const char* sent;  // nullptr: nothing sent
    };
    // Volume is sent as two digits held to 0..99, and preset 6 sends nothing. None and unknown
    // modes send "#MQ$". The last three return false while still sending their command.
    const Case cases[] = {
        {"volume 7", [](auto& p, auto& s) { return p.SendVolume(s, 7); }, true, "#VO07$"},
        {"volume 42", [](auto& p, auto& s) { return p.SendVolume(s, 42); }, true, "#VO42$"},
        {"volume 0", [](auto& p, auto& s) { return p.SendVolume(s, 0); }, true, "#VO00$"},
        {"volume 9", [](auto& p, auto& s) { return p.SendVolume(s, 9); }, true, "#VO09$"},
        {"volume 99", [](auto& p, auto& s) { return p.SendVolume(s, 99); }, true, "#VO99$"},
        {"volume 150 is held to 99", [](auto& p, auto& s) { return p.SendVolume(s, 150); }, true, "#VO99$"},
        {"volume -3 is held to 0", [](auto& p, auto& s) { return p.SendVolume(s, -3); }, true, "#VO00$"},
        {"preset 5", [](auto& p, auto& s) { return p.SendPresetSelect(s, 5); }, true, "#PS5$"},
        {"preset 0", [](auto& p, auto& s) { return p.SendPresetSelect(s, 0); }, true, "#PS0$"},
        {"preset 6 is refused", [](auto& p, auto& s) { return p.SendPresetSelect(s, 6); }, false, nullptr},
        {"Self EQ", [](auto& p, auto& s) { return p.SendModeCommand(s, LiveMode::SelfEq); }, true, "#LF$"},
        {"Auto EQ", [](auto& p, auto& s) { return p.SendModeCommand(s, LiveMode::AutoEq); }, true, "#AE$"},
        {"Manual", [](auto& p, auto& s) { return p.SendModeCommand(s, LiveMode::Manual); }, true, "#MQ$"},
        {"stop", [](auto& p, auto& s) { return p.SendModeCommand(s, LiveMode::None); }, true, "#MQ$"},
        {"any other mode", [](auto& p, auto& s) { return p.SendModeCommand(s, LiveMode{9}); }, true, "#MQ$"},
        {"mute", [](auto& p, auto& s) { return p.SendMuteToggle(s); }, true, "#UT$"},
        {"save and exit", [](auto& p, auto& s) { return p.SendSaveAndExit(s); }, false, "#XS$"},
        {"exit without saving", [](auto& p, auto& s) { return p.SendExitWithoutSaving(s); }, false, "#RS$"},
        {"factory reset", [](auto& p, auto& s) { return p.SendFactoryReset(s); }, false, "#FR$"},
    };
    // Only cases that send something add to the expected command list.
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(*protocol, *port), c.ok);
        if (c.sent) expected.push_back(c.sent);
    }
    EXPECT_EQ(Commands(expected.size()), expected);

    // On a closed port nothing goes out and every exchange fails.
    port->Close();
    for (const Case& c : cases) EXPECT_FALSE(c.run(*protocol, *port)) << c.name;
    int code = 0;
    EXPECT_FALSE(protocol->GetStatus(*port, code));
    EXPECT_FALSE(protocol->Identify(*port, settings));
    std::this_thread::sleep_for(milliseconds(30));
    EXPECT_EQ(peer.CommandTexts(), expected);
}

TEST_F(Exchange, StatusNeedsAllThreeBytes)
{
    Start(Fast());
    // 0xF6 as a signed byte is -10; the second reply has only two bytes.
    peer.Answer("#GS$", {{Bytes{'#', 0xF6, '$'}}});
    peer.Answer("#GS$", {{Bytes{'#', 0x01}}});
    // 99 makes it visible that the first read wrote the code.
    int code = 99;
    EXPECT_TRUE(protocol->GetStatus(*port, code));
    EXPECT_EQ(code, -10);
    EXPECT_FALSE(protocol->GetStatus(*port, code));
    EXPECT_EQ(Commands(2), (std::vector<std::string>{"#GS$", "#GS$"}));
}

TEST_F(Exchange, VanishingDeviceFailsTheExchangeAndChangesNothing)
{
    Start();
    const ParameterBlock block = DeviceBlock(5);
    // 100 bytes, then a piece flagged true after 30 ms; the read must fail before the 500 ms
    // window ends.
    peer.Answer("#DP$", {{Bytes(block.begin(), block.begin() + 100), milliseconds(5)}, {{}, milliseconds(30), true}});
    const DeviceSettings before = settings;
    const auto start = Clock::now();
    EXPECT_FALSE(protocol->ReadParameterBlock(*port, settings));
    EXPECT_LT(Clock::now() - start, milliseconds(490));
    EXPECT_EQ(settings, before);
    // The failed read left the template empty, and the later write and frame read fail on the same
    // line.
    EXPECT_EQ(protocol->State().blockTemplate, BlockTemplate{});
    EXPECT_FALSE(protocol->WriteParameterBlock(*port, settings));
    std::array<std::int32_t, kFrameValueCount> values{};
    EXPECT_FALSE(protocol->ReadMeasurementFrame(*port, values));
    EXPECT_LT(Clock::now() - start, milliseconds(1500));
}

// ---- Measurement frames ----

Bytes Frame(std::uint8_t first)
{
    // Bytes count up from first and wrap mod 256. Value i is byte i + 3: for Frame(200), values[0]
    // is 203, values[52] is byte 55 = 255, and values[53] wraps to 0.
    Bytes f(kFrameSize);
    for (int i = 0; i < kFrameSize; ++i) f[i] = static_cast<std::uint8_t>(first + i);
    return f;
}

class Frames : public Exchange {
protected:
    void SetUp() override { Start(Fast()); }

    // For a frame that must arrive in two reads: windows wide enough that a
    // late peer or reader on a loaded machine cannot move a piece into the
    // other read. Pieces sent at 0 and kSecondPiece land mid-window.
    static constexpr milliseconds kJoinWindow{600};
    static constexpr milliseconds kSecondPiece{900};
    // Only the port is replaced, so the stream flag and empty-wait count carry over.
    void UseJoinWindow()
    {
        LinkTiming t = Fast();
        t.readWindow = kJoinWindow;
        OpenPort(t);
    }

    std::array<std::int32_t, kFrameValueCount> values{};
};

TEST_F(Frames, StreamOpensOnceAndValuesAreUnsigned)
{
    // Only the first read sends "#AE$"; the second frame arrives with no command, and the recorded
    // list shows it.
    peer.Answer("#AE$", {{Frame(200), milliseconds(5)}});
    ASSERT_TRUE(protocol->ReadMeasurementFrame(*port, values));
    EXPECT_TRUE(protocol->State().streamOpened);
    // Bytes are read unsigned: byte 55 is 255, not -1.
    EXPECT_EQ(values[0], 203);
    EXPECT_EQ(values[52], 255);
    EXPECT_EQ(values[53], 0);
    EXPECT_EQ(values[493], static_cast<std::uint8_t>(200 + 496));

    peer.Send(Frame(1), milliseconds(20));
    ASSERT_TRUE(protocol->ReadMeasurementFrame(*port, values));
    EXPECT_EQ(values[0], 4);
    EXPECT_EQ(peer.CommandTexts(), std::vector<std::string>{"#AE$"});
}

TEST_F(Frames, FrameInTwoPartsIsJoined)
{
    UseJoinWindow();
    const Bytes f = Frame(10);
    // The second part comes half-way through the second read window.
    peer.Answer("#AE$", {{Bytes(f.begin(), f.begin() + 480), milliseconds(5)},
                         {Bytes(f.begin() + 480, f.end()), kSecondPiece}});
    ASSERT_TRUE(protocol->ReadMeasurementFrame(*port, values));
    EXPECT_EQ(values[0], 13);
    EXPECT_EQ(values[493], static_cast<std::uint8_t>(10 + 496));
}

TEST_F(Frames, IncompleteFrameIsStillDelivered)
{
    // Only 480 bytes arrive. values[476] is byte 479, the last one received, and the rest come
    // back 0 even though they were -1 before the call.
    const Bytes f = Frame(10);
    peer.Answer("#AE$", {{Bytes(f.begin(), f.begin() + 480), milliseconds(5)}});
    values.fill(-1);
    ASSERT_TRUE(protocol->ReadMeasurementFrame(*port, values));
    EXPECT_EQ(values[476], static_cast<std::uint8_t>(10 + 479));
    EXPECT_EQ(values[477], 0);
    EXPECT_EQ(values[493], 0);
    // A partial frame is not an empty spell.
    EXPECT_EQ(protocol->State().emptyWaitCount, 0);
}

TEST_F(Frames, RetriesPickUpALateFrame)
{
    // 220 ms is past the 150 ms fast read window, so only a retry picks the frame up.
    peer.Answer("#AE$", {{Frame(0), milliseconds(220)}});
    ASSERT_TRUE(protocol->ReadMeasurementFrame(*port, values));
    EXPECT_EQ(values[0], 3);
    EXPECT_EQ(protocol->State().emptyWaitCount, 0);
}

TEST_F(Frames, SecondEmptySpellEndsTheRunUnlessAFullFrameCameBetween)
{
    // Empty, empty: the second fails and starts the count afresh.
    EXPECT_TRUE(protocol->ReadMeasurementFrame(*port, values));
    EXPECT_EQ(protocol->State().emptyWaitCount, 1);
    EXPECT_FALSE(protocol->ReadMeasurementFrame(*port, values));
    EXPECT_EQ(protocol->State().emptyWaitCount, 0);

    // Empty, full frame in one read, empty: the full frame forgives.
    EXPECT_TRUE(protocol->ReadMeasurementFrame(*port, values));
    // A whole frame in one read resets the count to 0.
    peer.Send(Frame(0));
    EXPECT_TRUE(protocol->ReadMeasurementFrame(*port, values));
    EXPECT_EQ(protocol->State().emptyWaitCount, 0);
    EXPECT_TRUE(protocol->ReadMeasurementFrame(*port, values));

    // Empty (count now 1), a frame that needed joining, empty: fails.
    UseJoinWindow();
    const Bytes f = Frame(0);
    peer.Send(PtyPeer::Reply{{Bytes(f.begin(), f.begin() + 300)}, {Bytes(f.begin() + 300, f.end()), kSecondPiece}});
    EXPECT_TRUE(protocol->ReadMeasurementFrame(*port, values));
    EXPECT_EQ(values[493], static_cast<std::uint8_t>(496)) << "joined";
    EXPECT_EQ(protocol->State().emptyWaitCount, 1);
    // Back to the short windows, so the failing empty read ends quickly.
    OpenPort(Fast());
    EXPECT_FALSE(protocol->ReadMeasurementFrame(*port, values));
}

TEST(FrameTiming, RetryWaitsAreTheDevicesByDefault)
{
    const LinkTiming t;
    EXPECT_EQ(t.frameRetryWaits, (std::array<milliseconds, 4>{milliseconds(1000), milliseconds(500), milliseconds(500),
                                                              milliseconds(500)}));
    EXPECT_EQ(t.readWindow, milliseconds(500));
    EXPECT_EQ(t.writeWindow, milliseconds(500));
    EXPECT_EQ(t.pagePause, milliseconds(500));
}

TEST_F(Exchange, EmptySpellTakesTheRetryWaits)
{
    // With the device's own waits, one empty spell lasts the five read
    // windows and 2.5 s of waits.
    LinkTiming t;
    t.readWindow = milliseconds(50);
    Start(t);
    std::array<std::int32_t, kFrameValueCount> values{};
    const auto start = Clock::now();
    EXPECT_TRUE(protocol->ReadMeasurementFrame(*port, values));
    const auto took = Clock::now() - start;
    EXPECT_GE(took, milliseconds(2500 + 250));
    EXPECT_LT(took, milliseconds(6000));
}

TEST_F(Exchange, AStreamThatStoppedIsNotWaitedForPastTheQuietLimit)
{
    // The first retry alone would wait a second on a line where nothing
    // has moved: the exchange fails at once instead of after the spell.
    LinkTiming t;
    t.readWindow = milliseconds(100);
    // With 100 ms windows and a 1000 ms quiet limit, the empty read must fail in under 1000 ms.
    t.frameQuietLimit = milliseconds(1000);
    Start(t);
    std::array<std::int32_t, kFrameValueCount> values{};
    auto start = Clock::now();
    EXPECT_FALSE(protocol->ReadMeasurementFrame(*port, values));
    EXPECT_LT(Clock::now() - start, milliseconds(1000)) << "not the spell's 2.5 s of waits";
    // Left to a caller that watches the line itself, the spell runs whole.
    t.frameQuietLimit = milliseconds(0);
    t.frameRetryWaits = {milliseconds(200), milliseconds(200), milliseconds(200), milliseconds(200)};
    Start(t);
    start = Clock::now();
    EXPECT_TRUE(protocol->ReadMeasurementFrame(*port, values));
    EXPECT_GE(Clock::now() - start, milliseconds(1200));
}

TEST_F(Exchange, StopSignalCutsWaitsShort)
{
    LinkTiming t;
    t.readWindow = milliseconds(50);
    Start(t);
    // Raised at 150 ms, well before the spell's 2.75 s of windows and waits.
    StopSignal stop;
    protocol->SetStopSignal(&stop);
    std::thread raiser([&] {
        std::this_thread::sleep_for(milliseconds(150));
        stop.Raise();
    });
    std::array<std::int32_t, kFrameValueCount> values{};
    const auto start = Clock::now();
    EXPECT_FALSE(protocol->ReadMeasurementFrame(*port, values));
    EXPECT_LT(Clock::now() - start, milliseconds(900));
    raiser.join();
    // It never breaks a settings write off between its pages: the device
    // would keep half of the new block and half of the old.
    EXPECT_TRUE(protocol->WriteParameterBlock(*port, settings));
    EXPECT_EQ(Commands(3).size(), 3u);  // "#AE$" and both pages
}

TEST_F(Exchange, AGivenUpLineEndsTheWriteAtTheNextStep)
{
    // Given up in the pause between the pages (the line had stopped): the
    // second page is not even tried, and the write fails.
    LinkTiming t = Fast();
    // The 3 s pause leaves time to raise the signal after page 1 arrives; the write must end
    // within 2 s.
    t.pagePause = milliseconds(3000);
    Start(t);
    StopSignal abandon;
    protocol->SetAbandonSignal(&abandon);
    std::thread raiser([&] {
        peer.WaitForCommands(1, milliseconds(3000));
        abandon.Raise();
    });
    const auto start = Clock::now();
    EXPECT_FALSE(protocol->WriteParameterBlock(*port, settings));
    EXPECT_LT(Clock::now() - start, milliseconds(2000));
    raiser.join();
    // Gives a stray second page time to arrive before the single command is checked.
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(peer.CommandTexts().size(), 1u);
}
