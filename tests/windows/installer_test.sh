#!/usr/bin/env bash
# The installer under Wine, as an administrator would run it:
#   install    msiexec /i /qn puts both programs (the stripped builds) in
#              Program Files\VIZO Set-up, the window in the Start menu, and
#              .qsp files with the window: the command the association holds
#              starts the installed window on a preset file, which opens it
#              and shows its values
#   uninstall  msiexec /x /qn takes all of it away again: the files, the
#              menu entry, the association and the entry of the installed
#              programs; nothing is left in the prefix that was not there
#              before
#
#   tests/windows/installer_test.sh WINDOWS_TREE MSI
#
# Run by ctest in WINDOWS_TREE alone (RUN_SERIAL), since it changes the Wine
# prefix that the other tests share and looks at all of it.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
win=$(realpath "$1")
msi=$(realpath "$2")
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEPREFIX=$win/wineprefix WINEDEBUG=-all DISPLAY=
# Wine makes no menu entries of the user's desktop (wine.sh).
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
staged=$win/desktop/windows/msi
if [ ! -d "$WINEPREFIX/dosdevices" ]; then
  echo "installer_test: no Wine prefix in $win (run by ctest there, whose first step makes it)" >&2
  exit 1
fi

# The product's codes, from the package itself.
msi_property() { msiinfo export "$msi" Property | tr -d '\r' | awk -F'\t' -v name="$1" '$1 == name { print $2 }'; }
product_code=$(msi_property ProductCode)
upgrade_code=$(msi_property UpgradeCode)

work=$(mktemp -d /tmp/vizo-wine-msi-XXXXXX)
cleanup() {
  # Nothing of this test stays in the shared prefix, whatever failed.
  "$wine" msiexec /x "$(windows_path "$msi")" /qn >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# A Linux path as Windows programs see it (Z:\...).
windows_path() { "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
failures=0
fail() {
  echo "installer_test: FAIL: $*" >&2
  failures=$((failures + 1))
}
# The default value of a registry key, or nothing when there is no such key.
reg_default() {
  "$wine" reg query "$1" /ve 2>/dev/null | tr -d '\r' | sed -n 's/^.*REG_SZ[[:space:]]*//p'
}
# Every file (with its size) and folder of the prefix's C: drive but Wine's
# temporary ones, and the installer's cache folder, which Windows always
# has: what an install may change.
snapshot() {
  (cd "$WINEPREFIX/drive_c" && find . -path './windows/temp' -prune -o -path './users/*/Temp' -prune \
    -o -path './users/*/AppData/Local/Temp' -prune -o -type f -printf 'f %s %p\n' -o -type d -printf 'd %p\n' |
    grep -vxF 'd ./windows/Installer' | sort)
}
# The whole registry as text (regedit exports it as UTF-16).
registry() {
  "$wine" regedit /E "$(windows_path "$work")\\$1.reg" >/dev/null 2>&1
  iconv -f UTF-16 -t UTF-8 "$work/$1.reg" >"$work/$1.txt"
}

snapshot >"$work/files-before"
registry registry-before

# ---- install
code=0
"$wine" msiexec /i "$(windows_path "$msi")" /qn >"$work/install.out" 2>&1 || code=$?
[ "$code" = 0 ] || fail "install: msiexec /i exit code $code: $(tr -d '\r' <"$work/install.out")"
folder="$WINEPREFIX/drive_c/Program Files/VIZO Set-up"
for program in vizo-setup.exe vizo.exe; do
  cmp -s "$folder/$program" "$staged/$program" || fail "install: $program is not in $folder as built"
done
menu=$(find "$WINEPREFIX/drive_c" -path '*/Start Menu/Programs/VIZO Set-up.lnk' 2>/dev/null | head -n 1)
[ -n "$menu" ] || fail "install: no \"VIZO Set-up\" in the Start menu"
[ "$(reg_default 'HKCR\.qsp')" = "VIZO.PresetFile" ] || fail "install: .qsp is not a VIZO preset file: $(reg_default 'HKCR\.qsp')"
command=$(reg_default 'HKCR\VIZO.PresetFile\shell\open\command')
expected='"C:\Program Files\VIZO Set-up\vizo-setup.exe" "%1"'
[ "$command" = "$expected" ] || fail "install: a .qsp opens with $command, not $expected"
[ "$(reg_default 'HKCR\VIZO.PresetFile\DefaultIcon')" = 'C:\Program Files\VIZO Set-up\vizo-setup.exe,0' ] ||
  fail "install: a .qsp has no icon of the window"
"$wine" reg query "HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\\$product_code" /v DisplayName 2>/dev/null |
  grep -q 'REG_SZ[[:space:]]*VIZO Set-up' || fail "install: VIZO Set-up is not among the installed programs"

# ---- the installed window on a preset file, started as the association
# says, with a picture of the Setup column's volume (IDC_VOLUME) made
# instead of waiting for a person: two files that differ in that volume
# alone give two pictures, the same file twice the same picture. No unit
# answers on COM79.
exe=${command%% \"%1\"}
exe=${exe#\"}
exe=${exe%\"}
open_in_window() {
  local file=$1 picture=$2
  code=0
  # On the platform it ships with, Windows' own, which Wine draws without a
  # display.
  (cd "$work" && "$wine" "$exe" --port COM79 --screenshot "$picture" --control 1164 "$file") >"$work/window.out" 2>&1 ||
    code=$?
  [ "$code" = 0 ] || fail "the window on $file: exit code $code: $(tr -d '\r' <"$work/window.out")"
  if grep -qi "can't open" "$work/window.out"; then fail "the window could not open $file: $(tr -d '\r' <"$work/window.out")"; fi
}
# The model's golden file (Setup volume 30 on line 6), under a name outside
# ASCII, and the same with another Setup volume.
cp "$here/../model/golden/startup.qsp" "$work/Zimmer ä.qsp"
awk 'NR == 6 { print "77\r"; next } { print }' "$work/Zimmer ä.qsp" >"$work/other.qsp"
cmp -s "$work/Zimmer ä.qsp" "$work/other.qsp" && fail "the second file is the same"
open_in_window 'Zimmer ä.qsp' a.png
open_in_window 'Zimmer ä.qsp' a2.png
open_in_window other.qsp b.png
cmp -s "$work/a.png" "$work/a2.png" || fail "the window shows one file two ways"
cmp -s "$work/a.png" "$work/b.png" && fail "the window shows the Setup volume of two files alike"

# ---- uninstall
code=0
"$wine" msiexec /x "$(windows_path "$msi")" /qn >"$work/uninstall.out" 2>&1 || code=$?
[ "$code" = 0 ] || fail "uninstall: msiexec /x exit code $code: $(tr -d '\r' <"$work/uninstall.out")"
snapshot >"$work/files-after"
registry registry-after
diff "$work/files-before" "$work/files-after" >"$work/files.diff" ||
  fail "uninstall: the prefix's files differ from before the install: $(head -n 20 "$work/files.diff")"
[ -z "$(reg_default 'HKCR\.qsp')" ] || fail "uninstall: .qsp is still a VIZO preset file"
# No value of the registry names the programs, the file type or the
# product (its codes also as Windows Installer writes them, each part
# reversed), and no value was added or changed, but where Wine keeps what
# it found of the machine and its own state. Empty keys may stay: the
# containers Windows Installer makes on first use.
python3 - "$work/registry-before.txt" "$work/registry-after.txt" "$product_code" "$upgrade_code" <<'PY' ||
import re, sys

def sections(path):
    out, name = {}, None
    for line in open(path, encoding="utf-8", errors="replace"):
        line = line.rstrip("\r\n")
        if line.startswith("["):
            name = line
            out.setdefault(name, set())
        elif line and name is not None:
            out[name].add(line)
    return out

def packed(guid):
    g = guid.strip("{}").replace("-", "")
    parts = [g[0:8], g[8:12], g[12:16]] + [g[i:i + 2] for i in range(16, 32, 2)]
    return "".join(p[::-1] for p in parts)

before, after = sections(sys.argv[1]), sections(sys.argv[2])
names = ["vizo", ".qsp", "qsp\\"]
for code in sys.argv[3:]:
    names += [code.strip("{}").lower(), packed(code).lower()]
volatile = re.compile(r"^\[HKEY_(LOCAL_MACHINE\\(Hardware|System\\CurrentControlSet\\(Control\\(DeviceClasses|Video|Class)|"
                      r"Enum|Hardware Profiles))|USERS\\[^\\]+\\Software\\Wine|CURRENT_USER\\Software\\Wine|"
                      r"LOCAL_MACHINE\\Software\\Wine)", re.I)
problems = []
for name, values in after.items():
    text = (name + "\n" + "\n".join(values)).lower()
    left = [n for n in names if n in text and n not in (name + "\n" + "\n".join(before.get(name, ()))).lower()]
    if left:
        problems.append(f"{name} names {left[0]}")
    elif not volatile.match(name) and values - before.get(name, set()):
        problems.append(f"{name} gained {sorted(values - before.get(name, set()))[0]}")
for p in problems[:10]:
    print(p)
sys.exit(1 if problems else 0)
PY
  fail "uninstall: the registry keeps what the install put there"

if [ "$failures" -ne 0 ]; then
  echo "installer_test: $failures of the checks failed" >&2
  exit 1
fi
echo "installer_test: installed silently with the files, menu entry and association in place, opened a preset file in the installed window, and uninstalled leaving nothing behind"
