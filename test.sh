#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the whole suite, then
# the Qt-free core again under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh
(cd build && ctest --output-on-failure -j2)
scripts/build.sh --tsan
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure -j2)
