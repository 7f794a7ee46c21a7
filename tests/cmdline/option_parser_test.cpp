// The parser the three programs share: items in order, the rules every
// program keeps, the usages where they differ (Syntax), and the help's
// layout.

#include "cmdline/option_parser.h"

#include <gtest/gtest.h>

namespace cmdline {
namespace {

const OptionSpec kTable[] = {
    {.name = "--output", .shortName = "-o", .valueName = "FILE", .help = "write to FILE"},
    {.name = "--json", .help = "print JSON", .before = "\nHeading:\n"},
    {.name = "--count", .valueName = "N", .help = "first line\nsecond line"},
    {.name = "--help", .help = "this text", .alias = "-h"},
};
const OptionSpec* const kOutput = &kTable[0];
const OptionSpec* const kJson = &kTable[1];
const OptionSpec* const kCount = &kTable[2];
const OptionSpec* const kHelp = &kTable[3];

// An item as "--output=a" for an option (its long name), "a" for an argument.
std::vector<std::string> Items(const ParsedLine& line)
{
    std::vector<std::string> items;
    for (const ParsedItem& item : line.items)
        items.push_back(item.option ? std::string(item.option->name) + "=" + item.value : item.value);
    return items;
}

TEST(OptionParser, ItemsComeInTheOrderGiven)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {{"a", "-o", "f", "--json", "b"}, {"a", "--output=f", "--json=", "b"}},
        // A value after "=" may be anything, "=" and "--" included.
        {{"--output=x=y", "--count=--", "--output="}, {"--output=x=y", "--count=--", "--output="}},
        // One dash starts no value's refusal: "-" is stdin, "-x" a name.
        {{"-o", "-", "--count", "-3", "-o", "-x"}, {"--output=-", "--count=-3", "--output=-x"}},
        // After "--" everything is an argument.
        {{"--json", "--", "--json", "-o", "--"}, {"--json=", "--json", "-o", "--"}},
        {{"-h", "--help"}, {"--help=", "--help="}},
        {{""}, {""}},
    };
    for (const Case& c : cases) {
        const ParsedLine line = ParseOptions(c.args, 0, {kTable}, {});
        EXPECT_EQ(line.error, "") << c.args[0];
        EXPECT_EQ(Items(line), c.items) << c.args[0];
    }
    // Parsing starts where it is told (after vizo's command words), and
    // the rows may come from several lists.
    const OptionSpec extra[] = {{.name = "--extra"}};
    const ParsedLine line = ParseOptions({"eq", "export", "--extra", "-o", "f"}, 2, {extra, kTable}, {});
    EXPECT_EQ(line.error, "");
    ASSERT_EQ(line.items.size(), 2u);
    EXPECT_EQ(line.items[0].option, &extra[0]);
    EXPECT_EQ(line.items[1].option, kOutput);
    EXPECT_EQ(line.items[1].value, "f");
}

TEST(OptionParser, UsageErrorsStopAfterWhatWasUnderstood)
{
    const Syntax plain{};
    const Syntax vizo{.dashArguments = true, .once = true, .nameValues = true, .context = "read"};
    struct Case {
        std::vector<std::string> args;
        const Syntax& syntax;
        std::string error;
        std::size_t understood;  // items before the error
    };
    const Case cases[] = {
        {{"a", "--colour=red"}, plain, "unknown option --colour", 1},
        {{"a", "--colour=red"}, vizo, "unknown option --colour for read", 1},
        {{"--json", "-o"}, plain, "--output needs a value", 1},
        {{"--json", "-o"}, vizo, "--output needs a value (FILE)", 1},
        {{"-o", "--json"}, plain, "--output needs a value, not --json (write --output=--json if that is the value)", 0},
        {{"--count", "--"}, vizo, "--count needs a value (N), not -- (write --count=-- if that is the value)", 0},
        {{"--json=yes"}, plain, "--json takes no value", 0},
        {{"-h=x"}, plain, "unknown option -h=x", 0},
        // Given twice: each time an item, or, where an option is given once,
        // an error that names it by its long name.
        {{"-o", "a", "--output", "b"}, vizo, "--output given twice", 1},
        {{"--json", "--json"}, vizo, "--json given twice", 1},
        // "-" and "-3" are options where they are not arguments.
        {{"-"}, plain, "unknown option -", 0},
        {{"x", "-3"}, plain, "unknown option -3", 1},
    };
    for (const Case& c : cases) {
        const ParsedLine line = ParseOptions(c.args, 0, {kTable}, c.syntax);
        EXPECT_EQ(line.error, c.error) << c.args[0];
        EXPECT_EQ(line.items.size(), c.understood) << c.args[0];
    }
    EXPECT_EQ(Items(ParseOptions({"-o", "a", "--output", "b"}, 0, {kTable}, plain)),
              (std::vector<std::string>{"--output=a", "--output=b"}));
    EXPECT_EQ(Items(ParseOptions({"-", "-3", "-o", "-"}, 0, {kTable}, vizo)),
              (std::vector<std::string>{"-", "-3", "--output=-"}));
}

TEST(OptionParser, OneLetterOptionsGroupAsPosixHasThem)
{
    const OptionSpec table[] = {
        {.name = "--quiet", .shortName = "-q"},
        {.name = "--verbose", .shortName = "-v"},
        {.name = "--output", .shortName = "-o", .valueName = "FILE"},
        {.name = "--long", .valueName = "N"},
        {.name = "--help", .alias = "-h"},
    };
    const Syntax vizo{.dashArguments = true, .once = true, .nameValues = true};
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> items;
        std::string error;
    };
    const Case cases[] = {
        {{"-qv"}, {"--quiet=", "--verbose="}, ""},
        {{"-vh", "a"}, {"--verbose=", "--help=", "a"}, ""},
        // The first that takes a value takes the rest of the argument, or
        // else the next one.
        {{"-oFILE"}, {"--output=FILE"}, ""},
        {{"-qvofile.qsp", "x"}, {"--quiet=", "--verbose=", "--output=file.qsp", "x"}, ""},
        {{"-qo", "f"}, {"--quiet=", "--output=f"}, ""},
        {{"-o-"}, {"--output=-"}, ""},
        {{"-oq"}, {"--output=q"}, ""},
        {{"-o=x"}, {"--output==x"}, ""},
        // A group keeps every rule of its options.
        {{"-qo"}, {"--quiet="}, "--output needs a value (FILE)"},
        {{"-qo", "--json"},
         {"--quiet="},
         "--output needs a value (FILE), not --json (write --output=--json if "
         "that is the value)"},
        {{"-qq"}, {"--quiet="}, "--quiet given twice"},
        {{"-q", "-vq"}, {"--quiet=", "--verbose="}, "--quiet given twice"},
        // A letter that is no option of its own is no option in a group.
        {{"-qx"}, {}, "unknown option -qx"},
        {{"-ql"}, {}, "unknown option -ql"},
        // "-" and a negative number stay arguments.
        {{"-", "-5", "-q"}, {"-", "-5", "--quiet="}, ""},
    };
    for (const Case& c : cases) {
        const ParsedLine line = ParseOptions(c.args, 0, {table}, vizo);
        EXPECT_EQ(line.error, c.error) << c.args[0];
        EXPECT_EQ(Items(line), c.items) << c.args[0];
    }
}

TEST(OptionParser, HelpLaysTheRowsOut)
{
    EXPECT_EQ(OptionsHelp(kTable, 16), "  -o, --output FILE  write to FILE\n"
                                       "\n"
                                       "Heading:\n"
                                       "  --json        print JSON\n"
                                       "  --count N     first line\n"
                                       "                second line\n"
                                       "  --help        this text\n");
    EXPECT_EQ(OptionsHelp({}, 16), "");
    // The items point into the table they were parsed against.
    const ParsedLine line = ParseOptions({"--json", "--count", "2", "-h"}, 0, {kTable}, {});
    ASSERT_EQ(line.items.size(), 3u);
    EXPECT_EQ(line.items[0].option, kJson);
    EXPECT_EQ(line.items[1].option, kCount);
    EXPECT_EQ(line.items[2].option, kHelp);
}

TEST(OptionParser, StrictIntegers)
{
    struct Case {
        std::string text;
        bool ok;
    };
    const Case cases[] = {{"0", true}, {"99", true},  {"-5", true},  {"100", false}, {"-6", false},
                          {"", false}, {"7x", false}, {" 7", false}, {"+7", false},  {"99999999999999999999", false}};
    for (const Case& c : cases) {
        int v = 1234;
        EXPECT_EQ(ParseIntIn(c.text, -5, 99, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? std::stoi(c.text) : 1234) << c.text;
    }
}

}  // namespace
}  // namespace cmdline
