#pragma once
// The wire protocol of the subwoofer's processor: every command, the replies
// it expects and how they are judged, and the byte layout of the settings
// image and of the measurement frames. Each exchange runs on a SerialLine (in
// the program, the SerialPort) and reports only success or failure; it never
// throws and never retries.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/link_timing.h"
#include "link/serial_line.h"
#include "link/stop_signal.h"
#include "model/device_settings.h"
#include "model/settings_field.h"

inline constexpr int kIdentityReplySize = 28;
inline constexpr int kPageSize = 228;
inline constexpr int kParameterBlockSize = 2 * kPageSize;  // 456
inline constexpr int kPayloadSize = 448;
inline constexpr int kColumnRecordSize = 64;
inline constexpr int kFrameSize = 498;
inline constexpr int kFrameValueCount = 494;
inline constexpr int kStatusReplySize = 3;

// The settings image as it crosses the line: two framed pages.
using ParameterBlock = std::array<std::uint8_t, kParameterBlockSize>;
// The last block received, exactly as it came; every write starts from it so
// that bytes the program does not interpret go back as the device sent them.
using BlockTemplate = ParameterBlock;
// The 494 values of one measurement frame.
using FrameValues = std::span<std::int32_t, kFrameValueCount>;

// The kind of live run; None (and any value but SelfEq and AutoEq) is sent
// as "#MQ$", which starts a Manual run when idle and stops a running one.
enum class LiveMode : int { None = 0, SelfEq = 1, AutoEq = 2, Manual = 3 };

// Block offset of payload address 0..447 (page 2 starts after 4 more
// framing bytes).
constexpr int BlockOffsetOfAddress(int address) { return address < 224 ? address + 3 : address + 7; }

// The text shown for a status code (GetStatus) during a run of mode: the
// status table's text for codes 0 to 9, where code 6 (the EQ at work) is
// "Auto EQ" in an Auto EQ run and "Self EQ" otherwise; "Unknown" for every
// other code, the negative ones too.
std::string_view DeviceStatusText(std::int64_t code, LiveMode mode);

// Model name for the four-character code of the identification reply:
// "QS-KA+" .. "QS-KD+", or "Unknown".
std::string_view ModelNameForCode(std::string_view code);

// Decodes every column field and the device-wide values of a received block
// into settings (model, serial and fileHeaderValue are not in the block).
// Where each value sits and how its byte reads are the field table's
// (model/settings_field.h); the framing and the pages are the block's own.
void DecodeParameterBlock(const ParameterBlock& received, DeviceSettings& settings);
// The block to send: the template with correct framing and every field of
// the settings stored as its low 8 bits.
ParameterBlock EncodeParameterBlock(const BlockTemplate& base, const DeviceSettings& settings);

// A payload byte of a block read back that is not the byte written there.
// The unit sends a byte 0x24 as 0xFE (so that it cannot end a page), so a
// byte that comes back as 0xFE matches a 0x24 or a 0xFE written.
struct UnkeptByte {
    int offset = 0;  // in the block
    std::uint8_t written = 0;
    std::uint8_t readBack = 0;
    // The field whose byte it is, with the two bytes as that field reads
    // them; none for a byte the program does not set (kept bytes, the
    // unit's own area 384..447).
    std::optional<FieldPlace> place;
    std::int64_t writtenValue = 0;
    std::int64_t readBackValue = 0;
};
// Every payload byte of readBack that does not match written, in block order.
std::vector<UnkeptByte> UnkeptBytes(const ParameterBlock& written, const ParameterBlock& readBack);
// "2 - Rock, Volume: 31 -> 30" for a field's byte, "byte 391 of the block
// (memory address 384, no setting): 0xC3 -> 0x11" for any other.
std::string DescribeUnkeptByte(const UnkeptByte& byte, const std::string& arrow = " -> ");

// What the protocol keeps for the whole program run: one instance, owned by
// the worker; never reset by a reconnection.
struct ProtocolState {
    BlockTemplate blockTemplate{};
    // "#AE$" opens the measurement stream before the first frame read.
    bool streamOpened = false;
    // Spells of empty frame retries not yet cancelled by a complete frame.
    int emptyWaitCount = 0;
};

class DeviceProtocol {
public:
    explicit DeviceProtocol(LinkTiming timing = {});

    // Lets the waits for a late frame end early (the exchange then fails);
    // null for plain sleeps.
    void SetStopSignal(const StopSignal* stop) { this->stop = stop; }
    // The pause between the two pages of a settings write ends early only
    // on this one: the line is given up. Nothing else breaks a write off
    // between its pages, since the device would keep half of it.
    void SetAbandonSignal(const StopSignal* abandon) { this->abandon = abandon; }

    const ProtocolState& State() const { return state; }

    // "#SN$": stores serial and model in settings on success.
    bool Identify(SerialLine& port, DeviceSettings& settings);
    // "#DP$": on success updates the template and every block field of settings.
    bool ReadParameterBlock(SerialLine& port, DeviceSettings& settings);
    // The reading half of ReadParameterBlock: sends "#DP$", checks the reply
    // and keeps it as the template; the caller decodes it.
    bool ReceiveParameterBlock(SerialLine& port, ParameterBlock& received);
    // Two pages from the template and the settings, 500 ms apart; no reply.
    // When given, block gets what was sent (whole or not).
    bool WriteParameterBlock(SerialLine& port, const DeviceSettings& settings, ParameterBlock* block = nullptr);
    // "#DP$" to see what the unit holds after a write: the block as it came,
    // framing checked; neither the template nor any settings change, so that
    // a byte the unit did not keep is never sent back as its own.
    bool ReadBackBlock(SerialLine& port, ParameterBlock& received);
    // One 498-byte frame, with retries, joining and the empty-wait rule.
    // The retries stop, failing the exchange, before they would wait past
    // the frame quiet limit on a line where nothing has moved.
    bool ReadMeasurementFrame(SerialLine& port, FrameValues values);
    bool SendModeCommand(SerialLine& port, LiveMode mode);
    // After "#MQ$" has stopped a run: drops what the unit sends of its
    // stream (the frame that follows the last status reply, whether the unit
    // cuts it or sends it to its end), until the line has been quiet for
    // the tail quiet after its last byte. Left in the queue, it would be
    // taken for the reply of whatever next runs on this port.
    void DiscardStreamTail(SerialLine& port);
    // "#GS$": code gets the status byte sign-extended; succeeds only with all
    // three reply bytes.
    bool GetStatus(SerialLine& port, int& code);
    // "#VOnn$". Volumes outside 0..99 are sent as the nearest of the two.
    bool SendVolume(SerialLine& port, int volume);
    // "#PSn$" for columns 0..5; any other column fails without sending.
    bool SendPresetSelect(SerialLine& port, int column);
    bool SendMuteToggle(SerialLine& port);
    // "#XS$", "#RS$", "#FR$": the device restarts, so these always report
    // failure, which makes the worker close the port and reconnect. When
    // whole is given it tells whether all four bytes left the port: a save
    // counts only when its command did.
    bool SendSaveAndExit(SerialLine& port, bool* whole = nullptr);
    bool SendExitWithoutSaving(SerialLine& port, bool* whole = nullptr);
    bool SendFactoryReset(SerialLine& port, bool* whole = nullptr);

private:
    bool SendCommand(SerialLine& port, std::string_view command);

    LinkTiming timing;
    const StopSignal* stop = nullptr;
    const StopSignal* abandon = nullptr;
    ProtocolState state;
};
