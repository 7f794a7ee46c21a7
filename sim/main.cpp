// vizo-sim: a virtual subwoofer on a pseudo-terminal, for trying the set-up
// tool without a unit. Prints the slave's path, then serves until SIGINT or
// SIGTERM, and removes its link on the way out.

#include <string>
#include <vector>

#include "cmdline/standard_streams.h"
#include "sim/program.h"

int main(int argc, char** argv)
{
    // Before the pseudo-terminal or the log is opened.
    cmdline::OpenClosedStandardStreams();
    return sim::RunProgram(std::vector<std::string>(argv + 1, argv + argc), "vizo-sim", VIZO_VERSION);
}
