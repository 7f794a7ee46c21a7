/*
 * Helpers through which commands reach the outside. They route text to stdout, stderr or nowhere
 * depending on -q, --json and -o -, and turn failures into exit codes. They also connect a device
 * session with its wire tap and waiting tick. The helpers here write to stderr through Error,
 * which clears the progress line first so a message starts on a clean line.
 */
#include "cli/commands/command_output.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#include "cli/device_session.h"
#include "cli/preset_io.h"
#include "cli/progress_line.h"
#include "cli/stdio_output.h"
#include "cli/wire_record.h"
#include "model/file_store.h"

namespace cli {

namespace {

using namespace std::chrono_literals;

// A device session's bytes counted for the progress line (and kept for
// -v), and the line drawn while it waits.
void Observe(DeviceSession& session, Context& ctx)
{
    session.SetWireTap(ctx.wire);
    // The waiting tick is set only when a progress line is shown; the wire tap is set whatever
    // ctx.wire holds.
    if (ctx.progress && ctx.progress->Enabled()) session.SetWhileWaiting([&ctx] { ctx.progress->Tick(); });
}

}  // namespace

bool Interrupted(const Context& ctx) { return ctx.interrupt && ctx.interrupt->load(); }

bool Pause(const Context& ctx, std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    // Sleeps in slices of at most 50 ms, so an interrupt is seen within about that time; 120 ms
    // sleeps 50, 50, then 20; false means interrupted.
    while (std::chrono::steady_clock::now() < end) {
        if (Interrupted(ctx)) return false;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(50ms, end - std::chrono::steady_clock::now()));
    }
    return !Interrupted(ctx);
}

std::ostream& Nowhere()
{
    // A stream with no buffer is in a failed state and drops whatever is written to it;
    // thread_local gives each thread its own.
    thread_local std::ostream nowhere(nullptr);
    return nowhere;
}

std::ostream& Error(Context& ctx)
{
    if (ctx.progress) ctx.progress->Clear();
    return ctx.err;
}

std::ostream& Notice(Context& ctx) { return ctx.quiet ? Nowhere() : Error(ctx); }

std::ostream& Report(Context& ctx)
{
    // With --json the document carries the result, so report text is dropped; with -o - stdout
    // carries the file, so report text goes to stderr.
    if (ctx.quiet || ctx.document) return Nowhere();
    if (ctx.stdoutTaken) return Error(ctx);
    return ctx.out;
}

Json* Document(Context& ctx) { return ctx.document; }

void ShowStep(Context& ctx, const std::string& step)
{
    if (ctx.progress) ctx.progress->Step(step);
}

int WriteText(Context& ctx, const std::string& path, const std::string& text)
{
    return WriteOutput(ctx, path.empty() ? std::string(kStdio) : path, text);
}

int CheckStdout(Context& ctx)
{
    ctx.out.flush();
    if (ctx.out) return kExitOk;
    int error = ctx.stdoutFile ? ctx.stdoutFile->Error() : 0;
    // When the stream failed but no error number is known, EIO is reported.
    if (error == 0) error = EIO;
    // The message is printed at most once across calls, and never for a closed pipe, which returns
    // kExitBrokenPipe.
    const bool said = ctx.stdoutFailed;
    ctx.stdoutFailed = true;
    if (error == EPIPE) return kExitBrokenPipe;
    if (!said) Error(ctx) << "vizo: stdout: can't write (" << SystemErrorText(error) << ")\n";
    return kExitOutputFailed;
}

int UsageError(Context& ctx, const Invocation& inv, const std::string& message)
{
    Error(ctx) << "vizo " << inv.command->name << ": " << message << "\nTry vizo " << inv.command->name << " --help.\n";
    return kExitBadInput;
}

int UnitFailed(Context& ctx, const std::string& message)
{
    Error(ctx) << "vizo: " << message << "\n";
    return kExitUnitFailed;
}

bool ConnectTo(DeviceSession& session, Context& ctx)
{
    Observe(session, ctx);
    ShowStep(ctx, "Looking for the unit on " + session.PortDescription());
    if (session.Connect()) return true;
    if (Interrupted(ctx))
        Error(ctx) << "vizo: interrupted\n";
    else
        Error(ctx) << "vizo: " << session.WhyNotConnected() << "\n";
    return false;
}

}  // namespace cli
