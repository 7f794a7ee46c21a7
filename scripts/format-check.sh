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
present=()
for f in "${files[@]}"; do
  [ -f "$f" ] && present+=("$f")
done
# One run over every file (a run per file takes minutes on a busy machine);
# each place that differs is reported as "file:line:col: error: ...".
unformatted=()
if [ ${#present[@]} -gt 0 ]; then
  status=0
  report=$("$formatter" --style=file --dry-run -Werror "${present[@]}" 2>&1) || status=$?
  mapfile -t unformatted < <(printf '%s\n' "$report" |
    sed -n 's/^\(.*\):[0-9][0-9]*:[0-9][0-9]*: error: .*clang-format-violations.*$/\1/p' | sort -u)
  if [ "$status" -ne 0 ] && [ ${#unformatted[@]} -eq 0 ]; then
    # It failed for another reason (a bad .clang-format, an unreadable file).
    printf '%s\n' "$report" >&2
    exit 2
  fi
fi
if [ ${#unformatted[@]} -eq 0 ]; then
  exit 0
fi
echo "Not formatted (${#unformatted[@]} files):" >&2
printf '  %s\n' "${unformatted[@]}" >&2
echo "Fix with:" >&2
echo "  $formatter -i --style=file ${unformatted[*]}" >&2
echo "or for the whole tree: scripts/format-check.sh --fix" >&2
exit 1
