#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#  1. the whole suite built once with clang under AddressSanitizer and
#     UndefinedBehaviorSanitizer (leak checking on), including a run of a
#     fixed number of inputs from a fixed seed of every fuzz target and every
#     input that once made one fail (scripts/fuzz.sh searches longer, at
#     random);
#  2. the Qt-free core again under ThreadSanitizer, but for the tests
#     labelled "math" and the vizo runs that only fit an EQ from files:
#     single-threaded number work, already checked under AddressSanitizer,
#     that ThreadSanitizer would only make several times slower;
#  3. the Windows build: the core's tests, vizo.exe and the window under
#     Wine against the virtual subwoofer of the first tree, and the
#     installer (scripts/test-windows.sh). Qt for Windows is built once into
#     a cache outside the clone (scripts/build-qt-windows.sh): when the cache
#     is missing, that build begins first of all, beside everything else;
#  4. the .deb, made by cpack from the three programs built as a release is
#     (build-package/: Debian's hardening flags, stripped as Debian strips),
#     and checked by lintian, appstreamcli and desktop-file-validate and by
#     an upgrade from the release before; that tree builds at a lower
#     priority beside the tests of the first two.
# First of all, every C++ file must be laid out as .clang-format says; the
# check names the files that are not and the command that fixes them. Then
# every #include must keep the layer graph of CONTRIBUTING.md; that check
# names each include that does not.
# Most tests spend their time waiting on the line's pace, not on a core, so
# four run at once a core (the longest, the window's and the bounded fuzz
# runs, start first), and the Windows phase runs beside them:
# its packages and Wine's prefix are made while the first tree builds, its
# build runs at a lower priority while the Linux tests wait on the line, and
# its tests under Wine follow. Its output comes at the end.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/format-check.sh
scripts/layer-check.sh

# The Windows phase runs in a process group of its own (setsid), so that
# it ends with everything it started when this script stops early.
mkdir -p build-windows
windows_log=build-windows/test-windows.log
windows_pid=""
mkdir -p build-package
package_log=build-package/build.log
package_pid=""
# The preparation's group holds the build of Qt for Windows, which goes on
# after the preparation itself has ended.
prepare_pid=""
trap 'for g in $windows_pid $prepare_pid $package_pid; do kill -- "-$g" 2>/dev/null || true; done' EXIT
if [ "$(id -u)" -eq 0 ]; then
  setsid scripts/test-windows.sh --prepare >"$windows_log" 2>&1 &
  windows_pid=$!
  prepare_pid=$windows_pid
else
  # sudo may ask for a password: here, not in the background.
  scripts/test-windows.sh --prepare
fi

scripts/build.sh --asan
source scripts/sanitizer-env.sh
jobs=$(($(nproc 2>/dev/null || echo 2) * 4))
if [ -n "$windows_pid" ] && ! wait "$windows_pid"; then
  windows_pid=""
  cat "$windows_log" >&2
  exit 1
fi
setsid scripts/test-windows.sh build-asan >>"$windows_log" 2>&1 &
windows_pid=$!
# The release programs for the package, while the tests mostly wait on the
# line's pace.
setsid nice -n 10 scripts/build.sh --package >"$package_log" 2>&1 &
package_pid=$!
(cd build-asan && ctest --output-on-failure -j"$jobs")

scripts/build.sh --tsan
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure -j"$jobs" -LE math -E '^VizoFiles\.EqFit')

package_status=0
wait "$package_pid" || package_status=$?
package_pid=""
if [ "$package_status" -ne 0 ]; then
  cat "$package_log" >&2
  exit 1
fi
(cd build-package && ctest --output-on-failure)

windows_status=0
wait "$windows_pid" || windows_status=$?
windows_pid=""
echo "---- Windows (scripts/test-windows.sh, $windows_log)"
cat "$windows_log"
exit "$windows_status"
