#include "cli/commands.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <streambuf>

#include "cli/commands/command_output.h"
#include "cli/json_output.h"
#include "cli/preset_io.h"
#include "cli/progress_line.h"
#include "cli/stdio_output.h"
#include "cli/wire_record.h"
#include "model/file_store.h"

namespace cli {

namespace {

// Keeps the lines written to a stream (stderr) while passing them on, for
// the document's "messages". A carriage return starts the line afresh, as
// on a terminal, so that a progress line leaves nothing behind.
class LineRecorder : public std::streambuf {
public:
    explicit LineRecorder(std::ostream& recorded) : stream(recorded), passOn(recorded.rdbuf()) { recorded.rdbuf(this); }
    ~LineRecorder() override { Stop(); }
    LineRecorder(const LineRecorder&) = delete;
    LineRecorder& operator=(const LineRecorder&) = delete;

    void Stop()
    {
        if (stopped) return;
        stream.rdbuf(passOn);
        stopped = true;
    }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> all = lines;
        if (!line.empty()) all.push_back(line);
        return all;
    }

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        Keep(traits_type::to_char_type(c));
        return passOn->sputc(traits_type::to_char_type(c));
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        for (std::streamsize i = 0; i < count; ++i) Keep(text[i]);
        return passOn->sputn(text, count);
    }
    int sync() override { return passOn->pubsync(); }

private:
    void Keep(char c)
    {
        if (c == '\n') {
            lines.push_back(std::move(line));
            line.clear();
        } else if (c == '\r') {
            line.clear();
        } else {
            line += c;
        }
    }

    std::ostream& stream;
    std::streambuf* passOn;
    std::vector<std::string> lines;
    std::string line;
    bool stopped = false;
};

}  // namespace

namespace {

int RunCommandLine(const std::vector<std::string>& args, Context& ctx)
{
    const Invocation inv = ParseCommandLine(args, Commands());
    if (!inv.error.empty()) {
        ctx.err << "vizo: " << inv.error << "\n";
        if (inv.command)
            ctx.err << "Try vizo " << inv.command->name << " --help.\n";
        else
            ctx.err << "Try vizo --help.\n";
        return kExitBadInput;
    }
    if (!inv.command) {
        if (inv.version && !inv.help)
            ctx.out << "vizo " << ctx.version << "\n";
        else
            ctx.out << OverviewHelp(Commands());
        return kExitOk;
    }
    if (inv.help) {
        if (inv.command->passThrough) {
            // "vizo --help sim" asks for the program's help, not for a run.
            Invocation asked = inv;
            asked.arguments.insert(asked.arguments.begin(), "--help");
            return inv.command->run(asked, ctx);
        }
        ctx.out << CommandHelp(*inv.command);
        return kExitOk;
    }
    if (inv.command->passThrough) return inv.command->run(inv, ctx);

    const bool json = inv.Has("--json");
    const bool verbose = inv.Has("--verbose");
    WireRecord wire(verbose);
    ctx.quiet = inv.Has("--quiet");
    ctx.stdoutTaken = inv.Value("--output") == kStdio;
    // The progress line writes to stderr itself, beneath what records the
    // messages and what clears the line for them.
    std::ostream progressStream(ctx.err.rdbuf());
    ProgressLine progress(progressStream, ctx.terminal && !ctx.quiet, &wire);
    ctx.progress = &progress;
    ctx.wire = &wire;
    Json doc = JsonDocument(inv.command->name);
    std::optional<LineRecorder> messages;
    if (json) {
        ctx.document = &doc;
        messages.emplace(ctx.err);
    }
    int code = kExitOk;
    {
        // Whatever the command writes, to stdout or stderr, starts on a
        // line the progress line has left.
        ProgressGuard errGuard(ctx.err, progress, false);
        ProgressGuard outGuard(ctx.out, progress, true);
        if (json && ctx.stdoutTaken)
            code = UsageError(ctx, inv, "--json and -o - would both write to stdout: give -o a file");
        else
            code = inv.command->run(inv, ctx);
        progress.Clear();
    }
    if (messages) messages->Stop();

    const std::vector<WireExchange> exchanges = wire.Exchanges();
    // -q keeps the summary that -v asks for: it is data asked for.
    if (verbose) {
        for (const std::string& line : WireSummary(exchanges)) ctx.err << "vizo: wire: " << line << "\n";
    }
    if (json) {
        if (verbose) {
            Json list = Json::Array();
            for (const WireExchange& e : exchanges)
                list.Push(Json::Object({{"port", e.port},
                                        {"sent", e.sent.empty() ? Json(nullptr) : Json(e.sent)},
                                        {"sentBytes", e.sentBytes},
                                        {"receivedBytes", e.receivedBytes}}));
            doc["wire"] = Json::Object({{"exchanges", std::move(list)},
                                        {"sentBytes", wire.SentBytes()},
                                        {"receivedBytes", wire.ReceivedBytes()}});
        }
        doc["exit"] = code;
        doc["messages"] = Json::Strings(messages->Lines());
        ctx.out << DocumentText(doc) << "\n";
    }
    ctx.out.flush();
    ctx.quiet = false;
    ctx.document = nullptr;
    ctx.stdoutTaken = false;
    ctx.progress = nullptr;
    ctx.wire = nullptr;
    return code;
}

// What went wrong with stdout outweighs what the command found: its
// output did not get out.
int WithOutput(int code, int output)
{
    if (output == kExitOk || code == kExitBrokenPipe) return code;
    if (output == kExitBrokenPipe) return output;
    return std::max(code, output);
}

}  // namespace

int RunVizo(const std::vector<std::string>& args, Context& ctx)
{
    const int code = RunCommandLine(args, ctx);
    return WithOutput(code, CheckStdout(ctx));
}

int CloseStdout(Context& ctx, StdioOutput& stdoutFile, int code)
{
    const bool said = ctx.stdoutFailed;
    const int error = stdoutFile.Close();
    if (error == 0 || said) return code;
    ctx.stdoutFailed = true;
    if (error == EPIPE) return kExitBrokenPipe;
    ctx.err << "vizo: stdout: can't write (" << SystemErrorText(error) << ")\n";
    return WithOutput(code, kExitOutputFailed);
}

}  // namespace cli
