#!/usr/bin/env bash
# Makes the README's pictures in docs/ from the real program, each against
# its own virtual subwoofer (--demo), drawn off screen. Build first
# (scripts/build.sh); VIZO_SETUP names another vizo-setup to use.
#   scripts/screenshots.sh --windows   the window as Windows draws it
#       (docs/vizo-setup-windows.png): vizo-setup.exe of the Windows tree
#       (scripts/build.sh --windows) under Wine, on an X server of its own
#       (xvfb-run), with Windows' own platform and style
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--windows" ]; then
  exe=build-windows/app/vizo-setup.exe
  if [ ! -f "$exe" ]; then
    echo "screenshots.sh: $exe is missing; run scripts/build.sh --windows first" >&2
    exit 1
  fi
  command -v xvfb-run >/dev/null || {
    echo "screenshots.sh: xvfb-run is missing (apt-get install xvfb)" >&2
    exit 1
  }
  tests/windows/wine.sh build-windows prefix
  mkdir -p docs
  for attempt in 1 2 3; do
    if xvfb-run -a -s "-screen 0 1280x1024x24" env WINEPREFIX="$PWD/build-windows/wineprefix" WINEDEBUG=-all \
      WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" \
      "$(command -v wine64 || echo /usr/lib/wine/wine64)" "$exe" --demo --screenshot docs/vizo-setup-windows.png \
      --after 300; then
      echo "docs/vizo-setup-windows.png"
      exit 0
    fi
    echo "screenshots.sh: docs/vizo-setup-windows.png failed (attempt $attempt)" >&2
  done
  exit 1
fi
setup=${VIZO_SETUP:-build/app/vizo-setup}
export QT_QPA_PLATFORM=offscreen
# The same pixels on every machine: no scaling from the environment.
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR QT_ENABLE_HIGHDPI_SCALING

if [ ! -x "$setup" ]; then
  echo "screenshots.sh: $setup is missing; run scripts/build.sh first" >&2
  exit 1
fi

# shot NAME OPTIONS...: the program fails when the virtual unit did not
# answer (a machine too busy to keep the line's pace); try again then.
shot() {
  local name=$1
  shift
  for attempt in 1 2 3; do
    if "$setup" --demo --screenshot "docs/$name.png" "$@"; then
      echo "docs/$name.png"
      return
    fi
    echo "screenshots.sh: docs/$name.png failed (attempt $attempt)" >&2
  done
  exit 1
}

mkdir -p docs
# The main window once the unit was found and read.
shot vizo-setup --after 300
# The EQ plot of the "2 - Rock" column with band 3 chosen for editing.
shot eq-plot --column 2 --band 3 --control 1023 --after 300
# An Auto EQ run a few cycles in: the measured response and the unit's status.
shot auto-eq-run --run auto --after 9000
# The presets dialog ("Next") with the unit's six columns.
shot presets --presets --after 500
# The measured-response graph with two more seats of the room: the unit's
# own measurement (a Manual run) and two seats measured elsewhere, as
# frequency/level lines: the same modes, other strengths and a null.
seats=$(mktemp -d)
trap 'rm -rf "$seats"' EXIT
room() { # room FILE LEVEL GAIN45 GAIN90: levels on the graph's scale
  awk -v level="$2" -v g1="$3" -v g2="$4" 'function mode(f, f0, g, q,   a, x, d) {
      a = 10 ^ (g / 40); x = f / f0; d = (1 - x * x) ^ 2
      return 10 * log((d + (x * a / q) ^ 2) / (d + (x / (a * q)) ^ 2)) / log(10)
    }
    BEGIN { for (f = 14; f <= 215; f *= 1.02) printf "%.2f %.2f\n", f, level + mode(f, 45, g1, 5) + mode(f, 90, g2, 3) }' >"$1"
}
room "$seats/sofa-left.frd" 76 9 -3
room "$seats/second-row.frd" 72 4 -9
shot seats --run manual --seat "$seats/sofa-left.frd" --seat "$seats/second-row.frd" --control 1022 --after 6000
# The EQ graph of "2 - Rock" with "1 - Theater" and "3 - Jazz" drawn over it.
shot compare-columns --column 2 --compare 1 --compare 3 --control 1023 --after 300
