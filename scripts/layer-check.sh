#!/usr/bin/env bash
# Checks every #include of the source tree against the layer graph that
# CONTRIBUTING.md writes down (the block between its "layer graph" markers):
#  - a file of a layer includes headers of its own layer and of the layers
#    the graph allows it, nothing else of ours;
#  - a file of a Qt-free layer includes no Qt header (<Q...>) and no header
#    of ours that includes one;
#  - every top-level folder that holds C++ files is in the graph.
# Every form of include is read as the compiler finds it: "model/x.h",
# <model/x.h>, "../model/x.h" and a file beside the includer alike.
# Each include that breaks a rule is named with its file and line; the exit
# status is then 1. Plain text work over the files, done in a second or two.
#   scripts/layer-check.sh [ROOT]     ROOT defaults to this repository
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

if [ ! -f CONTRIBUTING.md ]; then
  echo "layer-check: no CONTRIBUTING.md in $(pwd)" >&2
  exit 2
fi
# The graph's lines: "layer: allowed layers" or "qt-free: layers"; "*" allows
# every layer.
graph=$(sed -n '/<!-- layer graph -->/,/<!-- end of layer graph -->/p' CONTRIBUTING.md |
  grep -E '^[a-z*-]+:' || true)
if [ -z "$graph" ]; then
  echo "layer-check: CONTRIBUTING.md has no layer graph between <!-- layer graph --> markers" >&2
  exit 2
fi

mapfile -t layers < <(printf '%s\n' "$graph" | sed -n 's/^\([a-z]*\):.*/\1/p' | grep -vx 'qt-free')
files=()
status=0
for dir in */; do
  dir=${dir%/}
  [ -d "$dir" ] || continue
  case "$dir" in build | build-*) continue ;; esac
  mapfile -t found < <(find "$dir" \( -name '*.cpp' -o -name '*.h' \) -type f | sort)
  [ ${#found[@]} -eq 0 ] && continue
  # A loop, not "printf | grep -q": grep leaves at the first match, and the
  # printf still writing then dies of SIGPIPE, which pipefail takes for a miss.
  known=0
  for layer in "${layers[@]}"; do [ "$layer" = "$dir" ] && known=1; done
  if [ "$known" -eq 0 ]; then
    echo "layer-check: $dir/ holds C++ files but is not in the layer graph of CONTRIBUTING.md" >&2
    status=1
  fi
  files+=("${found[@]}")
done
[ ${#files[@]} -eq 0 ] && exit "$status"

# Every include line as "file<TAB>line<TAB>text", then one awk pass judges
# them all; it first learns which of our headers include Qt. An include is
# found as the compiler finds it, in each form: "x.h" beside the including
# file first, then (as <x.h> does) from the source root, which every library
# exports as its include path; "../model/x.h" and <model/x.h> are model's.
list=$(mktemp)
trap 'rm -f "$list"' EXIT
printf '%s\n' "${files[@]}" >"$list"
violations=$(grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "${files[@]}" |
  sed -E 's/^([^:]*):([0-9]+):(.*)$/\1\t\2\t\3/' |
  awk -F'\t' -v graph="$graph" -v list="$list" '
    # A path with "." and ".." taken out; "" when it leaves the root.
    function normal(path,    parts, n, i, out, depth, k) {
      n = split(path, parts, "/")
      depth = 0
      for (i = 1; i <= n; ++i) {
        if (parts[i] == "" || parts[i] == ".") continue
        if (parts[i] == "..") {
          if (depth == 0) return ""
          --depth
          continue
        }
        kept[++depth] = parts[i]
      }
      out = ""
      for (k = 1; k <= depth; ++k) out = out (k > 1 ? "/" : "") kept[k]
      return out
    }
    BEGIN {
      while ((getline f < list) > 0) ours[f] = 1
      n = split(graph, rows, "\n")
      for (i = 1; i <= n; ++i) {
        name = rows[i]; sub(/:.*/, "", name)
        items_list = rows[i]; sub(/^[^:]*:/, "", items_list)
        m = split(items_list, items, /[[:space:]]+/)
        if (name == "qt-free") {
          for (j = 1; j <= m; ++j) if (items[j] != "") qtFree[items[j]] = 1
          continue
        }
        known[name] = 1
        allowedText[name] = items_list
        for (j = 1; j <= m; ++j) if (items[j] != "") allowed[name, items[j]] = 1
      }
    }
    {
      file[NR] = $1; line[NR] = $2; text[NR] = $3
      if ($3 ~ /include[[:space:]]*<Q/) qtHeader[$1] = 1
    }
    END {
      for (r = 1; r <= NR; ++r) {
        f = file[r]; layer = f; sub(/\/.*/, "", layer)
        t = text[r]
        angle = t ~ /include[[:space:]]*</
        if (angle && t ~ /include[[:space:]]*<Q/) {
          if (layer in qtFree) printf "%s:%s: %s: %s/ is Qt-free\n", f, line[r], t, layer
          continue
        }
        header = t
        if (angle) {
          sub(/^[^<]*</, "", header); sub(/>.*$/, "", header)
        } else {
          sub(/^[^"]*"/, "", header); sub(/".*$/, "", header)
        }
        # Where the compiler finds it: beside the file (quoted form only),
        # else from the source root.
        resolved = ""
        if (!angle) {
          dir = f; sub(/\/[^\/]*$/, "", dir)
          beside = normal(dir "/" header)
          if (beside in ours) resolved = beside
        }
        if (resolved == "") resolved = normal(header)
        if (resolved !~ /\//) continue
        target = resolved; sub(/\/.*/, "", target)
        if (!(target in known)) continue
        if (target != layer && !((layer, target) in allowed) && !((layer, "*") in allowed)) {
          may = allowedText[layer]; gsub(/^[[:space:]]+|[[:space:]]+$/, "", may)
          printf "%s:%s: %s: %s/ may include %s, not %s/\n", f, line[r], t, layer,
                 (may == "" ? "no other layer" : may), target
        }
        if ((layer in qtFree) && (resolved in qtHeader))
          printf "%s:%s: %s: %s/ is Qt-free, and %s includes Qt\n", f, line[r], t, layer, resolved
      }
    }')
if [ -n "$violations" ]; then
  echo "Includes the layer graph of CONTRIBUTING.md does not allow:" >&2
  printf '%s\n' "$violations" | sed 's/^/  /' >&2
  status=1
fi
exit "$status"
