#pragma once
// What the operating system does to a running vizo, one backend per
// platform (process_posix.cpp, process_win32.cpp): a request to end
// (Ctrl-C, SIGTERM; on Windows the console's Ctrl-C, Ctrl-Break and close)
// sets the flag instead, so that the command ends cleanly, and a closed
// pipe on stdout ends the output, not the program.

#include <atomic>

namespace cli {

// catchInterrupts false leaves the requests to end to the command (vizo sim
// handles its own).
void WatchProcessSignals(std::atomic<bool>& interrupted, bool catchInterrupts);
// Whether stderr is a terminal: long operations then show their progress there.
bool StderrIsTerminal();
// Whether the program was given a stdin at all (a shell's <&- closes it).
bool StdinIsOpen();
// Ends the program as a closed pipe on stdout ends one that does not
// catch it (by SIGPIPE, which the shell shows as 128 + 13 and says nothing
// about); returns where the system has no such signal.
void EndByBrokenPipe();

}  // namespace cli
