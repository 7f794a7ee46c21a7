#pragma once
// The options of vizo-sim: one table, from which the parser, --help, the
// manual and the shell completions are made.

#include <string>
#include <vector>

#include "cmdline/program_doc.h"
#include "sim/sim_options.h"

namespace sim {

struct CommandLine {
    Options options;
    bool help = false;
    bool version = false;
    std::string error;  // set when the arguments make no sense
};

// Takes the arguments after the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);
std::string Usage();
// What the manual and the completions of vizo-sim (and of vizo sim) are made from.
cmdline::ProgramDoc SimDoc(const std::string& version);

}  // namespace sim
