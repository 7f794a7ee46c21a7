#!/usr/bin/env bash
# Checks that every tracked C++ file is formatted as .clang-format says
# (clang-format 14). Lists the files that are not and prints the command that
# formats them; exits non-zero in that case. With --fix it formats them.
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=${CLANG_FORMAT:-clang-format-14}
if ! command -v "$formatter" >/dev/null 2>&1; then
  echo "$formatter is missing (scripts/install-deps.sh installs it)" >&2
  exit 2
fi
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.hpp' '*.cc')
if [ "${1:-}" = "--fix" ]; then
  [ ${#files[@]} -eq 0 ] || "$formatter" -i --style=file "${files[@]}"
  exit 0
fi
unformatted=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  if ! "$formatter" --style=file --dry-run -Werror "$f" >/dev/null 2>&1; then
    unformatted+=("$f")
  fi
done
if [ ${#unformatted[@]} -eq 0 ]; then
  exit 0
fi
echo "Not formatted (${#unformatted[@]} files):" >&2
printf '  %s\n' "${unformatted[@]}" >&2
echo "Fix with:" >&2
echo "  $formatter -i --style=file ${unformatted[*]}" >&2
echo "or for the whole tree: scripts/format-check.sh --fix" >&2
exit 1
