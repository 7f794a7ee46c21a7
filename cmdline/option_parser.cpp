/*
 * Reads command-line arguments against tables of OptionSpec rows, and lays those rows out for
 * help. ParseOptions walks the arguments once, from a given index. ReadOptionArgument splits each
 * option-shaped argument into Given entries found by FindOption. The main loop then checks for
 * repeats and for a value's presence, taking a missing value from the next argument. Results and
 * the first error come back in a ParsedLine instead of an exception. OptionsHelp and ParseIntIn
 * are standalone helpers for help text and numeric values.
 */
#include "cmdline/option_parser.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace cmdline {

namespace {

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

bool IsOption(const std::string& a, const Syntax& syntax)
{
    // Without dashArguments, anything starting with "-" is an option, "-" alone included. With it,
    // "-" and "-5" are plain arguments.
    if (a.empty() || a[0] != '-') return false;
    if (!syntax.dashArguments) return true;
    return a.size() >= 2 && !std::isdigit(static_cast<unsigned char>(a[1]));
}

const OptionSpec* FindOption(std::initializer_list<std::span<const OptionSpec>> lists, std::string_view name)
{
    for (const std::span<const OptionSpec> list : lists) {
        for (const OptionSpec& o : list) {
            // Lists are searched in order, and the first row matching the long name, short name or
            // alias wins.
            if (o.name == name || (!o.shortName.empty() && o.shortName == name) ||
                (!o.alias.empty() && o.alias == name))
                return &o;
        }
    }
    return nullptr;
}

// The options of one argument: "--name", "--name=value", "-x", or a group
// of one-letter options as POSIX has them ("-qv" is "-q -v"; the first that
// takes a value takes the rest of the argument, "-oFILE", or else the next
// argument). Each with its value, if it has one in the argument itself.
struct Given {
    // Points into the caller's lists, so parsed items stay meaningful only while those tables
    // live.
    const OptionSpec* option;
    std::string value;
    // True when the value came from the argument itself ("--out=x" or "-ox"), which a flag must
    // not have.
    bool inlineValue;
};

bool ReadOptionArgument(const std::string& a, std::initializer_list<std::span<const OptionSpec>> lists,
                        std::vector<Given>& given)
{
    if (StartsWith(a, "--")) {
        // Only the part before the first "=" is looked up: "--out=a=b" finds "--out" with the
        // value "a=b".
        const auto eq = a.find('=');
        const OptionSpec* option = FindOption(lists, a.substr(0, eq));
        if (!option) return false;
        if (eq == std::string::npos)
            given.push_back({option, {}, false});
        else
            given.push_back({option, a.substr(eq + 1), true});
        return true;
    }
    // A whole-argument match is tried before splitting into letters, so a one-dash spelling such
    // as the alias "-h" is found as it stands.
    if (const OptionSpec* option = FindOption(lists, a)) {
        given.push_back({option, {}, false});
        return true;
    }
    // Each letter after the dash is looked up as "-x". For "-qvo", where -o takes a value and
    // nothing follows it, -o is pushed without a value and the caller takes the next argument.
    for (std::size_t k = 1; k < a.size(); ++k) {
        const OptionSpec* option = FindOption(lists, std::string("-") + a[k]);
        if (!option) return false;
        // A value-taking letter with more letters after it takes the rest: "-qoFILE" gives -q,
        // then -o with "FILE".
        if (!option->valueName.empty() && k + 1 < a.size()) {
            given.push_back({option, a.substr(k + 1), true});
            return true;
        }
        given.push_back({option, {}, false});
    }
    // A lone "-" reaches here with no letters and is reported as unknown.
    return a.size() > 1;
}

}  // namespace

ParsedLine ParseOptions(const std::vector<std::string>& args, std::size_t first,
                        std::initializer_list<std::span<const OptionSpec>> lists, const Syntax& syntax)
{
    ParsedLine line;
    bool ended = false;
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string& a = args[i];
        // After "--", or for a non-option, the argument is kept as it is, as an item with a null
        // option.
        if (ended || !IsOption(a, syntax)) {
            line.items.push_back({nullptr, a});
            continue;
        }
        // The "--" itself is dropped, not stored as an item.
        if (a == "--") {
            ended = true;
            continue;
        }
        std::vector<Given> given;
        // Nothing from a bad argument is kept; the line returns with the items understood so far.
        if (!ReadOptionArgument(a, lists, given)) {
            // Names only the part before "=", so "--colour=red" reports "unknown option --colour".
            line.error = "unknown option " + (StartsWith(a, "--") ? a.substr(0, a.find('=')) : a);
            if (!syntax.context.empty()) line.error += " for " + std::string(syntax.context);
            return line;
        }
        for (Given& g : given) {
            const OptionSpec* option = g.option;
            const std::string key(option->name);
            // Repeats are found by comparing row pointers, so the short and long spellings of one
            // row count as the same option.
            if (syntax.once && std::any_of(line.items.begin(), line.items.end(),
                                           [&](const ParsedItem& item) { return item.option == option; })) {
                line.error = key + " given twice";
                return line;
            }
            const std::string needs =
                key + " needs a value" + (syntax.nameValues ? " (" + std::string(option->valueName) + ")" : "");
            if (option->valueName.empty()) {
                if (g.inlineValue) {
                    line.error = key + " takes no value";
                    return line;
                }
            } else if (!g.inlineValue) {
                if (i + 1 >= args.size()) {
                    line.error = needs;
                    return line;
                }
                // An option where a value should be is a forgotten value: "-o
                // --json" must not write a file called "--json".
                const std::string& next = args[i + 1];
                if (StartsWith(next, "--")) {
                    line.error = needs + ", not " + next + " (write " + key + "=" + next + " if that is the value)";
                    return line;
                }
                // Consumes the next argument and advances i past it. A next argument such as "-x"
                // or "-" is taken as the value; only a "--" prefix is refused.
                g.value = args[++i];
            }
            line.items.push_back({option, std::move(g.value)});
        }
    }
    return line;
}

std::string OptionsHelp(std::span<const OptionSpec> options, std::size_t column)
{
    std::string out;
    for (const OptionSpec& o : options) {
        out += o.before;
        std::string head = "  ";
        if (!o.shortName.empty()) head += std::string(o.shortName) + ", ";
        head += o.name;
        if (!o.valueName.empty()) head += " " + std::string(o.valueName);
        // Heads shorter than column are padded to it. A head that reaches or passes it gets two
        // blanks instead, which pushes the text out on that line only.
        if (head.size() < column)
            head.resize(column, ' ');
        else
            head += "  ";
        std::string_view help = o.help;
        // Each "\n" in help starts a further line indented to column. An empty help still prints
        // the head and a newline.
        for (bool firstLine = true;; firstLine = false) {
            const auto end = help.find('\n');
            out += (firstLine ? head : std::string(column, ' ')) + std::string(help.substr(0, end)) + "\n";
            if (end == std::string_view::npos) break;
            help.remove_prefix(end + 1);
        }
    }
    return out;
}

bool ParseIntIn(std::string_view text, int min, int max, int& value)
{
    int v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    // Rejects empty text, leading blanks or "+", trailing characters such as "12x", input beyond
    // int's range, and values outside [min, max]. from_chars does accept a leading minus.
    if (text.empty() || ec != std::errc() || ptr != end || v < min || v > max) return false;
    value = v;
    return true;
}

}  // namespace cmdline
