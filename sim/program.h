#pragma once
// The vizo-sim program as a function, so that `vizo sim` runs the same
// virtual subwoofer with the same options.

#include <string>
#include <vector>

namespace sim {

// Runs the program with the arguments after its name: prints the slave's
// path, serves until SIGINT, SIGTERM or SIGHUP, and returns the exit code.
// `name` is the program's name in messages ("vizo-sim", "vizo sim").
int RunProgram(const std::vector<std::string>& args, const std::string& name, const std::string& version);

}  // namespace sim
