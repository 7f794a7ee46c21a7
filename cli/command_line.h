#pragma once
// The command line of `vizo`: a table of commands, each with its options and
// the number of arguments it takes, and a parser that turns argv into the
// command to run: it finds the command, and reads the rest with the parser
// all three programs share (cmdline/). The parser only checks shapes (known
// command, known options, values present, argument count); each command
// checks meanings.

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cmdline/option_parser.h"
#include "cmdline/program_doc.h"

namespace cli {

struct Invocation;
struct Context;

// An option of a command: {"--output", "-o", "FILE.qsp", "its help"}, and
// what the shells offer for its value when its name does not say
// (cmdline/option_parser.h).
using cmdline::OptionSpec;

struct CommandSpec {
    std::string_view name;      // one or two words: "read", "eq export"
    std::string_view synopsis;  // arguments and options after the name
    std::string_view summary;   // one line for the overview
    std::string_view details;   // the rest of its --help text
    int minArguments = 0;
    int maxArguments = 0;
    std::vector<OptionSpec> options;
    // Everything after the name goes to the command untouched (vizo sim).
    bool passThrough = false;
    int (*run)(const Invocation&, Context&) = nullptr;
    // What the shells offer for its arguments; kAuto reads the synopsis.
    cmdline::Completion arguments = cmdline::Completion::kAuto;
    // The words the shells offer for its arguments, blank-separated, where
    // they are a few words (preset: the column numbers).
    std::string_view argumentChoices = {};
};

struct Invocation {
    const CommandSpec* command = nullptr;  // null for bare --help / --version or an error
    std::vector<std::string> arguments;
    std::map<std::string, std::string, std::less<>> options;  // by long name; "" for a flag
    bool help = false;
    bool version = false;
    std::string error;  // a usage error; empty when the line made sense

    bool Has(std::string_view option) const { return options.find(option) != options.end(); }
    std::string Value(std::string_view option, std::string fallback = {}) const
    {
        const auto found = options.find(option);
        return found == options.end() ? fallback : found->second;
    }
};

// Parses the arguments after the program name against the table. Never
// throws; anything it cannot make sense of is reported in error.
Invocation ParseCommandLine(const std::vector<std::string>& args, std::span<const CommandSpec> table);

// The overview (`vizo --help`) and one command's help.
std::string OverviewHelp(std::span<const CommandSpec> table);
std::string CommandHelp(const CommandSpec& command);

// The manual and the shell completions are made from this, at build time.
cmdline::ProgramDoc VizoDoc(std::span<const CommandSpec> table, const std::string& version);

// Strict decimal integer within [min, max]; false for anything else.
using cmdline::ParseIntIn;

}  // namespace cli
