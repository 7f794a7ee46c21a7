#!/usr/bin/env bash
# The random search for new failures, outside the suite (whose fuzz tests
# run a fixed number of inputs from a fixed seed, the same every time).
#   scripts/fuzz.sh [MINUTES] [TARGET...]
#   scripts/fuzz.sh                        every target, 10 minutes in all
#   scripts/fuzz.sh 60 link_reply_fuzz     one target for an hour
# The MINUTES are shared out evenly among the targets. Each starts from a
# seed of its own (libFuzzer prints it as "Seed:"), from the seeds in
# tests/fuzz/corpus/<target>/, the inputs that once failed and the inputs
# earlier searches found, kept in build-asan/fuzz-corpus/<target>/. A failure
# leaves its input in build-asan/fuzz-artifacts/; the summary at the end says
# how to replay it and where to keep it once the fault is mended.
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=10
if [[ ${1:-} =~ ^[0-9]+$ ]]; then
  minutes=$1
  shift
fi
all=()
for source in tests/fuzz/*_fuzz.cpp; do all+=("$(basename "$source" .cpp)"); done
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=("${all[@]}"); fi
for t in "${targets[@]}"; do
  if [[ ! " ${all[*]} " =~ \ $t\  ]]; then
    echo "fuzz.sh: no fuzz target $t; there are: ${all[*]}" >&2
    exit 2
  fi
done
if [ "$minutes" -lt 1 ]; then
  echo "usage: scripts/fuzz.sh [MINUTES] [TARGET...]  (MINUTES at least 1)" >&2
  exit 2
fi

scripts/install-deps.sh
scripts/build.sh --asan "${targets[@]}"
source scripts/sanitizer-env.sh

seconds=$((minutes * 60 / ${#targets[@]}))
if [ "$seconds" -lt 1 ]; then seconds=1; fi
artifacts=build-asan/fuzz-artifacts
logs=build-asan/fuzz-logs
mkdir -p "$artifacts" "$logs"

failed=()
for t in "${targets[@]}"; do
  work=build-asan/fuzz-corpus/$t
  mkdir -p "$work"
  inputs=("$work" "tests/fuzz/corpus/$t")
  if [ -d "tests/fuzz/regressions/$t" ]; then inputs+=("tests/fuzz/regressions/$t"); fi
  echo "== $t for ${seconds}s (log: $logs/$t.log)"
  # New inputs go to the work corpus (the first folder); the source tree
  # stays as it is.
  if build-asan/tests/fuzz/"$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$t-" "${inputs[@]}" >"$logs/$t.log" 2>&1; then
    grep -E '^(INFO: Seed:|stat::number_of_executed_units:)' "$logs/$t.log" || true
  else
    failed+=("$t")
    tail -n 30 "$logs/$t.log"
  fi
done

if [ ${#failed[@]} -eq 0 ]; then
  echo "fuzz.sh: no failure in ${targets[*]}"
  exit 0
fi
for t in "${failed[@]}"; do
  seed=$(grep -m1 -o 'Seed: [0-9]*' "$logs/$t.log" || echo "Seed: ?")
  unit=$(grep -o 'Test unit written to [^ ]*' "$logs/$t.log" | tail -n 1 | sed 's/^Test unit written to //')
  echo "FAILED $t ($seed); the whole log is $logs/$t.log"
  if [ -n "$unit" ]; then
    echo "  replay:        build-asan/tests/fuzz/$t $unit"
    echo "  once mended:   mkdir -p tests/fuzz/regressions/$t && cp $unit tests/fuzz/regressions/$t/<what-it-shows>"
  fi
done
exit 1
