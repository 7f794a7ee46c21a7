#pragma once
// What every command of `vizo` runs with: the program's streams, Ctrl-C,
// the link's waits, and what RunVizo sets up for the one command it runs
// (-q, --json's document, the progress line, the wire record); and the exit
// codes the commands return.

#include <atomic>
#include <chrono>
#include <istream>
#include <ostream>
#include <string>

#include "link/link_timing.h"

namespace cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitUnitFailed = 1;  // the unit failed, was not found, or differs
inline constexpr int kExitBadInput = 2;    // usage errors and bad input files
// An output (stdout, or a file of -o) that could not be written whole.
inline constexpr int kExitOutputFailed = 2;
// diff as diff(1): 0 the same, 1 different, 2 any trouble.
inline constexpr int kExitDiffTrouble = 2;
// stdout's reader went away (a closed pipe): nothing is said, and the
// program ends as the shell knows a broken pipe, 128 + SIGPIPE.
inline constexpr int kExitBrokenPipe = 128 + 13;

class Json;
class ProgressLine;
class StdioOutput;
class WireRecord;

struct Context {
    std::ostream& out;
    std::ostream& err;
    // stderr is a terminal: long operations show their progress there.
    bool terminal = false;
    // Set by Ctrl-C: long operations end cleanly.
    const std::atomic<bool>* interrupt = nullptr;
    // The link's waits; tests may shorten the fault waits.
    LinkTiming timing{};
    std::string version;
    // How long a write waits for a unit whose link dropped before it gives
    // up (while its port is gone: a unit that is there but silent is given
    // up after the quiet limit), and for a unit to answer again after
    // "#XS$" (it restarts).
    std::chrono::milliseconds reconnectWait{10000};
    std::chrono::milliseconds afterSaveWait{6000};
    // What "-" as an input file reads: the program's stdin (null: stdin is
    // closed).
    std::istream* in = nullptr;
    // A read of in may wait for a person (it is the program's stdin), and so
    // a prompt reads it on a thread of its own; and what throws away what
    // was typed into its terminal before a prompt (none: nothing to do).
    bool inMayWait = false;
    void (*discardTypedAhead)() = nullptr;
    // The program's stdout under out, which knows why a write failed (null
    // when out writes elsewhere, as in tests).
    const StdioOutput* stdoutFile = nullptr;
    // A failed write to stdout has been said (or, for a closed pipe, kept
    // quiet): it is said once.
    bool stdoutFailed = false;

    // Set by RunVizo for the one command it runs, and cleared after.
    // -q: stderr gets only errors, stdout only the data asked for.
    bool quiet = false;
    // --json: the document the command fills in; RunVizo prints it.
    Json* document = nullptr;
    // stdout carries a file (-o -): what the command says goes to stderr.
    bool stdoutTaken = false;
    ProgressLine* progress = nullptr;
    // Counts the bytes on the wire; with -v it keeps the exchanges too.
    WireRecord* wire = nullptr;
};

}  // namespace cli
