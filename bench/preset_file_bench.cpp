// The preset file reader and writer on a whole 704-line file: from a text,
// from a stream, and written. Bytes per second are in each benchmark's
// output. The fuzz targets of the reader run it thousands of times under
// the sanitizers, so time lost per line here is lost many times over there.
#include <benchmark/benchmark.h>

#include <cmath>
#include <sstream>
#include <string>

#include "model/preset_file.h"

namespace {

// A file as the program writes one: the start-up settings and a measured
// response of varied values.
std::string SampleFile()
{
    DeviceSettings s{};
    ApplyDefaults(s);
    PresetResponse r{};
    for (int i = 0; i < kPresetResponseCount; ++i)
        r[std::size_t(i)] = float(80.0 + 12.0 * std::sin(i * 0.05) - i * 0.01);
    return FormatPresetFile(s, r);
}

void BM_ParsePresetText(benchmark::State& state)
{
    const std::string text = SampleFile();
    DeviceSettings s{};
    PresetResponse r{};
    for (auto _ : state) {
        ParsePresetText(text, s, r);
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_ParsePresetText)->Unit(benchmark::kMicrosecond);

void BM_ReadPresetStream(benchmark::State& state)
{
    const std::string text = SampleFile();
    DeviceSettings s{};
    PresetResponse r{};
    for (auto _ : state) {
        std::istringstream in(text);
        benchmark::DoNotOptimize(ReadPresetStream(in, s, r).Ok());
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_ReadPresetStream)->Unit(benchmark::kMicrosecond);

void BM_FormatPresetFile(benchmark::State& state)
{
    const std::string text = SampleFile();
    DeviceSettings s{};
    PresetResponse r{};
    ParsePresetText(text, s, r);
    for (auto _ : state) {
        const std::string written = FormatPresetFile(s, r);
        benchmark::DoNotOptimize(written.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_FormatPresetFile)->Unit(benchmark::kMicrosecond);

}  // namespace
