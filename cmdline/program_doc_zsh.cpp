// The zsh completion: its script, and each place's options, items and what
// the words mean in it.

#include <string>

#include "cmdline/program_doc_completion.h"

namespace cmdline {

using namespace completion;

namespace {

// The main function walks the words before the cursor, from the second word on. After "--" nothing
// more counts. An option found in vals without "=" swallows the next word, and if that word is the
// one being completed, it becomes the option whose value is offered. @STEP@ inserts the command
// steps. A "--opt=" prefix is split so that only the value part is completed. An "=" option
// missing from vals offers nothing.
constexpr std::string_view kZsh = R"sh(#compdef @NAME@
# zsh completion for @NAME@: options, their values@WHAT@.
# Made from @NAME@'s option tables when it was built.

# The serial ports the programs scan: USB adapters, CDC devices, and the
# on-board ports whose UART the kernel knows (from $1, /sys/class/tty).
@P@_ports() {
  local root=${1:-/sys/class/tty} entry type
  for entry in $root/ttyUSB*(N) $root/ttyACM*(N) $root/ttyS*(N); do
    [[ -e $entry/device/driver ]] || continue
    if [[ ${entry:t} == ttyS* ]]; then
      type=0
      { read -r type <$entry/type } 2>/dev/null
      [[ $type != 0 ]] || continue
    fi
    print -r -- /dev/${entry:t}
  done
}

# Offers the words of the array named $1, each with what it means beside it
# where about (word -> text) says.
@P@_describe() {
  local word
  local -a described plain
  for word in ${(P)1}; do
    if (( ${+about[$word]} )); then
      described+=("${word//:/\\:}:${about[$word]}")
    else
      plain+=($word)
    fi
  done
  (( ${#described} )) && _describe -t values value described
  (( ${#plain} )) && compadd -a plain
}

# Offers what the items $1 name.
@P@_offer() {
  local item
  local -a choices ports
  for item in ${=1}; do
    case $item in
      ('='*) choices+=(${item#=}) ;;
      (files) _files ;;
      (qsp) _files -g '*.(qsp|QSP)(-.)' ;;
      (ports)
        ports=(${(f)"$(@P@_ports)"})
        (( ${#ports} )) && compadd -a ports
        _files
        ;;
      (commands) choices+=(@WORDS@) ;;
    esac
  done
  @P@_describe choices
}

# Sets opts, vals (option -> items of its value, for the options that take
# one), args (items of the arguments) and about (word -> what it means) for
# the command $1 ('' before it).
@P@_spec() {
  case $1 in
@SPEC@    (*)
      opts=()
      vals=()
      args=none
      about=()
      ;;
  esac
}

@P@() {
  local word cmd= option= ended= args
  local -a opts
  local -A vals about
  integer i
  @P@_spec ''
  for (( i = 2; i < CURRENT; i++ )); do
    word=${words[i]}
    [[ -z $ended ]] || continue
    if [[ $word == -- ]]; then
      ended=1
    elif [[ $word == -?* ]]; then
      if [[ $word != *=* ]] && (( ${+vals[$word]} )); then
        (( i + 1 == CURRENT )) && option=$word
        (( i += 1 ))
      fi
@STEP@    fi
  done
  if [[ -z $option && -z $ended && $PREFIX == --*=* ]]; then
    option=${PREFIX%%=*}
    compset -P '*='
    (( ${+vals[$option]} )) || return 1
  fi
  if [[ -n $option ]]; then
    @P@_offer "${vals[$option]}"
  elif [[ -z $ended && $PREFIX == -* ]]; then
    @P@_describe opts
  else
    @P@_offer "$args"
  fi
}

@P@ "$@"
)sh";

// The first word that is not an option becomes the command, and its spec replaces the program's.
constexpr std::string_view kZshStep = R"sh(    elif [[ -z $cmd ]]; then
      cmd=$word
      @P@_spec $cmd
)sh";
// A word after a first word listed in @GROUPS@ joins it into a two-word command with its own spec.
// Words after any other command leave cmd unchanged. The groups are joined by "|", which makes
// them zsh case alternatives.
constexpr std::string_view kZshGroupStep = R"sh(    else
      case $cmd in
        (@GROUPS@)
          cmd="$cmd $word"
          @P@_spec $cmd
          ;;
      esac
)sh";

// One case branch for a place. Example: command "eq" with value --mode -> "=auto =manual" gives
// ('eq') and vals=(--mode '=auto =manual'), the key/value pairs of the associative array. Option
// names go in unquoted.
std::string ZshSpec(const Spec& spec)
{
    std::string vals, about;
    for (const auto& [option, items] : spec.values) vals += (vals.empty() ? "" : " ") + option + " " + Quote(items);
    // One word/text pair per line. An empty about closes as "about=()" on the same line.
    for (const auto& [word, text] : spec.about) about += "\n        " + Quote(word) + " " + Quote(text);
    return "    (" + Quote(spec.command) + ")\n      opts=(" + Join(spec.options, " ") + ")\n      vals=(" + vals +
           ")\n      args=" + Quote(spec.arguments) + "\n      about=(" + about + (about.empty() ? "" : "\n      ") +
           ")\n      ;;\n";
}

}  // namespace

std::string ZshCompletion(const ProgramDoc& doc)
{
    std::string spec;
    // The template's (*) branch after these empties everything for any other command.
    for (const Spec& s : Specs(doc)) spec += ZshSpec(s);
    const std::string step = Step(doc, kZshStep, kZshGroupStep, "|");
    return Fill(std::string(kZsh), {{"@SPEC@", spec},
                                    {"@STEP@", step},
                                    {"@WORDS@", FirstWords(doc)},
                                    {"@WHAT@", What(doc)},
                                    {"@P@", FunctionName(doc.name)},
                                    {"@NAME@", doc.name}});
}

}  // namespace cmdline
