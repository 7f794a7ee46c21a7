// vizo's command line against its real command table: any arguments either
// give a usage error or name a command with options it has and an argument
// count it takes, and a line that was understood, written back out, is
// understood the same way again.

#include <algorithm>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "fuzz_check.h"

namespace {

const cli::OptionSpec* Option(const cli::CommandSpec& command, const std::string& name)
{
    for (const cli::OptionSpec& o : command.options) {
        if (o.name == name) return &o;
    }
    return nullptr;
}

// The invocation as a canonical command line: help first, the command's
// words, every option by its long name with its value as the next argument
// (or after "=" when it starts with "--"), then "--" and the arguments (so that one that begins with "-" stays one).
std::vector<std::string> Render(const cli::Invocation& inv)
{
    std::vector<std::string> args;
    if (inv.help) args.push_back("--help");
    std::string words(inv.command->name);
    for (std::size_t space; (space = words.find(' ')) != std::string::npos; words.erase(0, space + 1))
        args.push_back(words.substr(0, space));
    args.push_back(words);
    if (inv.command->passThrough) {
        args.insert(args.end(), inv.arguments.begin(), inv.arguments.end());
        return args;
    }
    for (const auto& [name, value] : inv.options) {
        if (Option(*inv.command, name)->valueName.empty()) {
            args.push_back(name);
        } else if (value.rfind("--", 0) == 0) {
            // Only this way is a value that starts with "--" taken as one.
            args.push_back(name + "=" + value);
        } else {
            args.push_back(name);
            args.push_back(value);
        }
    }
    args.push_back("--");
    args.insert(args.end(), inv.arguments.begin(), inv.arguments.end());
    return args;
}

bool Same(const cli::Invocation& a, const cli::Invocation& b)
{
    return a.command == b.command && a.arguments == b.arguments && a.options == b.options && a.help == b.help &&
           a.version == b.version && a.error == b.error;
}

// What ParseIntIn may take: an optional minus and decimal digits, nothing else.
bool DecimalInteger(const std::string& text)
{
    std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const std::vector<std::string> args = fuzz::SplitArguments(data, size);
    const auto table = cli::Commands();
    const cli::Invocation inv = cli::ParseCommandLine(args, table);
    FUZZ_CHECK(Same(inv, cli::ParseCommandLine(args, table)));

    for (const std::string& a : args) {
        int value = 12345;
        if (cli::ParseIntIn(a, -99, 99, value))
            FUZZ_CHECK(value >= -99 && value <= 99 && DecimalInteger(a));
        else
            FUZZ_CHECK(value == 12345);
    }

    if (!inv.error.empty()) return 0;
    if (!inv.command) {
        // Only "vizo --help" and "vizo --version" run without a command.
        FUZZ_CHECK(inv.help || inv.version);
        return 0;
    }
    FUZZ_CHECK(inv.command >= table.data() && inv.command < table.data() + table.size());
    const cli::CommandSpec& command = *inv.command;
    if (command.passThrough) {
        FUZZ_CHECK(inv.options.empty());
        FUZZ_CHECK(inv.arguments.size() <= args.size());
    } else {
        for (const auto& [name, value] : inv.options) {
            const cli::OptionSpec* option = Option(command, name);
            FUZZ_CHECK(option != nullptr);
            FUZZ_CHECK(!option->valueName.empty() || value.empty());
            // A value that starts with "--" was given as one, in the same
            // argument as its option ("--opt=--x", or "-o--x" at the end of
            // a group of one-letter options), never taken from the option
            // after a forgotten value.
            if (value.rfind("--", 0) == 0) {
                const std::string& key = name;
                const std::string& given = value;
                const auto inOneArgument = [&](const std::string& a) {
                    if (a == key + "=" + given) return true;
                    const std::string_view letter = option->shortName;
                    return letter.size() == 2 && a.size() > given.size() + 1 && a[0] == '-' && a[1] != '-' &&
                           a.compare(a.size() - given.size(), given.size(), given) == 0 &&
                           a[a.size() - given.size() - 1] == letter[1];
                };
                FUZZ_CHECK(std::any_of(args.begin(), args.end(), inOneArgument));
            }
        }
        const int count = static_cast<int>(inv.arguments.size());
        FUZZ_CHECK(inv.help || (count >= command.minArguments && count <= command.maxArguments));
    }

    const cli::Invocation again = cli::ParseCommandLine(Render(inv), table);
    FUZZ_CHECK(again.error.empty());
    FUZZ_CHECK(again.command == inv.command && again.arguments == inv.arguments && again.options == inv.options);
    FUZZ_CHECK(again.help == inv.help);
    return 0;
}
