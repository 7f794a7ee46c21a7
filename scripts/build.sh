#!/usr/bin/env bash
# Configures and builds into build/ (and, with --tsan, the Qt-free core with
# ThreadSanitizer into build-tsan/).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
if [ "${1:-}" = "--tsan" ]; then
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DVIZO_WITH_QT=OFF -DVIZO_WITH_BENCH=OFF -DVIZO_SANITIZE=thread >/dev/null
  cmake --build build-tsan -j"$jobs"
else
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$jobs"
fi
