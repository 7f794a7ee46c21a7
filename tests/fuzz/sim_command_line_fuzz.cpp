// vizo-sim's command line: any arguments either give an error that names
// the trouble or options within the ranges the emulator can serve.

#include <algorithm>

#include "fuzz_check.h"
#include "sim/command_line.h"

namespace {

bool Printable(const std::string& text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7E || c == '$' || c == '#') return false;
    }
    return true;
}

// A command as the emulator matches it: "#", two letters or more, "$".
bool CommandOrEmpty(const std::string& command)
{
    return command.empty() || (command.size() >= 4 && command.front() == '#' && command.back() == '$');
}

// A value that starts with "--" was given as one ("--opt=--x"), never
// taken from the option after a forgotten value.
bool GivenAsValue(const std::vector<std::string>& args, const std::string& option, const std::string& value)
{
    return value.rfind("--", 0) != 0 || std::find(args.begin(), args.end(), option + "=" + value) != args.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const std::vector<std::string> args = fuzz::SplitArguments(data, size);
    const sim::CommandLine cl = sim::ParseCommandLine(args);
    if (!cl.error.empty()) return 0;

    const sim::Options& o = cl.options;
    const auto day = std::chrono::hours(24);
    FUZZ_CHECK(!o.modelCode.empty() && o.modelCode.size() <= 4 && Printable(o.modelCode));
    FUZZ_CHECK(!o.serial.empty() && o.serial.size() <= 9 && Printable(o.serial));
    FUZZ_CHECK(o.replyLatency.count() >= 0 && o.replyLatency <= day);
    FUZZ_CHECK(o.restartTime.count() >= 0 && o.restartTime <= day);
    FUZZ_CHECK(o.replugAfter.count() >= 0 && o.replugAfter <= day);
    FUZZ_CHECK(o.faults.unplugAfter.count() >= 0 && o.faults.unplugAfter <= day);
    FUZZ_CHECK(o.faults.framePause.count() >= 0 && o.faults.framePause <= day);
    FUZZ_CHECK(o.faults.unplugAfterCommands >= 0);
    FUZZ_CHECK(o.faults.noiseBytes >= 0 && o.faults.noiseBytes <= 1000);
    FUZZ_CHECK(CommandOrEmpty(o.faults.shortReplyCommand));
    FUZZ_CHECK(CommandOrEmpty(o.faults.badFramingCommand));
    FUZZ_CHECK(o.faults.shortReplyLength >= -1);
    FUZZ_CHECK(o.faults.badFramingOffset >= -1);
    FUZZ_CHECK(GivenAsValue(args, "--link", o.linkPath) && GivenAsValue(args, "--log", o.logFile));
    return 0;
}
