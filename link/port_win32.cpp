// The serial port on Windows: the Win32 communications functions on
// \\.\COMn, and the port list COM1..COM50.

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "link/port_access.h"
#include "link/port_device.h"
#include "link/port_names.h"
#include "model/system_win32.h"

namespace {

PortOpenError ErrorOfOpen(DWORD err)
{
    switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_BAD_NETPATH:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_UNIT:
    case ERROR_NOT_READY: return PortOpenError::NoSuchPort;
    // A serial driver refuses a second open of its port with "access
    // denied"; the port's own permissions hardly ever do.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY: return PortOpenError::Busy;
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_WRITE_PROTECT: return PortOpenError::PermissionDenied;
    default: return PortOpenError::Other;
    }
}

// "COM3" and the like name a device; a path is taken as it is.
std::string DeviceName(const std::string& path)
{
    if (path.find_first_of("\\/") != std::string::npos) return path;
    return "\\\\.\\" + path;
}

DWORD Milliseconds(std::chrono::milliseconds wait)
{
    return static_cast<DWORD>(std::clamp<long long>(wait.count(), 0, 24LL * 3600 * 1000));
}

class Win32PortDevice final : public PortDevice {
public:
    ~Win32PortDevice() override { Close(); }

    PortOpenResult Open(const std::string& path) override
    {
        Close();
        const std::string name = DeviceName(path);
        // Exclusive use among the programs that ask: some systems (Wine, some
        // virtual port drivers) let a second program open a port that is in
        // use. The name is the port's, so any program of ours sees it.
        std::string lockName = "Global\\vizo-serial-port-";
        for (char c : name)
            lockName += c == '\\' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        HANDLE mutex = ::CreateMutexA(nullptr, FALSE, lockName.c_str());
        if (mutex == nullptr) return {PortOpenError::Other, static_cast<int>(::GetLastError())};
        if (::GetLastError() == ERROR_ALREADY_EXISTS) {
            ::CloseHandle(mutex);
            return {PortOpenError::Busy, 0};
        }

        // Share mode 0: the system keeps out every other opener while it is open.
        HANDLE h = ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD err = ::GetLastError();
            ::CloseHandle(mutex);
            return {ErrorOfOpen(err), static_cast<int>(err)};
        }
        auto failClosed = [&](PortOpenError error) {
            const DWORD err = ::GetLastError();
            ::CloseHandle(h);
            ::CloseHandle(mutex);
            return PortOpenResult{error, static_cast<int>(err)};
        };
        DCB current{};
        current.DCBlength = sizeof current;
        if (::GetFileType(h) != FILE_TYPE_CHAR || !::GetCommState(h, &current))
            return failClosed(PortOpenError::NotASerialPort);

        // The whole block from zero rather than from whatever the port was
        // left in: no parity, no flow control either way, DTR and RTS low.
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        dcb.BaudRate = CBR_9600;
        dcb.fBinary = TRUE;
        dcb.fDtrControl = DTR_CONTROL_DISABLE;
        dcb.fRtsControl = RTS_CONTROL_DISABLE;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        if (!::SetCommState(h, &dcb)) return failClosed(PortOpenError::SettingsRejected);
        // Nothing left over from an earlier use of the line is taken as a reply.
        ::PurgeComm(h, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
        handle = h;
        lock = mutex;
        timeouts.reset();
        return {};
    }

    void Close() override
    {
        if (handle == INVALID_HANDLE_VALUE) return;
        ::CloseHandle(handle);
        ::CloseHandle(lock);
        handle = INVALID_HANDLE_VALUE;
        lock = nullptr;
    }

    bool IsOpen() const override { return handle != INVALID_HANDLE_VALUE; }

    bool Reclaim() override
    {
        if (handle == INVALID_HANDLE_VALUE) return false;
        DWORD errors = 0;
        COMSTAT status{};
        // An unplugged adapter fails this as it fails its reads.
        if (!::ClearCommError(handle, &errors, &status)) return false;
        return ::PurgeComm(handle, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR) != 0;
    }

    int WriteByte(std::uint8_t byte, std::chrono::milliseconds wait) override
    {
        // Both totals zero would mean no time-out at all.
        COMMTIMEOUTS t = Current();
        t.WriteTotalTimeoutMultiplier = 0;
        t.WriteTotalTimeoutConstant = std::max<DWORD>(Milliseconds(wait), 1);
        if (!Apply(t)) return -1;
        DWORD written = 0;
        if (::WriteFile(handle, &byte, 1, &written, nullptr)) return written == 1 ? 1 : 0;
        return TimedOut(::GetLastError()) ? 0 : -1;
    }

    int OutputQueued() override
    {
        DWORD errors = 0;
        COMSTAT status{};
        if (!::ClearCommError(handle, &errors, &status)) return -1;
        return static_cast<int>(std::min<DWORD>(status.cbOutQue, 1u << 30));
    }

    int Read(std::uint8_t* buffer, int count, std::chrono::milliseconds wait) override
    {
        // What is there at once, or else the bytes that come within the
        // wait; no wait at all is a read of what is there.
        COMMTIMEOUTS t = Current();
        const DWORD ms = Milliseconds(wait);
        t.ReadIntervalTimeout = MAXDWORD;
        t.ReadTotalTimeoutMultiplier = ms > 0 ? MAXDWORD : 0;
        t.ReadTotalTimeoutConstant = ms;
        if (!Apply(t)) return -1;
        DWORD got = 0;
        if (::ReadFile(handle, buffer, static_cast<DWORD>(count), &got, nullptr)) return static_cast<int>(got);
        return TimedOut(::GetLastError()) ? 0 : -1;  // an unplugged adapter fails its reads
    }

private:
    static bool TimedOut(DWORD err) { return err == ERROR_TIMEOUT || err == ERROR_SEM_TIMEOUT; }

    COMMTIMEOUTS Current() const { return timeouts.value_or(COMMTIMEOUTS{}); }

    // Sets the time-outs only when they change: most reads and writes in a
    // row wait alike.
    bool Apply(const COMMTIMEOUTS& t)
    {
        if (timeouts && timeouts->ReadIntervalTimeout == t.ReadIntervalTimeout &&
            timeouts->ReadTotalTimeoutMultiplier == t.ReadTotalTimeoutMultiplier &&
            timeouts->ReadTotalTimeoutConstant == t.ReadTotalTimeoutConstant &&
            timeouts->WriteTotalTimeoutMultiplier == t.WriteTotalTimeoutMultiplier &&
            timeouts->WriteTotalTimeoutConstant == t.WriteTotalTimeoutConstant)
            return true;
        COMMTIMEOUTS copy = t;
        if (!::SetCommTimeouts(handle, &copy)) {
            timeouts.reset();
            return false;
        }
        timeouts = t;
        return true;
    }

    HANDLE handle = INVALID_HANDLE_VALUE;
    HANDLE lock = nullptr;
    std::optional<COMMTIMEOUTS> timeouts;  // those in force
};

}  // namespace

std::unique_ptr<PortDevice> MakePortDevice() { return std::make_unique<Win32PortDevice>(); }

bool PortPathExists(const std::string& path)
{
    // A device name ("COM3", "\\.\COM12") is one the system still maps;
    // anything else a file the system can find.
    std::string name = DeviceName(path);
    const std::string devicePrefix = "\\\\.\\";
    if (name.rfind(devicePrefix, 0) == 0) {
        name.erase(0, devicePrefix.size());
        char target[1024];
        if (::QueryDosDeviceA(name.c_str(), target, sizeof target) != 0) return true;
        return ::GetLastError() != ERROR_FILE_NOT_FOUND;
    }
    return ::GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

const char* const kExamplePortName = "COM3";

PortList SystemPortList()
{
    PortList list;
    for (int n = 0; n < kPortCount; ++n) list.push_back("COM" + std::to_string(n + 1));
    return list;
}

std::string CurrentUserName()
{
    char name[256];
    DWORD size = sizeof name;
    if (!::GetUserNameA(name, &size) || size == 0) return {};
    return std::string(name, size - 1);
}

// Windows gives a port to whoever opens it first; there is no group of port
// users to join, only an administrator to ask.
PortGroup LookUpPortGroup(const std::string&, const std::string&) { return {}; }
