// `vizo write` as a whole process, from its start to its exit, against the
// floor of a verified save: the connection and its read, 2 s from the
// block's start to "#XS$" (the block and its verifying read fall inside
// them), "#XS$" itself, and the connection and read after the save. The
// virtual subwoofer is paced at 9600 baud and answers at once after the
// save, so anything beyond the floor is the program's own.
//
//   build/bench/vizo_write_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "bench/line_floor.h"
#include "cli/vizo_process.h"
#include "link/link_timing.h"
#include "sim/virtual_subwoofer.h"

namespace {

using Clock = std::chrono::steady_clock;
using linefloor::LineMs;
using std::chrono::milliseconds;

// Identify and block read: "#SN$" and 28 bytes back, "#DP$" and 456 back.
constexpr int kConnectBytes = 4 + 28 + 4 + 456;
constexpr int kSaveBytes = 4;
constexpr double kBlockToSaveMs = 2000.0;

void BM_VizoWrite(benchmark::State& state)
{
    char pattern[] = "/tmp/vizo-write-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string dir = pattern;
    sim::Options o;
    o.linkPath = dir + "/port0";
    o.restartTime = milliseconds(0);
    sim::VirtualSubwoofer unit(o);
    if (!unit.Start()) {
        state.SkipWithError("the virtual subwoofer did not start");
        return;
    }
    // The unit's own settings, written back to it whole.
    const std::string file = dir + "/unit.qsp";
    Ended read = Finish(Spawn({"read", "-o", file, "--port", unit.LinkPath()}), milliseconds(20000));
    if (read.code != 0) {
        state.SkipWithError(("vizo read failed: " + read.err).c_str());
        return;
    }
    double total = 0;
    int failed = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const Ended e = Finish(Spawn({"write", file, "--port", unit.LinkPath()}), milliseconds(30000));
        const double ms = linefloor::Ms(Clock::now() - start);
        failed += e.code != 0;
        state.SetIterationTime(ms / 1000.0);
        total += ms;
    }
    const LinkTiming t;
    const double job = static_cast<double>(t.jobStartPause.count());
    const double floor =
        (job + LineMs(kConnectBytes)) + kBlockToSaveMs + (job + LineMs(kSaveBytes)) + (job + LineMs(kConnectBytes));
    linefloor::Report(state, total / static_cast<double>(state.iterations()), floor);
    state.counters["failed"] = failed;
    unit.Stop();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_VizoWrite)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
