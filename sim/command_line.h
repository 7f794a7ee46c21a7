#pragma once
// The options of vizo-sim.

#include <string>
#include <vector>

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

}  // namespace sim
