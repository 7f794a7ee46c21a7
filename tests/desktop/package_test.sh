#!/usr/bin/env bash
# `cpack -G DEB` of this build tree: the .deb holds exactly the files listed
# below, declares the libraries dpkg-shlibdeps found, carries no maintainer
# scripts and no desktop caches (the desktop's packages refresh them by
# trigger), passes lintian without an error and its AppStream metainfo
# passes appstreamcli.
#   package_test.sh BUILD_DIR VERSION
# In ./test.sh it packages the AddressSanitizer tree: that checks the
# packaging, not the release programs (README, "Installing"). cpack builds
# whatever of the tree is not built yet before it installs.
set -euo pipefail
build=$1
version=$2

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
  "-rw-r--r-- root/root ./usr/share/applications/vizo-setup.desktop"
  "-rw-r--r-- root/root ./usr/share/doc/vizo-setup/changelog.gz"
  "-rw-r--r-- root/root ./usr/share/doc/vizo-setup/copyright"
  "-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/vizo-setup.svg"
  "-rw-r--r-- root/root ./usr/share/metainfo/vizo-setup.metainfo.xml"
  "-rw-r--r-- root/root ./usr/share/mime/packages/vizo-setup.xml"
)
for size in 16 22 24 32 48 64 128 256 512; do
  expected+=("-rw-r--r-- root/root ./usr/share/icons/hicolor/${size}x${size}/apps/vizo-setup.png")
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
has_dependency libqt6svg6 "libqt6svg6*" || fail "Depends lacks libqt6svg6: $depends"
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

# lintian, as for any package: errors fail the test; warnings and hints are
# printed for the log. It checks among much else that the programs are
# stripped, that copyright and changelog are where Debian wants them, and the
# menu entry, icons and MIME type. Nothing is suppressed.
if ! lintian --fail-on error --tag-display-limit 0 --display-info "$deb" >"$work/lintian.log" 2>&1; then
  fail "lintian found errors"
fi
grep -v '^running with root privileges' "$work/lintian.log" || true
# Every program has its manual, and man reads each without a complaint.
if grep -E 'no-manual-page|manpage-' "$work/lintian.log" >&2; then
  fail "lintian finds fault with the man pages"
fi

# AppStream: the metainfo in its installed tree, with the menu entry its
# launchable names. Warnings fail, but for one: the component id is the
# menu entry's name (as the icon's and the window class's are), not a
# reverse domain name, as the project owns no domain to build one from.
if ! appstreamcli validate-tree --no-net --override=cid-desktopapp-is-not-rdns=info "$work/root" >"$work/appstream.log" 2>&1; then
  cat "$work/appstream.log" >&2
  fail "appstreamcli validate-tree"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "vizo-setup_${version}: contents, control, lintian and AppStream as expected"
