#pragma once
// A virtual subwoofer inside the program's own process, for systems without
// pseudo-terminals (Windows): the program's side writes bytes to it and
// reads what it sends by calls, with the same timing as VirtualSubwoofer's
// line: each byte received is taken as arriving when it would finish on a
// 9600-baud line, and replies leave at the line rate when paced. It needs
// no thread of its own: what is due is worked out from the clock when the
// program reads. Every call is thread-safe.
//
//   auto unit = std::make_shared<sim::InProcessUnit>();
//   unit->Write('#'); ... unit->Write('$');
//   std::uint8_t reply[28];
//   unit->Read(reply, 28, 500ms);
//
// The unit keeps its state while the program's side is closed and opened
// again, as a unit on a cable does. Of the faults only those DeviceCore
// shows by itself apply (a silent unit, short replies, noise, ...); one
// that would unplug the line leaves it gone: every read and write fails.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "sim/command_parser.h"
#include "sim/device_core.h"
#include "sim/output_line.h"
#include "sim/sim_options.h"
#include "sim/wire_log.h"

namespace sim {

class InProcessUnit {
public:
    // linkPath, logFile and replugAfter do not apply.
    explicit InProcessUnit(Options given = {});
    InProcessUnit(const InProcessUnit&) = delete;
    InProcessUnit& operator=(const InProcessUnit&) = delete;

    // The program's side opens the line: what the unit has sent by now and
    // nobody read is dropped, as a port's queues are emptied when it opens.
    void Open();
    // One byte onto the line: 1, or -1 when the line is gone.
    int Write(std::uint8_t byte);
    // Bytes written that have not yet finished on the line.
    int OutputQueued() const;
    // Up to count bytes of what the unit sends within `wait` (returning once
    // count have come): the number read, 0 when none came, -1 when the line
    // is gone.
    int Read(std::uint8_t* buffer, int count, std::chrono::milliseconds wait);
    bool Gone() const;

    // The commands received, as VirtualSubwoofer logs them.
    std::vector<WireEntry> WireLog() const;
    MemoryImage Memory(MemoryCopy copy = MemoryCopy::Working) const;

private:
    int TakeDue(Clock::time_point now, std::uint8_t* buffer, int count);  // under the lock

    const Options options;
    mutable std::mutex mutex;
    DeviceCore core;
    CommandParser parser;
    OutputLine line;
    std::vector<WireEntry> log;
    Clock::time_point lastByteAt{};  // when the last received byte finished
    bool gone = false;
};

}  // namespace sim
