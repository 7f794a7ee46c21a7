#!/usr/bin/env bash
# The Windows phase of ./test.sh, also to be run on its own:
#   scripts/test-windows.sh [LINUX_TREE]   installs the cross compiler and Wine
#       when missing, builds build-windows/ (scripts/build.sh --windows), runs
#       the core's tests there under Wine (ctest; the first run makes the Wine
#       prefix in the tree), then vizo.exe under Wine against the virtual
#       subwoofer of LINUX_TREE (default build/, which needs vizo and vizo-sim)
#   scripts/test-windows.sh --install      only installs what is missing
# No X display is needed, and Wine's noise is left out (WINEDEBUG=-all).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --windows
[ "${1:-}" = "--install" ] && exit 0
linux=${1:-build}
scripts/build.sh --windows
(cd build-windows && ctest --output-on-failure -j2)
tests/windows/vizo_exe_test.sh build-windows "$linux"
