// The window's start as a person sees it, timed from the exec of the
// program: `vizo-setup --demo` to "Connected, Not Synced" painted, against
// the floor of what the line and the window's own waits take; to its first
// paint, in CPU and wall time; and its peak resident memory. The last two
// against a bare dialog of the same size with the same window flags
// (bare_dialog, built in this tree with the same flags), the two run in
// turn, so that a busy spell of the machine falls on both.
//
// Each run is a fresh process that the probe library (paint_probe.cpp,
// preloaded into both) watches from inside; nothing of the benchmark is
// linked into the program.
//
//   build/bench/window_start_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include "app/korrivan_dlg.h"
#include "bench/line_floor.h"
#include "link/link_timing.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Identify ("#SN$" and its 28-byte reply) and the settings read ("#DP$"
// and its 456 bytes).
constexpr int kIdentifyAndReadBytes = 4 + 28 + 4 + 456;
// A start that has not painted by then has failed.
constexpr auto kRunLimit = std::chrono::seconds(60);

struct Run {
    std::optional<double> paintMs;     // exec to the first paint's end
    std::optional<double> paintCpuMs;  // CPU of the process by then
    std::optional<double> statusMs;    // exec to the status line's paint
    long peakKiB = 0;                  // the process's peak resident memory
    int width = 0;
    int height = 0;
};

long long NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Starts program with args, the probe preloaded, and waits for it to end.
std::optional<Run> RunProbed(const std::vector<std::string>& args, bool untilStatus)
{
    char reportPath[] = "/tmp/vizo-probe-XXXXXX";
    const int fd = mkstemp(reportPath);
    if (fd < 0) return std::nullopt;
    close(fd);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("LD_PRELOAD=", 0) == 0 || entry.rfind("VIZO_PROBE_", 0) == 0 ||
            entry.rfind("QT_QPA_PLATFORM=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    env.push_back(std::string("LD_PRELOAD=") + VIZO_PROBE_PATH);
    env.push_back(std::string("VIZO_PROBE_REPORT=") + reportPath);
    env.push_back("VIZO_PROBE_STATUS=Connected, Not Synced");
    env.push_back(std::string("VIZO_PROBE_UNTIL=") + (untilStatus ? "status" : "paint"));
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    env.push_back(std::string("QT_QPA_PLATFORM=") + (platform ? platform : "offscreen"));

    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // What the program says is of no interest here.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const long long execNs = NowNs();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        unlink(reportPath);
        return std::nullopt;
    }
    int status = 0;
    rusage usage{};
    const auto deadline = Clock::now() + kRunLimit;
    bool ended = false;
    while (!ended) {
        const pid_t got = wait4(pid, &status, WNOHANG, &usage);
        if (got == pid) {
            ended = true;
        } else if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            unlink(reportPath);
            return std::nullopt;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    Run run;
    run.peakKiB = usage.ru_maxrss;
    std::ifstream report(reportPath);
    for (std::string line; std::getline(report, line);) {
        std::istringstream in(line);
        std::string what;
        in >> what;
        if (what == "paint") {
            long long at = 0, cpuUs = 0;
            in >> at >> cpuUs >> run.width >> run.height;
            run.paintMs = double(at - execNs) / 1e6;
            run.paintCpuMs = double(cpuUs) / 1e3;
        } else if (what == "status") {
            long long at = 0;
            in >> at;
            run.statusMs = double(at - execNs) / 1e6;
        }
    }
    unlink(reportPath);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !run.paintMs) return std::nullopt;
    return run;
}

struct Spread {
    double min = 0, median = 0, max = 0;
};

Spread SpreadOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return {v.front(), n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.back()};
}

void Put(benchmark::State& state, const std::string& name, const std::vector<double>& values)
{
    const Spread s = SpreadOf(values);
    state.counters[name + "_min"] = s.min;
    state.counters[name + "_med"] = s.median;
    state.counters[name + "_max"] = s.max;
}

// The floor of exec to "Connected, Not Synced": the Connect job's opening
// pause, its bytes on the line, and the window's wait after the settings
// read, which the identification waits for.
double ConnectedFloorMs()
{
    return double(LinkTiming{}.jobStartPause.count()) + linefloor::LineMs(kIdentifyAndReadBytes) +
           double(CKorrivanDlg::kSynchronisedWaitMs);
}

void BM_WindowStartFromExec(benchmark::State& state)
{
    std::vector<double> connected, connectedRatio, paint, bare, paintRatio, cpu, bareCpu, cpuRatio, memory, bareMemory,
        memoryRatio;
    const double floor = ConnectedFloorMs();
    for (auto _ : state) {
        const auto window = RunProbed({VIZO_SETUP_PATH, "--demo"}, true);
        if (!window || !window->statusMs) {
            state.SkipWithError("vizo-setup --demo did not paint \"Connected, Not Synced\"");
            return;
        }
        const auto plain =
            RunProbed({BARE_DIALOG_PATH, std::to_string(window->width), std::to_string(window->height)}, false);
        if (!plain) {
            state.SkipWithError("the bare dialog did not paint");
            return;
        }
        state.SetIterationTime(*window->statusMs / 1000.0);
        connected.push_back(*window->statusMs);
        connectedRatio.push_back(*window->statusMs / floor);
        paint.push_back(*window->paintMs);
        bare.push_back(*plain->paintMs);
        paintRatio.push_back(*window->paintMs / *plain->paintMs);
        cpu.push_back(*window->paintCpuMs);
        bareCpu.push_back(*plain->paintCpuMs);
        cpuRatio.push_back(*window->paintCpuMs / *plain->paintCpuMs);
        memory.push_back(double(window->peakKiB) / 1024.0);
        bareMemory.push_back(double(plain->peakKiB) / 1024.0);
        memoryRatio.push_back(double(window->peakKiB) / double(plain->peakKiB));
    }
    state.counters["connected_floor_ms"] = floor;
    Put(state, "connected_ms", connected);
    Put(state, "connected_ratio", connectedRatio);
    Put(state, "paint_wall_ms", paint);
    Put(state, "bare_paint_wall_ms", bare);
    Put(state, "paint_wall_ratio", paintRatio);
    Put(state, "paint_cpu_ms", cpu);
    Put(state, "bare_paint_cpu_ms", bareCpu);
    Put(state, "paint_cpu_ratio", cpuRatio);
    Put(state, "peak_MiB", memory);
    Put(state, "bare_peak_MiB", bareMemory);
    Put(state, "peak_ratio", memoryRatio);
}
BENCHMARK(BM_WindowStartFromExec)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace
