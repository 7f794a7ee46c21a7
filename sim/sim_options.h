#pragma once
// How a virtual subwoofer is set up: its identity, its timing, and the
// faults it is told to show. The same settings are options of vizo-sim.

#include <chrono>
#include <cstdint>
#include <string>

namespace sim {

using std::chrono::milliseconds;

struct Faults {
    bool silent = false;            // the port opens, the unit never answers
    int unplugAfterCommands = 0;    // gone once this many commands arrived (0: never)
    int unplugAfterPages = 0;       // gone right after this many settings pages arrived (0: never)
    int unkeptAddress = -1;         // a page's byte for this memory address is not kept (-1: all are)
    int unkeptValue = -1;           // what that cell holds instead: its old byte (-1), or this byte
    int lostByte = 0;               // the n-th byte received from now on is lost on the line (0: none)
    int stallAtByte = 0;            // once n bytes more have arrived, the line stops taking bytes ...
    milliseconds stallFor{0};       // ... for this long (0: never)
    milliseconds unplugAfter{0};    // gone this long after start or the call (0: never)
    std::string shortReplyCommand;  // e.g. "#DP$": its reply is cut short (empty: none)
    int shortReplyLength = -1;      // bytes of it that are sent (-1: all but the last)
    std::string badFramingCommand;  // e.g. "#SN$": one framing byte of its reply is wrong
    int badFramingOffset = -1;      // which byte (-1: the reply's last, its "$")
    int noiseBytes = 0;             // stray bytes sent after every reply
    milliseconds framePause{0};     // the line stalls this long in the middle of each frame
    bool shortStatus = false;       // the status reply is 2 bytes, not 3
    bool noMicrophone = false;      // live runs report "Mic?" and measure nothing
    bool lineStopped = false;       // the line takes no bytes from the program (a stuck adapter)
    // The line stops (lineStopped) the moment a command beginning with this
    // has arrived, before the program can send another byte (empty: never).
    std::string stopLineAt;
};

struct Options {
    std::string modelCode = "QSKC";
    std::string serial = "A12345678";
    std::string linkPath;            // a symbolic link to the slave (empty: none)
    std::string logFile;             // the wire log as text (empty: none)
    bool paced = true;               // 960 bytes per second, as at 9600 baud 8N1
    milliseconds replyLatency{5};    // from a command's "$" to its reply's first byte
    milliseconds restartTime{1500};  // deaf after "#XS$", "#RS$" and "#FR$"
    milliseconds replugAfter{0};     // back this long after a fault unplugged it (0: stays out)
    std::uint32_t seed = 1;          // measurement noise and line noise
    // A frame under way when "#MQ$" stops the run is sent to its end, as
    // some units do, instead of stopping where it is.
    bool finishFrames = false;
    Faults faults;
};

// "DP", "#DP", "#DP$" all name the command "#DP$".
std::string NormalizeCommand(const std::string& text);

}  // namespace sim
