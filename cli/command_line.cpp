#include "cli/command_line.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>

namespace cli {

namespace {

const OptionSpec* FindOption(const CommandSpec& command, std::string_view name)
{
    for (const OptionSpec& o : command.options) {
        if (o.name == name || (!o.shortName.empty() && o.shortName == name)) return &o;
    }
    return nullptr;
}

// The command named by args[first] (and args[first + 1] for two-word
// names); how many words it took goes to `words`.
const CommandSpec* FindCommand(std::span<const CommandSpec> table, const std::vector<std::string>& args,
                               std::size_t first, std::size_t& words)
{
    if (first + 1 < args.size()) {
        const std::string two = args[first] + " " + args[first + 1];
        for (const CommandSpec& c : table) {
            if (c.name == two) {
                words = 2;
                return &c;
            }
        }
    }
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
        if (name.size() > word.size() && name.substr(0, word.size()) == word && name[word.size()] == ' ') {
            if (!list.empty()) list += ", ";
            list += std::string(name);
        }
    }
    return list;
}

}  // namespace

bool ParseIntIn(std::string_view text, int min, int max, int& value)
{
    int v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || ptr != end || v < min || v > max) return false;
    value = v;
    return true;
}

Invocation ParseCommandLine(const std::vector<std::string>& args, std::span<const CommandSpec> table)
{
    Invocation inv;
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
    if (i >= args.size()) {
        if (!inv.help && !inv.version) inv.error = "no command given";
        return inv;
    }
    if (inv.help || inv.version) {
        // "vizo --help read" is help on read.
        inv.help = true;
    }

    std::size_t words = 0;
    inv.command = FindCommand(table, args, i, words);
    if (!inv.command) {
        const std::string subs = SubcommandsOf(table, args[i]);
        if (!subs.empty())
            inv.error = args[i] + " needs one of: " + subs;
        else
            inv.error = "unknown command " + args[i];
        return inv;
    }
    i += words;
    const CommandSpec& command = *inv.command;

    if (command.passThrough) {
        inv.arguments.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
        return inv;
    }

    bool optionsEnded = false;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        // "-" and negative numbers are arguments, not options.
        if (optionsEnded || a.size() < 2 || a[0] != '-' || std::isdigit(static_cast<unsigned char>(a[1]))) {
            inv.arguments.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        if (a == "--help" || a == "-h") {
            inv.help = true;
            continue;
        }
        std::string name = a;
        std::string value;
        bool inlineValue = false;
        if (const auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            inlineValue = true;
        }
        const OptionSpec* option = FindOption(command, name);
        if (!option) {
            inv.error = "unknown option " + name + " for " + std::string(command.name);
            return inv;
        }
        const std::string key(option->name);
        if (inv.options.count(key)) {
            inv.error = key + " given twice";
            return inv;
        }
        if (option->valueName.empty()) {
            if (inlineValue) {
                inv.error = key + " takes no value";
                return inv;
            }
        } else if (!inlineValue) {
            if (i + 1 >= args.size()) {
                inv.error = key + " needs a value (" + std::string(option->valueName) + ")";
                return inv;
            }
            // An option where a value should be is a forgotten value: "-o
            // --json" must not write a file called "--json".
            if (args[i + 1].rfind("--", 0) == 0) {
                inv.error = key + " needs a value (" + std::string(option->valueName) + "), not " + args[i + 1] +
                            " (write " + key + "=" + args[i + 1] + " if that is the value)";
                return inv;
            }
            value = args[++i];
        }
        inv.options[key] = value;
    }
    if (inv.help) return inv;

    const int count = static_cast<int>(inv.arguments.size());
    if (count < command.minArguments) {
        inv.error = std::string(command.name) + ": missing argument (" + std::string(command.synopsis) + ")";
    } else if (count > command.maxArguments) {
        inv.error = std::string(command.name) + ": unexpected argument " +
                    inv.arguments[static_cast<std::size_t>(command.maxArguments)];
    }
    return inv;
}

std::string OverviewHelp(std::span<const CommandSpec> table)
{
    std::ostringstream out;
    out << "Usage: vizo COMMAND [options]\n"
           "Scripts the VIZO subwoofers over their serial port, and converts their\n"
           "preset files (.qsp) for measurement tools.\n\nCommands:\n";
    std::size_t width = 0;
    for (const CommandSpec& c : table) width = std::max(width, c.name.size());
    for (const CommandSpec& c : table) {
        out << "  " << c.name << std::string(width + 3 - c.name.size(), ' ') << c.summary << "\n";
    }
    out << "\nvizo COMMAND --help tells more; vizo --version gives the version.\n"
           "Exit codes: 0 success, 1 the unit failed or was not found, 2 a usage error or a bad\n"
           "input file; diff as diff(1): 0 the same, 1 different, 2 any trouble.\n"
           "A file argument of - is stdin, -o - is stdout. --json prints one document on stdout\n"
           "(docs/json.md); -q leaves only errors on stderr; progress shows when stderr is a\n"
           "terminal.\n";
    return out.str();
}

std::string CommandHelp(const CommandSpec& command)
{
    std::ostringstream out;
    out << "Usage: vizo " << command.name;
    if (!command.synopsis.empty()) out << " " << command.synopsis;
    out << "\n" << command.summary << "\n";
    if (!command.details.empty()) out << "\n" << command.details;
    if (!command.options.empty()) {
        out << "\nOptions:\n";
        for (const OptionSpec& o : command.options) {
            std::string head = "  ";
            if (!o.shortName.empty()) head += std::string(o.shortName) + ", ";
            head += std::string(o.name);
            if (!o.valueName.empty()) head += " " + std::string(o.valueName);
            if (head.size() < 26)
                head.resize(26, ' ');
            else
                head += "  ";
            out << head << o.help << "\n";
        }
    }
    out << "  --help                  this text\n";
    return out.str();
}

}  // namespace cli
