// vizo: the set-up tool's command line, for scripts, SSH sessions and the
// exchange of filters and measurements with other tools.

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace {

std::atomic<bool> interrupted{false};

void OnInterrupt(int) { interrupted.store(true); }

}  // namespace

int main(int argc, char** argv)
{
    static_assert(std::atomic<bool>::is_always_lock_free);
    const std::vector<std::string> args(argv + 1, argv + argc);
    // vizo sim handles its own signals.
    if (args.empty() || args[0] != "sim") {
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    }
    // A closed pipe on stdout ends the output, not the program mid-exchange.
    signal(SIGPIPE, SIG_IGN);

    cli::Context context{std::cout, std::cerr, false, nullptr, {}, {}};
    // Progress goes to stderr, so it is shown when stderr is a terminal,
    // whatever stdout is.
    context.terminal = isatty(STDERR_FILENO) == 1;
    context.in = &std::cin;
    context.interrupt = &interrupted;
    context.version = VIZO_VERSION;
    const int code = cli::RunVizo(args, context);
    std::cout.flush();
    return code;
}
