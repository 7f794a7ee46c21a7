#pragma once
// What crossed the serial port during a command: counts of bytes for the
// progress line, and with -v the exchanges (each send and what arrived
// until the next) for the summary at the end.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "link/wire_tap.h"

namespace cli {

struct WireExchange {
    std::string port;  // the port it crossed
    std::string sent;  // the bytes sent as text: "#SN$", "#<... (228 bytes)"; empty for bytes nobody asked for
    std::size_t sentBytes = 0;
    std::size_t receivedBytes = 0;
    friend bool operator==(const WireExchange&, const WireExchange&) = default;
};

class WireRecord final : public WireTap {
public:
    // keepExchanges: remember each exchange (for -v), not only the counts.
    explicit WireRecord(bool keepExchanges) : keep(keepExchanges) {}

    void Opened(const std::string& path) override;
    void Sent(std::span<const std::uint8_t> bytes) override;
    void Received(std::span<const std::uint8_t> bytes) override;

    // Safe to call from any thread while bytes move.
    std::uint64_t SentBytes() const { return sent.load(); }
    std::uint64_t ReceivedBytes() const { return received.load(); }
    std::uint64_t BytesMoved() const { return SentBytes() + ReceivedBytes(); }
    std::vector<WireExchange> Exchanges() const;

private:
    const bool keep;
    std::atomic<std::uint64_t> sent{0};
    std::atomic<std::uint64_t> received{0};
    mutable std::mutex mutex;
    std::string port;                     // guarded by mutex
    std::vector<WireExchange> exchanges;  // guarded by mutex
};

// Bytes sent as people read them: printable ASCII as it is, anything else
// ends the text with "..." and the count ("#<... (228 bytes)").
std::string WireText(std::span<const std::uint8_t> bytes);

// The summary lines: the port opened, one line per exchange ("#DP$ -> 456
// bytes"), runs of the same exchange as one with their count, and the
// totals.
std::vector<std::string> WireSummary(const std::vector<WireExchange>& exchanges);

}  // namespace cli
