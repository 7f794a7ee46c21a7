// The bash completion: its script, and each place's options and items in it.

#include <string>

#include "cmdline/program_doc_completion.h"

namespace cmdline {

using namespace completion;

namespace {

// The script template, whose @KEY@ markers Fill replaces. The main function walks the words before
// the cursor. It resets opts, vals and args through the spec function whenever a command word is
// read, and skips the word after any option listed in vals, which is that option's value. At the
// end it offers that option's value items, the option names, or the argument items. Items are
// "=word" for a literal choice, or files, qsp, ports or commands, which the offer function
// expands; ports falls back to files when no port is found.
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
// Inserted only when some command has a second word. Its case pattern joins the group words with "
// | ", so a group word as the current command makes the next plain word extend it into a two-word
// command.
constexpr std::string_view kBashGroupStep = R"sh(        else
            case $cmd in
            @GROUPS@)
                cmd="$cmd $word"
                @P@_spec "$cmd"
                ;;
            esac
)sh";

// One case arm of the spec function per Spec. Every string goes through Quote, so names with
// blanks or quotes stay single shell words.
std::string BashSpec(const Spec& spec)
{
    std::string vals;
    // Builds the associative-array initializer, such as [--out]='files' [-o]='files'. It stays
    // empty when no option takes a value.
    for (const auto& [option, items] : spec.values) vals += (vals.empty() ? "[" : " [") + option + "]=" + Quote(items);
    return "    " + Quote(spec.command) + ")\n        opts=" + Quote(Join(spec.options, " ")) + "\n        vals=(" +
           vals + ")\n        args=" + Quote(spec.arguments) + "\n        ;;\n";
}

}  // namespace

std::string BashCompletion(const ProgramDoc& doc)
{
    std::string spec;
    for (const Spec& s : Specs(doc)) spec += BashSpec(s);
    // Empty for a program without commands, so every plain word is then an argument and cmd never
    // changes.
    const std::string step = Step(doc, kBashStep, kBashGroupStep, " | ");
    // @STEP@ is filled before @P@ because the step text carries @P@ markers that the later pass
    // must still replace.
    return Fill(std::string(kBash), {{"@SPEC@", spec},
                                     {"@STEP@", step},
                                     {"@WORDS@", FirstWords(doc)},
                                     {"@WHAT@", What(doc)},
                                     {"@P@", FunctionName(doc.name)},
                                     {"@NAME@", doc.name}});
}

}  // namespace cmdline
