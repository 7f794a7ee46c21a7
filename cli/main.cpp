// vizo: the set-up tool's command line, for scripts, SSH sessions and the
// exchange of filters and measurements with other tools.

#include <atomic>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/process.h"
#include "cli/stdio_output.h"
#include "cmdline/standard_streams.h"

namespace {

std::atomic<bool> interrupted{false};

}  // namespace

int main(int argc, char** argv)
{
    // Before the serial port or any file is opened: "Connected to ..."
    // must never go into the unit.
    const cmdline::ClosedStandardStreams closed = cmdline::OpenClosedStandardStreams();
    cli::PrepareStdio();
    const std::vector<std::string> args = cli::ProgramArguments(argc, argv);
    // vizo sim handles its own signals.
    cli::WatchProcessSignals(interrupted, args.empty() || args[0] != "sim");

    // stdout through a stream that keeps why a write failed, checked up to
    // its close: a full disk is an error, a closed pipe ends the program as
    // one does.
    cli::StdioOutput stdoutFile(stdout);
    std::ostream out(&stdoutFile);
    cli::Context context{out, std::cerr, false, nullptr, {}, {}};
    context.stdoutFile = &stdoutFile;
    // Progress goes to stderr, so it is shown when stderr is a terminal,
    // whatever stdout is.
    context.terminal = cli::StderrIsTerminal();
    // A stdin that was closed is /dev/null now, but still no input.
    context.in = !closed.in && cli::StdinIsOpen() ? &std::cin : nullptr;
    context.inMayWait = context.in != nullptr;
    context.discardTypedAhead = cli::DiscardTypedAhead;
    context.interrupt = &interrupted;
    context.version = VIZO_VERSION;
    int code = cli::RunVizo(args, context);
    code = cli::CloseStdout(context, stdoutFile, code);
    if (code == cli::kExitBrokenPipe) cli::EndByBrokenPipe();
    return code;
}
