#!/usr/bin/env bash
# vizo.exe under Wine against the virtual subwoofer. The unit's
# pseudo-terminal is a COM port of the Wine prefix (dosdevices/com63 links
# to it), as a USB adapter's port is on Windows. Checks, judged by what the
# programs print, the files they write and the units' wire logs:
#   scan     the unit is found on COM63 through VIZO_PORT_TEMPLATE
#   read     the file is byte for byte the Linux vizo's read of the same
#            unit, with the same commands on the wire
#   names    file names outside ASCII as arguments, files and in JSON
#   stdout   "-o -" and a text export to stdout give the bytes a file gets
#   marks    UTF-16 and UTF-8 text with a byte order mark read as plain
#   Windows  "/?" is --help; backups --help, vizo sim and a failed scan
#            name what Windows has
#   write    the unit ends up holding the file, with the same commands on
#            the wire as the Linux vizo's write of the same file to a
#            second unit like it; what it held before is kept as a backup
#            in %LOCALAPPDATA%
#   Ctrl-C   ends a live run with "#MQ$" and frees the port
#   missing  a COM port with nothing behind it
#   busy     a COM port that another program holds
#
#   tests/windows/vizo_exe_test.sh WINDOWS_TREE [LINUX_TREE]
#
# Run by ctest in WINDOWS_TREE (scripts/build.sh --windows), whose first
# step makes Wine's prefix and starts its server (wine.sh). LINUX_TREE
# holds vizo and vizo-sim: by default $VIZO_LINUX_TREE, or else build/.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
win=$(realpath "$1")
linux=$(realpath "${2:-${VIZO_LINUX_TREE:-$here/../../build}}")
vizo_exe=$win/cli/vizo.exe
hold_port=$win/tests/windows/hold_port.exe
vizo=$linux/cli/vizo
sim=$linux/sim/vizo-sim
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX=$win/wineprefix WINEDEBUG=-all DISPLAY=
# Wine makes no menu entries of the user's desktop (wine.sh). The names
# given to vizo.exe are UTF-8 here, as Wine is to read them.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" LC_ALL=C.UTF-8
for program in "$vizo" "$sim"; do
  if [ ! -x "$program" ]; then
    echo "vizo_exe_test: $program is missing (scripts/build.sh vizo vizo-sim, or VIZO_LINUX_TREE=another tree)" >&2
    exit 1
  fi
done
if [ ! -d "$WINEPREFIX/dosdevices" ]; then
  echo "vizo_exe_test: no Wine prefix in $win (run by ctest there, whose first step makes it)" >&2
  exit 1
fi

work=$(mktemp -d /tmp/vizo-wine-XXXXXX)
# The Linux vizo keeps its backups here, not in the user's home.
export XDG_DATA_HOME=$work/data
sims=()
hold_pid=""
run_pid=""
cleanup() {
  exec 9>&- 2>/dev/null || true
  [ -z "$run_pid" ] || kill -INT "$run_pid" 2>/dev/null || true
  [ -z "$hold_pid" ] || wait "$hold_pid" 2>/dev/null || true
  [ -z "$run_pid" ] || wait "$run_pid" 2>/dev/null || true
  for pid in "${sims[@]}"; do
    kill -INT "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -f "$WINEPREFIX"/dosdevices/com6[0-9]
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
# The commands that reached unit a (of $work/a.log) since the mark,
# timestamps left out.
mark=0
set_mark() { mark=$(wc -l <"$work/a.log"); }
commands_since_mark() { tail -n +"$((mark + 1))" "$work/a.log" | awk '{ $1 = ""; print substr($0, 2) }'; }
commands_of() { awk '{ $1 = ""; print substr($0, 2) }' "$1"; }

# start_unit NAME: a unit whose link is $work/NAME and whose wire log is
# $work/NAME.log; its pseudo-terminal's path goes to $slave. Unpaced, as in
# the Linux vizo's tests: at the line's true pace a settings block fills
# 475 ms of its 500 ms read window, too close for a loaded machine.
slave=""
start_unit() {
  "$sim" --link "$work/$1" --log "$work/$1.log" --no-pacing --latency 20 --restart-time 300 \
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
      echo "vizo_exe_test: the virtual subwoofer did not start: $(cat "$work/$1.err")" >&2
      exit 1
      ;;
  esac
}

# Unit a on COM63 and nothing else on COM60..COM69; unit b, as a is at the
# start, for the Linux vizo's write.
start_unit a
rm -f "$WINEPREFIX"/dosdevices/com6[0-9]
ln -s "$slave" "$WINEPREFIX/dosdevices/com63"
start_unit b

# ---- scan
VIZO_PORT_TEMPLATE='COM6%d' run_exe scan --json
expect_code "scan" 0 "$code"
python3 - "$work/out" <<'PY' || fail "scan: not the unit on COM63 and a missing COM60: $(cat "$work/out")"
import json, sys
doc = json.load(open(sys.argv[1]))
assert doc["found"] == {"port": 3, "path": "COM63", "model": "QS-KC+", "serial": "A12345678"}
assert {"port": 0, "path": "COM60", "result": "missing"}.items() <= doc["ports"][0].items()
PY

# ---- read
set_mark
run_linux read --port "$work/a" -o linux.qsp
expect_code "Linux read" 0 "$code"
commands_since_mark >"$work/linux-read.wire"
set_mark
run_exe read --port COM63 -o windows.qsp
expect_code "read" 0 "$code"
expect_in "read" "Saved the settings of QS-KC+ A12345678 to windows.qsp." "$work/out"
commands_since_mark >"$work/windows-read.wire"
cmp -s "$work/linux.qsp" "$work/windows.qsp" || fail "read: windows.qsp differs from the Linux vizo's linux.qsp"
cmp -s "$work/linux-read.wire" "$work/windows-read.wire" ||
  fail "read: other commands on the wire: $(paste -sd' ' "$work/windows-read.wire") instead of $(paste -sd' ' "$work/linux-read.wire")"
[ "$(paste -sd' ' "$work/windows-read.wire")" = '#SN$ #DP$' ] ||
  fail "read: the wire shows $(paste -sd' ' "$work/windows-read.wire")"

# ---- names outside ASCII, as arguments and as files: a read saved under
# one, shown, compared and named back in JSON as it was given
for name in 'Réglages № 1 – 日本.qsp' 'Mike’s sub.qsp' '€ 5.qsp'; do
  run_exe read --port COM63 -o "$name"
  expect_code "read to \"$name\"" 0 "$code"
  cmp -s "$work/$name" "$work/linux.qsp" || fail "read: \"$name\" is not the Linux vizo's read: $(ls "$work")"
  run_exe show "$name"
  expect_code "show \"$name\"" 0 "$code"
  run_exe diff linux.qsp "$name" --json
  expect_code "diff linux.qsp \"$name\"" 0 "$code"
  python3 - "$work/out" "$name" <<'PY' || fail "diff --json: not the name \"$name\": $(cat "$work/out")"
import json, sys
assert json.load(open(sys.argv[1], encoding="utf-8"))["b"]["file"] == sys.argv[2]
PY
done

# ---- bytes on stdout as in a file: "-o -" and a text export through ">"
# give what -o FILE gives, byte for byte as on Linux
run_exe read --port COM63 -o -
expect_code "read -o -" 0 "$code"
cmp -s "$work/out.crlf" "$work/linux.qsp" ||
  fail "read -o -: $(wc -c <"$work/out.crlf") bytes on stdout, not the $(wc -c <"$work/linux.qsp") of the Linux vizo's file"
awk 'NR >= 300 && NR < 340 { print "-12.500000\r"; next } { print }' "$work/linux.qsp" >"$work/measured.qsp"
run_linux response export measured.qsp -o linux.frd
run_exe response export measured.qsp -o windows.frd
expect_code "response export -o" 0 "$code"
run_exe response export measured.qsp
expect_code "response export to stdout" 0 "$code"
cmp -s "$work/windows.frd" "$work/linux.frd" || fail "response export -o: not the Linux vizo's file"
cmp -s "$work/out.crlf" "$work/linux.frd" || fail "response export to stdout: not what -o writes"

# ---- text that Windows tools write: a preset file in UTF-16 with its byte
# order mark (PowerShell 5.1's ">") and in UTF-8 with one (Notepad) shows as
# the plain file does
run_exe show linux.qsp
cp "$work/out" "$work/show-plain"
python3 - "$work/linux.qsp" "$work" <<'PY'
import sys
text = open(sys.argv[1], "rb").read().decode("ascii")
open(sys.argv[2] + "/utf16.qsp", "wb").write(text.encode("utf-16"))  # with its mark
open(sys.argv[2] + "/utf8bom.qsp", "wb").write(b"\xef\xbb\xbf" + text.encode("ascii"))
PY
for file in utf16.qsp utf8bom.qsp; do
  run_exe show "$file"
  expect_code "show $file" 0 "$code"
  sed "s/$file/linux.qsp/" "$work/out" | cmp -s - "$work/show-plain" || fail "show $file: $(cat "$work/out")"
done

# ---- Windows' own words: "/?" is --help, the backups' folder is
# %LOCALAPPDATA%'s, the virtual subwoofer is Linux's, and a scan of the
# machine's ports names them as COM ports
run_exe --help
cp "$work/out" "$work/help"
run_exe /?
expect_code "/?" 0 "$code"
cmp -s "$work/out" "$work/help" || fail "/? is not --help: $(head -n 3 "$work/out")"
run_exe backups --help
expect_code "backups --help" 0 "$code"
expect_in "backups --help" '%LOCALAPPDATA%\vizo\backups\MODEL-SERIAL\' "$work/out"
grep -q XDG_DATA_HOME "$work/out" && fail "backups --help names XDG_DATA_HOME: $(cat "$work/out")"
run_exe sim
expect_code "sim" 2 "$code"
expect_in "sim" "vizo: the virtual subwoofer (vizo sim) runs on Linux only" "$work/err"
run_exe scan
expect_code "a scan of COM1..COM50" 1 "$code"
expect_in "a scan of COM1..COM50" "vizo: no unit answered on COM1 to COM50" "$work/err"

# ---- write with verification of two changed values (the volume of "4 -
# Custom" and the low pass frequency of "1 - Theater"): vizo.exe to unit a,
# and at the same time the Linux vizo to unit b.
awk 'NR == 142 { print "33\r"; next } NR == 41 { print "90\r"; next } { print }' "$work/linux.qsp" >"$work/changed.qsp"
cmp -s "$work/linux.qsp" "$work/changed.qsp" && fail "write: the changed file is the same"
localappdata=$(find "$WINEPREFIX/drive_c/users" -mindepth 3 -maxdepth 3 -path '*/AppData/Local' | head -n 1)
rm -rf "${localappdata:?}/vizo"
(cd "$work" && exec "$vizo" write changed.qsp --port "$work/b") >"$work/linux-write.out" 2>&1 &
linux_write=$!
set_mark
run_exe write changed.qsp --port COM63
expect_code "write" 0 "$code"
expect_in "write" "Wrote changed.qsp to QS-KC+ A12345678 on COM63: every byte of the block read back as written from the unit's working memory, then \"#XS\$\" (save) was sent." "$work/out"
expect_in "write" "after its restart it gave back every value as written." "$work/out"
expect_in "write" "The unit's settings before the write are kept in C:\\users\\" "$work/out"
commands_since_mark >"$work/windows-write.wire"
cat "$work/out" "$work/err" >"$work/windows-write.out"
grep -qxF '#XS$' "$work/windows-write.wire" || fail "write: no \"#XS\$\" on the wire: $(paste -sd' ' "$work/windows-write.wire")"
run_linux diff --device changed.qsp --port "$work/a"
expect_code "the unit after the write (vizo diff --device)" 0 "$code"
mapfile -t backups < <(find "$localappdata/vizo/backups/QS-KC+-A12345678" -name '*.qsp' 2>/dev/null)
if [ ${#backups[@]} -ne 1 ]; then
  fail "write: ${#backups[@]} backups in $localappdata/vizo/backups/QS-KC+-A12345678, expected 1"
else
  cmp -s "${backups[0]}" "$work/linux.qsp" || fail "write: the backup is not the unit's settings before the write"
fi
wait "$linux_write" || fail "Linux write: exit code $? ($(cat "$work/linux-write.out"))"
commands_of "$work/b.log" >"$work/linux-write.wire"
cmp -s "$work/linux-write.wire" "$work/windows-write.wire" ||
  fail "write: other commands on the wire: $(paste -sd' ' "$work/windows-write.wire") instead of $(paste -sd' ' "$work/linux-write.wire") (vizo.exe said: $(cat "$work/windows-write.out"))"

# ---- Ctrl-C in a live run: the console's handler stops it, "#MQ$" goes out
# and the port is free again. (Wine gives a SIGINT to a console program as
# Ctrl-C.)
set_mark
(cd "$work" && exec "$wine" "$vizo_exe" measure --mode auto --port COM63) >"$work/run.out" 2>"$work/run.err" &
run_pid=$!
for _ in $(seq 600); do
  commands_since_mark | grep -qxF '#GS$' && break
  kill -0 "$run_pid" 2>/dev/null || break
  sleep 0.05
done
commands_since_mark | grep -qxF '#GS$' || fail "Ctrl-C: the run did not begin: $(paste -sd' ' <(commands_since_mark))"
kill -INT "$run_pid"
code=0
wait "$run_pid" || code=$?
run_pid=""
tr -d '\r' <"$work/run.out" >"$work/out"
tr -d '\r' <"$work/run.err" >"$work/err"
expect_code "Ctrl-C" 0 "$code"
expect_in "Ctrl-C" 'Run stopped ("#MQ$" sent)' "$work/out"
[ "$(commands_since_mark | tail -n 1)" = '#MQ$' ] ||
  fail "Ctrl-C: the wire ends with $(commands_since_mark | tail -n 1), not #MQ\$"
run_exe read --port COM63
expect_code "a read after Ctrl-C" 0 "$code"

# ---- a missing port
set_mark
run_exe read --port COM61
expect_code "missing port" 1 "$code"
expect_in "missing port" "vizo: no unit answered on COM61 (COM61: no such port (" "$work/err"
[ -z "$(commands_since_mark)" ] || fail "missing port: commands reached the unit"

# ---- a busy port: another program holds COM63
mkfifo "$work/hold.in"
(cd "$work" && exec "$wine" "$hold_port" COM63 <hold.in >hold.out 2>&1) &
hold_pid=$!
exec 9>"$work/hold.in"
for _ in $(seq 600); do
  grep -q holding "$work/hold.out" 2>/dev/null && break
  sleep 0.05
done
expect_in "holding the port" "holding COM63" "$work/hold.out"
set_mark
run_exe read --port COM63
expect_code "busy port" 1 "$code"
expect_in "busy port" "vizo: no unit answered on COM63 (COM63: in use by another program)" "$work/err"
VIZO_PORT_TEMPLATE='COM6%d' run_exe scan
expect_code "scan of a busy port" 1 "$code"
expect_in "scan of a busy port" "port 3  COM63  busy  (COM63: in use by another program)" "$work/out"
[ -z "$(commands_since_mark)" ] || fail "busy port: commands reached the unit"
exec 9>&-
wait "$hold_pid" || fail "the program that held the port failed: $(cat "$work/hold.out")"
hold_pid=""

if [ "$failures" -ne 0 ]; then
  echo "vizo_exe_test: $failures of the checks failed" >&2
  exit 1
fi
echo "vizo_exe_test: vizo.exe scanned, read, wrote, stopped a run on Ctrl-C and was refused missing and busy ports as expected"
