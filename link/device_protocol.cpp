/*
 * Translates between DeviceSettings and the unit's parameter block, and runs the serial exchanges
 * built from "#..$" text commands. Layouts taken from the field table give each field's byte for
 * the Setup column (0) and for the preset columns, with band fields repeated once per band.
 * Decoding and encoding walk the same layouts. Encoding starts from the block kept by the last
 * ReceiveParameterBlock, so bytes that belong to no field go back as the unit sent them. The
 * measurement stream is opened once per object and tracked in state, as is the count of empty
 * waits.
 */
#include "link/device_protocol.h"

#include "model/field_text.h"
#include "model/settings_field.h"
#include "model/value_tables.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using Field = SettingsField;

// A field's place in a 64-byte column record.
struct Place {
    // Position within one column's record, before the column's start is added.
    int offset;
    Field field;
    // Band index for band fields; 0 for every other field.
    int band = 0;
};

// Where the field table puts each value in the Setup column's record or in
// a preset's.
std::vector<Place> Layout(bool setup)
{
    std::vector<Place> places;
    for (const FieldInfo& f : kSettingsFields) {
        const BytePlace& byte = setup ? f.setupByte : f.presetByte;
        // A negative offset means the field has no byte in this kind of record.
        if (byte.offset < 0) continue;
        if (f.scope != FieldScope::Band) {
            places.push_back({byte.offset, f.field});
            continue;
        }
        // One place per band, at BandByteOffset(b) plus the field's offset within a band.
        for (int b = 0; b < kBandCount; ++b) places.push_back({BandByteOffset(b) + byte.offset, f.field, b});
    }
    return places;
}

const std::vector<Place>& LayoutOf(int column)
{
    // Each layout is built once, on the first call, and is shared after that.
    static const std::vector<Place> setup = Layout(true);
    static const std::vector<Place> preset = Layout(false);
    return column == 0 ? setup : preset;
}

int BlockOffset(int column, const Place& place)
{
    // The memory address is the column's record start plus the offset. DescribeUnkeptByte undoes
    // the mapping to a block index by subtracting 3 or 7.
    return BlockOffsetOfAddress(column * kColumnRecordSize + place.offset);
}

bool FramingHolds(const ParameterBlock& b)
{
    // Framing bytes of the two pages: a "#<" header with 0x00 or 0xE0 at 0..2 and 228..230, and
    // "$" at 227 and 455.
    return b[0] == '#' && b[1] == '<' && b[2] == 0x00 && b[227] == '$' && b[228] == '#' && b[229] == '<' &&
           b[230] == 0xE0 && b[455] == '$';
}

void SetFraming(ParameterBlock& b)
{
    // These are the same bytes FramingHolds checks, so an encoded block passes it.
    b[0] = '#';
    b[1] = '<';
    b[2] = 0x00;
    b[227] = '$';
    b[228] = '#';
    b[229] = '<';
    b[230] = 0xE0;
    b[455] = '$';
}

}  // namespace

std::string_view DeviceStatusText(std::int64_t code, LiveMode mode)
{
    // The code counts as an unsigned 32-bit number: negative codes are
    // beyond the table.
    const auto index = static_cast<std::uint32_t>(static_cast<std::int32_t>(code));
    // Code 6 reads from the table only during AutoEq; in every other mode it gives the self-EQ
    // text.
    if (index == 6 && mode != LiveMode::AutoEq) return kSelfEqStatusText;
    if (index < kStatusCodeTexts.size()) return kStatusCodeTexts[index];
    return kUnknownStatusText;
}

std::string_view ModelNameForCode(std::string_view code)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kModels = {{
        {"QSKA", "QS-KA+"},
        {"QSKB", "QS-KB+"},
        {"QSKC", "QS-KC+"},
        {"QSKD", "QS-KD+"},
    }};
    for (const auto& [modelCode, name] : kModels) {
        if (code == modelCode) return name;
    }
    // Any code other than the four listed is "Unknown".
    return "Unknown";
}

void DecodeParameterBlock(const ParameterBlock& received, DeviceSettings& settings)
{
    // Each field's byte as the field table reads it (0xFE, the unit's way
    // of sending 0x24, included).
    for (int c = 0; c < kColumnCount; ++c) {
        for (const Place& p : LayoutOf(c))
            WriteSettingsField(settings, p.field, c, p.band,
                               FieldValueFromByte(p.field, c, received[BlockOffset(c, p)]));
    }
}

std::vector<UnkeptByte> UnkeptBytes(const ParameterBlock& written, const ParameterBlock& readBack)
{
    // 0xFE and 0x24 compare equal either way round, since the unit sends 0xFE in place of 0x24.
    const auto same = [](std::uint8_t sent, std::uint8_t back) {
        const auto plain = [](std::uint8_t b) { return b == 0xFE ? std::uint8_t{0x24} : b; };
        return plain(sent) == plain(back);
    };
    std::vector<UnkeptByte> out;
    // Every memory address is checked, and each differing byte is reported whether or not a field
    // owns it.
    for (int address = 0; address < kPayloadSize; ++address) {
        const int offset = BlockOffsetOfAddress(address);
        if (same(written[offset], readBack[offset])) continue;
        UnkeptByte b{offset, written[offset], readBack[offset], std::nullopt, 0, 0};
        const int column = address / kColumnRecordSize;
        // Addresses past the last column have no layout, so their place stays empty.
        if (column < kColumnCount) {
            for (const Place& p : LayoutOf(column)) {
                if (p.offset != address % kColumnRecordSize) continue;
                // A device-wide field reports column -1, and a field that is not a band field
                // reports band -1. If several places share the offset, the last one wins.
                const bool deviceWide = FieldInfoOf(p.field).scope == FieldScope::Device;
                const bool band = FieldInfoOf(p.field).scope == FieldScope::Band;
                b.place = FieldPlace{p.field, deviceWide ? -1 : column, band ? p.band : -1};
                b.writtenValue = FieldValueFromByte(p.field, column, b.written);
                b.readBackValue = FieldValueFromByte(p.field, column, b.readBack);
            }
        }
        out.push_back(b);
    }
    return out;
}

std::string DescribeUnkeptByte(const UnkeptByte& b, const std::string& arrow)
{
    if (b.place)
        return PlaceName(*b.place) + ": " + DisplayValue(b.place->field, b.writtenValue) + arrow +
               DisplayValue(b.place->field, b.readBackValue);
    const int address = b.offset < kPageSize ? b.offset - 3 : b.offset - 7;
    const auto hex = [](std::uint8_t byte) {
        char text[8];
        // A byte prints as, for example, 0x24.
        std::snprintf(text, sizeof text, "0x%02X", byte);
        return std::string(text);
    };
    return "byte " + std::to_string(b.offset) + " of the block (memory address " + std::to_string(address) +
           ", no setting): " + hex(b.written) + arrow + hex(b.readBack);
}

ParameterBlock EncodeParameterBlock(const BlockTemplate& base, const DeviceSettings& settings)
{
    // Bytes without a field keep the values from base, and the framing is then forced whatever
    // base held.
    ParameterBlock block = base;
    SetFraming(block);
    for (int c = 0; c < kColumnCount; ++c) {
        for (const Place& p : LayoutOf(c))
            block[BlockOffset(c, p)] =
                static_cast<std::uint8_t>(ReadSettingsField(settings, p.field, c, p.band) & 0xFF);
    }
    return block;
}

DeviceProtocol::DeviceProtocol(LinkTiming timing) : timing(timing) {}

bool DeviceProtocol::SendCommand(SerialLine& port, std::string_view command)
{
    // A send counts only when every byte of the command went out.
    return port.SendBytes(command) == static_cast<int>(command.size());
}

bool DeviceProtocol::Identify(SerialLine& port, DeviceSettings& settings)
{
    if (!SendCommand(port, "#SN$")) return false;
    std::array<std::uint8_t, kIdentityReplySize> reply{};
    if (port.ReceiveBytes(reply.data(), kIdentityReplySize) != kIdentityReplySize) return false;
    // The reply must start with "#SN" and have "$" at byte 27. The serial is the 9 bytes at 8, and
    // the model code is the 4 bytes at 21.
    if (reply[0] != '#' || reply[1] != 'S' || reply[2] != 'N' || reply[27] != '$') return false;
    const auto text = [&](int offset, int length) {
        return std::string_view(reinterpret_cast<const char*>(reply.data()) + offset, static_cast<std::size_t>(length));
    };
    settings.serial.assign(text(8, 9));
    settings.model.assign(ModelNameForCode(text(21, 4)));
    return true;
}

bool DeviceProtocol::ReceiveParameterBlock(SerialLine& port, ParameterBlock& received)
{
    if (!SendCommand(port, "#DP$")) return false;
    ParameterBlock block{};
    if (port.ReceiveBytes(block.data(), kParameterBlockSize) != kParameterBlockSize || !FramingHolds(block))
        return false;
    // The template is replaced only by a complete, framed block. WriteParameterBlock encodes onto
    // it.
    state.blockTemplate = block;
    received = block;
    return true;
}

bool DeviceProtocol::ReadParameterBlock(SerialLine& port, DeviceSettings& settings)
{
    ParameterBlock block{};
    if (!ReceiveParameterBlock(port, block)) return false;
    DecodeParameterBlock(block, settings);
    return true;
}

bool DeviceProtocol::ReadBackBlock(SerialLine& port, ParameterBlock& received)
{
    // The same exchange as ReceiveParameterBlock, but the template is left alone. Reading a block
    // back to compare it therefore does not change the base of later writes.
    if (!SendCommand(port, "#DP$")) return false;
    ParameterBlock block{};
    if (port.ReceiveBytes(block.data(), kParameterBlockSize) != kParameterBlockSize || !FramingHolds(block))
        return false;
    received = block;
    return true;
}

bool DeviceProtocol::WriteParameterBlock(SerialLine& port, const DeviceSettings& settings, ParameterBlock* sent)
{
    const ParameterBlock block = EncodeParameterBlock(state.blockTemplate, settings);
    if (sent) *sent = block;
    // The two pages go out separately with a pause between them. If PauseFor returns false, the
    // second page is not sent.
    if (port.SendBytes(block.data(), kPageSize) != kPageSize) return false;
    if (!PauseFor(timing.pagePause, abandon)) return false;
    return port.SendBytes(block.data() + kPageSize, kPageSize) == kPageSize;
}

bool DeviceProtocol::ReadMeasurementFrame(SerialLine& port, FrameValues values)
{
    if (!state.streamOpened) {
        // The stream command goes out once per object, on the first frame read. Whether it was
        // sent whole is not checked.
        port.SendBytes("#AE$");
        state.streamOpened = true;
    }
    // Zeroed each time, so that a frame cut short delivers zeros in place of
    // what did not arrive.
    std::array<std::uint8_t, kFrameSize> buffer{};
    int n = port.ReceiveBytes(buffer.data(), kFrameSize);
    if (n < 0) return false;
    if (n == 0) {
        for (const auto wait : timing.frameRetryWaits) {
            // A stream that has stopped is not waited for past the limit:
            // the run ends within seconds of its last byte.
            if (timing.frameQuietLimit > std::chrono::milliseconds(0) &&
                port.QuietFor() > std::chrono::milliseconds(0) &&
                port.QuietFor() + wait + timing.readWindow > timing.frameQuietLimit)
                return false;
            if (!PauseFor(wait, stop)) return false;
            n = port.ReceiveBytes(buffer.data(), kFrameSize);
            if (n < 0) return false;
            if (n > 0) break;
        }
        // This counts the calls in which every retry came back empty.
        if (n == 0) ++state.emptyWaitCount;
    }
    const auto fill = [&] {
        for (int k = 0; k < kFrameValueCount; ++k)
            values[static_cast<std::size_t>(k)] = buffer[static_cast<std::size_t>(k + 3)];
    };
    if (n == kFrameSize) {
        state.emptyWaitCount = 0;
        fill();
        return true;
    }
    // One more read for the rest. Bytes that still do not arrive stay zero.
    if (port.ReceiveBytes(buffer.data() + n, kFrameSize - n) < 0) return false;
    fill();
    // The count resets only on a full frame or here. A second empty call without a full frame
    // between them ends the run with false; the first returns true with whatever the later read
    // filled.
    if (state.emptyWaitCount > 1) {
        state.emptyWaitCount = 0;
        return false;
    }
    return true;
}

bool DeviceProtocol::SendModeCommand(SerialLine& port, LiveMode mode)
{
    switch (mode) {
    case LiveMode::SelfEq: return SendCommand(port, "#LF$");
    case LiveMode::AutoEq: return SendCommand(port, "#AE$");
    case LiveMode::None:
    case LiveMode::Manual: break;
    }
    // The stop command is the manual run's, and so is any other number.
    return SendCommand(port, "#MQ$");
}

void DeviceProtocol::DiscardStreamTail(SerialLine& port)
{
    // Bounded, so that a unit that keeps streaming cannot hold the worker:
    // a frame and a few stray replies at most.
    port.DrainUntilQuiet(timing.tailQuiet, 4 * timing.readWindow);
}

bool DeviceProtocol::GetStatus(SerialLine& port, int& code)
{
    if (!SendCommand(port, "#GS$")) return false;
    std::array<std::uint8_t, kStatusReplySize> reply{};
    const int n = port.ReceiveBytes(reply.data(), kStatusReplySize);
    // The code is byte 1 read as signed, so 0xFF gives -1. It is set even when the reply was
    // short; only the return value tells whether all of it came.
    code = static_cast<std::int8_t>(reply[1]);
    return n == kStatusReplySize;
}

bool DeviceProtocol::SendVolume(SerialLine& port, int volume)
{
    // Two digits carry 0..99; a typed volume beyond that would otherwise put
    // non-digit bytes into the command.
    volume = std::clamp(volume, 0, 99);
    const char command[] = {'#', 'V', 'O', static_cast<char>('0' + volume / 10), static_cast<char>('0' + volume % 10),
                            '$'};
    return SendCommand(port, std::string_view(command, sizeof command));
}

bool DeviceProtocol::SendPresetSelect(SerialLine& port, int column)
{
    // Only a digit may stand in the command; a column beyond 0..5 would put
    // some other byte on the wire, so it fails with nothing sent.
    if (column < 0 || column >= kColumnCount) return false;
    // Example: column 3 gives "#PS3$".
    const char command[] = {'#', 'P', 'S', static_cast<char>('0' + column), '$'};
    return SendCommand(port, std::string_view(command, sizeof command));
}

bool DeviceProtocol::SendMuteToggle(SerialLine& port) { return SendCommand(port, "#UT$"); }

namespace {
bool SendRestartCommand(SerialLine& port, std::string_view command, bool* whole)
{
    const int sent = port.SendBytes(command);
    if (whole) *whole = sent == static_cast<int>(command.size());
    // Returns false whatever was sent. Whether every byte went out is told only through whole,
    // when the caller passes it.
    return false;
}
}  // namespace

bool DeviceProtocol::SendSaveAndExit(SerialLine& port, bool* whole) { return SendRestartCommand(port, "#XS$", whole); }

bool DeviceProtocol::SendExitWithoutSaving(SerialLine& port, bool* whole)
{
    return SendRestartCommand(port, "#RS$", whole);
}

bool DeviceProtocol::SendFactoryReset(SerialLine& port, bool* whole) { return SendRestartCommand(port, "#FR$", whole); }
