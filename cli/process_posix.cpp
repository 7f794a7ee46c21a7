#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "cli/process.h"

namespace cli {

namespace {

std::atomic<bool>* interruptFlag = nullptr;

void OnInterrupt(int) { interruptFlag->store(true); }

}  // namespace

void WatchProcessSignals(std::atomic<bool>& interrupted, bool catchInterrupts)
{
    static_assert(std::atomic<bool>::is_always_lock_free);
    if (catchInterrupts) {
        interruptFlag = &interrupted;
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
        // A dropped SSH session: the command ends as it does at SIGTERM (a
        // live run still sends "#MQ$"), not in the middle of an exchange.
        sigaction(SIGHUP, &action, nullptr);
    }
    signal(SIGPIPE, SIG_IGN);
}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool StdinIsOpen() { return fcntl(STDIN_FILENO, F_GETFD) != -1; }

void DiscardTypedAhead()
{
    if (isatty(STDIN_FILENO) == 1) tcflush(STDIN_FILENO, TCIFLUSH);
}

void EndByBrokenPipe()
{
    signal(SIGPIPE, SIG_DFL);
    raise(SIGPIPE);
}

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

void PrepareStdio() {}

}  // namespace cli
