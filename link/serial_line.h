#pragma once
// What an exchange of the device protocol needs of the port it runs on:
// bytes out and bytes in, with SerialPort's meanings. SerialPort is the one
// the program uses; tests put a line in memory in its place, so that the
// exchanges can be driven without a terminal or its waits.

#include <chrono>
#include <cstdint>
#include <string_view>

class SerialLine {
public:
    virtual ~SerialLine() = default;

    // Sends the bytes; returns how many were sent (0 when closed or gone).
    // Returns once they have left, never before their line time.
    virtual int SendBytes(const std::uint8_t* bytes, int count) = 0;
    int SendBytes(std::string_view bytes)
    {
        return SendBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
    }
    // One read of up to count bytes: returns when count bytes have arrived
    // or when the read window has passed, with what arrived (0..count); -1
    // when the port is closed or gone (unplugged, hung up).
    virtual int ReceiveBytes(std::uint8_t* buffer, int count) = 0;
    // How long no byte has moved either way; a line that cannot tell says
    // zero, and its waits are then not cut short by it.
    virtual std::chrono::milliseconds QuietFor() const { return std::chrono::milliseconds(0); }
    // Reads and drops what arrives until nothing has come for `quiet`, or
    // `limit` has passed. A line with no clock of its own drops what it
    // holds, read by read, until a read brings nothing (a few at most).
    virtual void DrainUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit)
    {
        (void)quiet;
        (void)limit;
        std::uint8_t scratch[512];
        for (int reads = 0; reads < 16 && ReceiveBytes(scratch, static_cast<int>(sizeof scratch)) > 0; ++reads) {}
    }

protected:
    SerialLine() = default;
    SerialLine(const SerialLine&) = default;
    SerialLine& operator=(const SerialLine&) = default;
};
