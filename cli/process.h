#pragma once
// What the operating system does to a running vizo, one backend per
// platform (process_posix.cpp, process_win32.cpp): a request to end
// (Ctrl-C, SIGTERM, SIGHUP; on Windows the console's Ctrl-C, Ctrl-Break and close)
// sets the flag instead, so that the command ends cleanly, and a closed
// pipe on stdout ends the output, not the program.

#include <atomic>
#include <string>
#include <vector>

namespace cli {

// The command's arguments as UTF-8. On Windows they are read from the wide
// command line (argv is in the ANSI code page, which has no room for most
// names), and "/?" is --help, as Windows programs take it.
std::vector<std::string> ProgramArguments(int argc, char** argv);
// stdin, stdout and stderr carry bytes as they are: on Windows in binary
// mode (no CR put before each LF, no Ctrl-Z taken for the end), so that
// "-o -" writes what a file gets, and a console shows the UTF-8 text as
// such while the program runs.
void PrepareStdio();

// catchInterrupts false leaves the requests to end to the command (vizo sim
// handles its own).
void WatchProcessSignals(std::atomic<bool>& interrupted, bool catchInterrupts);
// Whether stderr is a terminal: long operations then show their progress there.
bool StderrIsTerminal();
// Whether the program was given a stdin at all (a shell's <&- closes it).
bool StdinIsOpen();
// Throws away what was typed into the terminal (the console) that is stdin
// and not read yet, before a prompt that the next line answers; nothing
// when stdin is a file or a pipe, whose lines are meant as answers.
void DiscardTypedAhead();
// Ends the program as a closed pipe on stdout ends one that does not
// catch it (by SIGPIPE, which the shell shows as 128 + 13 and says nothing
// about); returns where the system has no such signal.
void EndByBrokenPipe();

}  // namespace cli
