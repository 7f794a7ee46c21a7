/*
 * Turns the words after the program name into an Invocation. It first looks up a command in the
 * table, trying two-word names before one-word names. It then hands the remaining words to the
 * shared cmdline option parser, with the command's options plus --help, and finally checks the
 * argument count against the command's limits. The same table feeds the plain-text help
 * (OverviewHelp, CommandHelp) and the ProgramDoc built for the manual and completions, so a row's
 * name, synopsis, summary, details and options appear in all three. kAbout, kExitCodes and
 * kConventions are shared so the overview help and the manual say the same things.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <memory>
#include <sstream>

#ifdef VIZO_WITH_SIM
#include "sim/command_line.h"
#endif

namespace cli {

namespace {

// --help and -h after any command: that command's help.
constexpr OptionSpec kHelpOption{.name = "--help", .help = "this text", .alias = "-h"};

constexpr std::string_view kAbout = "Scripts the VIZO subwoofers over their serial port, and converts their\n"
                                    "preset files (.qsp) for measurement tools.\n";
constexpr std::string_view kExitCodes =
    "Exit codes: 0 success, 1 the unit failed or was not found, 2 a usage error or a bad\n"
    "input file; diff as diff(1): 0 the same, 1 different, 2 any trouble.\n";
constexpr std::string_view kConventions =
    "A file argument of - is stdin, -o - is stdout. --json prints one document on stdout,\n"
    "described in share/doc/vizo-setup/json.md where vizo is installed\n"
    "(/usr/share/doc/vizo-setup/json.md from the package); -q leaves only errors on\n"
    "stderr; progress shows when stderr is a terminal. One-letter options group: -qv is\n"
    "-q -v, -oFILE is -o FILE.\n";
// The column where --help puts an option's text.
constexpr std::size_t kHelpColumn = 26;

// The command named by args[first] (and args[first + 1] for two-word
// names); how many words it took goes to `words`.
const CommandSpec* FindCommand(std::span<const CommandSpec> table, const std::vector<std::string>& args,
                               std::size_t first, std::size_t& words)
{
    // Two-word names are tried first so that a row such as "eq export" wins over a one-word "eq";
    // the bound check keeps args[first + 1] in range when the command is the last word.
    if (first + 1 < args.size()) {
        const std::string two = args[first] + " " + args[first + 1];
        for (const CommandSpec& c : table) {
            if (c.name == two) {
                words = 2;
                return &c;
            }
        }
    }
    // Falling back to one word: for args {"read", "x"}, "read x" matches no row, then "read" does
    // and words becomes 1; when nothing matches, words is left as it was.
    for (const CommandSpec& c : table) {
        if (c.name == args[first]) {
            words = 1;
            return &c;
        }
    }
    return nullptr;
}

// "eq" alone: the two-word commands that begin with it.
std::string SubcommandsOf(std::span<const CommandSpec> table, std::string_view word)
{
    std::string list;
    for (const CommandSpec& c : table) {
        const std::string_view name = c.name;
        // The name must be longer than the word and have a space right after it, so "eq" lists "eq
        // export" but neither "equalize" nor "eq" itself.
        if (name.size() > word.size() && name.substr(0, word.size()) == word && name[word.size()] == ' ') {
            if (!list.empty()) list += ", ";
            list += std::string(name);
        }
    }
    return list;
}

}  // namespace

Invocation ParseCommandLine(const std::vector<std::string>& args, std::span<const CommandSpec> table)
{
    Invocation inv;
    // i walks args; each leading word that starts with '-' is consumed here, and an empty word
    // stops the loop and is then taken as a command name.
    std::size_t i = 0;
    // Options before the command: only --help and --version.
    for (; i < args.size() && !args[i].empty() && args[i][0] == '-'; ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            inv.help = true;
        } else if (args[i] == "--version") {
            inv.version = true;
        } else {
            inv.error = "unknown option " + args[i] + " before the command";
            return inv;
        }
    }
    // Only options and no command, such as a lone --version: that is an error unless help or
    // version was asked for.
    if (i >= args.size()) {
        if (!inv.help && !inv.version) inv.error = "no command given";
        return inv;
    }
    // "vizo help read" is "vizo --help read".
    if (args[i] == "help") {
        inv.help = true;
        ++i;
    }
    // "vizo help" alone returns with help set and no command, which the caller shows as the
    // overview.
    if (i >= args.size()) return inv;
    // --version followed by a command also becomes help on that command, with version still set.
    if (inv.help || inv.version) {
        // "vizo --help read" is help on read.
        inv.help = true;
    }

    std::size_t words = 0;
    inv.command = FindCommand(table, args, i, words);
    if (!inv.command) {
        // A word that matches no name but begins two-word names, such as "eq" alone, gets an error
        // that lists them: "eq needs one of: eq export, ...".
        const std::string subs = SubcommandsOf(table, args[i]);
        if (!subs.empty())
            inv.error = args[i] + " needs one of: " + subs;
        else
            inv.error = "unknown command " + args[i];
        return inv;
    }
    i += words;
    const CommandSpec& command = *inv.command;

    // A pass-through command gets every later word, options included, as arguments; no option
    // parsing or argument count check is done for it.
    if (command.passThrough) {
        inv.arguments.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
        return inv;
    }

    // "-" names stdin or stdout, and negative numbers are values.
    const cmdline::Syntax syntax{.dashArguments = true, .once = true, .nameValues = true, .context = command.name};
    // kHelpOption is offered after the command's own options, so every parsed command accepts
    // --help and -h without listing them.
    const cmdline::ParsedLine line =
        cmdline::ParseOptions(args, i, {command.options, std::span(&kHelpOption, 1)}, syntax);
    // Items without an option are positional arguments; options are keyed by the spec's long name,
    // so an alias and its long form land on the same key.
    for (const cmdline::ParsedItem& item : line.items) {
        if (!item.option)
            inv.arguments.push_back(item.value);
        else if (item.option == &kHelpOption)
            inv.help = true;
        else
            inv.options[std::string(item.option->name)] = item.value;
    }
    inv.error = line.error;
    // A parser error or a --help anywhere after the command returns before the count check, so
    // "vizo read --help" works without read's required arguments.
    if (!inv.error.empty() || inv.help) return inv;

    // With maxArguments 1 and arguments {"a", "b"}, the message names "b", the first argument past
    // the limit, at index maxArguments.
    const int count = static_cast<int>(inv.arguments.size());
    if (count < command.minArguments) {
        inv.error = std::string(command.name) + ": missing argument (" + std::string(command.synopsis) + ")";
    } else if (count > command.maxArguments) {
        inv.error = std::string(command.name) + ": unexpected argument " +
                    inv.arguments[static_cast<std::size_t>(command.maxArguments)];
    }
    return inv;
}

// Summaries line up in one column: width is the longest name, and each name is padded to width +
// 3, so with "eq export" (9) the longest, "read" gets 8 spaces.
std::string OverviewHelp(std::span<const CommandSpec> table)
{
    std::ostringstream out;
    out << "Usage: vizo COMMAND [options]\n" << kAbout << "\nCommands:\n";
    std::size_t width = 0;
    for (const CommandSpec& c : table) width = std::max(width, c.name.size());
    for (const CommandSpec& c : table) {
        out << "  " << c.name << std::string(width + 3 - c.name.size(), ' ') << c.summary << "\n";
    }
    out << "\nvizo help COMMAND (or vizo COMMAND --help) tells more; vizo --version gives the version.\n"
        << kExitCodes << kConventions;
    return out.str();
}

// The --help line always comes last, aligned at kHelpColumn; a command with no options gets it
// without an "Options:" heading.
std::string CommandHelp(const CommandSpec& command)
{
    std::ostringstream out;
    out << "Usage: vizo " << command.name;
    if (!command.synopsis.empty()) out << " " << command.synopsis;
    out << "\n" << command.summary << "\n";
    if (!command.details.empty()) out << "\n" << command.details;
    if (!command.options.empty()) out << "\nOptions:\n" << cmdline::OptionsHelp(command.options, kHelpColumn);
    out << cmdline::OptionsHelp(std::span(&kHelpOption, 1), kHelpColumn);
    return out.str();
}

// Each command's doc gets --help added unless it passes through; with VIZO_WITH_SIM, a
// pass-through command gets the simulator's whole doc attached instead.
cmdline::ProgramDoc VizoDoc(std::span<const CommandSpec> table, const std::string& version)
{
    cmdline::ProgramDoc doc;
    doc.name = "vizo";
    doc.version = version;
    doc.title = "script the VIZO subwoofers and convert their preset files";
    doc.synopsis = "COMMAND [options]";
    doc.description = kAbout;
    doc.description += "\nThe commands read and write the unit's settings, run its live modes, keep backups\n"
                       "of it, and read, compare and convert preset files. vizo help COMMAND, or\n"
                       "vizo COMMAND --help, shows a command's help.\n\n";
    doc.description += kConventions;
    doc.options = {{.name = "--help", .help = "list the commands; after a command, that command's help", .alias = "-h"},
                   {.name = "--version", .help = "show the version"}};
    for (const CommandSpec& c : table) {
        cmdline::CommandDoc command{
            std::string(c.name), std::string(c.synopsis), std::string(c.summary), std::string(c.details), c.options,
            c.arguments};
        command.argumentChoices = std::string(c.argumentChoices);
        if (!c.passThrough) command.options.push_back(kHelpOption);
#ifdef VIZO_WITH_SIM
        // vizo sim takes what vizo-sim takes.
        if (c.passThrough) command.passThrough = std::make_shared<const cmdline::ProgramDoc>(sim::SimDoc(version));
#endif
        // Commands keep the table's order; the help entry pushed after the loop comes last and
        // completes command names.
        doc.commands.push_back(std::move(command));
    }
    // The word help takes the place of --help before a command.
    doc.commands.push_back({"help",
                            "[COMMAND]",
                            "show a command's help, as vizo COMMAND --help does",
                            "",
                            {kHelpOption},
                            cmdline::Completion::kCommands});
    doc.exitStatus = kExitCodes;
    doc.environment = {
        {"VIZO_PORT_TEMPLATE", "A pattern with one %d, such as /tmp/vizo/port%d: port n is the pattern with n in it,\n"
                               "instead of the machine's n-th serial port."},
        {"XDG_DATA_HOME", "The backups of the units are kept in $XDG_DATA_HOME/vizo/backups\n"
                          "(~/.local/share/vizo/backups without it)."},
    };
    doc.seeAlso = {"vizo-setup(1)", "vizo-sim(1)"};
    return doc;
}

}  // namespace cli
