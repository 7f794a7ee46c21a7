#pragma once
// Sees the bytes that cross a serial port, for a summary of the exchanges
// or a count of their progress. Called on the thread that moves the bytes
// (the worker's), so an implementation guards what it keeps.

#include <cstdint>
#include <span>
#include <string>

class WireTap {
public:
    // A port was opened; the bytes that follow cross it.
    virtual void Opened(const std::string& path) = 0;
    // Bytes that left the port, in order.
    virtual void Sent(std::span<const std::uint8_t> bytes) = 0;
    // Bytes that arrived, also those read only to be dropped.
    virtual void Received(std::span<const std::uint8_t> bytes) = 0;

protected:
    WireTap() = default;
    ~WireTap() = default;
};
