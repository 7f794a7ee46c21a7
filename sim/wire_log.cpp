/*
 * Formats one wire-log entry as a text line: a fixed-width seconds stamp measured from `since`,
 * then the bytes as text. Bytes outside printable ASCII, and the backslash, become \xNN. An entry
 * of exactly one page is shortened to its head, its payload length and its last byte. A note is
 * added when the unit ignored the command.
 */
#include "sim/wire_log.h"

#include <cstdio>

namespace sim {

namespace {

std::string Printable(std::string_view bytes)
{
    std::string out;
    for (unsigned char b : bytes) {
        // The backslash is escaped as well, so a received "\x41" reads as \x5Cx41 and can't be
        // confused with an escape this function wrote. A carriage return comes out as \x0D.
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out += static_cast<char>(b);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return out;
}

}  // namespace

std::string FormatWireEntry(const WireEntry& entry, Clock::time_point since)
{
    const double seconds = std::chrono::duration<double>(entry.time - since).count();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%10.3f  ", seconds);
    std::string line = stamp;
    const std::string& b = entry.bytes;
    // Only an entry that is exactly kPageSize bytes long and starts "#<" is shortened, to its
    // first three bytes and its last one. A cut-short page is written out in full.
    if (b.size() == static_cast<std::size_t>(kPageSize) && b.compare(0, 2, "#<") == 0) {
        line += Printable(b.substr(0, 3)) + " <" + std::to_string(kPagePayload) + " bytes> " +
                Printable(b.substr(b.size() - 1));
    } else {
        line += Printable(b);
    }
    // Unknown entries are also ignored ones, so the more specific note is checked first.
    if (entry.unknown)
        line += "  (ignored: no such command)";
    else if (entry.ignored)
        line += "  (ignored)";
    return line;
}

}  // namespace sim
