#!/usr/bin/env bash
# vizo.exe under Wine against the virtual subwoofer. The unit's
# pseudo-terminal is a COM port of the Wine prefix (dosdevices/com43 links
# to it), as a USB adapter's port is on Windows. Checks, judged by what the
# programs print, the files they write and the unit's wire log:
#   scan     the unit is found on COM43 through VIZO_PORT_TEMPLATE
#   read     the file is byte for byte the Linux vizo's read of the same
#            unit, with the same commands on the wire
#   write    the unit ends up holding the file, with the same commands on
#            the wire as the Linux vizo's write; what it held before is
#            kept as a backup in %LOCALAPPDATA%
#   missing  a COM port with nothing behind it
#   busy     a COM port that another program holds
#
#   tests/windows/vizo_exe_test.sh WINDOWS_TREE LINUX_TREE
#
# WINDOWS_TREE is built by scripts/build.sh --windows and holds the Wine
# prefix (its ctest makes it); LINUX_TREE holds vizo and vizo-sim.
set -euo pipefail
win=$(realpath "$1")
linux=$(realpath "$2")
vizo_exe=$win/cli/vizo.exe
hold_port=$win/tests/windows/hold_port.exe
vizo=$linux/cli/vizo
sim=$linux/sim/vizo-sim
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
export WINEPREFIX=$win/wineprefix WINEDEBUG=-all DISPLAY=
[ -d "$WINEPREFIX/dosdevices" ] || "$wine" wineboot -i

work=$(mktemp -d /tmp/vizo-wine-XXXXXX)
# The Linux vizo keeps its backups here, not in the user's home.
export XDG_DATA_HOME=$work/data
sim_pid=""
hold_pid=""
cleanup() {
  exec 9>&- 2>/dev/null || true
  # Wine's server first: the unit's terminal became its controlling
  # terminal, and the unit's end would hang it up.
  "$wineserver" -k 2>/dev/null || true
  [ -z "$hold_pid" ] || wait "$hold_pid" 2>/dev/null || true
  if [ -n "$sim_pid" ]; then
    kill -INT "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -f "$WINEPREFIX"/dosdevices/com4[0-9]
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "vizo_exe_test: FAIL: $*" >&2
  failures=$((failures + 1))
}
# expect_code WHAT EXPECTED ACTUAL
expect_code() { [ "$2" = "$3" ] || fail "$1: exit code $3, expected $2 ($(cat "$work/err"))"; }
# expect_in WHAT TEXT FILE
expect_in() { grep -qF -- "$2" "$3" || fail "$1: \"$2\" not in $(basename "$3"): $(cat "$3")"; }

# Runs vizo.exe in the work folder; stdout and stderr (CR LF made LF) go to
# $work/out and $work/err, the exit code to $code.
code=0
run_exe() {
  code=0
  (cd "$work" && "$wine" "$vizo_exe" "$@") >"$work/out.crlf" 2>"$work/err.crlf" || code=$?
  tr -d '\r' <"$work/out.crlf" >"$work/out"
  tr -d '\r' <"$work/err.crlf" >"$work/err"
}
run_linux() {
  code=0
  (cd "$work" && "$vizo" "$@") >"$work/out" 2>"$work/err" || code=$?
}
# The commands that reached the unit since the mark (timestamps left out).
mark=0
set_mark() { mark=$(wc -l <"$work/wire.log"); }
commands_since_mark() { tail -n +"$((mark + 1))" "$work/wire.log" | awk '{ $1 = ""; print substr($0, 2) }'; }

# The unit, and nothing else on COM40..COM49.
"$sim" --link "$work/port" --log "$work/wire.log" >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 200); do
  [ -s "$work/sim.out" ] && break
  sleep 0.05
done
slave=$(head -n 1 "$work/sim.out")
case "$slave" in
  /dev/*) ;;
  *) echo "vizo_exe_test: the virtual subwoofer did not start: $(cat "$work/sim.err")" >&2; exit 1 ;;
esac
rm -f "$WINEPREFIX"/dosdevices/com4[0-9]
ln -s "$slave" "$WINEPREFIX/dosdevices/com43"

# ---- scan
VIZO_PORT_TEMPLATE='COM4%d' run_exe scan --json
expect_code "scan" 0 "$code"
expect_in "scan" '"found": {"port": 3, "path": "COM43", "model": "QS-KC+", "serial": "A12345678"}' "$work/out"
expect_in "scan" '{"port": 0, "path": "COM40", "result": "missing"' "$work/out"

# ---- read
set_mark
run_linux read --port "$work/port" -o linux.qsp
expect_code "Linux read" 0 "$code"
commands_since_mark >"$work/linux-read.wire"
set_mark
run_exe read --port COM43 -o windows.qsp
expect_code "read" 0 "$code"
expect_in "read" "Saved the settings of QS-KC+ A12345678 to windows.qsp." "$work/out"
commands_since_mark >"$work/windows-read.wire"
cmp -s "$work/linux.qsp" "$work/windows.qsp" || fail "read: windows.qsp differs from the Linux vizo's linux.qsp"
cmp -s "$work/linux-read.wire" "$work/windows-read.wire" ||
  fail "read: other commands on the wire: $(paste -sd' ' "$work/windows-read.wire") instead of $(paste -sd' ' "$work/linux-read.wire")"
[ "$(paste -sd' ' "$work/windows-read.wire")" = '#SN$ #DP$' ] ||
  fail "read: the wire shows $(paste -sd' ' "$work/windows-read.wire")"

# ---- write with verification: two values changed (the volume of "4 -
# Custom" and the low pass frequency of "1 - Theater"), then the Linux vizo
# writes the unit's own settings back the same way.
awk 'NR == 142 { print "33\r"; next } NR == 41 { print "90\r"; next } { print }' "$work/linux.qsp" >"$work/changed.qsp"
cmp -s "$work/linux.qsp" "$work/changed.qsp" && fail "write: the changed file is the same"
localappdata=$(find "$WINEPREFIX/drive_c/users" -mindepth 3 -maxdepth 3 -path '*/AppData/Local' | head -n 1)
rm -rf "${localappdata:?}/vizo"
set_mark
run_exe write changed.qsp --port COM43
expect_code "write" 0 "$code"
expect_in "write" "Wrote changed.qsp to QS-KC+ A12345678 on COM43 and saved; every value read back as written." "$work/out"
expect_in "write" "The unit's settings before the write are kept in C:\\users\\" "$work/out"
commands_since_mark >"$work/windows-write.wire"
grep -qxF '#XS$' "$work/windows-write.wire" || fail "write: no \"#XS\$\" on the wire: $(paste -sd' ' "$work/windows-write.wire")"
run_linux diff --device changed.qsp --port "$work/port"
expect_code "the unit after the write (vizo diff --device)" 0 "$code"
mapfile -t backups < <(find "$localappdata/vizo/backups/QS-KC+-A12345678" -name '*.qsp' 2>/dev/null)
if [ ${#backups[@]} -ne 1 ]; then
  fail "write: ${#backups[@]} backups in $localappdata/vizo/backups/QS-KC+-A12345678, expected 1"
else
  cmp -s "${backups[0]}" "$work/linux.qsp" || fail "write: the backup is not the unit's settings before the write"
fi
set_mark
run_linux write linux.qsp --port "$work/port"
expect_code "Linux write" 0 "$code"
commands_since_mark >"$work/linux-write.wire"
cmp -s "$work/linux-write.wire" "$work/windows-write.wire" ||
  fail "write: other commands on the wire: $(paste -sd' ' "$work/windows-write.wire") instead of $(paste -sd' ' "$work/linux-write.wire")"

# ---- a missing port
set_mark
run_exe read --port COM41
expect_code "missing port" 1 "$code"
expect_in "missing port" "vizo: no unit answered on COM41 (COM41: no such port (" "$work/err"
[ -z "$(commands_since_mark)" ] || fail "missing port: commands reached the unit"

# ---- a busy port: another program holds COM43
mkfifo "$work/hold.in"
(cd "$work" && exec "$wine" "$hold_port" COM43 <hold.in >hold.out 2>&1) &
hold_pid=$!
exec 9>"$work/hold.in"
for _ in $(seq 200); do
  grep -q holding "$work/hold.out" 2>/dev/null && break
  sleep 0.05
done
expect_in "holding the port" "holding COM43" "$work/hold.out"
set_mark
run_exe read --port COM43
expect_code "busy port" 1 "$code"
expect_in "busy port" "vizo: no unit answered on COM43 (COM43: in use by another program)" "$work/err"
VIZO_PORT_TEMPLATE='COM4%d' run_exe scan
expect_code "scan of a busy port" 1 "$code"
expect_in "scan of a busy port" "port 3  COM43  busy  (COM43: in use by another program)" "$work/out"
[ -z "$(commands_since_mark)" ] || fail "busy port: commands reached the unit"
exec 9>&-
wait "$hold_pid" || fail "the program that held the port failed: $(cat "$work/hold.out")"
hold_pid=""

if [ "$failures" -ne 0 ]; then
  echo "vizo_exe_test: $failures of the checks failed" >&2
  exit 1
fi
echo "vizo_exe_test: vizo.exe scanned, read, wrote and was refused missing and busy ports as expected"
