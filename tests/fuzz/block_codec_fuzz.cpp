// The settings block codec on any 456 bytes: decoding a received block and
// encoding it again gives back every byte the program does not interpret
// exactly as received, and every field byte as received except that 0xFE
// (the device's stand-in for "$") comes back as 0x24.

#include <array>
#include <cstdint>
#include <cstring>

#include "fuzz_check.h"
#include "link/device_protocol.h"

namespace {

bool IsFraming(int offset) { return offset <= 2 || (offset >= 227 && offset <= 230) || offset == 455; }

// Which block offsets carry a field: those whose byte changes the decoded
// settings.
std::array<bool, kParameterBlockSize> FieldOffsets()
{
    std::array<bool, kParameterBlockSize> fields{};
    ParameterBlock zero{};
    DeviceSettings base{};
    DecodeParameterBlock(zero, base);
    for (int i = 0; i < kParameterBlockSize; ++i) {
        ParameterBlock one{};
        one[static_cast<std::size_t>(i)] = 1;
        DeviceSettings s{};
        DecodeParameterBlock(one, s);
        fields[static_cast<std::size_t>(i)] = !(s == base);
    }
    return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto fields = FieldOffsets();
    ParameterBlock received{};
    std::memcpy(received.data(), data, std::min<std::size_t>(size, received.size()));

    DeviceSettings settings{};
    ApplyDefaults(settings);
    settings.model.assign("QS-KC+");
    settings.serial.assign("A12345678");
    settings.fileHeaderValue = 7;
    const DeviceSettings before = settings;
    DecodeParameterBlock(received, settings);

    // The block carries neither the identity nor the file-only value.
    FUZZ_CHECK(settings.model == before.model && settings.serial == before.serial);
    FUZZ_CHECK(settings.fileHeaderValue == before.fileHeaderValue);
    for (int c = 0; c < kColumnCount; ++c) {
        FUZZ_CHECK(settings.lowPassFrequency[c] >= 0 && settings.lowPassFrequency[c] <= 255);
        FUZZ_CHECK(settings.phase[c] >= 0 && settings.phase[c] <= 255);
        for (int b = 0; b < kBandCount; ++b)
            FUZZ_CHECK(settings.eq[c].level[b] >= -130 && settings.eq[c].level[b] <= 127);
    }

    const ParameterBlock sent = EncodeParameterBlock(received, settings);
    for (int i = 0; i < kParameterBlockSize; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (IsFraming(i)) continue;
        if (fields[at])
            FUZZ_CHECK(sent[at] == (received[at] == 0xFE ? 0x24 : received[at]));
        else
            FUZZ_CHECK(sent[at] == received[at]);
    }
    const char* framing = "#<";
    FUZZ_CHECK(sent[0] == framing[0] && sent[1] == framing[1] && sent[2] == 0x00 && sent[227] == '$');
    FUZZ_CHECK(sent[228] == framing[0] && sent[229] == framing[1] && sent[230] == 0xE0 && sent[455] == '$');
    return 0;
}
