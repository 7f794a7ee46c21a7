#!/usr/bin/env bash
# scripts/layer-check.sh against the repository (which keeps the graph of its
# CONTRIBUTING.md) and against a small tree with that same graph and one
# include of each kind the graph forbids: each is named with its file and
# line, and what the graph allows passes.
#   tests/scripts/layer_check_test.sh SOURCE_ROOT
set -euo pipefail
root=$(cd "${1:?usage: layer_check_test.sh SOURCE_ROOT}" && pwd)
check="$root/scripts/layer-check.sh"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! out=$("$check" "$root" 2>&1); then
  fail "the repository breaks its own layer graph:"
  echo "$out" >&2
fi

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cp "$root/CONTRIBUTING.md" "$tree/"
mkdir -p "$tree"/{model,link,sim,plot,cli,app,tests/model,extra}
printf '#pragma once\n#include <vector>\n' >"$tree/model/record.h"
printf '#pragma once\n#include "model/record.h"\n' >"$tree/link/port.h"
printf '#pragma once\n#include <QWidget>\n' >"$tree/plot/graph.h"
printf '#pragma once\n#include <cmath>\n' >"$tree/plot/math.h"
printf '#pragma once\n#include "model/record.h"\n#include "app/window.h"\n' >"$tree/model/bad.h"
printf '#include "link/port.h"\n#include "plot/math.h"\n#include <QString>\n' >"$tree/cli/uses_qt.cpp"
printf '#include "plot/graph.h"\n' >"$tree/cli/uses_graph.cpp"
printf '#include "plot/graph.h"\n#include "link/port.h"\n' >"$tree/app/window.h"
printf '#include "app/window.h"\n#include "support/helper.h"\n' >"$tree/tests/model/record_test.cpp"
printf 'int main() {}\n' >"$tree/extra/tool.cpp"
# Every form a compiler takes: the angle form from the exported source root,
# a path up and across from the file's folder, a file beside it.
printf '#include <model/record.h>\n#include "../model/record.h"\n#include "./../sim/own.h"\n' >"$tree/sim/angle.cpp"
printf '#pragma once\n' >"$tree/sim/own.h"
printf '#include "own.h"\n#include <link/port.h>\n#include "../link/../model/record.h"\n' >"$tree/sim/beside.cpp"
printf '#include "../plot/graph.h"\n#include <plot/graph.h>\n#include "../app/window.h"\n' >"$tree/cli/relative.cpp"
printf '#include <model/record.h>\n#include "../model/record.h"\n#include "port.h"\n' >"$tree/link/forms.cpp"

status=0
out=$("$check" "$tree" 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "a tree with forbidden includes gave status $status, not 1"
expect() {
  grep -qF -- "$1" <<<"$out" || fail "not said: $1"
}
expect 'model/bad.h:3: #include "app/window.h": model/ may include no other layer, not app/'
expect 'cli/uses_qt.cpp:3: #include <QString>: cli/ is Qt-free'
expect 'cli/uses_graph.cpp:1: #include "plot/graph.h": cli/ is Qt-free, and plot/graph.h includes Qt'
expect 'extra/ holds C++ files but is not in the layer graph'
expect 'sim/angle.cpp:1: #include <model/record.h>: sim/ may include cmdline, not model/'
expect 'sim/angle.cpp:2: #include "../model/record.h": sim/ may include cmdline, not model/'
expect 'sim/beside.cpp:2: #include <link/port.h>: sim/ may include cmdline, not link/'
expect 'sim/beside.cpp:3: #include "../link/../model/record.h": sim/ may include cmdline, not model/'
expect 'cli/relative.cpp:1: #include "../plot/graph.h": cli/ is Qt-free, and plot/graph.h includes Qt'
expect 'cli/relative.cpp:2: #include <plot/graph.h>: cli/ is Qt-free, and plot/graph.h includes Qt'
expect 'cli/relative.cpp:3: #include "../app/window.h": cli/ may include'
# What the graph allows is not named.
for allowed in 'model/bad.h:2:' 'cli/uses_qt.cpp:1:' 'cli/uses_qt.cpp:2:' 'app/window.h:' \
  'tests/model/record_test.cpp:' 'link/port.h:' 'sim/angle.cpp:3:' 'sim/beside.cpp:1:' 'link/forms.cpp:'; do
  if grep -qE "^ *$allowed" <<<"$out"; then fail "named although allowed: $allowed"; fi
done

# Without a graph the check refuses to pass.
rm "$tree/CONTRIBUTING.md"
status=0
"$check" "$tree" >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "a tree without CONTRIBUTING.md gave status $status, not 2"

if [ "$failures" -ne 0 ]; then
  echo "--- what the check said about the small tree:" >&2
  echo "$out" >&2
  exit 1
fi
echo "layer check: the repository keeps its graph, and each kind of forbidden include is named"
