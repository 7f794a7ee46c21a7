#include "link/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <algorithm>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline, rounded up so that a poll never
// returns just before it; 0 once it has passed.
int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

bool LineSettingsHold(const termios& t)
{
    return cfgetispeed(&t) == B9600 && cfgetospeed(&t) == B9600 && (t.c_cflag & CSIZE) == CS8 &&
           (t.c_cflag & (CSTOPB | PARENB | CRTSCTS)) == 0 && (t.c_cflag & (CLOCAL | CREAD)) == (CLOCAL | CREAD) &&
           (t.c_iflag & (IXON | IXOFF)) == 0 && t.c_cc[VMIN] == 0 && t.c_cc[VTIME] == 0;
}

PortOpenError ErrorOfOpen(int err)
{
    switch (err) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR: return PortOpenError::NoSuchPort;
    case EBUSY:
    case EWOULDBLOCK: return PortOpenError::Busy;
    case EACCES:
    case EPERM:
    case EROFS: return PortOpenError::PermissionDenied;
    default: return PortOpenError::Other;
    }
}

// How much a reason tells the user, to pick the one a scan reports.
int Weight(PortOpenError e)
{
    switch (e) {
    case PortOpenError::None: return 0;
    case PortOpenError::NoSuchPort: return 1;
    default: return 2;
    }
}

}  // namespace

const char* DescribeLineFault(LineFault fault)
{
    switch (fault) {
    case LineFault::None: return "no fault";
    case LineFault::NoReply: return "the unit did not answer in time";
    case LineFault::HungUp: return "the port hung up";
    case LineFault::Stalled: return "the line stopped taking bytes";
    case LineFault::Stopped: return "the exchange was broken off";
    }
    return "";
}

std::string PortOpenFailure::Describe() const
{
    std::string what;
    switch (error) {
    case PortOpenError::None: return "no error";
    case PortOpenError::NoSuchPort: what = "no such port"; break;
    case PortOpenError::Busy: what = "in use by another program"; break;
    case PortOpenError::PermissionDenied: what = "permission denied"; break;
    case PortOpenError::NotASerialPort: what = "not a serial port"; break;
    case PortOpenError::SettingsRejected: what = "the line settings were rejected"; break;
    case PortOpenError::Other: what = "could not be opened"; break;
    }
    if (systemError != 0) {
        what += " (";
        what += std::strerror(systemError);
        what += ")";
    }
    const std::string where = path.empty() ? "port " + std::to_string(portNumber) : path;
    return where + ": " + what;
}

SerialPort::SerialPort(LinkTiming timing) : timing(timing) {}

SerialPort::~SerialPort() { Close(); }

void SerialPort::SetPortLister(PortLister newLister) { lister = std::move(newLister); }

PortList SerialPort::ListPorts() const { return lister ? lister() : DefaultPortList(); }

bool SerialPort::Open(int n)
{
    const PortList ports = ListPorts();
    const bool listed = n >= 0 && static_cast<std::size_t>(n) < ports.size();
    return OpenPath(n, listed ? ports[static_cast<std::size_t>(n)] : std::string());
}

bool SerialPort::Fail(PortOpenError error, int systemError)
{
    lastFailure = PortOpenFailure{error, portNumber, path, systemError};
    return false;
}

bool SerialPort::OpenPath(int n, const std::string& portPath)
{
    Close();
    portNumber = n;
    path = portPath;
    if (portPath.empty()) return Fail(PortOpenError::NoSuchPort, 0);

    const int fd = ::open(portPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Fail(ErrorOfOpen(errno), errno);

    auto failClosed = [&](PortOpenError error, int err) {
        ::close(fd);
        return Fail(error, err);
    };
    // Exclusive use: flock keeps out other programs that lock; TIOCEXCL keeps
    // out plain opens by other users.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return failClosed(errno == EWOULDBLOCK ? PortOpenError::Busy : PortOpenError::Other, errno);
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return failClosed(PortOpenError::NotASerialPort, errno);
    ::ioctl(fd, TIOCEXCL);

    // Start from raw mode rather than from whatever the port was left in.
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, B9600);
    ::cfsetospeed(&t, B9600);
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    termios applied{};
    if (::tcsetattr(fd, TCSANOW, &t) != 0 || ::tcgetattr(fd, &applied) != 0 || !LineSettingsHold(applied)) {
        const int err = errno;
        ::ioctl(fd, TIOCNXCL);
        return failClosed(PortOpenError::SettingsRejected, err);
    }
    // Pseudo-terminals and some adapters have no modem lines.
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(fd, TIOCMBIC, &lines) != 0 && errno != ENOTTY && errno != EINVAL) {
        const int err = errno;
        ::ioctl(fd, TIOCNXCL);
        return failClosed(PortOpenError::SettingsRejected, err);
    }
    // Nothing left over from an earlier use of the line is taken as a reply.
    ::tcflush(fd, TCIOFLUSH);

    handle = fd;
    lineStuck = false;
    lastFailure = PortOpenFailure{};
    lastFault.store(LineFault::None);
    NoteActivity();
    open.store(true);
    if (WireTap* tap = wireTap.load()) tap->Opened(path);
    return true;
}

void SerialPort::Close()
{
    if (handle < 0) return;
    // The exclusive flag lives on the terminal, not on this descriptor; when
    // someone else keeps the line open (a device emulator does), it would
    // otherwise lock out the next open.
    ::ioctl(handle, TIOCNXCL);
    ::close(handle);
    handle = -1;
    open.store(false);
}

bool SerialPort::Connect(const std::function<bool(SerialPort&)>& identify)
{
    const PortList ports = ListPorts();
    PortOpenFailure telling;
    std::vector<PortOpenFailure> failures;
    auto publish = [&] {
        const std::lock_guard<std::mutex> lock(scanMutex);
        scanFailures = std::move(failures);
    };
    for (int n = 0; n < kPortCount; ++n) {
        const bool listed = static_cast<std::size_t>(n) < ports.size();
        if (!OpenPath(n, listed ? ports[static_cast<std::size_t>(n)] : std::string())) {
            if (Weight(lastFailure.error) > Weight(telling.error)) telling = lastFailure;
            if (lastFailure.error != PortOpenError::NoSuchPort) failures.push_back(lastFailure);
            continue;
        }
        if (identify(*this)) {
            publish();
            return true;
        }
        Close();
    }
    publish();
    lastFailure = telling;
    return false;
}

std::vector<PortOpenFailure> SerialPort::ScanFailures() const
{
    const std::lock_guard<std::mutex> lock(scanMutex);
    return scanFailures;
}

void SerialPort::NoteProgress()
{
    lastProgress.store(Clock::now().time_since_epoch().count());
    NoteActivity();
}

void SerialPort::NoteActivity() { lastActivity.store(Clock::now().time_since_epoch().count()); }

std::chrono::milliseconds SerialPort::QuietFor() const
{
    if (!open.load()) return std::chrono::milliseconds(0);
    const Clock::time_point last{Clock::duration(lastActivity.load())};
    const auto quiet = Clock::now() - last;
    return quiet > Clock::duration::zero() ? std::chrono::duration_cast<std::chrono::milliseconds>(quiet)
                                           : std::chrono::milliseconds(0);
}

std::chrono::milliseconds SerialPort::StalledFor() const
{
    if (!sending.load()) return std::chrono::milliseconds(0);
    const Clock::time_point last{Clock::duration(lastProgress.load())};
    const auto stalled = Clock::now() - last;
    return stalled > Clock::duration::zero() ? std::chrono::duration_cast<std::chrono::milliseconds>(stalled)
                                             : std::chrono::milliseconds(0);
}

bool SerialPort::WriteOneByte(const std::uint8_t* byte)
{
    // Polled in short slices, so that a raised stop ends the wait at once.
    constexpr int kSliceMs = 10;
    const auto deadline = Clock::now() + timing.writeWindow;
    for (;;) {
        const ssize_t w = ::write(handle, byte, 1);
        if (w == 1) return true;
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno != EAGAIN) {
            NoteFault(LineFault::HungUp);  // the port is gone or refuses: this byte is lost
            return false;
        }
        const int left = MillisecondsLeft(deadline);
        if (left == 0 || Abandoned()) return false;
        pollfd p{handle, POLLOUT, 0};
        const int r = ::poll(&p, 1, std::min(left, kSliceMs));
        if (r < 0 && errno != EINTR) return false;
        if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            NoteFault(LineFault::HungUp);
            return false;
        }
    }
}

int SerialPort::WaitForOutputToLeave()
{
    // tcdrain could wait for ever on a line that has stopped; instead the
    // queue is watched, and the wait ends when it has not shrunk for a
    // write window. Returns the bytes still queued.
    int queued = 0;
    if (::ioctl(handle, TIOCOUTQ, &queued) != 0) return 0;  // a device that cannot tell: take its word for sent
    auto lastChange = Clock::now();
    while (queued > 0) {
        if (Abandoned() || Clock::now() - lastChange >= timing.writeWindow) return queued;
        // About the line time of what is left, in short slices.
        const auto nap = std::min<Clock::duration>(LineTime(queued), std::chrono::milliseconds(10));
        std::this_thread::sleep_for(nap);
        int now = 0;
        if (::ioctl(handle, TIOCOUTQ, &now) != 0) return 0;
        if (now < queued) {
            lastChange = Clock::now();
            NoteProgress();
        }
        queued = now;
    }
    return 0;
}

int SerialPort::SendBytes(const std::uint8_t* bytes, int count)
{
    if (handle < 0 || count <= 0) return 0;
    const auto start = Clock::now();
    if (!lineStuck) NoteProgress();
    sending.store(true);
    int sent = 0;
    for (int i = 0; i < count; ++i) {
        if (Abandoned()) break;  // nobody waits for the rest any more
        if (WriteOneByte(bytes + i)) {
            ++sent;
            NoteProgress();
        } else if (Clock::now() - Clock::time_point(Clock::duration(lastProgress.load())) >= timing.stallFailure) {
            // A line that has taken nothing for this long will not take the
            // rest either: the exchange fails now rather than after every
            // byte's window.
            break;
        }
    }
    if (sent > 0) {
        sent -= std::min(sent, WaitForOutputToLeave());
        // A pseudo-terminal takes bytes at once; keep the line's own pace
        // so that the device sees the same timing as on a UART.
        const auto lineEnd = start + LineTime(sent);
        if (lineEnd > Clock::now())
            PauseFor(std::chrono::ceil<std::chrono::milliseconds>(lineEnd - Clock::now()), abandon);
    }
    if (WireTap* tap = wireTap.load(); tap && sent > 0) tap->Sent({bytes, static_cast<std::size_t>(sent)});
    lineStuck = sent < count;
    if (lineStuck && lastFault.load() != LineFault::HungUp)
        NoteFault(Abandoned() ? LineFault::Stopped : LineFault::Stalled);
    sending.store(false);
    return sent;
}

void SerialPort::DrainUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit)
{
    if (handle < 0) return;
    const auto end = Clock::now() + limit;
    auto lastByte = Clock::now();
    std::uint8_t scratch[512];
    while (!Abandoned()) {
        const auto now = Clock::now();
        const auto until = std::min(end, lastByte + quiet);
        if (now >= until) return;
        pollfd p{handle, POLLIN, 0};
        const int r = ::poll(&p, 1, std::min(MillisecondsLeft(until), 10));
        if (r < 0 && errno != EINTR) return;
        if (r <= 0) continue;
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return;
        const ssize_t n = ::read(handle, scratch, sizeof scratch);
        if (n > 0) {
            lastByte = Clock::now();
            NoteActivity();
            if (WireTap* tap = wireTap.load()) tap->Received({scratch, static_cast<std::size_t>(n)});
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            return;
        }
    }
}

int SerialPort::ReceiveBytes(std::uint8_t* buffer, int count)
{
    if (handle < 0) return -1;
    // Polled in short slices when a stop can end the read early.
    constexpr int kSliceMs = 10;
    const auto deadline = Clock::now() + timing.readWindow;
    const auto gone = [this] {
        NoteFault(LineFault::HungUp);
        return -1;
    };
    int got = 0;
    while (got < count) {
        if (readStop && readStop->Raised()) {
            NoteFault(LineFault::Stopped);
            return got;
        }
        const int left = MillisecondsLeft(deadline);
        // Read only what poll says is there: with VMIN = VTIME = 0 an empty
        // read returns 0, which would look like a hang-up.
        pollfd p{handle, POLLIN, 0};
        const int r = ::poll(&p, 1, readStop ? std::min(left, kSliceMs) : left);
        if (r < 0) {
            if (errno == EINTR) continue;
            return gone();
        }
        if (r == 0) {
            if (left > 0 && MillisecondsLeft(deadline) > 0) continue;  // a slice, not the window
            NoteFault(LineFault::NoReply);
            break;  // the window has passed
        }
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return gone();
        const ssize_t n = ::read(handle, buffer + got, static_cast<std::size_t>(count - got));
        if (n > 0) {
            if (WireTap* tap = wireTap.load()) tap->Received({buffer + got, static_cast<std::size_t>(n)});
            got += static_cast<int>(n);
            NoteActivity();
        } else if (n == 0) {
            return gone();
        } else if (errno != EINTR && errno != EAGAIN) {
            return gone();
        }
    }
    return got;
}
