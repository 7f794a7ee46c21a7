#pragma once
// A bare serial-port client for the emulator's tests: opens a terminal
// path raw, writes commands and collects reply bytes against a deadline.
// Deliberately independent of the program's link layer.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

namespace simtest {

using namespace std::chrono_literals;

class PtyClient {
public:
    explicit PtyClient(const std::string& path)
    {
        fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return;
        termios t{};
        tcgetattr(fd, &t);
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        tcsetattr(fd, TCSANOW, &t);
        tcflush(fd, TCIOFLUSH);
    }
    ~PtyClient() { Close(); }
    PtyClient(const PtyClient&) = delete;
    PtyClient& operator=(const PtyClient&) = delete;

    bool IsOpen() const { return fd >= 0; }
    int Fd() const { return fd; }
    void Close()
    {
        if (fd >= 0) close(fd);
        fd = -1;
    }

    bool Send(std::string_view bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                pollfd p{fd, POLLOUT, 0};
                poll(&p, 1, 100);
            } else {
                return false;
            }
        }
        return true;
    }

    // Collects up to n bytes, until they are all there or the timeout.
    std::string Receive(std::size_t n, std::chrono::milliseconds timeout)
    {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (got.size() < n) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[1024];
            const ssize_t r = read(fd, buffer, std::min(sizeof buffer, n - got.size()));
            if (r > 0) {
                got.append(buffer, static_cast<std::size_t>(r));
            } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                hungUp = true;
                break;
            }
        }
        return got;
    }

    std::string Exchange(std::string_view command, std::size_t replySize, std::chrono::milliseconds timeout = 2000ms)
    {
        if (!Send(command)) return {};
        return Receive(replySize, timeout);
    }

    // True once the other end has gone away (hang-up, I/O error or end of file).
    bool HungUp(std::chrono::milliseconds timeout = 2000ms)
    {
        if (hungUp) return true;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
        if (p.revents & (POLLHUP | POLLERR)) return hungUp = true;
        char c;
        const ssize_t r = read(fd, &c, 1);
        return hungUp = (r == 0 || (r < 0 && errno == EIO));
    }

private:
    int fd = -1;
    bool hungUp = false;
};

}  // namespace simtest
