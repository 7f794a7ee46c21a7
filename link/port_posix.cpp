// The serial port on Linux: termios on a terminal device, the port list
// from /sys/class/tty, and who may open a device node.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "link/port_access.h"
#include "link/port_device.h"
#include "link/port_names.h"

namespace {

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

int Milliseconds(std::chrono::milliseconds wait) { return static_cast<int>(std::max<long long>(wait.count(), 0)); }

class PosixPortDevice final : public PortDevice {
public:
    ~PosixPortDevice() override { Close(); }

    PortOpenResult Open(const std::string& path) override
    {
        Close();
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return {ErrorOfOpen(errno), errno};

        auto failClosed = [&](PortOpenError error, int err) {
            ::close(fd);
            return PortOpenResult{error, err};
        };
        // Exclusive use: flock keeps out other programs that lock; TIOCEXCL
        // keeps out plain opens by other users.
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
        return {};
    }

    void Close() override
    {
        if (handle < 0) return;
        // The exclusive flag lives on the terminal, not on this descriptor;
        // when someone else keeps the line open (a device emulator does), it
        // would otherwise lock out the next open.
        ::ioctl(handle, TIOCNXCL);
        ::close(handle);
        handle = -1;
    }

    bool IsOpen() const override { return handle >= 0; }

    bool Reclaim() override
    {
        if (handle < 0) return false;
        pollfd p{handle, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
        return ::tcflush(handle, TCIOFLUSH) == 0;
    }

    int WriteByte(std::uint8_t byte, std::chrono::milliseconds wait) override
    {
        for (;;) {
            const ssize_t w = ::write(handle, &byte, 1);
            if (w == 1) return 1;
            if (w < 0 && errno == EINTR) continue;
            if (w < 0 && errno != EAGAIN) return -1;  // the port is gone or refuses
            break;
        }
        pollfd p{handle, POLLOUT, 0};
        const int r = ::poll(&p, 1, Milliseconds(wait));
        if (r < 0 && errno != EINTR) return -1;
        if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return -1;
        return 0;
    }

    int OutputQueued() override
    {
        int queued = 0;
        return ::ioctl(handle, TIOCOUTQ, &queued) == 0 ? queued : -1;
    }

    int Read(std::uint8_t* buffer, int count, std::chrono::milliseconds wait) override
    {
        // Read only what poll says is there: with VMIN = VTIME = 0 an empty
        // read returns 0, which would look like a hang-up.
        pollfd p{handle, POLLIN, 0};
        const int r = ::poll(&p, 1, Milliseconds(wait));
        if (r < 0) return errno == EINTR ? 0 : -1;
        if (r == 0) return 0;
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return -1;
        const ssize_t n = ::read(handle, buffer, static_cast<std::size_t>(count));
        if (n > 0) return static_cast<int>(n);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
        return -1;  // a read of 0 bytes: hung up
    }

private:
    int handle = -1;
};

}  // namespace

std::unique_ptr<PortDevice> MakePortDevice() { return std::make_unique<PosixPortDevice>(); }

bool PortPathExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

const char* const kExamplePortName = "/dev/ttyUSB0";

PortList SystemPortList() { return MachinePortList(); }

std::string CurrentUserName()
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return found->pw_name;
    return {};
}

PortGroup LookUpPortGroup(const std::string& path, const std::string& user)
{
    PortGroup result;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return result;
    std::vector<char> buffer(65536);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return result;
    result.name = found->gr_name;
    result.groupMayUse = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    for (char** member = found->gr_mem; member != nullptr && *member != nullptr; ++member) {
        if (user == *member) result.userListed = true;
    }
    // The primary group counts as membership too.
    std::vector<char> pwBuffer(16384);
    passwd pw{};
    passwd* pwFound = nullptr;
    if (!user.empty() && ::getpwnam_r(user.c_str(), &pw, pwBuffer.data(), pwBuffer.size(), &pwFound) == 0 &&
        pwFound != nullptr && pwFound->pw_gid == st.st_gid)
        result.userListed = true;

    if (::getegid() == st.st_gid) {
        result.sessionHas = true;
    } else {
        const int count = ::getgroups(0, nullptr);
        std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
        const int got = count > 0 ? ::getgroups(count, groups.data()) : 0;
        for (int i = 0; i < got; ++i) {
            if (groups[static_cast<std::size_t>(i)] == st.st_gid) result.sessionHas = true;
        }
    }
    return result;
}
