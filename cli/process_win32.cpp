#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max, not the macros
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN  // the base API only: quicker to build
#endif
#include <windows.h>

#include "cli/process.h"

namespace cli {

namespace {

std::atomic<bool>* interruptFlag = nullptr;

// Runs on a thread of its own that the console starts.
BOOL WINAPI OnConsoleEvent(DWORD event)
{
    interruptFlag->store(true);
    // Closing the console ends the process once this returns: the command
    // gets the time it needs to leave the unit as it should (about a
    // second), and the process ends when it is done.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) ::Sleep(4000);
    return TRUE;
}

}  // namespace

void WatchProcessSignals(std::atomic<bool>& interrupted, bool catchInterrupts)
{
    static_assert(std::atomic<bool>::is_always_lock_free);
    if (!catchInterrupts) return;
    interruptFlag = &interrupted;
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool StderrIsTerminal()
{
    DWORD mode = 0;
    const HANDLE out = ::GetStdHandle(STD_ERROR_HANDLE);
    return out != nullptr && out != INVALID_HANDLE_VALUE && ::GetFileType(out) == FILE_TYPE_CHAR &&
           ::GetConsoleMode(out, &mode);
}

bool StdinIsOpen()
{
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    return in != nullptr && in != INVALID_HANDLE_VALUE;
}

// Windows has no SIGPIPE: the exit code alone tells it.
void EndByBrokenPipe() {}

}  // namespace cli
