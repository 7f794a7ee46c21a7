// The reply readers against a hostile peer: whatever the peer sends
// (garbage, floods, short or misframed replies, a hang-up), an exchange
// either succeeds with exactly what the bytes say or fails and changes
// nothing, and it sends its command and nothing else.
//
// Input: byte 0 picks the exchange (low 3 bits) and whether the peer hangs
// up (bit 3); the rest is what the peer sends, all of it queued before the
// exchange begins.
//
// The exchanges run on a line in memory, so that a search tries tens of
// thousands of inputs a second. With VIZO_FUZZ_LINE=pty they run through the
// real serial port on a pseudo-terminal instead (the peer then hangs up
// before the exchange), which the suite does for the seeds and the inputs
// that once failed.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "link/device_protocol.h"
#include "link/serial_port.h"
#include "support/memory_line.h"

namespace {

using std::chrono::milliseconds;

// A pseudo-terminal whose master plays the device. The fuzzer keeps a slave
// descriptor of its own so that the port can close and reopen without a
// hang-up.
struct Peer {
    int master = -1;
    int slave = -1;
    std::string path;

    bool Open()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return false;
        const char* name = ::ptsname(master);
        if (name == nullptr) return false;
        path = name;
        slave = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        return slave >= 0;
    }
    void Close()
    {
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
        master = slave = -1;
    }
    // Writes what the terminal takes without blocking; returns how much.
    std::size_t Send(const std::uint8_t* bytes, std::size_t count)
    {
        std::size_t done = 0;
        while (done < count) {
            const ssize_t n = ::write(master, bytes + done, count - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }
    // Takes what the program sent, so the line never fills up.
    std::string Drain()
    {
        std::string taken;
        std::array<char, 4096> sink{};
        for (ssize_t n; (n = ::read(master, sink.data(), sink.size())) > 0;)
            taken.append(sink.data(), static_cast<std::size_t>(n));
        return taken;
    }
};

LinkTiming QuickTiming()
{
    // The same readers with the waits shrunk: everything the peer says is
    // already on the line when a read starts.
    LinkTiming t;
    t.readWindow = milliseconds{10};
    t.writeWindow = milliseconds{10};
    t.pagePause = milliseconds{0};
    t.frameRetryWaits = {milliseconds{0}, milliseconds{0}, milliseconds{0}, milliseconds{0}};
    t.jobStartPause = milliseconds{0};
    return t;
}

DeviceSettings Known()
{
    DeviceSettings s{};
    ApplyDefaults(s);
    s.model.assign("QS-KA+");
    s.serial.assign("OLD000000");
    return s;
}

std::string_view Text(const std::uint8_t* bytes, std::size_t n)
{
    return std::string_view(reinterpret_cast<const char*>(bytes), n);
}

void CheckIdentify(bool ok, const std::vector<std::uint8_t>& peer, const DeviceSettings& before,
                   const DeviceSettings& after)
{
    if (peer.size() < kIdentityReplySize) {
        FUZZ_CHECK(!ok);
    }
    if (!ok) {
        FUZZ_CHECK(after == before);
        return;
    }
    FUZZ_CHECK(peer.size() >= kIdentityReplySize);
    FUZZ_CHECK(Text(peer.data(), 3) == "#SN" && peer[27] == '$');
    DeviceSettings expected = before;
    expected.serial.assign(Text(peer.data() + 8, 9));
    expected.model.assign(ModelNameForCode(Text(peer.data() + 21, 4)));
    FUZZ_CHECK(after == expected);
    FUZZ_CHECK(after.serial.view().size() <= 9 && after.serial.view().find('\0') == std::string_view::npos);
}

bool BlockFramingHolds(const std::vector<std::uint8_t>& b)
{
    return b[0] == '#' && b[1] == '<' && b[2] == 0x00 && b[227] == '$' && b[228] == '#' && b[229] == '<' &&
           b[230] == 0xE0 && b[455] == '$';
}

void CheckBlock(bool ok, const std::vector<std::uint8_t>& peer, const DeviceSettings& before,
                const DeviceSettings& after, const ProtocolState& state)
{
    if (peer.size() < kParameterBlockSize) FUZZ_CHECK(!ok);
    if (!ok) {
        FUZZ_CHECK(after == before);
        FUZZ_CHECK(state.blockTemplate == BlockTemplate{});
        return;
    }
    FUZZ_CHECK(BlockFramingHolds(peer));
    ParameterBlock block{};
    std::copy_n(peer.begin(), kParameterBlockSize, block.begin());
    FUZZ_CHECK(state.blockTemplate == block);
    DeviceSettings expected = before;
    DecodeParameterBlock(block, expected);
    FUZZ_CHECK(after == expected);
}

void CheckStatus(bool ok, const std::vector<std::uint8_t>& peer, int code)
{
    if (peer.size() < kStatusReplySize) FUZZ_CHECK(!ok);
    if (ok) FUZZ_CHECK(code == static_cast<std::int8_t>(peer[1]));
    FUZZ_CHECK(code >= -128 && code <= 127);
}

void CheckFrame(bool ok, const std::vector<std::uint8_t>& peer,
                const std::array<std::int32_t, kFrameValueCount>& values)
{
    if (!ok) return;
    // Each value is the byte at its place or, where the frame stopped short,
    // zero: never a byte from elsewhere.
    for (int k = 0; k < kFrameValueCount; ++k) {
        const auto at = static_cast<std::size_t>(k + 3);
        const int v = values[static_cast<std::size_t>(k)];
        if (at < peer.size())
            FUZZ_CHECK(v == peer[at] || v == 0);
        else
            FUZZ_CHECK(v == 0);
    }
}

// Runs the exchange the input picks on the line and checks its outcome
// against what the peer said; returns the bytes it must have sent.
std::string RunExchange(SerialLine& line, int exchange, const std::vector<std::uint8_t>& said)
{
    DeviceProtocol protocol(QuickTiming());
    DeviceSettings settings = Known();
    const DeviceSettings before = settings;
    switch (exchange) {
    case 0:
    case 5: {
        const bool ok = protocol.Identify(line, settings);
        CheckIdentify(ok, said, before, settings);
        return "#SN$";
    }
    case 1:
    case 6: {
        const bool ok = protocol.ReadParameterBlock(line, settings);
        CheckBlock(ok, said, before, settings, protocol.State());
        return "#DP$";
    }
    case 2: {
        int code = 0;
        const bool ok = protocol.GetStatus(line, code);
        CheckStatus(ok, said, code);
        FUZZ_CHECK(settings == before);
        return "#GS$";
    }
    case 3:
    case 7: {
        std::array<std::int32_t, kFrameValueCount> values{};
        const bool ok = protocol.ReadMeasurementFrame(line, values);
        CheckFrame(ok, said, values);
        FUZZ_CHECK(settings == before);
        return "#AE$";
    }
    default: {
        // A connection's two reads in a row on one stream of bytes: the
        // block is judged on what follows the 28 identity bytes.
        const bool identified = protocol.Identify(line, settings);
        CheckIdentify(identified, said, before, settings);
        if (!identified) return "#SN$";
        const DeviceSettings afterIdentify = settings;
        const std::vector<std::uint8_t> rest(said.begin() + kIdentityReplySize, said.end());
        const bool read = protocol.ReadParameterBlock(line, settings);
        CheckBlock(read, rest, afterIdentify, settings, protocol.State());
        return "#SN$#DP$";
    }
    }
}

std::string SentText(const std::vector<std::uint8_t>& sent) { return std::string(sent.begin(), sent.end()); }

// The same through SerialPort on a pseudo-terminal: the peer's bytes wait in
// the terminal, and a hang-up takes the terminal away before the exchange,
// with or without the bytes.
void RunOnTerminal(int exchange, bool hangUp, const std::uint8_t* bytes, std::size_t count)
{
    static Peer peer;
    if (peer.master < 0 && !peer.Open()) {
        std::fprintf(stderr, "no pseudo-terminal: %s\n", std::strerror(errno));
        std::abort();
    }
    SerialPort port(QuickTiming());
    port.SetPortLister(SinglePortLister(peer.path));
    FUZZ_CHECK(port.Open(0));
    peer.Drain();

    const std::size_t queued = peer.Send(bytes, count);
    const std::vector<std::uint8_t> said(bytes, bytes + queued);
    if (hangUp) peer.Close();

    const std::string expected = RunExchange(port, exchange, said);
    port.Close();
    if (hangUp) {
        peer.Close();
    } else {
        FUZZ_CHECK(peer.Drain() == expected);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const int exchange = data[0] & 0x07;
    const bool hangUp = (data[0] & 0x08) != 0;

    static const bool onTerminal = [] {
        const char* line = std::getenv("VIZO_FUZZ_LINE");
        return line != nullptr && std::string_view(line) == "pty";
    }();
    if (onTerminal) {
        RunOnTerminal(exchange, hangUp, data + 1, size - 1);
        return 0;
    }

    MemoryLine line(data + 1, size - 1, hangUp);
    const std::vector<std::uint8_t> said(data + 1, data + size);
    const std::string expected = RunExchange(line, exchange, said);
    FUZZ_CHECK(SentText(line.Sent()) == expected);
    return 0;
}
