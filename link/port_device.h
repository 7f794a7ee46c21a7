#pragma once
// The operating system's serial port under SerialPort: a port opened for
// this program alone at 9600 baud, 8 data bits, no parity, one stop bit, no
// flow control, DTR and RTS low, both queues emptied; one-byte writes and
// reads that wait no longer than they are told; the output queue. One
// backend per platform, chosen by the build: port_posix.cpp (termios) and
// port_win32.cpp (the Win32 communications functions). Everything above it
// (the read and write windows, the pacing, the scan, the stop signal) is
// shared, so that both behave alike.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Why the last port could not be opened, kept so the user can be told.
enum class PortOpenError {
    None,
    NoSuchPort,        // nothing behind the number or path
    Busy,              // held by another program
    PermissionDenied,  // the user may not open it
    NotASerialPort,    // opened, but not a terminal device
    SettingsRejected,  // the line settings did not take
    Other,
};

// The words for each reason, written once for the window and vizo: a short
// word for a list of ports ("busy", vizo scan's table) and the phrase of a
// sentence ("in use by another program").
struct PortOpenErrorWords {
    std::string_view word;
    std::string_view phrase;
};
constexpr PortOpenErrorWords WordsFor(PortOpenError error)
{
    switch (error) {
    case PortOpenError::None: return {"no error", "no error"};
    case PortOpenError::NoSuchPort: return {"missing", "no such port"};
    case PortOpenError::Busy: return {"busy", "in use by another program"};
    case PortOpenError::PermissionDenied: return {"permission denied", "permission denied"};
    case PortOpenError::NotASerialPort: return {"not a serial port", "not a serial port"};
    case PortOpenError::SettingsRejected: return {"line settings rejected", "the line settings were rejected"};
    case PortOpenError::Other: break;
    }
    return {"could not be opened", "could not be opened"};
}

struct PortOpenResult {
    PortOpenError error = PortOpenError::None;
    int systemError = 0;  // the failing call's error code (SystemErrorText), 0 if none
};

class PortDevice {
public:
    virtual ~PortDevice() = default;
    PortDevice(const PortDevice&) = delete;
    PortDevice& operator=(const PortDevice&) = delete;

    // Opens and configures the port at path; on failure it stays closed.
    virtual PortOpenResult Open(const std::string& path) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Takes up an open port that was left unused for a while: both queues
    // emptied, as a fresh open leaves them. False when the port has gone
    // meanwhile (unplugged, hung up); it is then still to be closed.
    virtual bool Reclaim() = 0;
    // Writes one byte, waiting at most `wait` for the port to take it:
    // 1 when it did, 0 when the wait passed first, -1 when the port is gone.
    virtual int WriteByte(std::uint8_t byte, std::chrono::milliseconds wait) = 0;
    // Bytes written but not yet sent, or -1 when the port cannot tell.
    virtual int OutputQueued() = 0;
    // Reads up to count bytes of what arrives within `wait` (returning once
    // count have come): the number read, 0 when none came, -1 when the port
    // is gone.
    virtual int Read(std::uint8_t* buffer, int count, std::chrono::milliseconds wait) = 0;

protected:
    PortDevice() = default;
};

// The platform's port, closed.
std::unique_ptr<PortDevice> MakePortDevice();

// Whether something is there to be opened under the port's name (it may
// still be busy or no serial port): false once a port has been unplugged.
bool PortPathExists(const std::string& path);
// A device of the program's own behind one path, in place of the
// platform's port: the window's demo unit inside the process on Windows,
// which has no pseudo-terminals. While a maker is registered for a path,
// SerialPort opens a device from it whenever it opens that path; any other
// path is the platform's. Registering an empty maker removes the path.
using PortDeviceMaker = std::function<std::unique_ptr<PortDevice>()>;
void RegisterPortDevice(const std::string& path, PortDeviceMaker make);
// A new device for path from its maker, or null when none is registered.
std::unique_ptr<PortDevice> MakeRegisteredPortDevice(const std::string& path);
