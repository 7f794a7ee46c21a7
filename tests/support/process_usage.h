#pragma once
// What a running process holds, as /proc tells it: open descriptors,
// threads, resident memory now and at its peak. For tests and benchmarks
// that check a long wait or a long run leaves nothing behind.

#include <dirent.h>
#include <sys/types.h>

#include <cstdlib>
#include <fstream>
#include <string>

struct ProcessUsage {
    int descriptors = -1;
    int threads = -1;
    long residentKiB = -1;
    long peakKiB = -1;
};

// Of the process pid; 0 for this one.
inline ProcessUsage UsageOf(pid_t pid = 0)
{
    const std::string proc = pid == 0 ? std::string("/proc/self") : "/proc/" + std::to_string(pid);
    ProcessUsage u;
    const auto count = [](const std::string& path) {
        int n = -1;
        if (DIR* dir = ::opendir(path.c_str())) {
            n = 0;
            while (const dirent* e = ::readdir(dir)) n += e->d_name[0] != '.';
            ::closedir(dir);
        }
        return n;
    };
    u.descriptors = count(proc + "/fd");
    // Reading our own list opens one more.
    if (pid == 0 && u.descriptors > 0) --u.descriptors;
    u.threads = count(proc + "/task");
    std::ifstream status(proc + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) u.residentKiB = std::strtol(line.c_str() + 6, nullptr, 10);
        if (line.rfind("VmHWM:", 0) == 0) u.peakKiB = std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return u;
}
