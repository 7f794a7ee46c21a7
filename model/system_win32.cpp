#include "model/system_win32.h"

#include <cerrno>
#include <string>
#include <system_error>

#include "model/file_store.h"

namespace {

std::string Reason(int error) { return std::generic_category().message(error); }

}  // namespace

std::string Win32ErrorReason(DWORD err)
{
    switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return Reason(ENOENT);
    case ERROR_ACCESS_DENIED: return Reason(EACCES);
    case ERROR_WRITE_PROTECT: return Reason(EROFS);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return Reason(ENOSPC);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return Reason(EEXIST);
    case ERROR_DIRECTORY: return Reason(ENOTDIR);
    case ERROR_FILENAME_EXCED_RANGE: return Reason(ENAMETOOLONG);
    default: return SystemErrorText(static_cast<int>(err));
    }
}

std::string SystemErrorText(int code)
{
    char* text = nullptr;
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string out = length > 0 && text ? std::string(text, length) : "error " + std::to_string(code);
    if (text) ::LocalFree(text);
    // The system's sentences end in a period and a line end; ours go in brackets.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    return out;
}
