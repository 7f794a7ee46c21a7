// A long Manual run against the virtual subwoofer paced at 9600 baud, with
// the resident memory and the open descriptors of this process at the start
// (after the first full cycle) and at the end. Neither may grow.
//
//   build/bench/manual_soak --minutes 10

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "link/proc_thread.h"
#include "sim/virtual_subwoofer.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

int OpenDescriptors()
{
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* e = ::readdir(dir))
            count += e->d_name[0] != '.';
        ::closedir(dir);
    }
    return count - 1;  // the directory being read
}

int Threads()
{
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(dir))
            count += e->d_name[0] != '.';
        ::closedir(dir);
    }
    return count;
}

class Counter : public MessageTarget {
public:
    void Post(unsigned message, std::uintptr_t, std::intptr_t) override
    {
        if (message == WM_FRAME)
            ++frames;
        if (message == WM_COMM_LOST)
            ++lost;
    }
    std::atomic<long> frames{0};
    std::atomic<long> lost{0};
};

void Sample(const char* when, long frames)
{
    std::printf("%-6s frames %6ld  resident %6ld KiB  descriptors %3d  threads %2d\n", when, frames, ResidentKiB(),
                OpenDescriptors(), Threads());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    double minutes = 10;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--minutes" && i + 1 < argc) {
            minutes = std::strtod(argv[++i], nullptr);
        } else {
            std::fprintf(stderr, "usage: manual_soak [--minutes M]   (default 10)\n");
            return 2;
        }
    }
    if (!(minutes > 0)) {
        std::fprintf(stderr, "--minutes needs a positive number\n");
        return 2;
    }

    sim::Options options;
    options.paced = true;
    sim::VirtualSubwoofer unit(options);
    if (!unit.Start()) {
        std::fprintf(stderr, "the virtual subwoofer did not start: %s\n", unit.Error().c_str());
        return 1;
    }
    Counter target;
    CProcThread worker;
    worker.port.SetPortLister(SinglePortLister(unit.Path()));
    worker.targetWindow = &target;
    worker.jobCode = JobCode::Connect;
    worker.StartJob();
    worker.WaitUntilIdle(milliseconds(10000));
    worker.jobCode = JobCode::ManualRun;
    worker.StartJob();

    const auto waitFrames = [&](long count) {
        while (target.frames < count && target.lost == 0)
            std::this_thread::sleep_for(milliseconds(50));
    };
    waitFrames(2);
    const long startResident = ResidentKiB();
    const int startDescriptors = OpenDescriptors();
    Sample("start", target.frames);

    const auto end = Clock::now() + std::chrono::duration<double, std::ratio<60>>(minutes);
    auto nextSample = Clock::now() + std::chrono::minutes(1);
    while (Clock::now() < end && target.lost == 0) {
        std::this_thread::sleep_for(milliseconds(200));
        if (Clock::now() >= nextSample) {
            Sample("", target.frames);
            nextSample += std::chrono::minutes(1);
        }
    }
    Sample("end", target.frames);
    const long endResident = ResidentKiB();
    const int endDescriptors = OpenDescriptors();
    worker.stopRequest = 1;
    worker.WaitUntilIdle(milliseconds(10000));
    worker.Shutdown();

    // Allocator noise is a few pages; a leak per frame would be thousands.
    const bool grew = endResident > startResident + 512 || endDescriptors > startDescriptors;
    std::printf("%s: %ld frames, resident %+ld KiB, descriptors %+d%s\n", grew ? "GROWTH" : "steady",
                static_cast<long>(target.frames), endResident - startResident, endDescriptors - startDescriptors,
                target.lost ? " (the connection was lost)" : "");
    return grew || target.lost ? 1 : 0;
}
