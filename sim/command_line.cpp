#include "sim/command_line.h"

#include <array>

namespace sim {

namespace {

using cmdline::ParseIntIn;

constexpr int kMaxMs = 24 * 3600 * 1000;

bool Ms(const std::string& text, milliseconds& value)
{
    int n = 0;
    if (!ParseIntIn(text, 0, kMaxMs, n)) return false;
    value = milliseconds{n};
    return true;
}

// "CMD" or "CMD:N": a command and an optional number after it.
bool ParseCommandAndNumber(const std::string& text, std::string& command, int& number)
{
    const auto colon = text.find(':');
    command = NormalizeCommand(text.substr(0, colon));
    if (command.size() < 4) return false;
    if (colon == std::string::npos) {
        number = -1;
        return true;
    }
    return ParseIntIn(text.substr(colon + 1), 0, 1000, number);
}

bool IsPrintable(const std::string& text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7E || c == '$' || c == '#') return false;
    }
    return true;
}

// One option: how it is written and helped, and what it does with its value
// ("" for a flag); false when the value is no good.
struct OptionRow {
    cmdline::OptionSpec spec;
    bool (*take)(CommandLine& cl, const std::string& value);
};

const OptionRow kOptions[] = {
    {{"--link", "", "PATH", "a symbolic link to the slave, removed on exit", "\n"},
     [](CommandLine& cl, const std::string& v) {
         cl.options.linkPath = v;
         return !v.empty();
     }},
    {{"--model", "", "CODE", "model code of up to 4 characters (QSKC)"},
     [](CommandLine& cl, const std::string& v) {
         cl.options.modelCode = v;
         return !v.empty() && v.size() <= 4 && IsPrintable(v);
     }},
    {{"--serial", "", "TEXT", "serial number of up to 9 characters (A12345678)"},
     [](CommandLine& cl, const std::string& v) {
         cl.options.serial = v;
         return !v.empty() && v.size() <= 9 && IsPrintable(v);
     }},
    {{"--log", "", "FILE", "write every command received to FILE"},
     [](CommandLine& cl, const std::string& v) {
         cl.options.logFile = v;
         return !v.empty();
     }},
    {{"--no-pacing", "", "", "send at once instead of at 960 bytes per second"},
     [](CommandLine& cl, const std::string&) {
         cl.options.paced = false;
         return true;
     }},
    {{"--latency", "", "MS", "reply latency (5)"},
     [](CommandLine& cl, const std::string& v) { return Ms(v, cl.options.replyLatency); }},
    {{"--restart-time", "", "MS", "deaf time after #XS$, #RS$, #FR$ (1500)"},
     [](CommandLine& cl, const std::string& v) { return Ms(v, cl.options.restartTime); }},
    {{"--seed", "", "N", "seed of the measurement noise (1)"},
     [](CommandLine& cl, const std::string& v) {
         int n = 0;
         if (!ParseIntIn(v, 0, 2147483647, n)) return false;
         cl.options.seed = static_cast<std::uint32_t>(n);
         return true;
     }},
    {{"--finish-frames", "", "", "send a frame under way to its end when #MQ$ stops the run"},
     [](CommandLine& cl, const std::string&) {
         cl.options.finishFrames = true;
         return true;
     }},
    {{"--silent", "", "", "never answer", "Faults:\n"},
     [](CommandLine& cl, const std::string&) {
         cl.options.faults.silent = true;
         return true;
     }},
    {{"--unplug-after-commands", "", "N", "the terminal goes away after N commands"},
     [](CommandLine& cl, const std::string& v) {
         return ParseIntIn(v, 1, 1000000, cl.options.faults.unplugAfterCommands);
     }},
    {{"--unplug-after-pages", "", "N", "the terminal goes away right after N settings pages"},
     [](CommandLine& cl, const std::string& v) {
         return ParseIntIn(v, 1, 1000000, cl.options.faults.unplugAfterPages);
     }},
    {{"--unkept-byte", "", "ADDR[:BYTE]", "a written byte for memory address ADDR is not kept (or becomes BYTE)"},
     [](CommandLine& cl, const std::string& v) {
         Faults& f = cl.options.faults;
         const auto colon = v.find(':');
         if (!ParseIntIn(v.substr(0, colon), 0, 447, f.unkeptAddress)) return false;
         f.unkeptValue = -1;
         return colon == std::string::npos || ParseIntIn(v.substr(colon + 1), 0, 255, f.unkeptValue);
     }},
    {{"--lose-byte", "", "N", "the N-th byte received is lost on the line"},
     [](CommandLine& cl, const std::string& v) { return ParseIntIn(v, 1, 100000000, cl.options.faults.lostByte); }},
    {{"--stall-at-byte", "", "N:MS", "after N bytes received, the line takes no bytes for MS"},
     [](CommandLine& cl, const std::string& v) {
         Faults& f = cl.options.faults;
         const auto colon = v.find(':');
         return colon != std::string::npos && ParseIntIn(v.substr(0, colon), 1, 100000000, f.stallAtByte) &&
                Ms(v.substr(colon + 1), f.stallFor) && f.stallFor > milliseconds{0};
     }},
    {{"--unplug-after", "", "MS", "the terminal goes away after MS"},
     [](CommandLine& cl, const std::string& v) { return Ms(v, cl.options.faults.unplugAfter); }},
    {{"--replug-after", "", "MS", "after such an unplug, come back after MS"},
     [](CommandLine& cl, const std::string& v) { return Ms(v, cl.options.replugAfter); }},
    {{"--short-reply", "", "CMD[:LEN]", "cut the reply to CMD (e.g. DP) to LEN bytes (one short)"},
     [](CommandLine& cl, const std::string& v) {
         Faults& f = cl.options.faults;
         return ParseCommandAndNumber(v, f.shortReplyCommand, f.shortReplyLength);
     }},
    {{"--bad-framing", "", "CMD[:OFFSET]", "spoil a framing byte of the reply to CMD (its last)"},
     [](CommandLine& cl, const std::string& v) {
         Faults& f = cl.options.faults;
         return ParseCommandAndNumber(v, f.badFramingCommand, f.badFramingOffset);
     }},
    {{"--noise", "", "N", "send N stray bytes after every reply"},
     [](CommandLine& cl, const std::string& v) { return ParseIntIn(v, 1, 1000, cl.options.faults.noiseBytes); }},
    {{"--frame-pause", "", "MS", "stall MS in the middle of every frame"},
     [](CommandLine& cl, const std::string& v) { return Ms(v, cl.options.faults.framePause); }},
    {{"--short-status", "", "", "answer #GS$ with 2 bytes"},
     [](CommandLine& cl, const std::string&) {
         cl.options.faults.shortStatus = true;
         return true;
     }},
    {{"--no-mic", "", "", "no microphone: live runs report \"Mic?\""},
     [](CommandLine& cl, const std::string&) {
         cl.options.faults.noMicrophone = true;
         return true;
     }},
};

// The help lists them on one line of their own, after the rest.
const cmdline::OptionSpec kHelpAndVersion[] = {
    {.name = "--help", .help = "show this text", .alias = "-h"},
    {.name = "--version", .help = "show the version"},
};

const std::array<cmdline::OptionSpec, std::size(kOptions)>& Specs()
{
    static const auto specs = cmdline::SpecsOf(kOptions);
    return specs;
}

constexpr std::string_view kAbout = "A virtual subwoofer on a pseudo-terminal. Prints the slave's path and serves\n"
                                    "until interrupted.\n";
// The column where --help puts an option's text.
constexpr std::size_t kHelpColumn = 29;

}  // namespace

std::string Usage()
{
    std::string names;
    for (const cmdline::OptionSpec& o : kHelpAndVersion) names += (names.empty() ? "" : ", ") + std::string(o.name);
    return "Usage: vizo-sim [options]\n" + std::string(kAbout) + cmdline::OptionsHelp(Specs(), kHelpColumn) + "\n  " +
           names + "\n";
}

CommandLine ParseCommandLine(const std::vector<std::string>& args)
{
    CommandLine cl;
    const cmdline::ParsedLine line = cmdline::ParseOptions(args, 0, {Specs(), kHelpAndVersion}, {});
    for (const cmdline::ParsedItem& item : line.items) {
        if (!item.option) {
            cl.error = "unknown option " + item.value;
        } else if (item.option == &kHelpAndVersion[0]) {
            cl.help = true;
        } else if (item.option == &kHelpAndVersion[1]) {
            cl.version = true;
        } else if (!kOptions[static_cast<std::size_t>(item.option - Specs().data())].take(cl, item.value)) {
            cl.error = "bad value for " + std::string(item.option->name) + ": " + item.value;
        }
        if (!cl.error.empty()) return cl;
    }
    cl.error = line.error;
    return cl;
}

cmdline::ProgramDoc SimDoc(const std::string& version)
{
    cmdline::ProgramDoc doc;
    doc.name = "vizo-sim";
    doc.version = version;
    doc.title = "a virtual VIZO subwoofer on a pseudo-terminal";
    doc.synopsis = "[options]";
    doc.description = kAbout;
    doc.description += "\nIt answers the set-up tool's commands as a unit does, at the serial line's pace,\n"
                       "and shows the faults it is told to. vizo sim runs it with the same options.\n";
    doc.options.assign(Specs().begin(), Specs().end());
    doc.options.insert(doc.options.end(), std::begin(kHelpAndVersion), std::end(kHelpAndVersion));
    doc.exitStatus = "0 after SIGINT, SIGTERM or SIGHUP; 1 when the pseudo-terminal or its link cannot\n"
                     "be made; 2 for a usage error.\n";
    doc.seeAlso = {"vizo(1)", "vizo-setup(1)"};
    return doc;
}

}  // namespace sim
