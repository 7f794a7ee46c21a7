#include "cli/process.h"
#include "model/system_win32.h"

// After <windows.h>, which these need.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

namespace cli {

namespace {

std::atomic<bool>* interruptFlag = nullptr;

std::string Utf8(const wchar_t* text)
{
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return {};
    std::string out(std::size_t(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    out.pop_back();  // the NUL
    return out;
}

// The console's output code page before the program set UTF-8, put back at
// the end: the console outlives the program.
UINT consoleCodePage = 0;
void RestoreConsoleCodePage() { ::SetConsoleOutputCP(consoleCodePage); }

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

void DiscardTypedAhead()
{
    DWORD mode = 0;
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    if (in != nullptr && in != INVALID_HANDLE_VALUE && ::GetConsoleMode(in, &mode)) ::FlushConsoleInputBuffer(in);
}

// Windows has no SIGPIPE: the exit code alone tells it.
void EndByBrokenPipe() {}

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return {argv + 1, argv + argc};
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) {
        std::string arg = Utf8(wide[i]);
        args.push_back(arg == "/?" ? "--help" : std::move(arg));
    }
    ::LocalFree(wide);
    return args;
}

void PrepareStdio()
{
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    const UINT codePage = ::GetConsoleOutputCP();
    if (codePage != 0 && codePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
        consoleCodePage = codePage;
        std::atexit(RestoreConsoleCodePage);
    }
}

}  // namespace cli
