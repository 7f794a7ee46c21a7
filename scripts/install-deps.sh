#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, and only what is
# missing; running it again does nothing. clang 14 builds the sanitizer and
# fuzz pass of ./test.sh (llvm-14 symbolizes its reports), clang-format 14
# checks the layout. dpkg-dev (dpkg-shlibdeps), file (which cpack asks what
# each installed file is), lintian and appstream (appstreamcli) make and
# check the .deb, and fakeroot installs it into a scratch root for a user who
# is not root. nlohmann-json3-dev builds vizo's JSON; python3-jsonschema
# checks it against docs/vizo.schema.json in the tests. With --windows: what
# the Windows tree needs instead, the MinGW-w64 cross compiler and Wine to
# run its tests (GoogleTest's sources come with libgtest-dev); for Qt for
# Windows (scripts/build-qt-windows.sh) Debian's host tools and Qt CMake
# files of the same Qt (qt6-base-dev-tools, qt6-base-dev), ninja and
# dpkg-source; rsvg-convert and icotool render the icon, wixl makes the
# installer, wrestool (icoutils) and msiinfo (msitools) read the programs'
# resources and the installer in the tests, and the window's tests under
# Wine draw with the Liberation fonts.
# xvfb, dbus, at-spi2-core and python3-pyatspi run the window's test through
# AT-SPI, as a screen reader reads it, on an X server and a D-Bus session of
# its own. zsh and fish run the completions made for them, and mandoc reads
# the man pages as it would, in the test of the man pages and completions.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev llvm-14 clang-format-14
  fontconfig fonts-dejavu-core fonts-liberation
  desktop-file-utils shared-mime-info
  dpkg-dev file lintian appstream fakeroot
  nlohmann-json3-dev python3 python3-jsonschema
  xvfb dbus at-spi2-core python3-pyatspi
  zsh fish mandoc
)
if [ "${1:-}" = "--windows" ]; then
  packages=(cmake make libgtest-dev nlohmann-json3-dev g++-mingw-w64-x86-64-posix wine64
    qt6-base-dev qt6-base-dev-tools ninja-build dpkg-dev xz-utils debian-archive-keyring
    librsvg2-bin icoutils wixl msitools fonts-liberation python3)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then sudo="sudo"; else
    echo "These packages are missing and this user cannot install them: ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
