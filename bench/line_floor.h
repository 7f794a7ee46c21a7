#pragma once
// The floor of a device exchange: the time its bytes take on the line at
// 9600 baud 8N1 (960 bytes per second) plus the waits the program itself
// prescribes. A measured time is reported as a ratio to it.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace linefloor {

inline constexpr double kBytesPerSecond = 960.0;

inline double LineMs(int bytes) { return bytes * 1000.0 / kBytesPerSecond; }

// Puts the floor and the ratio of the mean measured time to it into the
// benchmark's output.
inline void Report(benchmark::State& state, double meanMs, double floorMs)
{
    state.counters["measured_ms"] = meanMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["ratio"] = meanMs / floorMs;
}

inline double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace linefloor
