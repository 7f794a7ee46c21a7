// The worker's jobs against the virtual subwoofer paced at 9600 baud, each
// against its floor: connect to identified (job 0), one half-cycle of each
// live run, one settings write, and the scan over silent ports.
//
//   build/bench/link_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "bench/line_floor.h"
#include "link/proc_thread.h"
#include "sim/virtual_subwoofer.h"

namespace {

using Clock = std::chrono::steady_clock;
using linefloor::LineMs;
using std::chrono::milliseconds;

// Identify: "#SN$" and 28 bytes back; block read: "#DP$" and 456 back;
// status: "#GS$" and 3 back; a frame: 498; a settings write: 456.
constexpr int kIdentifyBytes = 4 + 28;
constexpr int kReadBlockBytes = 4 + 456;
constexpr int kStatusBytes = 4 + 3;
constexpr int kFrameBytes = 498;
constexpr int kWriteBytes = 456;

// Every message with the time it was posted.
class TimedTarget : public MessageTarget {
public:
    struct Entry {
        unsigned message;
        std::uintptr_t wParam;
        Clock::time_point at;
    };
    void Post(unsigned message, std::uintptr_t wParam, std::intptr_t) override
    {
        std::lock_guard lock(mutex);
        entries.push_back({message, wParam, Clock::now()});
        changed.notify_all();
    }
    // The time of the count-th message of this kind, waiting up to timeout.
    std::optional<Clock::time_point> WaitFor(unsigned message, std::size_t count = 1,
                                             milliseconds timeout = milliseconds(20000))
    {
        std::unique_lock lock(mutex);
        std::optional<Clock::time_point> at;
        changed.wait_for(lock, timeout, [&] {
            std::size_t seen = 0;
            for (const Entry& e : entries) {
                if (e.message == message && ++seen == count) {
                    at = e.at;
                    return true;
                }
            }
            return false;
        });
        return at;
    }
    void Clear()
    {
        std::lock_guard lock(mutex);
        entries.clear();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Entry> entries;
};

// The unit as the line has it: paced, and answering at once so that the
// floor is the line's alone.
sim::Options PacedUnit()
{
    sim::Options o;
    o.paced = true;
    o.replyLatency = milliseconds(0);
    o.restartTime = milliseconds(300);
    return o;
}

struct Rig {
    sim::VirtualSubwoofer unit{PacedUnit()};
    TimedTarget target;
    std::unique_ptr<CProcThread> worker = std::make_unique<CProcThread>();

    explicit Rig(benchmark::State& state)
    {
        if (!unit.Start()) {
            state.SkipWithError(("the virtual subwoofer did not start: " + unit.Error()).c_str());
            return;
        }
        worker->port.SetPortLister(SinglePortLister(unit.Path()));
        worker->targetWindow = &target;
    }
    ~Rig() { worker->Shutdown(); }

    bool Run(JobCode job)
    {
        worker->jobCode = job;
        return worker->StartJob();
    }
    // A block fits its read window only when the unit answers within 25 ms;
    // on a busy machine a connection may need another try, as the window
    // would make one.
    bool Connect()
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            target.Clear();
            Run(JobCode::Connect);
            worker->WaitUntilIdle(milliseconds(10000));
            if (target.WaitFor(WM_IDENTIFIED, 1, milliseconds(0))) return true;
        }
        return false;
    }
};

void BM_ConnectToIdentified(benchmark::State& state)
{
    Rig rig(state);
    double total = 0;
    int failed = 0;
    for (auto _ : state) {
        std::optional<Clock::time_point> identified;
        Clock::time_point start;
        // Attempts that miss the read window (a late unit thread on a busy
        // machine) are counted, not timed.
        for (int attempt = 0; attempt < 5 && !identified; ++attempt) {
            rig.worker->WaitUntilIdle(milliseconds(10000));
            rig.worker->port.Close();
            rig.target.Clear();
            start = Clock::now();
            rig.Run(JobCode::Connect);
            rig.worker->WaitUntilIdle(milliseconds(10000));
            identified = rig.target.WaitFor(WM_IDENTIFIED, 1, milliseconds(0));
            failed += !identified;
        }
        if (!identified) {
            state.SkipWithError("not identified");
            break;
        }
        const double ms = linefloor::Ms(*identified - start);
        state.SetIterationTime(ms / 1000.0);
        total += ms;
    }
    const double floor = LinkTiming{}.jobStartPause.count() + LineMs(kIdentifyBytes + kReadBlockBytes);
    linefloor::Report(state, total / static_cast<double>(state.iterations()), floor);
    state.counters["failed_attempts"] = failed;
}
BENCHMARK(BM_ConnectToIdentified)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// One half-cycle: from one frame's message to the next. In between go the
// settings (read in Self and Auto, written in Manual), the status exchange
// and the next frame.
void BM_LiveHalfCycle(benchmark::State& state)
{
    const auto job = static_cast<JobCode>(state.range(0));
    Rig rig(state);
    if (!rig.Connect()) {
        state.SkipWithError("no connection");
        return;
    }
    rig.target.Clear();
    rig.Run(job);
    // The first frame follows the mode command; time from there on.
    auto last = rig.target.WaitFor(WM_FRAME, 1);
    double total = 0;
    std::size_t frames = 1;
    for (auto _ : state) {
        const auto next = last ? rig.target.WaitFor(WM_FRAME, ++frames) : std::nullopt;
        if (!next) {
            state.SkipWithError("the run stopped");
            break;
        }
        const double ms = linefloor::Ms(*next - *last);
        state.SetIterationTime(ms / 1000.0);
        total += ms;
        last = next;
    }
    rig.worker->stopRequest = 1;
    rig.worker->WaitUntilIdle(milliseconds(10000));

    const bool manual = job == JobCode::ManualRun;
    const double floor = manual ? LineMs(kFrameBytes + kWriteBytes + kStatusBytes) + LinkTiming{}.pagePause.count()
                                : LineMs(kFrameBytes + kReadBlockBytes + kStatusBytes);
    linefloor::Report(state, total / static_cast<double>(state.iterations()), floor);
    state.SetLabel(manual ? "Manual" : job == JobCode::AutoEqRun ? "Auto" : "Self");
}
BENCHMARK(BM_LiveHalfCycle)
    ->Arg(static_cast<int>(JobCode::SelfEqRun))
    ->Arg(static_cast<int>(JobCode::AutoEqRun))
    ->Arg(static_cast<int>(JobCode::ManualRun))
    ->UseManualTime()
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond);

// One settings write (job 6), until the unit has taken the second page.
void BM_SettingsWrite(benchmark::State& state)
{
    Rig rig(state);
    if (!rig.Connect()) {
        state.SkipWithError("no connection");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        rig.unit.ClearWireLog();
        rig.target.Clear();
        const auto start = Clock::now();
        rig.Run(JobCode::WriteSettings);
        if (!rig.unit.WaitForCommand("#<", milliseconds(10000), 2) || !rig.target.WaitFor(WM_WRITTEN)) {
            state.SkipWithError("not written");
            break;
        }
        const auto log = rig.unit.WireLog();
        Clock::time_point taken = start;
        for (const sim::WireEntry& e : log) {
            if (e.bytes.rfind("#<", 0) == 0) taken = e.time;
        }
        const double ms = linefloor::Ms(taken - start);
        state.SetIterationTime(ms / 1000.0);
        total += ms;
        rig.worker->WaitUntilIdle(milliseconds(5000));
    }
    const LinkTiming t;
    const double floor = t.jobStartPause.count() + LineMs(kWriteBytes) + t.pagePause.count();
    linefloor::Report(state, total / static_cast<double>(state.iterations()), floor);
}
BENCHMARK(BM_SettingsWrite)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The scan over N silent ports (each opens, takes "#SN$" and never
// answers): N read windows, and the unit on the port after them.
void BM_ScanSilentPorts(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<sim::VirtualSubwoofer>> silent;
    PortList paths;
    for (int i = 0; i < n; ++i) {
        sim::Options o = PacedUnit();
        o.faults.silent = true;
        silent.push_back(std::make_unique<sim::VirtualSubwoofer>(o));
        if (!silent.back()->Start()) {
            state.SkipWithError("a silent unit did not start");
            return;
        }
        paths.push_back(silent.back()->Path());
    }
    SerialPort port;
    port.SetPortLister([paths] { return paths; });
    DeviceProtocol protocol;
    double total = 0;
    for (auto _ : state) {
        DeviceSettings settings{};
        const auto start = Clock::now();
        const bool found = port.Connect([&](SerialPort& p) { return protocol.Identify(p, settings); });
        const double ms = linefloor::Ms(Clock::now() - start);
        if (found) {
            state.SkipWithError("a silent port answered");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
        total += ms;
    }
    // One read window per port. The ratio also holds what comes before each
    // window: opening the port and the 4 ms that "#SN$" takes on the line
    // (a send lasts until its bytes have left).
    const double floor = n * static_cast<double>(LinkTiming{}.readWindow.count());
    linefloor::Report(state, total / static_cast<double>(state.iterations()), floor);
}
BENCHMARK(BM_ScanSilentPorts)->Arg(1)->Arg(4)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
