#pragma once
// The commands of `vizo`: one table (name, arguments, options, help, the
// function that runs it) and the entry point that parses and dispatches.
// A new command is one more entry in the table.

#include <atomic>
#include <chrono>
#include <istream>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "cli/command_line.h"
#include "link/link_timing.h"

namespace cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitUnitFailed = 1;  // the unit failed, was not found, or differs
inline constexpr int kExitBadInput = 2;    // usage errors and bad input files
// diff as diff(1): 0 the same, 1 different, 2 any trouble.
inline constexpr int kExitDiffTrouble = 2;

class ProgressLine;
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
    // up, and for a unit to answer again after "#XS$" (it restarts).
    std::chrono::milliseconds reconnectWait{10000};
    std::chrono::milliseconds afterSaveWait{30000};
    // What "-" as an input file reads: the program's stdin (null: nothing).
    std::istream* in = nullptr;

    // Set by RunVizo for the one command it runs, and cleared after.
    // -q: stderr gets only errors, stdout only the data asked for.
    bool quiet = false;
    // --json: the document the command fills in; RunVizo prints it.
    nlohmann::ordered_json* document = nullptr;
    // stdout carries a file (-o -): what the command says goes to stderr.
    bool stdoutTaken = false;
    ProgressLine* progress = nullptr;
    // Counts the bytes on the wire; with -v it keeps the exchanges too.
    WireRecord* wire = nullptr;
};

std::span<const CommandSpec> Commands();

// Runs `vizo` with the arguments after the program name.
int RunVizo(const std::vector<std::string>& args, Context& context);

}  // namespace cli
