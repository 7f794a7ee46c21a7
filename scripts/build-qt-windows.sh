#!/usr/bin/env bash
# Builds Qt for 64-bit Windows (static, MinGW-w64 with POSIX threads) from
# Debian's own source package of the Qt that the Linux build uses, once per
# machine, into a cache outside the clone that every later build reuses:
#   scripts/build-qt-windows.sh           builds it when it is missing
#   scripts/build-qt-windows.sh --prefix  prints where it is (or will be)
# The cache is ${XDG_CACHE_HOME:-~/.cache}/vizo/qt-<version>-mingw-static-<key>,
# <key> naming the Debian version, the compiler and this recipe, so that a
# change to any of them builds another one beside it. Only the modules the
# window uses are built: Core, Gui, Widgets (with the windows and offscreen
# platforms and the Windows styles) and Test (the window's tests under Wine).
#
# A half-finished build never counts as done: Qt is installed into a
# staging folder beside the cache and renamed into place at the end, and a
# lock keeps two runs from building at once (the second waits and then
# finds the first one's cache). The sources and objects stay in a work
# folder until the install, so that a build stopped half-way resumes there
# (ninja rebuilds whatever it had not finished). The build runs at a lower
# priority (nice 10), so that other builds on the machine keep their pace.
set -euo pipefail
cd "$(dirname "$0")/.."

# The host tools (moc, rcc, uic) and the host's Qt CMake files come from
# Debian's qt6-base-dev-tools and qt6-base-dev: the source must be the same
# version.
host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools 2>/dev/null || true)
if [ -z "$host_version" ]; then
  echo "qt6-base-dev-tools is not installed (scripts/install-deps.sh --windows)" >&2
  exit 1
fi
upstream=${host_version%%+*}
upstream=${upstream#*:}
upstream=${upstream%%-*}

target=x86_64-w64-mingw32
toolchain="set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $target-gcc-posix)
set(CMAKE_CXX_COMPILER $target-g++-posix)
set(CMAKE_RC_COMPILER $target-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$target)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
"
# Debian's source leaves out the tablet header (wintab.h), so tablet events
# are off. OpenGL stays on (the Windows platform plugin does not build
# without it) and is dynamic: nothing of OpenGL is needed to build or link.
# Without Direct2D, Qt 6.4 builds no DirectWrite font database into Gui,
# which the Windows platform plugin would still call for with DirectWrite 3
# on: the fonts come through GDI, the plugin's default anyway.
# The third-party libraries are Qt's bundled ones: Debian ships none of them
# for MinGW-w64, and pkg-config would offer the Linux ones. Optimised for
# size: the programs are smaller, and Qt builds quicker than at -O3.
options=(
  -DBUILD_SHARED_LIBS=OFF
  -DCMAKE_BUILD_TYPE=Release
  -DFEATURE_optimize_size=ON
  -DQT_BUILD_EXAMPLES=OFF
  -DQT_BUILD_TESTS=OFF
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_QPA_DEFAULT_PLATFORM=windows
  -DINPUT_opengl=dynamic
  -DFEATURE_tabletevent=OFF
  -DFEATURE_pkg_config=OFF
  -DFEATURE_network=OFF
  -DFEATURE_sql=OFF
  -DFEATURE_dbus=OFF
  -DFEATURE_printsupport=OFF
  -DFEATURE_xml=OFF
  -DFEATURE_concurrent=OFF
  -DFEATURE_vulkan=OFF
  -DFEATURE_direct2d=OFF
  -DFEATURE_directwrite3=OFF
  -DFEATURE_jpeg=OFF
  -DFEATURE_gif=OFF
  -DFEATURE_icu=OFF
  -DFEATURE_zstd=OFF
  -DFEATURE_androiddeployqt=OFF
  -DFEATURE_system_zlib=OFF
  -DFEATURE_system_pcre2=OFF
  -DFEATURE_system_png=OFF
  -DFEATURE_system_jpeg=OFF
  -DFEATURE_system_freetype=OFF
  -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_doubleconversion=OFF
  -DFEATURE_freetype=ON
  -DFEATURE_harfbuzz=ON
  -DFEATURE_testlib=ON
)
compiler=$($target-g++-posix --version 2>/dev/null | head -n 1 || true)
if [ -z "$compiler" ]; then
  echo "$target-g++-posix is not installed (scripts/install-deps.sh --windows)" >&2
  exit 1
fi
key=$(printf '%s\n' "$host_version" "$compiler" "$toolchain" "${options[@]}" | sha256sum | cut -c1-12)

cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/vizo
prefix=$cache_root/qt-$upstream-mingw-static-$key
if [ "${1:-}" = "--prefix" ]; then
  echo "$prefix"
  exit 0
fi
if [ $# -gt 0 ]; then
  echo "usage: scripts/build-qt-windows.sh [--prefix]" >&2
  exit 2
fi
# The mark of a finished cache, written last inside the staging folder.
done_mark=$prefix/vizo-qt-build.txt
[ -f "$done_mark" ] && exit 0

mkdir -p "$cache_root"
exec 9>"$prefix.lock"
if ! flock -n 9; then
  echo "Waiting for another build of Qt for Windows into $prefix ..." >&2
  flock 9
fi
[ -f "$done_mark" ] && exit 0

work=$cache_root/work-qt-$upstream-mingw-static-$key
stage=$prefix.staging
rm -rf "$stage"
mkdir -p "$work"
started=$(date +%s)
echo "Building Qt $upstream for Windows (once) into $prefix; work folder $work"

# The source package, through apt with a sources list of its own (Debian's
# archive, its signing keys): apt checks the archive's signed Release file
# and every file's checksum against it; dpkg-source checks the files
# against the .dsc. The machine's own apt configuration is left as it is.
src=$work/src
if [ ! -f "$src/.unpacked" ]; then
  rm -rf "$src" "$work/apt"
  mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/download"
  keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  cat >"$work/apt/sources.list" <<EOF
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm main
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm-updates main
deb-src [signed-by=$keyring] http://deb.debian.org/debian-security bookworm-security main
EOF
  apt_options=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o Dir::Etc::SourceParts=/nonexistent
    -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache" -o Debug::NoLocking=1
    -o APT::Sandbox::User="$(id -un)")
  apt-get "${apt_options[@]}" -q update
  (cd "$work/download" && apt-get "${apt_options[@]}" -q source --download-only "qt6-base=$host_version")
  dsc=$(ls "$work/download"/qt6-base_*.dsc)
  dpkg-source -x "$dsc" "$src" >"$work/unpack.log"
  rm -rf "$work/download" "$work/apt"
  touch "$src/.unpacked"
fi

printf '%s' "$toolchain" >"$work/toolchain.cmake"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$work/build/build.ninja" ]; then
  cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" "${launcher[@]}" "${options[@]}" >"$work/configure.log" 2>&1 || {
    tail -n 40 "$work/configure.log" >&2
    echo "Configuring Qt failed; the whole log is $work/configure.log" >&2
    exit 1
  }
fi
nice -n 10 cmake --build "$work/build" -j"$(nproc 2>/dev/null || echo 2)"
cmake --install "$work/build" --prefix "$stage" >"$work/install.log"
# Qt's toolchain file names the toolchain file it was built with, which
# goes with the work folder: a copy of it lives in the cache instead.
cp "$work/toolchain.cmake" "$stage/lib/cmake/Qt6/mingw-w64.toolchain.cmake"
sed -i 's|^set(__qt_initially_configured_toolchain_file ".*")$|set(__qt_initially_configured_toolchain_file "${CMAKE_CURRENT_LIST_DIR}/mingw-w64.toolchain.cmake")|' \
  "$stage/lib/cmake/Qt6/qt.toolchain.cmake"

{
  echo "Qt $upstream (Debian source package qt6-base $host_version) for $target, static"
  echo "compiler: $compiler"
  echo "options: ${options[*]}"
  echo "built in $(($(date +%s) - started)) s on $(date -u +%Y-%m-%d)"
} >"$stage/vizo-qt-build.txt"
rm -rf "$prefix"
mv -T "$stage" "$prefix"
rm -rf "$work"
echo "Qt for Windows is in $prefix ($(du -sh "$prefix" | cut -f1))"
