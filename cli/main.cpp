// vizo: the set-up tool's command line, for scripts, SSH sessions and the
// exchange of filters and measurements with other tools.

#include <atomic>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/process.h"
#include "cmdline/standard_streams.h"

namespace {

std::atomic<bool> interrupted{false};

}  // namespace

int main(int argc, char** argv)
{
    // Before the serial port or any file is opened: "Connected to ..."
    // must never go into the unit.
    cmdline::OpenClosedStandardStreams();
    const std::vector<std::string> args(argv + 1, argv + argc);
    // vizo sim handles its own signals.
    cli::WatchProcessSignals(interrupted, args.empty() || args[0] != "sim");

    cli::Context context{std::cout, std::cerr, false, nullptr, {}, {}};
    // Progress goes to stderr, so it is shown when stderr is a terminal,
    // whatever stdout is.
    context.terminal = cli::StderrIsTerminal();
    context.in = &std::cin;
    context.interrupt = &interrupted;
    context.version = VIZO_VERSION;
    const int code = cli::RunVizo(args, context);
    std::cout.flush();
    return code;
}
