#!/usr/bin/env bash
# The window under Wine against the virtual subwoofer, on the offscreen
# platform. The unit's pseudo-terminal is COM71 of the Wine prefix
# (dosdevices/com71 links to it), as a USB adapter's port is on Windows.
# Checks, judged by the files written, the units' wire logs and what the
# units hold afterwards:
#   window   the Windows build of tests/app/window_on_port_test.cpp connects,
#            saves the values it read under a name outside ASCII and sends an
#            edit with "Save to QS+"; the Linux build of the same program does
#            the same to a second unit like the first. The file is the Linux
#            vizo's read of the unit byte for byte, the wire is the Linux
#            window's, the two units end up holding the same, and the unit's
#            settings before the save are kept in %LOCALAPPDATA%.
#   program  vizo-setup.exe itself starts on COM71 (--port, --screenshot)
#            and reads the unit with the same commands on the wire as the
#            Linux vizo-setup's start-up on the second unit.
#   demo     vizo-setup.exe --demo finds its virtual subwoofer inside the
#            process and pictures the window.
#
#   tests/windows/window_test.sh WINDOWS_TREE [LINUX_TREE]
#
# Run by ctest in WINDOWS_TREE (scripts/build.sh --windows), whose first
# step makes Wine's prefix and starts its server (wine.sh). LINUX_TREE
# holds vizo, vizo-sim, vizo-setup and tests/app/window_on_port_test: by
# default $VIZO_LINUX_TREE, or else build/.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
win=$(realpath "$1")
linux=$(realpath "${2:-${VIZO_LINUX_TREE:-$here/../../build}}")
test_exe=$win/tests/windows/window_on_port_test.exe
setup_exe=$win/app/vizo-setup.exe
linux_test=$linux/tests/app/window_on_port_test
linux_setup=$linux/app/vizo-setup
vizo=$linux/cli/vizo
sim=$linux/sim/vizo-sim
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX=$win/wineprefix WINEDEBUG=-all DISPLAY=
# Wine makes no menu entries of the user's desktop (wine.sh).
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
for program in "$vizo" "$sim" "$linux_test" "$linux_setup"; do
  if [ ! -x "$program" ]; then
    echo "window_test: $program is missing (scripts/build.sh vizo vizo-sim vizo-setup window_on_port_test, or VIZO_LINUX_TREE=another tree)" >&2
    exit 1
  fi
done
if [ ! -d "$WINEPREFIX/dosdevices" ]; then
  echo "window_test: no Wine prefix in $win (run by ctest there, whose first step makes it)" >&2
  exit 1
fi
# The Linux tree may be the sanitizers' (./test.sh gives build-asan/): its
# programs report as the suite's do.
cd "$here/../.."
source scripts/sanitizer-env.sh
cd - >/dev/null
# Both builds of the test draw on the offscreen platform; the Windows one
# takes its fonts from a folder (Qt's font database of the offscreen
# platform on Windows), the faces the window asks for.
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='*.debug=false'
# Wine keeps QT_ variables to the Linux side; WINEQT_... reach the Windows
# programs as QT_...
export WINEQT_QPA_PLATFORM=offscreen WINEQT_LOGGING_RULES='*.debug=false'
export WINEQT_QPA_FONTDIR='Z:\usr\share\fonts\truetype\liberation'

work=$(mktemp -d /tmp/vizo-wine-window-XXXXXX)
export XDG_DATA_HOME=$work/data
sims=()
cleanup() {
  for pid in "${sims[@]}"; do
    kill -INT "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -f "$WINEPREFIX"/dosdevices/com7[0-9]
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "window_test: FAIL: $*" >&2
  failures=$((failures + 1))
}
# The commands that reached a unit since its log had `skip` lines,
# timestamps left out.
commands_since() { tail -n +"$(($2 + 1))" "$1" | awk '{ $1 = ""; print substr($0, 2) }'; }

# start_unit NAME: a unit whose link is $work/NAME and whose wire log is
# $work/NAME.log, timed as the Linux window tests time theirs; its
# pseudo-terminal's path goes to $slave.
slave=""
start_unit() {
  "$sim" --link "$work/$1" --log "$work/$1.log" --no-pacing --latency 100 --restart-time 300 \
    >"$work/$1.out" 2>"$work/$1.err" &
  sims+=($!)
  for _ in $(seq 600); do
    [ -s "$work/$1.out" ] && break
    sleep 0.05
  done
  slave=$(head -n 1 "$work/$1.out")
  case "$slave" in
    /dev/*) ;;
    *)
      echo "window_test: the virtual subwoofer did not start: $(cat "$work/$1.err")" >&2
      exit 1
      ;;
  esac
}

# Unit a on COM71 for the Windows window, unit b for the Linux one.
start_unit a
rm -f "$WINEPREFIX"/dosdevices/com7[0-9]
ln -s "$slave" "$WINEPREFIX/dosdevices/com71"
start_unit b
"$vizo" read --port "$work/a" -o "$work/before.qsp" >/dev/null
"$vizo" read --port "$work/b" -o "$work/before-b.qsp" >/dev/null
cmp -s "$work/before.qsp" "$work/before-b.qsp" || fail "the two units hold other settings at the start"
a_mark=$(wc -l <"$work/a.log")
b_mark=$(wc -l <"$work/b.log")

# ---- window
localappdata=$(find "$WINEPREFIX/drive_c/users" -mindepth 3 -maxdepth 3 -path '*/AppData/Local' | head -n 1)
rm -rf "${localappdata:?}/vizo"
mkdir -p "$work/windows-out" "$work/linux-out"
code=0
# Its log goes to a file: without a console, Qt's tests on Windows write
# to the debugger's output instead of stdout.
(cd "$work" && VIZO_TEST_PORT=COM71 VIZO_TEST_OUT=windows-out "$wine" "$test_exe" -o windows-log.txt,txt) \
  >"$work/windows.txt" 2>&1 || code=$?
[ "$code" = 0 ] ||
  fail "the Windows window's test: exit code $code: $(tr -d '\r' <"$work/windows.txt" "$work/windows-log.txt" 2>/dev/null)"
code=0
(cd "$work" && VIZO_TEST_PORT="$work/b" VIZO_TEST_OUT=linux-out "$linux_test") >"$work/linux.txt" 2>&1 || code=$?
[ "$code" = 0 ] || fail "the Linux window's test: exit code $code: $(cat "$work/linux.txt")"

# The name outside ASCII reached the file system as it was typed.
name='Réglages № 1 – 日本.qsp'
[ -f "$work/windows-out/$name" ] || fail "window: no \"$name\" in the folder, but: $(ls "$work/windows-out")"
cmp -s "$work/windows-out/$name" "$work/before.qsp" || fail "window: the file is not the Linux vizo's read of the unit"
cmp -s "$work/windows-out/$name" "$work/linux-out/$name" || fail "window: the file is not the Linux window's"
commands_since "$work/a.log" "$a_mark" >"$work/windows.wire"
commands_since "$work/b.log" "$b_mark" >"$work/linux.wire"
cmp -s "$work/windows.wire" "$work/linux.wire" ||
  fail "window: other commands on the wire: $(paste -sd' ' "$work/windows.wire") instead of $(paste -sd' ' "$work/linux.wire")"
grep -qxF '#XS$' "$work/windows.wire" || fail "window: no \"#XS\$\" on the wire: $(paste -sd' ' "$work/windows.wire")"
"$vizo" read --port "$work/a" -o "$work/a-after.qsp" >/dev/null
"$vizo" read --port "$work/b" -o "$work/b-after.qsp" >/dev/null
cmp -s "$work/a-after.qsp" "$work/b-after.qsp" || fail "window: the two units hold other settings after the save"
cmp -s "$work/a-after.qsp" "$work/before.qsp" && fail "window: the unit holds what it held before the save"
mapfile -t backups < <(find "$localappdata/vizo/backups/QS-KC+-A12345678" -name '*.qsp' 2>/dev/null)
if [ ${#backups[@]} -ne 1 ]; then
  fail "window: ${#backups[@]} backups in $localappdata/vizo/backups/QS-KC+-A12345678, expected 1"
else
  cmp -s "${backups[0]}" "$work/before.qsp" || fail "window: the backup is not the unit's settings before the save"
fi
rm -rf "${localappdata:?}/vizo"

# ---- program: the window's start-up, then a picture of its status line
# (IDC_STATUS) once the first connection attempt has ended. The units hold
# the same, so the two start-ups read alike. vizo-setup.exe draws on the
# platform it ships with, Windows' own (Wine draws it without a display),
# as in the demo below.
a_mark=$(wc -l <"$work/a.log")
b_mark=$(wc -l <"$work/b.log")
code=0
(cd "$work" && env -u WINEQT_QPA_PLATFORM "$wine" "$setup_exe" --port COM71 --screenshot windows-status.png --control 1184) \
  >"$work/program.txt" 2>&1 || code=$?
[ "$code" = 0 ] || fail "program: vizo-setup.exe exit code $code: $(tr -d '\r' <"$work/program.txt")"
code=0
(cd "$work" && "$linux_setup" --port "$work/b" --screenshot linux-status.png --control 1184) \
  >"$work/linux-program.txt" 2>&1 || code=$?
[ "$code" = 0 ] || fail "program: the Linux vizo-setup's exit code $code: $(cat "$work/linux-program.txt")"
commands_since "$work/a.log" "$a_mark" >"$work/windows-start.wire"
commands_since "$work/b.log" "$b_mark" >"$work/linux-start.wire"
cmp -s "$work/windows-start.wire" "$work/linux-start.wire" ||
  fail "program: other commands on the wire: $(paste -sd' ' "$work/windows-start.wire") instead of $(paste -sd' ' "$work/linux-start.wire")"
# A start-up that went through: serial number and settings read, the Setup
# column selected ("#PS0$").
grep -qxF '#PS0$' "$work/windows-start.wire" ||
  fail "program: vizo-setup.exe did not read the unit: $(paste -sd' ' "$work/windows-start.wire")"
[ -s "$work/windows-status.png" ] || fail "program: no picture of the status line"

# ---- demo: the picture is made only once the window is connected
# (otherwise it exits with 1, "the virtual subwoofer did not answer").
code=0
(cd "$work" && env -u WINEQT_QPA_PLATFORM "$wine" "$setup_exe" --demo --screenshot demo.png) >"$work/demo.txt" 2>&1 ||
  code=$?
[ "$code" = 0 ] || fail "demo: exit code $code: $(tr -d '\r' <"$work/demo.txt")"
python3 - "$work/demo.png" <<'PY' || fail "demo: no picture of the window"
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n"
width, height = struct.unpack(">II", data[16:24])
assert width > 600 and height > 400, (width, height)
PY

if [ "$failures" -ne 0 ]; then
  echo "window_test: $failures of the checks failed" >&2
  exit 1
fi
echo "window_test: the window connected, read, saved to a file and to the unit as on Linux, vizo-setup.exe started on a COM port as on Linux, and ran its demo"
