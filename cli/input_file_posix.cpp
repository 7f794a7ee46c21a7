#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "cli/input_file.h"

namespace cli {

namespace {

std::string Reason(int error) { return std::strerror(error); }

// How long a FIFO's writer is waited for before the FIFO is refused.
constexpr std::chrono::seconds kFifoWriterWait{2};

}  // namespace

PresetFileResult ReadInputFile(const std::string& path, std::size_t limit, std::string& text,
                               const std::atomic<bool>* interrupt)
{
    // Not blocking, on the open (a FIFO without a writer yet would wait in
    // it, deaf to Ctrl-C) nor on the reads: poll waits instead.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return {PresetFileStatus::CantOpen, Reason(errno)};
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {PresetFileStatus::CantOpen, Reason(errno)};
    if (S_ISDIR(st.st_mode)) return {PresetFileStatus::CantOpen, Reason(EISDIR)};
    // A FIFO in the file system reads as ended before its writer has come.
    // Its writer is waited for, but not for ever: a FIFO that nobody writes
    // (put under a file's name) must not hold the command. A pipe a shell
    // hands over (<(...), /dev/fd/N) has its writer already.
    struct statfs fs {};
    const bool namedFifo = S_ISFIFO(st.st_mode) && ::fstatfs(fd, &fs) == 0 && fs.f_type != PIPEFS_MAGIC;
    const auto writerDeadline = std::chrono::steady_clock::now() + kFifoWriterWait;
    bool writerSeen = false;
    std::string read;
    char buffer[64 * 1024];
    while (read.size() <= limit) {
        if (interrupt && interrupt->load()) return {PresetFileStatus::ReadFailed, kInputInterrupted};
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            writerSeen = true;
            read.append(buffer, std::min(std::size_t(n), limit + 1 - read.size()));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return {PresetFileStatus::ReadFailed, Reason(errno)};
        // Nothing yet, from a writer that is there.
        if (n < 0) writerSeen = true;
        // Anything but a FIFO without its writer has ended.
        if (n == 0 && (!namedFifo || writerSeen)) break;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 100);
        if (ready < 0 && errno != EINTR) return {PresetFileStatus::ReadFailed, Reason(errno)};
        // A writer came and went without a byte: an empty input.
        if (ready > 0 && n == 0 && (p.revents & POLLHUP) && !(p.revents & POLLIN)) break;
        if (n == 0 && ready == 0 && std::chrono::steady_clock::now() >= writerDeadline)
            return {PresetFileStatus::CantOpen, "nothing writes to the pipe"};
    }
    text = std::move(read);
    return {};
}

}  // namespace cli
