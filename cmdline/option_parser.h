#pragma once
// The one command-line parser of the three programs. A program describes
// its options in a table of OptionSpec rows; ParseOptions reads argv
// against that table, OptionsHelp lays the rows out for --help, and the
// generators of program_doc.h make the man page and the shell completions
// from the same rows, so that none of them can disagree with the parser.
//
// The rules every program keeps:
//  - "--name=value" gives a value in the same argument, and is the only way
//    to give one that starts with "--";
//  - otherwise the value is the next argument, unless that starts with
//    "--": then the value was forgotten, and that is the error;
//  - one-letter options group as POSIX has them: "-qv" is "-q -v", and the
//    first of a group that takes a value takes the rest ("-oFILE", "-qvo
//    FILE");
//  - "--" ends the options: every later argument is an argument;
//  - the parser checks shapes only (known option, value present or absent);
//    what a value means is the program's to check.
// Never throws; whatever does not make sense is reported in the result.

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cmdline {

// What the shells offer where a value or an argument is typed.
enum class Completion {
    kAuto,         // a value: its choices, else from its value name: "FILE.qsp"
                   // preset files, a FILE, PATH or "NAME.ext" files, else
                   // nothing; arguments: the same from the command's synopsis
    kNone,         // nothing (a number, a name)
    kFiles,        // any file
    kPresetFiles,  // .qsp files (and folders, to reach them)
    kPorts,        // the machine's serial ports, then any file (a pseudo-terminal's link)
    kCommands,     // the program's command names (vizo help COMMAND)
};

struct OptionSpec {
    std::string_view name = {};       // "--column"
    std::string_view shortName = {};  // "-o", shown in the help; or empty
    std::string_view valueName = {};  // "C"; empty for a flag
    std::string_view help = {};       // a "\n" starts a line of its own under the first
    std::string_view before = {};     // what the help puts before the option: a blank line, a heading
    Completion values = Completion::kAuto;
    std::string_view choices = {};  // the words the shells offer for the value, blank-separated
    std::string_view alias = {};    // another spelling the help does not show ("-h"); or empty
};

// Where the programs' usage differs, on purpose.
struct Syntax {
    // "-" alone and "-" before a digit are arguments (stdin, a negative
    // number), not options.
    bool dashArguments = false;
    // An option given twice is an error; otherwise each time is an item.
    bool once = false;
    // "needs a value (FILE)": messages name the value an option takes.
    bool nameValues = false;
    // Said after an unknown option: "unknown option --colour for read".
    std::string_view context = {};
};

// One option or one argument, in the order given.
struct ParsedItem {
    const OptionSpec* option = nullptr;  // null for an argument
    std::string value;                   // the option's value ("" for a flag), or the argument
};

struct ParsedLine {
    std::vector<ParsedItem> items;  // what was understood before the error, if any
    std::string error;              // the first usage error; empty when the line made sense
};

// The specs of a table whose rows hold one in `spec` beside what the
// program does with the option, in the table's order (so that a parsed
// option's place in them is its row's).
template <typename Row, std::size_t N> std::array<OptionSpec, N> SpecsOf(const Row (&rows)[N])
{
    std::array<OptionSpec, N> specs;
    for (std::size_t i = 0; i < N; ++i) specs[i] = rows[i].spec;
    return specs;
}

// Reads args[first...] against the options of the lists (a program's table,
// and rows it shares with others, such as --help).
ParsedLine ParseOptions(const std::vector<std::string>& args, std::size_t first,
                        std::initializer_list<std::span<const OptionSpec>> lists, const Syntax& syntax);

// The rows as --help lists them: "  -o, --output FILE  text", the text from
// `column` on (two blanks after a longer head), each row's `before` first.
std::string OptionsHelp(std::span<const OptionSpec> options, std::size_t column);

// Strict decimal integer within [min, max]; false for anything else, and
// then value is left alone.
bool ParseIntIn(std::string_view text, int min, int max, int& value);

}  // namespace cmdline
