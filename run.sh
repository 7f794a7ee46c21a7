#!/usr/bin/env bash
# Installs what is missing, builds the programs (not the tests or the
# benchmarks; ./test.sh builds those), and starts the set-up tool.
# ./run.sh --demo starts it with the virtual subwoofer attached.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh vizo-setup vizo vizo-sim
app=build/app/vizo-setup
if [ ! -x "$app" ]; then
  echo "The main window is not built yet; nothing to start." >&2
  exit 1
fi
exec "$app" "$@"
