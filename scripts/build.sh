#!/usr/bin/env bash
# Configures and builds one of three trees:
#   scripts/build.sh          build/       the program, tests and benchmarks
#   scripts/build.sh --asan   build-asan/  the same with clang 14 under
#                                          AddressSanitizer and UndefinedBehavior-
#                                          Sanitizer, plus the fuzz targets
#   scripts/build.sh --tsan   build-tsan/  the Qt-free core under ThreadSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
case "${1:-}" in
  --tsan)
    cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DVIZO_WITH_QT=OFF -DVIZO_WITH_BENCH=OFF -DVIZO_SANITIZE=thread >/dev/null
    cmake --build build-tsan -j"$jobs"
    ;;
  --asan)
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
      -DVIZO_SANITIZE=address,undefined -DVIZO_FUZZ=ON >/dev/null
    cmake --build build-asan -j"$jobs"
    ;;
  "")
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j"$jobs"
    ;;
  *)
    echo "usage: scripts/build.sh [--asan | --tsan]" >&2
    exit 2
    ;;
esac
