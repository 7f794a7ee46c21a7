#!/usr/bin/env bash
# The Wine of the Windows tree's tests, kept in the tree (WINDOWS_TREE/wineprefix):
#   tests/windows/wine.sh WINDOWS_TREE prefix   makes the prefix, once: a
#       prefix that is complete is kept (scripts/test-windows.sh makes it
#       while the tree builds)
#   tests/windows/wine.sh WINDOWS_TREE start    the prefix, the ports the
#       link tests open, and Wine's server for the tests (ctest's first step)
#   tests/windows/wine.sh WINDOWS_TREE stop     ends the server, and with it
#       every Windows program of the prefix (ctest's last step)
# No X display is needed, and Wine's noise is left out (WINEDEBUG=-all).
set -euo pipefail
tree=$(realpath "$1")
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEPREFIX=$tree/wineprefix WINEDEBUG=-all DISPLAY=
# Without a .NET or a browser engine to offer, Wine does not look for one,
# nor does it make menu entries for a desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

make_prefix() {
  # Wine notes the time of a finished set-up in the prefix; one that was
  # broken off is made again from the start.
  [ -f "$WINEPREFIX/.update-timestamp" ] && return 0
  rm -rf "$WINEPREFIX"
  "$wine" wineboot -i
  "$wineserver" -w
}

case "$2" in
  prefix) make_prefix ;;
  start)
    make_prefix
    # The ports of tests/link/serial_port_win32_test.cpp: COM40 a terminal
    # of its own (every open of /dev/ptmx is a new pseudo-terminal, a port
    # on which nothing answers), COM41 nothing, COM42 a device that is no
    # terminal.
    (cd "$WINEPREFIX/dosdevices" && rm -f com41 && ln -sfn /dev/ptmx com40 && ln -sfn /dev/null com42)
    # A server of the tests' own, in the foreground, so that it leads no
    # session: one that Wine starts by itself does, and the virtual
    # subwoofer's pseudo-terminal then becomes its controlling terminal,
    # whose hang-up at the unit's end it answers with a dump of every
    # object it holds. It ends 30 s after its last program at the latest,
    # should the stop step never come.
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -f -p30 </dev/null >/dev/null 2>&1 &
    server=$!
    # Up once its socket is there (a program started before would start a
    # server of its own); the server works in the folder of its socket.
    for _ in $(seq 600); do
      [ -S "/proc/$server/cwd/socket" ] || ! kill -0 "$server" 2>/dev/null && break
      sleep 0.05
    done
    if [ ! -S "/proc/$server/cwd/socket" ]; then
      echo "wine.sh: Wine's server did not start" >&2
      exit 1
    fi
    # Wine's own programs (services, the drivers' host, ...) start with the
    # first Windows program and last as long as the server. Started here,
    # they hold no test's output open, which ctest would wait for.
    "$wine" cmd /c exit </dev/null >/dev/null 2>&1
    ;;
  stop) "$wineserver" -k 2>/dev/null || true ;;
  *)
    echo "usage: tests/windows/wine.sh WINDOWS_TREE prefix|start|stop" >&2
    exit 2
    ;;
esac
