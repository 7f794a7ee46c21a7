// A long Manual run against the virtual subwoofer paced at 9600 baud, with
// the resident memory, the open descriptors and the threads of this process
// at the start (after the first full cycle), every minute and at the end.
// None may grow once the first minute has settled the memory.
//
//   build/bench/manual_soak --minutes 10

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "link/proc_thread.h"
#include "sim/virtual_subwoofer.h"
#include "tests/support/process_usage.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class Counter : public MessageTarget {
public:
    void Post(unsigned message, std::uintptr_t, std::intptr_t) override
    {
        if (message == WM_FRAME) ++frames;
        if (message == WM_COMM_LOST) ++lost;
    }
    std::atomic<long> frames{0};
    std::atomic<long> lost{0};
};

ProcessUsage Sample(const char* when, long frames)
{
    const ProcessUsage u = UsageOf();
    std::printf("%-6s frames %6ld  resident %6ld KiB  descriptors %3d  threads %2d\n", when, frames, u.residentKiB,
                u.descriptors, u.threads);
    std::fflush(stdout);
    return u;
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
        while (target.frames < count && target.lost == 0) std::this_thread::sleep_for(milliseconds(50));
    };
    waitFrames(2);
    unit.ClearWireLog();
    const ProcessUsage start = Sample("start", target.frames);

    const auto stopAt = Clock::now() + std::chrono::duration<double, std::ratio<60>>(minutes);
    auto nextSample = Clock::now() + std::chrono::minutes(1);
    // The first minute fills the allocator's pools and the buffers that
    // reach their size once; from then on nothing may grow.
    std::optional<ProcessUsage> settled;
    while (Clock::now() < stopAt && target.lost == 0) {
        std::this_thread::sleep_for(milliseconds(200));
        // The emulator runs in this process and logs every command it
        // hears; emptied as it goes, the log does not count as the
        // program's memory.
        unit.ClearWireLog();
        if (Clock::now() >= nextSample) {
            const ProcessUsage u = Sample("", target.frames);
            if (!settled) settled = u;
            nextSample += std::chrono::minutes(1);
        }
    }
    const ProcessUsage end = Sample("end", target.frames);
    if (!settled) settled = start;
    worker.stopRequest = 1;
    worker.WaitUntilIdle(milliseconds(10000));
    worker.Shutdown();

    // Allocator noise is a few pages; a leak of a few bytes per frame over
    // the run's hundreds of frames would show.
    const bool grew = end.residentKiB > settled->residentKiB + 64 || end.descriptors > start.descriptors ||
                      end.threads > start.threads;
    std::printf("%s: %ld frames, resident %+ld KiB from the start, %+ld KiB after the first minute, descriptors %+d, "
                "threads %+d%s\n",
                grew ? "GROWTH" : "steady", static_cast<long>(target.frames), end.residentKiB - start.residentKiB,
                end.residentKiB - settled->residentKiB, end.descriptors - start.descriptors,
                end.threads - start.threads, target.lost ? " (the connection was lost)" : "");
    return grew || target.lost ? 1 : 0;
}
