#!/usr/bin/env bash
# The Windows phase of ./test.sh, also to be run on its own:
#   scripts/test-windows.sh [LINUX_TREE]   installs the cross compiler, Wine
#       and the rest when missing, builds build-windows/ (scripts/build.sh
#       --windows, which builds Qt for Windows first when its cache is
#       missing) while Wine's prefix is made in it, and runs its tests under
#       Wine (ctest): the core's tests, vizo.exe and the window against the
#       virtual subwoofer of LINUX_TREE (default build/, which needs vizo,
#       vizo-sim, vizo-setup and window_on_port_test), and the installer
#   scripts/test-windows.sh --prepare      only installs what is missing,
#       begins the build of Qt for Windows when its cache is missing (in the
#       background, logged to build-windows/qt-build.log; the build above
#       waits for it) and makes Wine's prefix (./test.sh does it while its
#       first tree builds)
# The builds run at a lower priority (nice 10), so that in ./test.sh they
# take only the time the Linux tests leave; the tests under Wine do not,
# since the programs' read windows are as much bound to time as on Linux.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --windows
mkdir -p build-windows
if [ "${1:-}" = "--prepare" ]; then
  # Qt for Windows takes long the first time: begun here, it runs beside the
  # Linux build and tests. Once its cache is there, this returns at once.
  nice -n 10 scripts/build-qt-windows.sh >build-windows/qt-build.log 2>&1 &
  exec tests/windows/wine.sh build-windows prefix
fi
linux=$(realpath "${1:-build}")

# The prefix (once; a second call finds it made) beside the build.
tests/windows/wine.sh build-windows prefix >build-windows/wine-prefix.log 2>&1 &
prefix_pid=$!
# Not left running when the build fails.
trap 'wait "$prefix_pid" 2>/dev/null || true' EXIT
nice -n 10 scripts/build.sh --windows
if ! wait "$prefix_pid"; then
  cat build-windows/wine-prefix.log >&2
  exit 1
fi
cd build-windows
VIZO_LINUX_TREE=$linux ctest --output-on-failure -j4
