#!/usr/bin/env bash
# Builds the benchmarks without sanitizers (build/) and prints how close the
# program comes to the line: every time next to its floor and the ratio.
#   scripts/bench.sh                 the link and window benchmarks
#   scripts/bench.sh --soak MINUTES  a Manual run of that length, with memory
#                                    and descriptors at its start and end
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
if [ "${1:-}" = "--soak" ]; then
  scripts/build.sh manual_soak
  exec build/bench/manual_soak --minutes "${2:-10}"
fi
scripts/build.sh link_bench window_bench window_start_bench vizo_write_bench
build/bench/link_bench --benchmark_counters_tabular=true
build/bench/vizo_write_bench --benchmark_counters_tabular=true
QT_QPA_PLATFORM=offscreen build/bench/window_bench --benchmark_counters_tabular=true
QT_QPA_PLATFORM=offscreen build/bench/window_start_bench --benchmark_counters_tabular=true
