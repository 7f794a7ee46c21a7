// vizo as a whole process, timed from its exec to its exit, against the
// floor of what the line and the program's own waits take. The virtual
// subwoofer is paced at 9600 baud and answers at once after a save, so
// anything beyond the floor is the program's own (and the unit's reply
// latency). Each benchmark gives the ratio of the mean, and of the fastest,
// middle and slowest run, to its floor.
//
//   BM_VizoWrite           a file that differs from what the unit holds: the
//                          connection and its read, 2 s from the block's
//                          start to "#XS$" (the block and its verifying read
//                          fall inside them), "#XS$", and the connection and
//                          read after the save
//   BM_VizoWriteIdentical  the file the unit holds already: the connection
//                          and its read, "#XS$", and the connection and read
//                          after the save
//   BM_VizoMeasure         measure --mode auto --cycles 1 -o FILE: the
//                          connection and its read, the run (its mode
//                          command, the stream's opening, two half-cycles of
//                          frame, block and status, "#MQ$"), and the
//                          settings read after it
//
// Every job starts with its 50 ms pause, which the floors count.
//
//   build/bench/vizo_write_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include "bench/line_floor.h"
#include "cli/vizo_process.h"
#include "link/link_timing.h"
#include "sim/virtual_subwoofer.h"
#include "support/qsp_layout.h"

namespace {

using Clock = std::chrono::steady_clock;
using linefloor::LineMs;
using std::chrono::milliseconds;

// Identify and block read: "#SN$" and 28 bytes back, "#DP$" and 456 back.
constexpr int kConnectBytes = 4 + 28 + 4 + 456;
constexpr int kSaveBytes = 4;
constexpr int kReadBytes = 4 + 456;
// One half-cycle of an Auto EQ run: the frame, "#DP$" and its block, "#GS$"
// and its status reply.
constexpr int kHalfCycleBytes = 498 + kReadBytes + 4 + 3;
// The run's mode command, the stream's opening "#AE$" (once a process),
// two half-cycles and "#MQ$".
constexpr int kAutoCycleBytes = 4 + 4 + 2 * kHalfCycleBytes + 4;
constexpr double kBlockToSaveMs = 2000.0;

double JobMs() { return static_cast<double>(LinkTiming{}.jobStartPause.count()); }

// A unit on a link of its own in a scratch folder, removed at the end.
struct Bench {
    std::string dir;
    std::unique_ptr<sim::VirtualSubwoofer> unit;

    bool Start(benchmark::State& state)
    {
        char pattern[] = "/tmp/vizo-process-bench-XXXXXX";
        if (!mkdtemp(pattern)) {
            state.SkipWithError("no scratch folder");
            return false;
        }
        dir = pattern;
        sim::Options o;
        o.linkPath = dir + "/port0";
        o.restartTime = milliseconds(0);
        unit = std::make_unique<sim::VirtualSubwoofer>(o);
        if (!unit->Start()) {
            state.SkipWithError("the virtual subwoofer did not start");
            return false;
        }
        return true;
    }
    ~Bench()
    {
        if (unit) unit->Stop();
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }

    // The unit's own settings, as vizo read writes them.
    bool ReadInto(benchmark::State& state, const std::string& file)
    {
        const Ended read = Finish(Spawn({"read", "-o", file, "--port", unit->LinkPath()}), milliseconds(20000));
        if (read.code == 0) return true;
        state.SkipWithError(("vizo read failed: " + read.err).c_str());
        return false;
    }
};

// The same file with preset 1's volume one step away: a write of it
// changes one byte of the unit's memory.
bool WriteChanged(const std::string& from, const std::string& to)
{
    std::ifstream in(from);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const std::size_t at = static_cast<std::size_t>(qsp::ColumnLine(1, "volume") - 1);
    if (lines.size() != static_cast<std::size_t>(qsp::kLineCount)) return false;
    const int volume = std::stoi(lines[at]);
    lines[at] = std::to_string(volume == 40 ? 41 : 40);
    std::ofstream out(to);
    for (const std::string& line : lines) out << line << "\n";
    return static_cast<bool>(out);
}

// Runs vizo with these arguments, timed from exec to exit, once an
// iteration, and reports the ratios to the floor.
void TimeRuns(benchmark::State& state, double floor, const std::function<std::vector<std::string>(int)>& arguments)
{
    std::vector<double> times;
    int failed = 0;
    int i = 0;
    for (auto _ : state) {
        const std::vector<std::string> args = arguments(i++);
        const auto start = Clock::now();
        const Ended e = Finish(Spawn(args), milliseconds(30000));
        const double ms = linefloor::Ms(Clock::now() - start);
        failed += e.code != 0;
        state.SetIterationTime(ms / 1000.0);
        times.push_back(ms);
    }
    if (times.empty()) return;
    double total = 0;
    for (double t : times) total += t;
    linefloor::Report(state, total / static_cast<double>(times.size()), floor);
    std::sort(times.begin(), times.end());
    state.counters["ratio_min"] = times.front() / floor;
    state.counters["ratio_median"] = times[times.size() / 2] / floor;
    state.counters["ratio_max"] = times.back() / floor;
    state.counters["failed"] = failed;
}

void BM_VizoWrite(benchmark::State& state)
{
    Bench b;
    if (!b.Start(state)) return;
    const std::string own = b.dir + "/unit.qsp", changed = b.dir + "/changed.qsp";
    if (!b.ReadInto(state, own)) return;
    if (!WriteChanged(own, changed)) {
        state.SkipWithError("no changed file");
        return;
    }
    const double floor = (JobMs() + LineMs(kConnectBytes)) + kBlockToSaveMs + (JobMs() + LineMs(kSaveBytes)) +
                         (JobMs() + LineMs(kConnectBytes));
    // Each run saves the other file: the unit never holds the one written.
    TimeRuns(state, floor, [&](int i) {
        return std::vector<std::string>{"write", i % 2 == 0 ? changed : own, "--port", b.unit->LinkPath()};
    });
}
BENCHMARK(BM_VizoWrite)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_VizoWriteIdentical(benchmark::State& state)
{
    Bench b;
    if (!b.Start(state)) return;
    const std::string own = b.dir + "/unit.qsp";
    if (!b.ReadInto(state, own)) return;
    const double floor =
        (JobMs() + LineMs(kConnectBytes)) + (JobMs() + LineMs(kSaveBytes)) + (JobMs() + LineMs(kConnectBytes));
    TimeRuns(state, floor, [&](int) { return std::vector<std::string>{"write", own, "--port", b.unit->LinkPath()}; });
}
BENCHMARK(BM_VizoWriteIdentical)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_VizoMeasure(benchmark::State& state)
{
    Bench b;
    if (!b.Start(state)) return;
    const std::string file = b.dir + "/measured.qsp";
    const double floor =
        (JobMs() + LineMs(kConnectBytes)) + (JobMs() + LineMs(kAutoCycleBytes)) + (JobMs() + LineMs(kReadBytes));
    TimeRuns(state, floor, [&](int) {
        return std::vector<std::string>{"measure", "--mode", "auto",   "--cycles",        "1",
                                        "-o",      file,     "--port", b.unit->LinkPath()};
    });
}
BENCHMARK(BM_VizoMeasure)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace
