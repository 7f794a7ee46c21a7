#include "link/device_protocol.h"

#include "model/settings_field.h"

#include <algorithm>
#include <vector>

namespace {

using Field = SettingsField;

// A field's place in a 64-byte column record.
struct Place {
    int offset;
    Field field;
    int band = 0;
};

// The byte 0x7E stands for -13.0 dB in band levels and in the presets'
// contour level; the Setup column's contour level has no such rule.
constexpr std::uint8_t kMinus130Byte = 0x7E;

std::vector<Place> Layout(bool setup)
{
    std::vector<Place> places;
    for (int k = 0; k < 6; ++k) {
        places.push_back({5 + 4 * k, Field::BandFrequency, k});
        places.push_back({6 + 4 * k, Field::BandQ, k});
        places.push_back({7 + 4 * k, Field::BandLevel, k});
    }
    for (int k = 6; k < 8; ++k) {
        const int base = 53 + 4 * (k - 6);
        places.push_back({base, Field::BandFrequency, k});
        places.push_back({base + 1, Field::BandQ, k});
        places.push_back({base + 2, Field::BandLevel, k});
    }
    places.push_back({29, Field::LowPassFrequency});
    places.push_back({30, Field::LowPassSlope});
    places.push_back({33, Field::SubsonicFrequency});
    places.push_back({34, Field::SubsonicSlope});
    places.push_back({36, Field::Phase});
    places.push_back({37, Field::Polarity});
    places.push_back({40, Field::TheaterMusic});
    places.push_back({44, Field::Volume});
    if (setup) {
        places.push_back({39, Field::CarriedValue1});
        places.push_back({42, Field::CarriedValue2});
        places.push_back({48, Field::NightMode});
        places.push_back({49, Field::AutoOn});
        places.push_back({61, Field::ContourFrequency});
        places.push_back({63, Field::ContourLevel});
    } else {
        places.push_back({1, Field::ContourFrequency});
        places.push_back({3, Field::ContourLevel});
    }
    return places;
}

const std::vector<Place>& LayoutOf(int column)
{
    static const std::vector<Place> setup = Layout(true);
    static const std::vector<Place> preset = Layout(false);
    return column == 0 ? setup : preset;
}

int BlockOffset(int column, const Place& place)
{
    return BlockOffsetOfAddress(column * kColumnRecordSize + place.offset);
}

bool FramingHolds(const ParameterBlock& b)
{
    return b[0] == '#' && b[1] == '<' && b[2] == 0x00 && b[227] == '$' && b[228] == '#' && b[229] == '<' &&
           b[230] == 0xE0 && b[455] == '$';
}

void SetFraming(ParameterBlock& b)
{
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

int DecodeFieldByte(std::uint8_t byte, int column, SettingsField field)
{
    // The device sends a payload byte 0x24 ("$") as 0xFE so that it cannot
    // be taken for a page end.
    if (byte == 0xFE) byte = 0x24;
    if (field == Field::LowPassFrequency || field == Field::Phase) return byte;
    const bool minus130Rule = field == Field::BandLevel || (field == Field::ContourLevel && column != 0);
    if (minus130Rule && byte == kMinus130Byte) return -130;
    return static_cast<std::int8_t>(byte);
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
    return "Unknown";
}

void DecodeParameterBlock(const ParameterBlock& received, DeviceSettings& settings)
{
    ParameterBlock block = received;
    // The device sends a payload byte 0x24 ("$") as 0xFE so that it cannot be
    // taken for a page end.
    std::replace(block.begin(), block.end(), std::uint8_t{0xFE}, std::uint8_t{0x24});
    for (int c = 0; c < kColumnCount; ++c) {
        for (const Place& p : LayoutOf(c))
            WriteSettingsField(settings, p.field, c, p.band, DecodeFieldByte(block[BlockOffset(c, p)], c, p.field));
    }
}

ParameterBlock EncodeParameterBlock(const BlockTemplate& base, const DeviceSettings& settings)
{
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
    return port.SendBytes(command) == static_cast<int>(command.size());
}

bool DeviceProtocol::Identify(SerialLine& port, DeviceSettings& settings)
{
    if (!SendCommand(port, "#SN$")) return false;
    std::array<std::uint8_t, kIdentityReplySize> reply{};
    if (port.ReceiveBytes(reply.data(), kIdentityReplySize) != kIdentityReplySize) return false;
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

bool DeviceProtocol::WriteParameterBlock(SerialLine& port, const DeviceSettings& settings)
{
    const ParameterBlock block = EncodeParameterBlock(state.blockTemplate, settings);
    if (port.SendBytes(block.data(), kPageSize) != kPageSize) return false;
    if (!PauseFor(timing.pagePause, abandon)) return false;
    return port.SendBytes(block.data() + kPageSize, kPageSize) == kPageSize;
}

bool DeviceProtocol::ReadMeasurementFrame(SerialLine& port, FrameValues values)
{
    if (!state.streamOpened) {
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
            if (!PauseFor(wait, stop)) return false;
            n = port.ReceiveBytes(buffer.data(), kFrameSize);
            if (n < 0) return false;
            if (n > 0) break;
        }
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
    if (port.ReceiveBytes(buffer.data() + n, kFrameSize - n) < 0) return false;
    fill();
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
    default: return SendCommand(port, "#MQ$");
    }
}

void DeviceProtocol::DiscardStreamTail(SerialLine& port)
{
    // Bounded, so that a unit that keeps streaming cannot hold the worker:
    // a frame and a few stray replies at most.
    constexpr int kMaxReads = 4;
    std::array<std::uint8_t, kFrameSize> scratch{};
    for (int i = 0; i < kMaxReads; ++i) {
        if (port.ReceiveBytes(scratch.data(), kFrameSize) <= 0) return;
    }
}

bool DeviceProtocol::GetStatus(SerialLine& port, int& code)
{
    if (!SendCommand(port, "#GS$")) return false;
    std::array<std::uint8_t, kStatusReplySize> reply{};
    const int n = port.ReceiveBytes(reply.data(), kStatusReplySize);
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
    const char command[] = {'#', 'P', 'S', static_cast<char>('0' + column), '$'};
    return SendCommand(port, std::string_view(command, sizeof command));
}

bool DeviceProtocol::SendMuteToggle(SerialLine& port) { return SendCommand(port, "#UT$"); }

namespace {
bool SendRestartCommand(SerialLine& port, std::string_view command, bool* whole)
{
    const int sent = port.SendBytes(command);
    if (whole) *whole = sent == static_cast<int>(command.size());
    return false;
}
}  // namespace

bool DeviceProtocol::SendSaveAndExit(SerialLine& port, bool* whole) { return SendRestartCommand(port, "#XS$", whole); }

bool DeviceProtocol::SendExitWithoutSaving(SerialLine& port, bool* whole)
{
    return SendRestartCommand(port, "#RS$", whole);
}

bool DeviceProtocol::SendFactoryReset(SerialLine& port, bool* whole) { return SendRestartCommand(port, "#FR$", whole); }
