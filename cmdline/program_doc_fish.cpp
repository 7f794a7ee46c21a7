// The fish completion: a complete line for each option and argument of
// each place, with what it means.

#include <string>

#include "cmdline/program_doc_completion.h"

namespace cmdline {

using namespace completion;

namespace {

// Single quotes for fish, where a backslash escapes inside them.
std::string FishQuote(std::string_view text)
{
    // Each quote and each backslash gets a backslash before it, so "it's" becomes 'it\'s'.
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

// Fill swaps in the @NAME@, @WHAT@ and @F@ keys. The ports function prints /dev/NAME for each
// ttyUSB, ttyACM or ttyS entry that has a device driver link. A ttyS entry also needs a type file
// whose text is neither empty nor 0.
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
    // words gathers what one -a offers: fixed choices, command substitutions and the command
    // names. The files and keepOrder flags turn into complete's -F and -k.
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
            // -k keeps the candidates in the order given, so the .qsp files from the suffix helper
            // stay ahead of the rest.
            keepOrder = true;
        } else if (item == "ports") {
            // The ports function runs at completion time as a command substitution inside -a.
            // Files stay on because a pseudo-terminal's link can be any file.
            words.push_back("(" + ports + ")");
            files = true;
        } else if (item == "commands")
            words.push_back(FirstWords(doc));
    }
    // A value gets -x (it needs a value, and no files) unless files are wanted, in which case it
    // gets -r. Arguments get neither flag. Example: "=auto =manual" gives " -x -a 'auto manual'".
    std::string out = value ? (files ? " -r" : " -x") : "";
    // The program-wide "-f" written below turns files off everywhere, so -F is the only way file
    // completion comes back for this line.
    if (files) out += " -F";
    if (keepOrder) out += " -k";
    if (!words.empty()) out += " -a " + FishQuote(Join(words, " "));
    return out;
}

}  // namespace

std::string FishCompletion(const ProgramDoc& doc)
{
    // The name is "_" before FunctionName's, so program "vizo" gives "__vizo" and functions such
    // as __vizo_ports.
    const std::string f = "_" + FunctionName(doc.name);
    const std::string head = "complete -c " + doc.name;
    std::string out = Fill(std::string(kFish), {{"@WHAT@", What(doc)}, {"@F@", f}, {"@NAME@", doc.name}});
    if (!doc.commands.empty()) {
        // One case per place that has valued options, printing their names one per line.
        // __F_command uses this to skip the word after such an option.
        std::string valued;
        for (const Spec& spec : Specs(doc)) {
            if (spec.values.empty()) continue;
            std::vector<std::string> names;
            for (const auto& value : spec.values) names.push_back(value.first);
            valued +=
                "        case " + FishQuote(spec.command) + "\n            printf '%s\\n' " + Join(names, " ") + "\n";
        }
        // The command-tracking functions are written only when the program has commands. Groups
        // are joined by spaces so that fish's contains can take them as separate arguments.
        out += Fill(std::string(kFishCommand), {{"@VALUED@", valued}, {"@GROUPS@", Groups(doc, " ")}, {"@F@", f}});
    }
    out += "\n" + head + " -f\n";
    // The options and arguments of one place on the line.
    const auto place = [&](const std::string& condition, const std::vector<OptionSpec>& options,
                           const std::string& arguments) {
        std::string lines;
        for (const OptionSpec& o : options) {
            lines += head + condition;
            // "-v" becomes "-s v" and "--mode" becomes "-l mode", because complete wants the names
            // without dashes.
            if (!o.shortName.empty()) lines += " -s " + std::string(o.shortName.substr(1));
            lines += " -l " + std::string(o.name.substr(2));
            if (!o.valueName.empty()) lines += FishOffer(ValueItems(o), f + "_ports", doc, true);
            lines += " -d " + FishQuote(FirstLine(o.help)) + "\n";
        }
        // Items "none" add no line, so nothing is offered for that place's arguments.
        if (arguments != "none") lines += head + condition + FishOffer(arguments, f + "_ports", doc, false) + "\n";
        return lines;
    };
    const auto is = [&](const std::string& command) {
        // Without commands there is no condition. Otherwise the quoting nests: command "eq" gives
        // -n '__vizo_is \'eq\'', and "" gives an empty quoted argument, meaning no command yet.
        return doc.commands.empty() ? std::string() : " -n " + FishQuote(f + "_is " + FishQuote(command));
    };
    // A program without commands is a single place with no condition.
    if (doc.commands.empty()) return out + place("", doc.options, ItemsOf(doc.arguments));
    // The program's own arguments are "none" here because the command words are offered just
    // below.
    out += place(is(""), doc.options, "none");
    for (const auto& [first, seconds] : CommandWords(doc)) {
        out += head + is("") + " -a " + first + " -d " + FishQuote(CommandAbout(doc, first, seconds)) + "\n";
        for (const std::string& second : seconds) {
            // The second word is described by the summary of the command named "first second". It
            // is offered only while __F_command reports the first word alone.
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
    // A pass-through command offers the options of the command it passes to.
    for (const CommandDoc& c : doc.commands)
        out += place(is(c.name), c.passThrough ? c.passThrough->options : c.options, ArgumentItems(c));
    return out;
}

}  // namespace cmdline
