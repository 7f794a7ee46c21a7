#pragma once
// A line in memory in place of the serial port: everything the device says
// is queued before the exchange starts, and what the program sends is kept.
// A read takes what is there at once, as a read window on a real port would
// once its wait had passed; so thousands of exchanges run in a second.
//
// A hang-up plays the cable pulled after the queued bytes: a read that wants
// more than is left fails as SerialPort's does (the bytes of that read are
// lost), and from then on every send and read fails.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "link/serial_line.h"

class MemoryLine : public SerialLine {
public:
    MemoryLine(const std::uint8_t* bytes, std::size_t count, bool hangUpAfter)
        : incoming(bytes, bytes + count),
          hangUp(hangUpAfter)
    {}

    int SendBytes(const std::uint8_t* bytes, int count) override
    {
        if (gone || count <= 0) return 0;
        sent.insert(sent.end(), bytes, bytes + count);
        return count;
    }
    using SerialLine::SendBytes;

    int ReceiveBytes(std::uint8_t* buffer, int count) override
    {
        if (gone) return -1;
        const std::size_t wanted = count > 0 ? static_cast<std::size_t>(count) : 0;
        const std::size_t n = std::min(wanted, incoming.size() - taken);
        if (n > 0) std::memcpy(buffer, incoming.data() + taken, n);
        taken += n;
        if (n < wanted && hangUp) {
            gone = true;
            return -1;
        }
        return static_cast<int>(n);
    }

    // Every byte the program sent, in order.
    const std::vector<std::uint8_t>& Sent() const { return sent; }

private:
    std::vector<std::uint8_t> incoming;
    std::size_t taken = 0;
    bool hangUp = false;
    bool gone = false;
    std::vector<std::uint8_t> sent;
};
