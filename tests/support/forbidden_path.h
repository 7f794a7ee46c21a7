#pragma once
// A path that this process exists but may not open for reading and writing
// (EACCES), for tests of a port refused for lack of permission. An ordinary
// user gets a scratch file without permissions; root passes over those, so
// for root a read-only sysfs attribute serves. Empty when neither works.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

inline bool RefusesReadWrite(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return errno == EACCES;
}

// scratch: a file name this test may create (it is left without permissions).
inline std::string ForbiddenPath(const std::string& scratch)
{
    const int fd = ::open(scratch.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        ::chmod(scratch.c_str(), 0);
        if (RefusesReadWrite(scratch)) return scratch;
    }
    for (const char* path : {"/sys/class/tty/tty0/dev", "/sys/kernel/notes", "/sys/class/tty/console/dev"}) {
        if (RefusesReadWrite(path)) return path;
    }
    return {};
}
