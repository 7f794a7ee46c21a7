#!/usr/bin/env bash
# What Windows reads from a program before it runs a line of it: its
# subsystem (vizo-setup.exe the GUI's, so that no console window stands
# behind the window; vizo.exe the console's), its icon, its version, and a
# manifest that asks for the current common controls, per-monitor DPI
# awareness and UTF-8 as its code page.
#   tests/windows/program_resources_test.sh OBJDUMP PROGRAM.exe VERSION gui|console
set -euo pipefail
objdump=$1
program=$2
version=$3
kind=$4
failures=0
fail() {
  echo "program_resources_test: FAIL: $*" >&2
  failures=$((failures + 1))
}
# The headers whole before grep reads them: grep -q stops at its match, and
# objdump's broken pipe would fail the pipeline.
headers=$("$objdump" -p "$program")
if [ "$kind" = gui ]; then subsystem='2[[:space:]]+\(Windows GUI\)'; else subsystem='3[[:space:]]+\(Windows CUI\)'; fi
grep -qE "^Subsystem[[:space:]]+0*$subsystem" <<<"$headers" ||
  fail "$program is not a program of the $kind subsystem: $(grep '^Subsystem' <<<"$headers")"

work=$(mktemp -d /tmp/vizo-resources-XXXXXX)
trap 'rm -rf "$work"' EXIT
# Resource types: 3 icon, 14 icon group, 16 version, 24 manifest.
wrestool --list "$program" >"$work/list"
for type in 3 14 16 24; do
  grep -q -- "--type=$type " "$work/list" || fail "$program has no resource of type $type: $(cat "$work/list")"
done
wrestool --extract --raw --type=14 "$program" >"$work/group" 2>/dev/null
# The resources as the program holds them (--raw; without it wrestool makes
# an .ico of the group). An icon group entry is 14 bytes after a 6-byte
# head; its first byte the width (0 for 256).
python3 - "$work/group" <<'PY' || fail "$program's icon has not the sizes Windows asks for"
import sys
data = open(sys.argv[1], "rb").read()
count = int.from_bytes(data[4:6], "little")
widths = sorted(data[6 + 14 * i] or 256 for i in range(count))
assert widths == [16, 24, 32, 48, 64, 128, 256], widths
PY
wrestool --extract --raw --type=24 "$program" >"$work/manifest"
for want in 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' '>PerMonitorV2, PerMonitor<' \
  '>UTF-8</activeCodePage>' 'level="asInvoker"'; do
  grep -qF -- "$want" "$work/manifest" || fail "the manifest lacks $want"
done
python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' "$work/manifest" ||
  fail "the manifest is no well-formed XML"
wrestool --extract --raw --type=16 "$program" >"$work/version"
for want in "FileVersion" "$version" "ProductName" "VIZO Set-up" "$(basename "$program")"; do
  python3 - "$work/version" "$want" <<'PY' || fail "the version information lacks \"$want\""
import sys
assert sys.argv[2].encode("utf-16-le") in open(sys.argv[1], "rb").read()
PY
done
if [ "$failures" -ne 0 ]; then
  echo "program_resources_test: $failures of the checks failed" >&2
  exit 1
fi
echo "program_resources_test: $program is a $kind program with its icon, version $version and manifest"
