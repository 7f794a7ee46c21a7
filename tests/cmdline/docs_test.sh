#!/usr/bin/env bash
# The man pages and shell completions the build made, against the programs:
#  - every option a man page names is in the program's --help (vizo: the
#    overview and every command's help) and the other way round;
#  - man finds nothing to warn about, run as lintian runs it;
#  - the bash completions load and offer commands, options, the values of
#    options, ports and preset files; the port list keeps the programs' rules;
#  - zsh and fish read theirs and complete, where they are installed, with
#    what each command and option is beside it;
#  - the man pages carry the date of the newest release of desktop/changelog,
#    and mandoc, as lintian's man check, finds nothing to say about them;
#  - vizo's page and --help name the page of vizo --json where it is
#    installed.
#   docs_test.sh DOCS_DIR VIZO VIZO_SIM [VIZO_SETUP]
set -euo pipefail
docs=$1
declare -A program=([vizo]=$2 [vizo-sim]=$3)
if [ $# -ge 4 ]; then program[vizo-setup]=$4; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
export LC_ALL=C.UTF-8
changelog=$(dirname "$0")/../../desktop/changelog

# The options a text names: "--name" and "-x", not "set-up" or "-13.0".
options() { grep -oE '(^|[^[:alnum:]-])--?[[:alpha:]][[:alnum:]-]*' | sed -E 's/^[^-]*//' | sort -u; }

# Every help text a program has: vizo's overview and each command's own
# (not vizo sim's, which is vizo-sim's).
helps() {
  local name=$1 path=${program[$1]} command
  QT_QPA_PLATFORM=offscreen "$path" --help
  [ "$name" = vizo ] || return 0
  sed -n '/^Commands:/,/^$/p' <("$path" --help) | sed -n 's/^  \([a-z]\+\( [a-z]\+\)\?\)   .*/\1/p' |
    while read -r command; do
      # shellcheck disable=SC2086 # a command is one or two words
      "$path" $command --help | sed -n "1{/^Usage: vizo $command/!q};p"
    done
}

for name in "${!program[@]}"; do
  page=$docs/man/$name.1
  if [ ! -f "$page" ] || [ ! -f "$page.gz" ]; then
    fail "$page(.gz) not made: build the ${name}-docs target"
    continue
  fi
  cmp -s <(zcat "$page.gz") "$page" || fail "$page.gz is not $page"
  MANWIDTH=1000 man --nh --nj -E ascii -l "$page" 2>&1 | options >"$work/man" ||
    fail "man cannot show $page"
  helps "$name" | options >"$work/help"
  [ -s "$work/help" ] || fail "$name: no options found in --help"
  if ! diff -u "$work/help" "$work/man" >"$work/diff"; then
    cat "$work/diff" >&2
    fail "$name: the options of --help (-) and of the man page (+) differ"
  fi
  # As lintian looks for a page's errors.
  warnings=$(MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns about $page: $warnings"

  # Dated as the release: the newest entry of the changelog.
  date=$(date -u -d "$(dpkg-parsechangelog -l "$changelog" -S Date)" +%Y-%m-%d)
  grep -q "^\.TH [^ ]* 1 \"$date\" " "$page" || fail "$page is not dated $date: $(grep '^\.TH' "$page")"
  if command -v mandoc >/dev/null; then
    lint=$(mandoc -T lint -W warning "$page" 2>&1) || true
    [ -z "$lint" ] || fail "mandoc: $lint"
  fi

  bash -n "$docs/bash/$name" || fail "bash cannot read $docs/bash/$name"
  if command -v zsh >/dev/null; then
    zsh -n "$docs/zsh/_$name" || fail "zsh cannot read $docs/zsh/_$name"
  fi
  if command -v fish >/dev/null; then
    fish -n "$docs/fish/$name.fish" || fail "fish cannot read $docs/fish/$name.fish"
  fi
done

# Completion on a line, in a folder with a preset file, another file and a
# subfolder: what bash would offer, sorted, on one line.
mkdir -p "$work/cwd/sub"
touch "$work/cwd/a.qsp" "$work/cwd/b.txt"
complete_bash() { # PROGRAM WORDS... (the last one is the word being completed)
  local name=$1
  shift
  (
    cd "$work/cwd"
    # shellcheck disable=SC1090
    source "$docs/bash/$name"
    COMP_WORDS=("$name" "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    "_${name//-/_}"
    [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
  )
}
declare -a cases=(
  "vizo re|read response restore"
  "vizo read --p|--port"
  "vizo read --o|--output"
  "vizo |backups diff eq help measure mute preset read response restore scan show sim volume write"
  "vizo --|--help --version"
  "vizo eq |export fit import"
  "vizo eq export a.qsp --format |apo rew"
  "vizo measure --mode |auto manual self"
  "vizo measure --cycles |"
  "vizo show |a.qsp sub"
  "vizo show -- |a.qsp sub"
  "vizo read -o |a.qsp sub"
  "vizo read --output = |a.qsp sub"
  "vizo read --output = a|a.qsp"
  "vizo eq import |a.qsp b.txt sub"
  "vizo eq fit a.qsp --target |a.qsp b.txt flat sub"
  "vizo eq fit a.qsp -o x.qsp --column 2 --cut-only |a.qsp sub"
  "vizo volume |"
  "vizo preset |0 1 2 3 4 5"
  "vizo eq export a.qsp --column |0 1 2 3 4 5 custom games jazz rock setup theater"
  "vizo eq import a.qsp a.qsp --if-blocks |first skip"
  "vizo -qv read --o|--output"
  "vizo help |backups diff eq help measure mute preset read response restore scan show sim volume write"
  "vizo help eq |export fit import"
  "vizo help response |export"
  "vizo help read |"
  "vizo --help eq |export fit import"
  "vizo sim --no|--no-mic --no-pacing --noise"
  "vizo sim --log |a.qsp b.txt sub"
  "vizo-sim --short-|--short-reply --short-status"
  "vizo-sim |"
)
if [ -n "${program[vizo-setup]:-}" ]; then
  cases+=(
    "vizo-setup --run |auto manual self"
    "vizo-setup --r|--run"
    "vizo-setup |a.qsp sub"
    "vizo-setup --screenshot |a.qsp b.txt sub"
  )
fi
for case in "${cases[@]}"; do
  line=${case%%|*}
  want=${case#*|}
  read -ra words <<<"$line"
  [[ $line == *" " ]] && words+=("")
  got=$(complete_bash "${words[@]}")
  [ "$got" = "${want:+$want }" ] || fail "bash: \"$line\" offers \"$got\", not \"$want\""
done

# The ports: USB adapters, then CDC devices, then the on-board ports whose
# UART is known, each with a driver; here from a made-up /sys/class/tty.
sys=$work/sys
for entry in ttyUSB0 ttyUSB1 ttyACM3 ttyS0 ttyS1 tty1; do mkdir -p "$sys/$entry"; done
for entry in ttyUSB0 ttyACM3 ttyS0 ttyS1 tty1; do mkdir -p "$sys/$entry/device/driver"; done
echo 4 >"$sys/ttyS0/type"
echo 0 >"$sys/ttyS1/type"
for name in vizo vizo-setup; do
  [ -n "${program[$name]:-}" ] || continue
  # shellcheck disable=SC1090
  ports=$(source "$docs/bash/$name" && "_${name//-/_}_ports" "$sys" | tr '\n' ' ')
  [ "$ports" = "/dev/ttyUSB0 /dev/ttyACM3 /dev/ttyS0 " ] || fail "$name's ports from $sys: $ports"
done

# What fish offers on a line, each "word<TAB>what it is", sorted, one a
# line.
complete_fish() {
  (cd "$work/cwd" && fish -c "source $docs/fish/vizo.fish; complete -C '$1'") | sort
}
if command -v fish >/dev/null; then
  got=$(complete_fish 'vizo eq export a.qsp --format ' | cut -f1 | tr '\n' ' ')
  [ "$got" = "apo rew " ] || fail "fish: vizo eq export a.qsp --format offers $got"
  got=$(complete_fish 'vizo re' | cut -f1 | tr '\n' ' ')
  [ "$got" = "read response restore " ] || fail "fish: vizo re offers $got"
  got=$(complete_fish 'vizo help eq ' | tr '\t\n' ': ')
  [ "$got" = "export:a column's eight EQ bands as filter text fit:fit a column's EQ bands to a target from the file's measured response import:take up to eight peaking filters into a column of a preset file " ] ||
    fail "fish: vizo help eq offers $got"
  got=$(complete_fish 'vizo preset ' | cut -f1 | tr '\n' ' ')
  [ "$got" = "0 1 2 3 4 5 " ] || fail "fish: vizo preset offers $got"
  got=$(complete_fish 'vizo sc' | tr '\t' ':')
  [ "$got" = "scan:find the unit: which port answered, its model and serial number" ] || fail "fish: vizo sc offers $got"
  got=$(complete_fish 'vizo read --p' | tr '\t' ':')
  [[ $got == "--port:use this serial port only (e.g. "* ]] || fail "fish: vizo read --p offers $got"
fi

# What zsh offers on a line: its completion function run as zsh runs it,
# with zsh's offering functions standing in to print what they are given:
# "word:what it is" for what it describes, the word alone otherwise.
complete_zsh() { # WORDS... (the last one is the word being completed)
  (cd "$work/cwd" || exit
    zsh -f -c '
    _describe() { local name=${@[-1]}; print -rl -- "${(@P)name}"; }
    compadd() { [[ $1 == -a ]] && print -rl -- "${(@P)2}"; }
    _files() { print -r -- "(files)"; }
    compset() { :; }
    words=("$@")
    CURRENT=$#
    PREFIX=${words[-1]}
    source "$0"' "$docs/zsh/_vizo" vizo "$@" || true) | sort | tr '\n' '|'
}
if command -v zsh >/dev/null; then
  declare -a zsh_cases=(
    "sc|scan:find the unit: which port answered, its model and serial number|"
    "eq |export:a column's eight EQ bands as filter text|fit:fit a column's EQ bands to a target from the file's measured response|import:take up to eight peaking filters into a column of a preset file|"
    "help eq |export:a column's eight EQ bands as filter text|fit:fit a column's EQ bands to a target from the file's measured response|import:take up to eight peaking filters into a column of a preset file|"
    "read --j|--json:print one JSON document on stdout (share/doc/vizo-setup/json.md)|"
    "measure --mode |auto|manual|self|"
    "preset |0|1|2|3|4|5|"
  )
  for case in "${zsh_cases[@]}"; do
    line=${case%%|*}
    want=${case#*|}
    read -ra words <<<"$line"
    [[ $line == *" " ]] && words+=("")
    # The offers that begin with what was typed (zsh's own matching).
    got=$(complete_zsh "${words[@]}" | tr '|' '\n' | awk -v p="${words[-1]}" 'index($0, p) == 1' | tr '\n' '|')
    [ "$got" = "$want" ] || fail "zsh: \"vizo $line\" offers \"$got\", not \"$want\""
  done
fi

# The page of vizo --json, named where it is installed, in --help and the
# manual alike.
for text in "$("${program[vizo]}" --help)" "$(MANWIDTH=1000 man --nh --nj -E ascii -l "$docs/man/vizo.1" 2>/dev/null)"; do
  [[ $text == *"/usr/share/doc/vizo-setup/json.md"* ]] || fail "vizo's help or manual does not name json.md"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "man pages and completions of ${!program[*]} as expected"
