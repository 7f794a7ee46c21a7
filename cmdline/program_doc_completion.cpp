// The bash, zsh and fish completions. All three know the same things, made
// from the doc: for the program before a command and for each command the
// options it takes, what the value of each option that takes one is, and
// what its arguments are, in the scripts' own words ("items"):
//   =WORD     the word itself (a choice: --mode auto)
//   files     any file
//   qsp       preset files, and folders to reach them
//   ports     the serial ports the programs scan (then any file: a
//             pseudo-terminal's link is one)
//   commands  the program's command names
//   none      nothing (a number, a name)
// Words are walked as the parser walks them: a value after an option that
// takes one, "--opt=value", "--" ending the options, and vizo's commands of
// one or two words.

#include <algorithm>
#include <cctype>

#include "cmdline/program_doc.h"

namespace cmdline {

namespace {

std::vector<std::string> Split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    while (!text.empty()) {
        const auto end = text.find(separator);
        if (end != 0) parts.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return parts;
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : std::string(separator)) + p;
    return out;
}

std::string Lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool IsChoice(std::string_view word)
{
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c));
    });
}

bool EndsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// What a value name or an argument name says it is: "FILE.qsp", "FILE",
// "PATH", "FILTERS.txt" are files; "flat|FILE" is the word flat or a file.
std::vector<std::string> ItemsOfName(std::string_view name)
{
    std::vector<std::string> items;
    for (const std::string& alternative : Split(name, '|')) {
        if (IsChoice(alternative))
            items.push_back("=" + alternative);
        else if (EndsWith(Lower(alternative), ".qsp"))
            items.push_back("qsp");
        else if (alternative == "FILE" || alternative == "PATH" || alternative.find('.') != std::string::npos)
            items.push_back("files");
    }
    return items;
}

std::string ItemsOf(Completion c)
{
    switch (c) {
    case Completion::kFiles: return "files";
    case Completion::kPresetFiles: return "qsp";
    case Completion::kPorts: return "ports";
    case Completion::kCommands: return "commands";
    case Completion::kAuto:
    case Completion::kNone: break;
    }
    return "none";
}

std::string ValueItems(const OptionSpec& o)
{
    std::vector<std::string> items;
    for (const std::string& word : Split(o.choices, ' ')) items.push_back("=" + word);
    if (o.values != Completion::kAuto)
        items.push_back(ItemsOf(o.values));
    else if (o.choices.empty())
        items = ItemsOfName(o.valueName);
    return items.empty() ? "none" : Join(items, " ");
}

const OptionSpec* Find(const std::vector<OptionSpec>& options, std::string_view name)
{
    for (const OptionSpec& o : options)
        if (o.name == name || (!o.shortName.empty() && o.shortName == name)) return &o;
    return nullptr;
}

// The arguments of a command, read off its synopsis: the names that are
// neither options, nor their values, nor in brackets.
std::string ArgumentItems(const CommandDoc& c)
{
    if (c.passThrough) return ItemsOf(c.passThrough->arguments);
    if (!c.argumentChoices.empty()) {
        std::vector<std::string> items;
        for (const std::string& word : Split(c.argumentChoices, ' ')) items.push_back("=" + word);
        return Join(items, " ");
    }
    if (c.arguments != Completion::kAuto) return ItemsOf(c.arguments);
    std::vector<std::string> names;
    int depth = 0;
    bool value = false;
    for (const std::string& word : Split(c.synopsis, ' ')) {
        const bool bracketed = depth > 0 || word.front() == '[';
        depth += static_cast<int>(std::count(word.begin(), word.end(), '[')) -
                 static_cast<int>(std::count(word.begin(), word.end(), ']'));
        if (value) {
            value = false;
        } else if (word.front() == '-') {
            const OptionSpec* o = Find(c.options, word);
            value = o && !o->valueName.empty();
        } else if (!bracketed && word != "|") {
            names.push_back(word);
        }
    }
    if (names.empty()) return "none";
    std::vector<std::string> items;
    for (const std::string& name : names) {
        for (const std::string& item : ItemsOfName(name))
            if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(item);
    }
    // A command that takes a preset file and another file offers any file.
    if (std::find(items.begin(), items.end(), "files") != items.end())
        items.erase(std::remove(items.begin(), items.end(), "qsp"), items.end());
    return items.empty() ? "none" : Join(items, " ");
}

std::string FirstLine(std::string_view text) { return std::string(text.substr(0, text.find('\n'))); }

// What one place on the line takes: the program before its command (""),
// the first word of two-word commands ("eq"), a command, or the command
// that help is asked for ("help eq").
struct Spec {
    std::string command;
    std::vector<std::string> options;                         // as typed, long and short
    std::vector<std::pair<std::string, std::string>> values;  // option -> items, for those with a value
    std::string arguments;                                    // items
    // What the words offered here mean, for the shells that show it beside
    // them: each option, and each command word.
    std::vector<std::pair<std::string, std::string>> about = {};
};

void AddOptions(Spec& spec, const std::vector<OptionSpec>& options)
{
    for (const OptionSpec& o : options) {
        for (std::string_view name : {o.name, o.shortName}) {
            if (name.empty()) continue;
            spec.options.emplace_back(name);
            spec.about.emplace_back(std::string(name), FirstLine(o.help));
            if (!o.valueName.empty()) spec.values.emplace_back(std::string(name), ValueItems(o));
        }
    }
}

// The first words of the commands, each with its second words, in the
// table's order.
std::vector<std::pair<std::string, std::vector<std::string>>> CommandWords(const ProgramDoc& doc)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> words;
    for (const CommandDoc& c : doc.commands) {
        const auto space = c.name.find(' ');
        const std::string first = c.name.substr(0, space);
        auto found = std::find_if(words.begin(), words.end(), [&](const auto& w) { return w.first == first; });
        if (found == words.end()) found = words.insert(words.end(), {first, {}});
        if (space != std::string::npos) found->second.push_back(c.name.substr(space + 1));
    }
    return words;
}

// What a command word offered stands for: a command's summary, or for the
// first word of two-word commands, the commands it begins.
std::string CommandAbout(const ProgramDoc& doc, const std::string& first, const std::vector<std::string>& seconds)
{
    if (!seconds.empty()) return first + " " + Join(seconds, ", " + first + " ");
    for (const CommandDoc& c : doc.commands)
        if (c.name == first) return c.summary;
    return {};
}

// The command that takes command names as its argument (vizo help), if
// there is one.
const CommandDoc* HelpCommand(const ProgramDoc& doc)
{
    for (const CommandDoc& c : doc.commands)
        if (c.arguments == Completion::kCommands) return &c;
    return nullptr;
}

std::vector<Spec> Specs(const ProgramDoc& doc)
{
    std::vector<Spec> specs;
    Spec top;
    AddOptions(top, doc.options);
    top.arguments = doc.commands.empty() ? ItemsOf(doc.arguments) : "commands";
    std::vector<std::pair<std::string, std::string>> commandsAbout;
    for (const auto& [first, seconds] : CommandWords(doc))
        commandsAbout.emplace_back(first, CommandAbout(doc, first, seconds));
    top.about.insert(top.about.end(), commandsAbout.begin(), commandsAbout.end());
    specs.push_back(top);
    const CommandDoc* help = HelpCommand(doc);
    for (const auto& [first, seconds] : CommandWords(doc)) {
        if (seconds.empty()) continue;
        Spec group{first, {}, {}, {}};
        for (const std::string& second : seconds) {
            group.arguments += (group.arguments.empty() ? "=" : " =") + second;
            group.about.emplace_back(second, CommandAbout(doc, first + " " + second, {}));
        }
        specs.push_back(group);
        // Help on a two-word command: its second word, as after the first.
        if (help) {
            group.command = help->name + " " + first;
            specs.push_back(group);
        }
    }
    for (const CommandDoc& c : doc.commands) {
        Spec spec{c.name, {}, {}, ArgumentItems(c)};
        AddOptions(spec, c.passThrough ? c.passThrough->options : c.options);
        if (c.arguments == Completion::kCommands)
            spec.about.insert(spec.about.end(), commandsAbout.begin(), commandsAbout.end());
        specs.push_back(spec);
    }
    return specs;
}

// The commands after which a word is a second one: the first words of
// two-word commands, and help (whose word names the command it explains).
std::string Groups(const ProgramDoc& doc, std::string_view separator)
{
    std::vector<std::string> groups;
    for (const auto& [first, seconds] : CommandWords(doc))
        if (!seconds.empty()) groups.push_back(first);
    if (const CommandDoc* help = HelpCommand(doc); help && !groups.empty()) groups.push_back(help->name);
    return Join(groups, separator);
}

std::string FirstWords(const ProgramDoc& doc)
{
    std::vector<std::string> words;
    for (const auto& w : CommandWords(doc)) words.push_back(w.first);
    return Join(words, " ");
}

// Single quotes for bash and zsh.
std::string Quote(std::string_view text)
{
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Single quotes for fish, where a backslash escapes inside them.
std::string FishQuote(std::string_view text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

std::string Fill(std::string text, std::initializer_list<std::pair<std::string_view, std::string>> fields)
{
    for (const auto& [key, value] : fields) {
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    }
    return text;
}

std::string FunctionName(const std::string& program)
{
    std::string name = "_" + program;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

constexpr std::string_view kBash = R"sh(# bash completion for @NAME@: options, their values@WHAT@.
# Made from @NAME@'s option tables when it was built.

# The serial ports the programs scan: USB adapters, CDC devices, and the
# on-board ports whose UART the kernel knows (from $1, /sys/class/tty).
@P@_ports()
{
    local root=${1:-/sys/class/tty} entry type
    for entry in "$root"/ttyUSB* "$root"/ttyACM* "$root"/ttyS*; do
        [[ -e $entry/device/driver ]] || continue
        if [[ ${entry##*/} == ttyS* ]]; then
            type=0
            { read -r type <"$entry/type"; } 2>/dev/null
            [[ $type != 0 ]] || continue
        fi
        printf '/dev/%s\n' "${entry##*/}"
    done
}

# Adds to COMPREPLY what the items $1 name, for the word $2.
@P@_offer()
{
    local item
    local -a choices=()
    for item in $1; do
        case $item in
        =*) choices+=("${item#=}") ;;
        files)
            compopt -o filenames 2>/dev/null
            mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -f -- "$2")
            ;;
        qsp)
            compopt -o filenames 2>/dev/null
            mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(
                compgen -d -- "$2"
                compgen -f -X '!*.[qQ][sS][pP]' -- "$2"
            )
            ;;
        ports)
            mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -W "$(@P@_ports)" -- "$2")
            [[ ${#COMPREPLY[@]} -gt 0 ]] || @P@_offer files "$2"
            ;;
        commands) choices+=(@WORDS@) ;;
        esac
    done
    if [[ ${#choices[@]} -gt 0 ]]; then
        mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -W "${choices[*]}" -- "$2")
    fi
}

# Sets opts, vals (option -> items of its value, for the options that take
# one) and args (items of the arguments) for the command $1 ('' before it).
@P@_spec()
{
    case $1 in
@SPEC@    *)
        opts=''
        vals=()
        args=none
        ;;
    esac
}

@P@()
{
    local cur=${COMP_WORDS[COMP_CWORD]} word cmd='' option='' ended='' i
    local opts args
    local -A vals=()
    COMPREPLY=()
    @P@_spec ''
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word == = ]]; then
            # bash splits "--opt=value" at "=": the next word is the value.
            ((i + 1 == COMP_CWORD)) && option=${COMP_WORDS[i - 1]}
            ((i += 1))
            continue
        fi
        [[ -z $ended ]] || continue
        if [[ $word == -- ]]; then
            ended=1
        elif [[ $word == -?* ]]; then
            if [[ -n ${vals[$word]+set} && ${COMP_WORDS[i + 1]} != = ]]; then
                ((i + 1 == COMP_CWORD)) && option=$word
                ((i += 1))
            fi
@STEP@        fi
    done
    if [[ $cur == = && -n ${vals[${COMP_WORDS[COMP_CWORD - 1]}]+set} ]]; then
        option=${COMP_WORDS[COMP_CWORD - 1]}
        cur=''
    fi
    if [[ -n $option ]]; then
        @P@_offer "${vals[$option]}" "$cur"
    elif [[ -z $ended && $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$opts" -- "$cur")
    else
        @P@_offer "$args" "$cur"
    fi
}
complete -F @P@ @NAME@
)sh";

// A word that is no option names the command, or the second word of a
// two-word one.
constexpr std::string_view kBashStep = R"sh(        elif [[ -z $cmd ]]; then
            cmd=$word
            @P@_spec "$cmd"
)sh";
constexpr std::string_view kBashGroupStep = R"sh(        else
            case $cmd in
            @GROUPS@)
                cmd="$cmd $word"
                @P@_spec "$cmd"
                ;;
            esac
)sh";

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

constexpr std::string_view kZshStep = R"sh(    elif [[ -z $cmd ]]; then
      cmd=$word
      @P@_spec $cmd
)sh";
constexpr std::string_view kZshGroupStep = R"sh(    else
      case $cmd in
        (@GROUPS@)
          cmd="$cmd $word"
          @P@_spec $cmd
          ;;
      esac
)sh";

// The walk's step for a word that is no option, for programs with commands.
std::string Step(const ProgramDoc& doc, std::string_view step, std::string_view groupStep, std::string_view separator)
{
    if (doc.commands.empty()) return {};
    const std::string groups = Groups(doc, separator);
    return std::string(step) + (groups.empty() ? "" : Fill(std::string(groupStep), {{"@GROUPS@", groups}}));
}

std::string BashSpec(const Spec& spec)
{
    std::string vals;
    for (const auto& [option, items] : spec.values) vals += (vals.empty() ? "[" : " [") + option + "]=" + Quote(items);
    return "    " + Quote(spec.command) + ")\n        opts=" + Quote(Join(spec.options, " ")) + "\n        vals=(" +
           vals + ")\n        args=" + Quote(spec.arguments) + "\n        ;;\n";
}

std::string ZshSpec(const Spec& spec)
{
    std::string vals, about;
    for (const auto& [option, items] : spec.values) vals += (vals.empty() ? "" : " ") + option + " " + Quote(items);
    for (const auto& [word, text] : spec.about) about += "\n        " + Quote(word) + " " + Quote(text);
    return "    (" + Quote(spec.command) + ")\n      opts=(" + Join(spec.options, " ") + ")\n      vals=(" + vals +
           ")\n      args=" + Quote(spec.arguments) + "\n      about=(" + about + (about.empty() ? "" : "\n      ") +
           ")\n      ;;\n";
}

std::string What(const ProgramDoc& doc)
{
    std::string what = doc.commands.empty() ? "" : ", commands";
    const std::string items = Specs(doc).front().arguments;
    if (items.find("qsp") != std::string::npos || !doc.commands.empty()) what += ", preset files";
    bool ports = false;
    for (const Spec& spec : Specs(doc))
        for (const auto& value : spec.values) ports = ports || value.second.find("ports") != std::string::npos;
    if (ports) what += ", ports";
    return what;
}

constexpr std::string_view kFish = R"sh(# fish completion for @NAME@: options, their values@WHAT@.
# Made from @NAME@'s option tables when it was built.

# The serial ports the programs scan: USB adapters, CDC devices, and the
# on-board ports whose UART the kernel knows (from $argv[1], /sys/class/tty).
function @F@_ports
    set -l root /sys/class/tty
    set -q argv[1]; and set root $argv[1]
    for entry in $root/ttyUSB* $root/ttyACM* $root/ttyS*
        test -e $entry/device/driver; or continue
        set -l name (string replace -r '.*/' '' -- $entry)
        if string match -q 'ttyS*' -- $name
            set -l type (cat $entry/type 2>/dev/null)
            test -n "$type"; and test "$type" != 0; or continue
        end
        echo /dev/$name
    end
end
)sh";

// For programs with commands: which command the line has so far.
constexpr std::string_view kFishCommand = R"sh(
# The options of the command $argv[1] that take a value.
function @F@_valued
    switch $argv[1]
@VALUED@    end
end

# The command on the line so far: '' before it, the first word of a
# two-word command while its second is due.
function @F@_command
    set -l words (commandline -opc)
    set -e words[1]
    set -l cmd ''
    set -l skip 0
    for word in $words
        if test $skip = 1
            set skip 0
        else if test "$word" = --
            break
        else if string match -q -- '-?*' $word
            contains -- $word (@F@_valued $cmd); and set skip 1
        else if test -z "$cmd"
            set cmd $word
        else if contains -- $cmd @GROUPS@
            set cmd "$cmd $word"
        end
    end
    echo $cmd
end

function @F@_is
    set -l cmd (@F@_command)
    test "$cmd" = "$argv[1]"
end
)sh";

// complete's arguments for what the items offer; a value needs -r.
std::string FishOffer(const std::string& items, const std::string& ports, const ProgramDoc& doc, bool value)
{
    std::vector<std::string> words;
    bool files = false;
    bool keepOrder = false;
    for (const std::string& item : Split(items, ' ')) {
        if (item[0] == '=')
            words.push_back(item.substr(1));
        else if (item == "files")
            files = true;
        else if (item == "qsp") {
            // Preset files first, then the other files, in that order.
            words.push_back("(__fish_complete_suffix .qsp)");
            keepOrder = true;
        } else if (item == "ports") {
            words.push_back("(" + ports + ")");
            files = true;
        } else if (item == "commands")
            words.push_back(FirstWords(doc));
    }
    std::string out = value ? (files ? " -r" : " -x") : "";
    if (files) out += " -F";
    if (keepOrder) out += " -k";
    if (!words.empty()) out += " -a " + FishQuote(Join(words, " "));
    return out;
}

}  // namespace

std::string FishCompletion(const ProgramDoc& doc)
{
    const std::string f = "_" + FunctionName(doc.name);
    const std::string head = "complete -c " + doc.name;
    std::string out = Fill(std::string(kFish), {{"@WHAT@", What(doc)}, {"@F@", f}, {"@NAME@", doc.name}});
    if (!doc.commands.empty()) {
        std::string valued;
        for (const Spec& spec : Specs(doc)) {
            if (spec.values.empty()) continue;
            std::vector<std::string> names;
            for (const auto& value : spec.values) names.push_back(value.first);
            valued +=
                "        case " + FishQuote(spec.command) + "\n            printf '%s\\n' " + Join(names, " ") + "\n";
        }
        out += Fill(std::string(kFishCommand), {{"@VALUED@", valued}, {"@GROUPS@", Groups(doc, " ")}, {"@F@", f}});
    }
    out += "\n" + head + " -f\n";
    // The options and arguments of one place on the line.
    const auto place = [&](const std::string& condition, const std::vector<OptionSpec>& options,
                           const std::string& arguments) {
        std::string lines;
        for (const OptionSpec& o : options) {
            lines += head + condition;
            if (!o.shortName.empty()) lines += " -s " + std::string(o.shortName.substr(1));
            lines += " -l " + std::string(o.name.substr(2));
            if (!o.valueName.empty()) lines += FishOffer(ValueItems(o), f + "_ports", doc, true);
            lines += " -d " + FishQuote(FirstLine(o.help)) + "\n";
        }
        if (arguments != "none") lines += head + condition + FishOffer(arguments, f + "_ports", doc, false) + "\n";
        return lines;
    };
    const auto is = [&](const std::string& command) {
        return doc.commands.empty() ? std::string() : " -n " + FishQuote(f + "_is " + FishQuote(command));
    };
    if (doc.commands.empty()) return out + place("", doc.options, ItemsOf(doc.arguments));
    out += place(is(""), doc.options, "none");
    for (const auto& [first, seconds] : CommandWords(doc)) {
        out += head + is("") + " -a " + first + " -d " + FishQuote(CommandAbout(doc, first, seconds)) + "\n";
        for (const std::string& second : seconds) {
            for (const CommandDoc& c : doc.commands)
                if (c.name == first + " " + second)
                    out += head + is(first) + " -a " + second + " -d " + FishQuote(c.summary) + "\n";
        }
    }
    // Help on a two-word command: its second word, as after the first.
    if (const CommandDoc* help = HelpCommand(doc)) {
        for (const auto& [first, seconds] : CommandWords(doc)) {
            out +=
                head + is(help->name) + " -a " + first + " -d " + FishQuote(CommandAbout(doc, first, seconds)) + "\n";
            for (const std::string& second : seconds)
                out += head + is(help->name + " " + first) + " -a " + second + " -d " +
                       FishQuote(CommandAbout(doc, first + " " + second, {})) + "\n";
        }
    }
    for (const CommandDoc& c : doc.commands)
        out += place(is(c.name), c.passThrough ? c.passThrough->options : c.options, ArgumentItems(c));
    return out;
}

std::string BashCompletion(const ProgramDoc& doc)
{
    std::string spec;
    for (const Spec& s : Specs(doc)) spec += BashSpec(s);
    const std::string step = Step(doc, kBashStep, kBashGroupStep, " | ");
    return Fill(std::string(kBash), {{"@SPEC@", spec},
                                     {"@STEP@", step},
                                     {"@WORDS@", FirstWords(doc)},
                                     {"@WHAT@", What(doc)},
                                     {"@P@", FunctionName(doc.name)},
                                     {"@NAME@", doc.name}});
}

std::string ZshCompletion(const ProgramDoc& doc)
{
    std::string spec;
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
