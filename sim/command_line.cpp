#include "sim/command_line.h"

#include <charconv>
#include <functional>
#include <map>

namespace sim {

namespace {

bool ParseInt(const std::string& text, int& value, int min, int max)
{
    int v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || ptr != end || v < min || v > max) return false;
    value = v;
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
    return ParseInt(text.substr(colon + 1), number, 0, 1000);
}

bool IsPrintable(const std::string& text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7E || c == '$' || c == '#') return false;
    }
    return true;
}

constexpr int kMaxMs = 24 * 3600 * 1000;

}  // namespace

std::string Usage()
{
    return "Usage: vizo-sim [options]\n"
           "A virtual subwoofer on a pseudo-terminal. Prints the slave's path and serves\n"
           "until interrupted.\n"
           "\n"
           "  --link PATH                a symbolic link to the slave, removed on exit\n"
           "  --model CODE               model code of up to 4 characters (QSKC)\n"
           "  --serial TEXT              serial number of up to 9 characters (A12345678)\n"
           "  --log FILE                 write every command received to FILE\n"
           "  --no-pacing                send at once instead of at 960 bytes per second\n"
           "  --latency MS               reply latency (5)\n"
           "  --restart-time MS          deaf time after #XS$, #RS$, #FR$ (1500)\n"
           "  --seed N                   seed of the measurement noise (1)\n"
           "Faults:\n"
           "  --silent                   never answer\n"
           "  --unplug-after-commands N  the terminal goes away after N commands\n"
           "  --unplug-after-pages N     the terminal goes away right after N settings pages\n"
           "  --unkept-byte ADDR         a written byte for memory address ADDR is not kept\n"
           "  --unplug-after MS          the terminal goes away after MS\n"
           "  --replug-after MS          after such an unplug, come back after MS\n"
           "  --short-reply CMD[:LEN]    cut the reply to CMD (e.g. DP) to LEN bytes (one short)\n"
           "  --bad-framing CMD[:OFFSET] spoil a framing byte of the reply to CMD (its last)\n"
           "  --noise N                  send N stray bytes after every reply\n"
           "  --frame-pause MS           stall MS in the middle of every frame\n"
           "  --short-status             answer #GS$ with 2 bytes\n"
           "  --no-mic                   no microphone: live runs report \"Mic?\"\n"
           "\n"
           "  --help, --version\n";
}

CommandLine ParseCommandLine(const std::vector<std::string>& args)
{
    CommandLine cl;
    Options& o = cl.options;
    Faults& f = o.faults;
    auto ms = [](milliseconds& out) {
        return [&out](const std::string& v) {
            int n = 0;
            if (!ParseInt(v, n, 0, kMaxMs)) return false;
            out = milliseconds{n};
            return true;
        };
    };
    using Setter = std::function<bool(const std::string&)>;
    const std::map<std::string, Setter> withValue = {
        {"--link",
         [&](const std::string& v) {
             o.linkPath = v;
             return !v.empty();
         }},
        {"--model",
         [&](const std::string& v) {
             o.modelCode = v;
             return !v.empty() && v.size() <= 4 && IsPrintable(v);
         }},
        {"--serial",
         [&](const std::string& v) {
             o.serial = v;
             return !v.empty() && v.size() <= 9 && IsPrintable(v);
         }},
        {"--log",
         [&](const std::string& v) {
             o.logFile = v;
             return !v.empty();
         }},
        {"--latency", ms(o.replyLatency)},
        {"--restart-time", ms(o.restartTime)},
        {"--seed",
         [&](const std::string& v) {
             int n = 0;
             if (!ParseInt(v, n, 0, 2147483647)) return false;
             o.seed = static_cast<std::uint32_t>(n);
             return true;
         }},
        {"--unplug-after-commands",
         [&](const std::string& v) { return ParseInt(v, f.unplugAfterCommands, 1, 1000000); }},
        {"--unplug-after-pages", [&](const std::string& v) { return ParseInt(v, f.unplugAfterPages, 1, 1000000); }},
        {"--unkept-byte", [&](const std::string& v) { return ParseInt(v, f.unkeptAddress, 0, 447); }},
        {"--unplug-after", ms(f.unplugAfter)},
        {"--replug-after", ms(o.replugAfter)},
        {"--short-reply",
         [&](const std::string& v) { return ParseCommandAndNumber(v, f.shortReplyCommand, f.shortReplyLength); }},
        {"--bad-framing",
         [&](const std::string& v) { return ParseCommandAndNumber(v, f.badFramingCommand, f.badFramingOffset); }},
        {"--noise", [&](const std::string& v) { return ParseInt(v, f.noiseBytes, 1, 1000); }},
        {"--frame-pause", ms(f.framePause)},
    };
    const std::map<std::string, std::function<void()>> flags = {
        {"--no-pacing", [&] { o.paced = false; }},
        {"--silent", [&] { f.silent = true; }},
        {"--short-status", [&] { f.shortStatus = true; }},
        {"--no-mic", [&] { f.noMicrophone = true; }},
        {"--help", [&] { cl.help = true; }},
        {"-h", [&] { cl.help = true; }},
        {"--version", [&] { cl.version = true; }},
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool hasValue = false;
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }
        if (auto flag = flags.find(name); flag != flags.end() && !hasValue) {
            flag->second();
            continue;
        }
        auto setter = withValue.find(name);
        if (setter == withValue.end()) {
            cl.error = "unknown option " + args[i];
            return cl;
        }
        if (!hasValue) {
            if (i + 1 >= args.size()) {
                cl.error = name + " needs a value";
                return cl;
            }
            // An option where a value should be is a forgotten value:
            // "--log --silent" must not log to a file called "--silent".
            if (args[i + 1].rfind("--", 0) == 0) {
                cl.error = name + " needs a value, not " + args[i + 1] + " (write " + name + "=" + args[i + 1] +
                           " if that is the value)";
                return cl;
            }
            value = args[++i];
        }
        if (!setter->second(value)) {
            cl.error = "bad value for " + name + ": " + value;
            return cl;
        }
    }
    return cl;
}

}  // namespace sim
