// The command-line parser: shapes of argument lists against a table.

#include <gtest/gtest.h>

#include <algorithm>

#include "cli/command_line.h"
#include "cli/commands.h"

namespace {

using cli::Invocation;
using cli::ParseCommandLine;

// Every table entry needs a run function. These tests only check which spec the parser chose, so
// this one does nothing and returns 0.
int RunNothing(const Invocation&, cli::Context&) { return 0; }

// From the cases below: the first field is the command name, which may be two words; the second is
// the argument synopsis used in the missing-argument message; the fifth and sixth are the least
// and most bare arguments (diff takes 1 or 2); and true marks sim as taking everything as it
// stands.
const std::vector<cli::CommandSpec>& Table()
{
    // Each option lists its long name, a short alias, and a value name. An empty value name makes
    // it a flag, so "--json=yes" is refused. The value name is also quoted in errors, as in
    // "(FILE)".
    static const std::vector<cli::CommandSpec> table = {
        {"read", "", "", "", 0, 0, {{"--output", "-o", "FILE", ""}, {"--json", "", "", ""}}, false, RunNothing},
        {"eq export", "FILE", "", "", 1, 1, {{"--column", "", "C", ""}}, false, RunNothing},
        {"eq import", "A B", "", "", 2, 2, {{"--column", "", "C", ""}}, false, RunNothing},
        {"diff", "A [B]", "", "", 1, 2, {{"--device", "", "", ""}}, false, RunNothing},
        {"sim", "", "", "", 0, 0, {}, true, RunNothing},
    };
    return table;
}

// The list holds no program name; its first element is the first command word.
Invocation Parse(std::vector<std::string> args) { return ParseCommandLine(args, Table()); }

// A short alias is stored under the option's long name, so "-o" becomes "--output". A flag is
// stored with an empty string, and bare arguments keep their order.
TEST(CommandLine, AcceptedLines)
{
    struct Case {
        std::vector<std::string> args;
        std::string command;
        std::vector<std::string> arguments;
        // This uses the same map type as Invocation::options, comparator included, so that
        // EXPECT_EQ can compare the two directly.
        std::map<std::string, std::string, std::less<>> options;
    };
    const Case cases[] = {
        {{"read"}, "read", {}, {}},
        {{"read", "-o", "a.qsp", "--json"}, "read", {}, {{"--output", "a.qsp"}, {"--json", ""}}},
        {{"read", "--output=b.qsp"}, "read", {}, {{"--output", "b.qsp"}}},
        {{"eq", "export", "f.qsp", "--column", "3"}, "eq export", {"f.qsp"}, {{"--column", "3"}}},
        {{"eq", "import", "--column=2", "x.txt", "f.qsp"}, "eq import", {"x.txt", "f.qsp"}, {{"--column", "2"}}},
        // After "--", a name that looks like an option is an argument.
        {{"diff", "--", "-odd.qsp"}, "diff", {"-odd.qsp"}, {}},
        {{"diff", "--device", "a.qsp"}, "diff", {"a.qsp"}, {{"--device", ""}}},
        // A lone "-" is an argument (a conventional name for stdin).
        {{"diff", "-", "b"}, "diff", {"-", "b"}, {}},
        // So is a negative number.
        {{"diff", "-3", "--device"}, "diff", {"-3"}, {{"--device", ""}}},
        // Pass-through commands take everything as it is.
        {{"sim", "--link", "/tmp/x", "--help", "--bogus"}, "sim", {"--link", "/tmp/x", "--help", "--bogus"}, {}},
    };
    for (const Case& c : cases) {
        const Invocation inv = Parse(c.args);
        // Labels any failure with the case's first and last argument, since the loop's index is
        // not printed.
        SCOPED_TRACE(c.args.front() + " ... " + c.args.back());
        EXPECT_EQ(inv.error, "");
        ASSERT_NE(inv.command, nullptr);
        EXPECT_EQ(inv.command->name, c.command);
        EXPECT_EQ(inv.arguments, c.arguments);
        EXPECT_EQ(inv.options, c.options);
        EXPECT_FALSE(inv.help);
    }
}

// Every message is compared whole. The last case shows that an option placed before the command
// word is refused with a message of its own.
TEST(CommandLine, UsageErrorsNameTheProblem)
{
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{}, "no command given"},
        {{"frobnicate"}, "unknown command frobnicate"},
        {{"eq"}, "eq needs one of: eq export, eq import"},
        {{"eq", "explode"}, "eq needs one of: eq export, eq import"},
        {{"read", "--colour"}, "unknown option --colour for read"},
        {{"read", "-o"}, "--output needs a value (FILE)"},
        {{"read", "-o", "a", "-o", "b"}, "--output given twice"},
        {{"read", "--json=yes"}, "--json takes no value"},
        {{"read", "extra"}, "read: unexpected argument extra"},
        {{"eq", "import", "only-one"}, "eq import: missing argument (A B)"},
        {{"diff", "a", "b", "c"}, "diff: unexpected argument c"},
        {{"--port", "x", "read"}, "unknown option --port before the command"},
    };
    for (const Case& c : cases) {
        const Invocation inv = Parse(c.args);
        // The empty case prints "(none)" because front() must not be called on an empty vector.
        EXPECT_EQ(inv.error, c.error) << (c.args.empty() ? "(none)" : c.args.front());
    }
}

// Same rule as in vizo-setup: a separate value starting with "--" is taken as a forgotten value,
// the message quotes the value name, and the "=" form or a single dash still passes.
TEST(CommandLine, AValueThatLooksLikeAnOptionIsAForgottenValue)
{
    struct Case {
        std::vector<std::string> args;
        std::string error;                                        // empty when the line is accepted
        std::map<std::string, std::string, std::less<>> options;  // when accepted
    };
    const Case cases[] = {
        {{"read", "-o", "--json"},
         "--output needs a value (FILE), not --json (write --output=--json if that is the value)",
         {}},
        {{"read", "--output", "--"},
         "--output needs a value (FILE), not -- (write --output=-- if that is the value)",
         {}},
        {{"eq", "export", "f.qsp", "--column", "--help"},
         "--column needs a value (C), not --help (write --column=--help if that is the value)",
         {}},
        // "--opt=value" gives any value, one that starts with "--" too.
        {{"read", "--output=--json"}, "", {{"--output", "--json"}}},
        {{"read", "--output=--"}, "", {{"--output", "--"}}},
        // One dash is no option's start here: a name, stdin, a number.
        {{"read", "-o", "-"}, "", {{"--output", "-"}}},
        {{"read", "-o", "-x.qsp"}, "", {{"--output", "-x.qsp"}}},
        {{"eq", "export", "f.qsp", "--column", "-1"}, "", {{"--column", "-1"}}},
    };
    for (const Case& c : cases) {
        const Invocation inv = Parse(c.args);
        // Every case here has at least two arguments, so indexing size() - 2 is valid.
        SCOPED_TRACE(c.args[c.args.size() - 2] + " " + c.args.back());
        EXPECT_EQ(inv.error, c.error);
        if (c.error.empty()) {
            EXPECT_EQ(inv.options, c.options);
        }
    }
}

// --help, and the word help, before any command set help with no command and no error. Help given
// for a command keeps that command even when required arguments are missing.
TEST(CommandLine, HelpAndVersion)
{
    EXPECT_TRUE(Parse({"--help"}).help);
    EXPECT_EQ(Parse({"--help"}).command, nullptr);
    // The word help before a command is --help.
    EXPECT_TRUE(Parse({"help"}).help);
    EXPECT_EQ(Parse({"help"}).command, nullptr);
    EXPECT_EQ(Parse({"help"}).error, "");
    EXPECT_TRUE(Parse({"--version"}).version);
    EXPECT_EQ(Parse({"--version"}).error, "");
    // --help wins over a missing argument, and works before the command too.
    for (const auto& args :
         {std::vector<std::string>{"eq", "import", "--help"}, std::vector<std::string>{"--help", "eq", "import"},
          std::vector<std::string>{"eq", "import", "-h"}, std::vector<std::string>{"help", "eq", "import"}}) {
        const Invocation inv = Parse(args);
        EXPECT_TRUE(inv.help);
        EXPECT_EQ(inv.error, "");
        ASSERT_NE(inv.command, nullptr);
        EXPECT_EQ(inv.command->name, "eq import");
    }
}

// Runs over the tool's real command table rather than the one above. Each command's help must show
// "Usage: vizo" and its name and list every option, the overview must name the command, and run
// must be set.
TEST(CommandLine, EveryCommandOfTheToolHasHelp)
{
    for (const cli::CommandSpec& c : cli::Commands()) {
        const std::string help = cli::CommandHelp(c);
        EXPECT_NE(help.find("Usage: vizo " + std::string(c.name)), std::string::npos) << help;
        EXPECT_NE(cli::OverviewHelp(cli::Commands()).find(std::string(c.name)), std::string::npos);
        for (const cli::OptionSpec& o : c.options) EXPECT_NE(help.find(std::string(o.name)), std::string::npos);
        EXPECT_TRUE(c.run != nullptr);
    }
}

// The exact synopsis, details and --format help of eq export are compared, so any change to that
// text shows up here.
TEST(CommandLine, TheFilterFormatsAreNamedAsTheyAlwaysWere)
{
    // Usage, help and choices are made from the formats' table.
    const auto command = std::find_if(cli::Commands().begin(), cli::Commands().end(),
                                      [](const cli::CommandSpec& c) { return c.name == "eq export"; });
    ASSERT_NE(command, cli::Commands().end());
    EXPECT_EQ(command->synopsis, "FILE.qsp --column C [--format rew|apo] [-o FILTERS.txt] [-q] [--json]");
    EXPECT_EQ(command->details,
              "rew (the default): the measurement program's filter export: its header\n"
              "lines (\"Filter Settings file\", \"Equaliser: Generic\", ...) and numbered lines padded\n"
              "to its columns, \"Filter  1: ON  PK       Fc   50.00 Hz  Gain  -3.00 dB  Q  1.000\".\n"
              "apo: the system-wide equaliser's configuration: \"Preamp: -6.0 dB\" and unnumbered lines,\n"
              "\"Filter: ON PK Fc 50 Hz Gain -3.0 dB Q 1.00\". The preamp is minus the highest gain of\n"
              "the bands' combined response (not the largest band level: boosts that overlap add\n"
              "up), rounded up to a tenth, so that the equaliser never clips; 0.0 dB when nothing\n"
              "rises above 0 dB.\n");
    const auto format = std::find_if(command->options.begin(), command->options.end(),
                                     [](const cli::OptionSpec& o) { return o.name == "--format"; });
    ASSERT_NE(format, command->options.end());
    EXPECT_EQ(format->help, "rew or apo");
}

// From these cases, ParseIntIn(text, 0, 99, v) accepts only plain decimal digits within the
// bounds. It refuses a sign, spaces, trailing characters, empty text and values too large for an
// int; v is only compared on success.
TEST(CommandLine, StrictIntegers)
{
    struct Case {
        std::string text;
        bool ok;
        int value;
    };
    const Case cases[] = {{"0", true, 0},   {"99", true, 99}, {"100", false, 0},
                          {"-1", false, 0}, {"", false, 0},   {"7x", false, 0},
                          {" 7", false, 0}, {"+7", false, 0}, {"99999999999999999999", false, 0}};
    for (const Case& c : cases) {
        int v = 0;
        EXPECT_EQ(cli::ParseIntIn(c.text, 0, 99, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
}

}  // namespace
