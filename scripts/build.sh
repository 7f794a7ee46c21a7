#!/usr/bin/env bash
# Configures and builds one of four trees:
#   scripts/build.sh            build/          the programs, tests and benchmarks
#   scripts/build.sh --asan     build-asan/     the same with clang 14 under
#                                               AddressSanitizer and UndefinedBehavior-
#                                               Sanitizer, plus the fuzz targets
#   scripts/build.sh --tsan     build-tsan/     the Qt-free core under ThreadSanitizer
#   scripts/build.sh --package  build-package/  the three programs alone, as a release
#                                               is built (Debian's hardening flags), for
#                                               the .deb and its test (ctest there)
#   scripts/build.sh --windows  build-windows/  vizo-setup.exe, vizo.exe, their
#                                               installer (.msi) and tests for
#                                               64-bit Windows (MinGW-w64; the
#                                               tests run under Wine: ctest there)
# The Windows tree needs Qt for Windows, which scripts/build-qt-windows.sh
# builds once into a cache outside the clone (the first time takes long);
# with VIZO_WINDOWS_QT=OFF the tree is the Qt-free core and vizo.exe only.
# CMake target names after the tree build only those and what they need:
#   scripts/build.sh vizo-setup vizo vizo-sim     (what ./run.sh builds)
# ccache is used when it is installed (see CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

tree=""
case "${1:-}" in
  --tsan | --asan | --package | --windows) tree=$1; shift ;;
  -*)
    echo "usage: scripts/build.sh [--asan | --tsan | --package | --windows] [TARGET...]" >&2
    exit 2
    ;;
esac
targets=()
for t in "$@"; do targets+=(--target "$t"); done

if command -v ccache >/dev/null 2>&1; then
  # ccache keeps files built with a precompiled header only when told that
  # their macros and time stamps may be trusted; a fresh machine's ccache is
  # not, so it is said here, on top of what the machine already allows.
  sloppiness=$(ccache --get-config sloppiness 2>/dev/null || true)
  export CCACHE_SLOPPINESS="${sloppiness:+$sloppiness,}pch_defines,time_macros"
fi

case "$tree" in
  --tsan)
    # Debug keeps the assertions; -O1 (as ThreadSanitizer advises) runs the
    # EQ math and the fitter's tests about three times as fast as -O0, with
    # stacks that still name every frame.
    cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DVIZO_WITH_QT=OFF \
      -DVIZO_WITH_BENCH=OFF -DVIZO_SANITIZE=thread >/dev/null
    cmake --build build-tsan -j"$jobs" "${targets[@]}"
    ;;
  --asan)
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
      -DVIZO_SANITIZE=address,undefined -DVIZO_FUZZ=ON >/dev/null
    cmake --build build-asan -j"$jobs" "${targets[@]}"
    ;;
  --package)
    cmake -S . -B build-package -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIZO_WITH_TESTS=OFF -DVIZO_WITH_BENCH=OFF \
      >/dev/null
    cmake --build build-package -j"$jobs" "${targets[@]}"
    ;;
  --windows)
    toolchain=$PWD/cmake/mingw-w64-x86_64.cmake
    qt_options=()
    if [ "${VIZO_WINDOWS_QT:-ON}" != OFF ]; then
      scripts/build-qt-windows.sh
      # Qt's toolchain file finds Qt and the host tools, and chain-loads ours.
      qt_options=(-DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain")
      toolchain=$(scripts/build-qt-windows.sh --prefix)/lib/cmake/Qt6/qt.toolchain.cmake
    fi
    # A tree made with another toolchain file (another Qt, or none) starts
    # afresh; its Wine prefix stays.
    if [ -f build-windows/CMakeCache.txt ] &&
      ! grep -q "^CMAKE_TOOLCHAIN_FILE:[A-Z]*=$toolchain\$" build-windows/CMakeCache.txt; then
      rm -rf build-windows/CMakeCache.txt build-windows/CMakeFiles
    fi
    cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${qt_options[@]}" -DCMAKE_BUILD_TYPE=Release \
      >/dev/null
    cmake --build build-windows -j"$jobs" "${targets[@]}"
    ;;
  "")
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j"$jobs" "${targets[@]}"
    ;;
esac
