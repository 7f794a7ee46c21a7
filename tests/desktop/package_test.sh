#!/usr/bin/env bash
# `cpack -G DEB` of this build tree: the .deb holds exactly the files listed
# below, declares the libraries dpkg-shlibdeps found, carries no maintainer
# scripts and no desktop caches (the desktop's packages refresh them by
# trigger), passes lintian at its most pedantic (no error, and none of the
# tags of hardening or stripping), its AppStream metainfo and menu entry
# pass appstreamcli (pedantic) and desktop-file-validate with nothing to
# say, and installed over the release before it (the one whose desktop
# files were named vizo-setup) it leaves none of that release's files.
#   package_test.sh BUILD_DIR VERSION APP_ID
# The tree is one built as a release is (scripts/build.sh --package in
# ./test.sh): the tags are about the programs themselves. cpack builds
# whatever of the tree is not built yet before it installs.
set -euo pipefail
build=$1
version=$2
id=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! (cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack -G DEB" >&2
  exit 1
fi
deb=$work/out/vizo-setup_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$deb" ]; then
  ls -l "$work/out" >&2
  echo "FAIL: no $(basename "$deb")" >&2
  exit 1
fi

# Contents: every file with its mode and owner, nothing else (a stray build
# tool, a cache written at staging, a file under /usr/local would show here).
expected=(
  "-rwxr-xr-x root/root ./usr/bin/vizo"
  "-rwxr-xr-x root/root ./usr/bin/vizo-setup"
  "-rwxr-xr-x root/root ./usr/bin/vizo-sim"
  "-rw-r--r-- root/root ./usr/share/applications/$id.desktop"
  "-rw-r--r-- root/root ./usr/share/doc/vizo-setup/changelog.gz"
  "-rw-r--r-- root/root ./usr/share/doc/vizo-setup/copyright"
  "-rw-r--r-- root/root ./usr/share/doc/vizo-setup/json.md"
  "-rw-r--r-- root/root ./usr/share/doc/vizo-setup/vizo.schema.json"
  "-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/$id.svg"
  "-rw-r--r-- root/root ./usr/share/metainfo/$id.metainfo.xml"
  "-rw-r--r-- root/root ./usr/share/mime/packages/$id.xml"
)
for size in 16 22 24 32 48 64 128 256 512; do
  expected+=("-rw-r--r-- root/root ./usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
# Each program's man page and its bash, zsh and fish completions.
for program in vizo vizo-setup vizo-sim; do
  expected+=(
    "-rw-r--r-- root/root ./usr/share/man/man1/$program.1.gz"
    "-rw-r--r-- root/root ./usr/share/bash-completion/completions/$program"
    "-rw-r--r-- root/root ./usr/share/zsh/vendor-completions/_$program"
    "-rw-r--r-- root/root ./usr/share/fish/vendor_completions.d/$program.fish"
  )
done
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort >"$work/files"
printf '%s\n' "${expected[@]}" | sort >"$work/expected"
if ! diff -u "$work/expected" "$work/files" >"$work/files.diff"; then
  cat "$work/files.diff" >&2
  fail "the package's files differ from the list (- expected, + in the package)"
fi
# Directories the way Debian has them, whatever the umask of the build.
dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root") { print }' >"$work/dirs"
if [ -s "$work/dirs" ]; then
  cat "$work/dirs" >&2
  fail "directories other than drwxr-xr-x root/root"
fi

# Control: what was built, with dependencies computed from the programs
# (Qt, the C++ and C libraries, each with a lowest version), and the package
# of the SVG icon engine that Qt loads for the window's icon as a plugin.
control() { dpkg-deb -f "$deb" "$1"; }
[ "$(control Package)" = vizo-setup ] || fail "Package: $(control Package)"
[ "$(control Version)" = "$version" ] || fail "Version: $(control Version), not $version"
[ "$(control Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(control Architecture)"
[ -n "$(control Maintainer)" ] || fail "no Maintainer"
depends=$(control Depends)
IFS=, read -ra entries <<<"$depends"
has_dependency() { # NAME PATTERN: an entry of Depends on NAME matches PATTERN
  local entry
  for entry in "${entries[@]}"; do
    entry=${entry# }
    # shellcheck disable=SC2053 # $2 is a pattern
    [[ "${entry%% *}" == "$1" && "$entry" == $2 ]] && return 0
  done
  return 1
}
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
  has_dependency "$lib" "$lib (>= *)" || fail "Depends lacks $lib (>= ...): $depends"
done
# The window's icon is PNGs that Qt reads itself: no SVG library is needed.
! has_dependency libqt6svg6 "libqt6svg6*" || fail "Depends names libqt6svg6, which nothing uses: $depends"
# No maintainer scripts: nothing to run on install.
ctrl_files=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -v '/$' | sort | tr '\n' ' ')
[ "$ctrl_files" = "./control ./md5sums " ] || fail "control archive holds: $ctrl_files"

dpkg-deb -x "$deb" "$work/root"
# The stripped programs still run, from where the package puts them.
for program in vizo-setup vizo vizo-sim; do
  out=$(QT_QPA_PLATFORM=offscreen "$work/root/usr/bin/$program" --version 2>&1) || true
  [ "$out" = "$program $version" ] || fail "$program --version from the package: $out"
done
# The changelog's newest entry is this version.
changelog_version=$(zcat "$work/root/usr/share/doc/vizo-setup/changelog.gz" | dpkg-parsechangelog -l - -S Version)
[ "$changelog_version" = "$version" ] ||
  fail "desktop/changelog's newest entry is $changelog_version, the package $version"

# The programs as a release builds them (readelf): position-independent,
# every relocation bound at start and then read-only, and nothing kept that
# a stripped program does not need.
for program in vizo-setup vizo vizo-sim; do
  elf=$work/root/usr/bin/$program
  header=$(readelf -hW "$elf") dynamic=$(readelf -dW "$elf") segments=$(readelf -lW "$elf")
  sections=$(readelf -SW "$elf") symbols=$(readelf --dyn-syms -W "$elf")
  grep -q 'Type: *DYN' <<<"$header" || fail "$program is not position-independent"
  grep -qE 'FLAGS(_1)?.*\b(BIND_NOW|NOW)\b' <<<"$dynamic" || fail "$program is not bound at start (bindnow)"
  grep -q GNU_RELRO <<<"$segments" || fail "$program has no read-only relocations"
  kept=$(grep -oE '\.(comment|note|symtab|debug_[a-z]+)( |$)' <<<"$sections" | tr -d ' ' | sort -u | tr '\n' ' ' || true)
  [ -z "$kept" ] || fail "$program keeps $kept"
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program has no stack protector"
  grep -qE '__[a-z_]+_chk\b' <<<"$symbols" || fail "$program calls no fortified function"
done

# lintian, as for any package, at its most pedantic with the informational
# tags shown: errors fail the test, and so does any tag of hardening or of
# what a stripped program keeps; the rest is printed for the log. It checks
# among much else that copyright and changelog are where Debian wants them,
# and the menu entry, icons and MIME type. Nothing is suppressed.
if ! lintian --pedantic --display-info --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1; then
  fail "lintian found errors"
fi
grep -v '^running with root privileges' "$work/lintian.log" || true
if grep -E 'hardening-|binary-has-unneeded-section|unstripped-binary' "$work/lintian.log" >&2; then
  fail "lintian finds the programs built or stripped short of a release"
fi
# Every program has its manual, and man reads each without a complaint.
if grep -E 'no-manual-page|manpage-' "$work/lintian.log" >&2; then
  fail "lintian finds fault with the man pages"
fi

# AppStream: the metainfo in its installed tree, with the menu entry its
# launchable names, pedantically and with nothing overridden: not a hint.
if ! appstreamcli validate-tree --pedantic --no-net "$work/root" >"$work/appstream.log" 2>&1 ||
  grep -qE '^[EWIP]: ' "$work/appstream.log"; then
  cat "$work/appstream.log" >&2
  fail "appstreamcli validate-tree --pedantic"
fi
if ! desktop-file-validate "$work/root/usr/share/applications/$id.desktop" >"$work/desktop.log" 2>&1 ||
  [ -s "$work/desktop.log" ]; then
  cat "$work/desktop.log" >&2
  fail "desktop-file-validate"
fi

# An upgrade from the release before the id (1.0.1, whose menu entry, icon,
# MIME package and metainfo were named vizo-setup), in a scratch dpkg root:
# the new package takes the place of the old one, and nothing named by the
# old id stays behind to show a second menu entry or a stale component.
old=$work/old
mkdir -p "$old/DEBIAN" "$old/usr/share/applications" "$old/usr/share/metainfo" "$old/usr/share/mime/packages" \
  "$old/usr/share/icons/hicolor/scalable/apps" "$old/usr/share/icons/hicolor/48x48/apps" "$old/usr/bin"
printf 'Package: vizo-setup\nVersion: 1.0.1\nArchitecture: %s\nMaintainer: %s\nDescription: the release before\n' \
  "$(dpkg --print-architecture)" "$(control Maintainer)" >"$old/DEBIAN/control"
sed "s/Icon=$id/Icon=vizo-setup/" "$work/root/usr/share/applications/$id.desktop" \
  >"$old/usr/share/applications/vizo-setup.desktop"
sed "s/$id/vizo-setup/g" "$work/root/usr/share/metainfo/$id.metainfo.xml" \
  >"$old/usr/share/metainfo/vizo-setup.metainfo.xml"
cp "$work/root/usr/share/mime/packages/$id.xml" "$old/usr/share/mime/packages/vizo-setup.xml"
cp "$work/root/usr/share/icons/hicolor/scalable/apps/$id.svg" "$old/usr/share/icons/hicolor/scalable/apps/vizo-setup.svg"
cp "$work/root/usr/share/icons/hicolor/48x48/apps/$id.png" "$old/usr/share/icons/hicolor/48x48/apps/vizo-setup.png"
cp "$work/root/usr/bin/vizo" "$old/usr/bin/vizo"
dpkg-deb --root-owner-group -b "$old" "$work/old.deb" >/dev/null
target=$work/target
mkdir -p "$target/var/lib/dpkg/info" "$target/var/lib/dpkg/updates" "$target/var/lib/dpkg/triggers" "$target/var/log"
touch "$target/var/lib/dpkg/status" "$target/var/lib/dpkg/available"
# dpkg unpacks as root; fakeroot stands in for a user who is not.
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(fakeroot)
if ! "${as_root[@]}" dpkg --root="$target" --force-depends -i "$work/old.deb" >"$work/dpkg.log" 2>&1 ||
  ! "${as_root[@]}" dpkg --root="$target" --force-depends -i "$deb" >>"$work/dpkg.log" 2>&1; then
  cat "$work/dpkg.log" >&2
  fail "the package does not install over the release before it"
fi
[ "$(dpkg-query --root="$target" -W -f '${Version}' vizo-setup 2>/dev/null)" = "$version" ] ||
  fail "after the upgrade, vizo-setup is not at $version"
left=$(cd "$target" && find usr/share/applications usr/share/metainfo usr/share/mime usr/share/icons \
  -name 'vizo-setup.*' | sort | tr '\n' ' ')
[ -z "$left" ] || fail "the upgrade leaves the old id's files: $left"
for file in "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml" \
  "usr/share/icons/hicolor/48x48/apps/$id.png" "usr/bin/vizo-setup"; do
  [ -f "$target/$file" ] || fail "the upgrade did not install $file"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "vizo-setup_${version}: contents, control, hardening, lintian, AppStream and the upgrade as expected"
