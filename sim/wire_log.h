#pragma once
// The record of what arrived on the unit's line.

#include <string>

#include "sim/command_parser.h"

namespace sim {

struct WireEntry {
    // When the command's last byte had arrived, and its first, each at the
    // time it would finish on a 9600-baud line (see VirtualSubwoofer).
    Clock::time_point time;
    std::string bytes;     // as received, e.g. "#VO07$"; a page is all its 228 bytes
    bool ignored = false;  // the unit did nothing with it (restarting, silent, malformed, unknown)
    Clock::time_point firstByte{};
    bool unknown = false;  // well formed, but no command the unit has
};

// One line of the log file: seconds since start, then the command with
// unprintable bytes as \xNN; a page shows its address and its length only.
std::string FormatWireEntry(const WireEntry& entry, Clock::time_point since);

}  // namespace sim
