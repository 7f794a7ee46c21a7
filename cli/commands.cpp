#include "cli/commands.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "cli/device_session.h"
#include "cli/filter_text.h"
#include "cli/frd_writer.h"
#include "cli/preset_io.h"
#include "cli/settings_table.h"
#include "link/device_protocol.h"
#include "model/settings_diff.h"
#include "model/unit_backups.h"
#include "model/value_tables.h"
#include "plot/eq_fit.h"
#include "plot/measurement_frame.h"
#ifdef VIZO_WITH_SIM
#include "sim/program.h"
#endif

namespace cli {

namespace {

using namespace std::chrono_literals;

// Frames fill the first 465 values of the response (the point count less 30).
constexpr int kFramePoints = kPresetResponseCount - 30;
// The status code of "Mic?".
constexpr std::uint32_t kStatusNoMicrophone = 7;

const std::string kPortHelp = std::string("use this serial port only (e.g. ") + kExamplePortName + ")";
const OptionSpec kPortOption{"--port", "", "PATH", kPortHelp, "", cmdline::Completion::kPorts};
const OptionSpec kJsonOption{"--json", "", "", "print JSON for scripts"};

bool Interrupted(const Context& ctx) { return ctx.interrupt && ctx.interrupt->load(); }

// Sleeps unless Ctrl-C comes first; false when interrupted.
bool Pause(const Context& ctx, std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        if (Interrupted(ctx)) return false;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(50ms, end - std::chrono::steady_clock::now()));
    }
    return !Interrupted(ctx);
}

int UsageError(Context& ctx, const Invocation& inv, const std::string& message)
{
    ctx.err << "vizo " << inv.command->name << ": " << message << "\nTry vizo " << inv.command->name << " --help.\n";
    return kExitBadInput;
}

int UnitFailed(Context& ctx, const std::string& message)
{
    ctx.err << "vizo: " << message << "\n";
    return kExitUnitFailed;
}

// Connects for a device command, saying on a terminal what it does.
bool ConnectTo(DeviceSession& session, Context& ctx)
{
    if (ctx.terminal) ctx.err << "Looking for the unit on " << session.PortDescription() << " ...\n";
    if (session.Connect()) return true;
    if (Interrupted(ctx))
        ctx.err << "vizo: interrupted\n";
    else
        ctx.err << "vizo: " << session.WhyNotConnected() << "\n";
    return false;
}

std::string OpenErrorWord(PortOpenError error)
{
    switch (error) {
    case PortOpenError::NoSuchPort: return "missing";
    case PortOpenError::Busy: return "busy";
    case PortOpenError::PermissionDenied: return "permission denied";
    case PortOpenError::NotASerialPort: return "not a serial port";
    case PortOpenError::SettingsRejected: return "line settings rejected";
    default: return "could not be opened";
    }
}

// ---- scan ------------------------------------------------------------------

int RunScan(const Invocation& inv, Context& ctx)
{
    struct Tried {
        int port;
        std::string path, result, detail;
    };
    std::vector<Tried> tried;
    SerialPort port(ctx.timing);
    const std::string only = inv.Value("--port");
    port.SetPortLister(only.empty() ? DefaultPortLister() : SinglePortLister(only));
    DeviceProtocol protocol(ctx.timing);
    DeviceSettings identity{};
    int found = -1;
    for (int n = 0; n < kPortCount && found < 0; ++n) {
        if (Interrupted(ctx)) {
            ctx.err << "vizo: interrupted\n";
            return kExitUnitFailed;
        }
        if (!port.Open(n)) {
            const PortOpenFailure& f = port.LastOpenFailure();
            if (!f.path.empty()) tried.push_back({n, f.path, OpenErrorWord(f.error), f.Describe()});
            continue;
        }
        if (ctx.terminal) ctx.err << "Trying port " << n << " (" << port.PortPath() << ") ...\n";
        if (protocol.Identify(port, identity)) {
            found = n;
            tried.push_back({n, port.PortPath(), "answered", ""});
        } else {
            tried.push_back({n, port.PortPath(), "no answer", "opened, but no unit answered"});
        }
        port.Close();
    }

    if (inv.Has("--json")) {
        ctx.out << "{\n  \"found\": ";
        if (found >= 0) {
            ctx.out << "{\"port\": " << found << ", \"path\": " << JsonString(tried.back().path)
                    << ", \"model\": " << JsonString(identity.model.view())
                    << ", \"serial\": " << JsonString(identity.serial.view()) << "}";
        } else {
            ctx.out << "null";
        }
        ctx.out << ",\n  \"ports\": [";
        for (std::size_t i = 0; i < tried.size(); ++i) {
            ctx.out << (i ? "," : "") << "\n    {\"port\": " << tried[i].port
                    << ", \"path\": " << JsonString(tried[i].path) << ", \"result\": " << JsonString(tried[i].result)
                    << ", \"detail\": " << JsonString(tried[i].detail) << "}";
        }
        ctx.out << "\n  ]\n}\n";
    } else {
        for (const Tried& t : tried) {
            if (t.result == "answered") continue;
            ctx.out << "port " << t.port << "  " << t.path << "  " << t.result;
            if (!t.detail.empty() && t.result != "no answer") ctx.out << "  (" << t.detail << ")";
            ctx.out << "\n";
        }
        if (found >= 0)
            ctx.out << "port " << found << "  " << tried.back().path << "  " << identity.model.view() << "  serial "
                    << identity.serial.view() << "\n";
    }
    if (found < 0) {
        ctx.err << "vizo: no unit answered on " << (only.empty() ? "ports 0 to 49" : only)
                << (tried.empty() ? " (no serial port found)" : "") << "\n";
        return kExitUnitFailed;
    }
    return kExitOk;
}

// ---- read --------------------------------------------------------------------

int RunRead(const Invocation& inv, Context& ctx)
{
    DeviceSession session(inv.Value("--port"), ctx.interrupt, ctx.timing);
    if (!ConnectTo(session, ctx)) return kExitUnitFailed;
    const DeviceSettings settings = session.Worker().settings.Get();
    session.Close();
    if (inv.Has("--output")) {
        // As the window's Save: no measured response yet, every value -100.
        Response response;
        response.fill(-100.0f);
        const int saved = SavePreset(ctx, inv.Value("--output"), settings, response);
        if (saved == kExitOk)
            ctx.out << "Saved the settings of " << settings.model.view() << " " << settings.serial.view() << " to "
                    << inv.Value("--output") << ".\n";
        return saved;
    }
    if (inv.Has("--json"))
        PrintSettingsJson(ctx.out, settings);
    else
        PrintSettingsTable(ctx.out, settings);
    return kExitOk;
}

// ---- single commands ---------------------------------------------------------------

int RunSingle(const Invocation& inv, Context& ctx, JobCode code, unsigned expected, std::uintptr_t wParam,
              const std::string& done)
{
    DeviceSession session(inv.Value("--port"), ctx.interrupt, ctx.timing);
    if (!ConnectTo(session, ctx)) return kExitUnitFailed;
    CProcThread& worker = session.Worker();
    int value = 0;
    if (code == JobCode::SendVolume || code == JobCode::SelectPreset) {
        const bool volume = code == JobCode::SendVolume;
        ParseIntIn(inv.arguments[0], 0, volume ? 99 : 5, value);
        (volume ? worker.volumeToSend : worker.presetToSend) = value;
    }
    const std::vector<Message> messages = session.Run(code);
    session.Close();
    if (!DeviceSession::Posted(messages, expected, wParam))
        return UnitFailed(ctx, "the unit on " + worker.port.PortPath() + " did not take the command");
    ctx.out << done << "\n";
    return kExitOk;
}

int RunVolume(const Invocation& inv, Context& ctx)
{
    int n = 0;
    if (!ParseIntIn(inv.arguments[0], 0, 99, n))
        return UsageError(ctx, inv, "the volume is a whole number 0..99, not \"" + inv.arguments[0] + "\"");
    return RunSingle(inv, ctx, JobCode::SendVolume, WM_WRITTEN, 0, "Volume set to " + std::to_string(n) + ".");
}

int RunPreset(const Invocation& inv, Context& ctx)
{
    int n = 0;
    if (!ParseIntIn(inv.arguments[0], 0, 5, n))
        return UsageError(ctx, inv, "the preset is a column number 0..5 (0 = Setup), not \"" + inv.arguments[0] + "\"");
    return RunSingle(inv, ctx, JobCode::SelectPreset, WM_WRITTEN, 0, "Selected " + std::string(ColumnName(n)) + ".");
}

int RunMute(const Invocation& inv, Context& ctx)
{
    return RunSingle(inv, ctx, JobCode::MuteToggle, WM_SETTINGS_OR_STATUS, kSettingsRead,
                     "Mute toggled (the command switches; run it again to undo).");
}

// ---- measure ---------------------------------------------------------------------

int RunMeasure(const Invocation& inv, Context& ctx)
{
    const std::string modeName = inv.Value("--mode");
    const auto run =
        std::find_if(kLiveRuns.begin(), kLiveRuns.end(), [&](const LiveRun& r) { return r.name == modeName; });
    if (run == kLiveRuns.end()) {
        return UsageError(ctx, inv,
                          modeName.empty() ? "--mode auto|self|manual is needed"
                                           : "--mode is auto, self or manual, not \"" + modeName + "\"");
    }
    const JobCode job = run->job;
    const LiveMode liveMode = run->mode;
    int cycles = 0;
    if (inv.Has("--cycles") && !ParseIntIn(inv.Value("--cycles"), 1, 100000, cycles))
        return UsageError(ctx, inv, "--cycles is a whole number from 1, not \"" + inv.Value("--cycles") + "\"");
    const std::string output = inv.Value("--output");
    // Found out before the run, not after it when the measurement would be lost.
    if (!output.empty()) {
        const std::string why = WhyCannotCreate(output);
        if (!why.empty()) {
            ctx.err << "vizo: " << output << ": can't create file to write (" << why << ")\n";
            return kExitBadInput;
        }
    }

    DeviceSession session(inv.Value("--port"), ctx.interrupt, ctx.timing);
    if (!ConnectTo(session, ctx)) return kExitUnitFailed;
    CProcThread& worker = session.Worker();
    const DeviceSettings identity = worker.settings.Get();
    ctx.out << "Connected to " << identity.model.view() << " " << identity.serial.view() << " on "
            << worker.port.PortPath() << "; " << modeName << " run"
            << (cycles ? ", " + std::to_string(cycles) + " cycle" + (cycles > 1 ? "s" : "")
                       : std::string(", until Ctrl-C"))
            << ".\n"
            << std::flush;
    if (job == JobCode::ManualRun) {
        // A Manual run writes the settings it holds to the unit.
        const BackupResult backup = KeepUnitBackup(identity);
        if (!backup.kept)
            ctx.err << "vizo: warning: the unit's settings could not be kept as a backup (" << backup.reason
                    << "); running anyway\n";
    }

    Response response;
    response.fill(-100.0f);
    Response work{};
    if (!session.Start(job)) return UnitFailed(ctx, "the run could not be started");
    int halfCycles = 0;
    bool stopping = false;
    bool brokenOff = false;
    bool lost = false;
    bool noMicrophone = false;
    std::string status;
    for (;;) {
        if (session.Watch() && !brokenOff) {
            // Ctrl-C, or a line gone quiet: the run ends after the exchange
            // under way, still with "#MQ$".
            brokenOff = true;
            if (Interrupted(ctx)) ctx.err << "Stopping the run ...\n";
        }
        Message m;
        if (!session.NextMessage(m, 20ms)) continue;
        if (m.message == WM_JOB_ENDED) break;
        if (m.message == WM_COMM_LOST) lost = true;
        if (m.message == WM_FRAME && m.wParam <= 1) {
            FrameBuffer frame = worker.CopyFrameBuffer(static_cast<int>(m.wParam));
            const float maximum = ConvertMeasurementFrame(frame, kFramePoints, response, work);
            const std::string signal = MaxSignalText(maximum);
            ++halfCycles;
            ctx.out << "cycle " << (halfCycles + 1) / 2;
            if (cycles) ctx.out << " of " << cycles;
            ctx.out << ", half-cycle " << (halfCycles + 1) % 2 << ": " << signal << "\n" << std::flush;
            if (cycles && halfCycles >= 2 * cycles && !stopping) {
                stopping = true;
                worker.stopRequest = 1;
            }
        }
        if (m.message == WM_SETTINGS_OR_STATUS && m.wParam == kStatusReply) {
            const std::string text(DeviceStatusText(static_cast<std::int64_t>(m.lParam), liveMode));
            if (text != status) {
                status = text;
                ctx.out << "status: " << text << "\n" << std::flush;
            }
            // Without a microphone the frames hold noise, not the room.
            if (static_cast<std::uint32_t>(m.lParam) == kStatusNoMicrophone) {
                noMicrophone = true;
                if (!stopping) {
                    stopping = true;
                    worker.stopRequest = 1;
                }
            }
        }
    }
    const std::string path = worker.port.PortPath();
    int code = kExitOk;
    if (lost)
        code = UnitFailed(ctx,
                          "the unit on " + path + " stopped answering during the run (" + session.WhyJobFailed() + ")");
    if (noMicrophone) {
        session.Close();
        ctx.err << "vizo: the unit on " << path << " reported \"Mic?\": no microphone, so nothing was measured"
                << (output.empty() ? std::string() : "; " + output + " not written") << "\n";
        return kExitUnitFailed;
    }
    if (!output.empty() && halfCycles == 0) {
        session.Close();
        ctx.err << "vizo: no frame was measured; " << output << " not written\n";
        return kExitUnitFailed;
    }
    // A run changes the unit's settings (Auto and Self EQ set the bands):
    // the file gets what the unit holds now, read after the run.
    bool readAgain = false;
    if (!output.empty() && !lost) {
        if (session.Interrupted()) {
            // Within the second that Ctrl-C leaves the command.
            session.Resume();
            session.AcknowledgeInterrupt();
            session.SetDeadline(session.BrokenOffAt() + DeviceSession::kInterruptGrace +
                                std::chrono::milliseconds(400));
        }
        readAgain = DeviceSession::Posted(session.Run(JobCode::ReadSettings), WM_SETTINGS_OR_STATUS, kSettingsRead);
    }
    const DeviceSettings settings = worker.settings.Get();
    const std::string why = session.WhyJobFailed();
    session.Close();
    if (!lost)
        ctx.out << "Run stopped (\"#MQ$\" sent) after " << halfCycles << " half-cycle" << (halfCycles == 1 ? "" : "s")
                << "; port closed.\n";
    if (!output.empty()) {
        if (!readAgain) {
            ctx.err << "vizo: warning: the unit's settings could not be read after the run"
                    << (lost ? std::string() : " (" + why + ")") << "; " << output
                    << " holds those read during it, which the unit may have changed since\n";
            code = kExitUnitFailed;
        }
        const int saved = SavePreset(ctx, output, settings, response);
        if (saved != kExitOk) return saved;
        ctx.out << "Saved the settings and the measured response to " << output << ".\n";
    }
    return code;
}

// ---- files -------------------------------------------------------------------------

bool ParseColumn(const Invocation& inv, int& column)
{
    const std::string text = inv.Value("--column");
    if (text == "setup" || text == "Setup") {
        column = 0;
        return true;
    }
    return ParseIntIn(text, 0, 5, column);
}

// A small text file (filters, a target curve), read whole from one open
// descriptor; false with a message on failure. `what` names the kind of
// file for the message.
bool ReadTextFile(Context& ctx, const std::string& path, std::string& text, std::size_t limit = 1u << 20,
                  const char* what = "a filter file")
{
    const PresetFileResult read = ReadRegularFile(path, limit, text);
    if (read.status == PresetFileStatus::CantOpen) {
        const bool notAFile =
            read.reason == "Not a regular file" || read.reason == std::generic_category().message(EISDIR);
        ctx.err << "vizo: " << path << ": can't open file (" << (notAFile ? "not a regular file" : read.reason)
                << ")\n";
        return false;
    }
    if (!read) {
        ctx.err << "vizo: " << path << ": can't read the file\n";
        return false;
    }
    if (text.size() > limit) {
        ctx.err << "vizo: " << path << ": too large for " << what << "\n";
        return false;
    }
    return true;
}

// Text to a file, or to stdout when path is empty.
int WriteText(Context& ctx, const std::string& path, const std::string& text)
{
    if (path.empty()) {
        ctx.out << text;
        return kExitOk;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        ctx.err << "vizo: " << path << ": can't create file to write\n";
        return kExitBadInput;
    }
    return kExitOk;
}

int RunShow(const Invocation& inv, Context& ctx)
{
    DeviceSettings settings{};
    Response response{};
    if (const int loaded = LoadPreset(ctx, inv.arguments[0], settings, response)) return loaded;
    if (inv.Has("--json"))
        PrintSettingsJson(ctx.out, settings);
    else
        PrintSettingsTable(ctx.out, settings);
    return kExitOk;
}

int RunDiff(const Invocation& inv, Context& ctx)
{
    const bool device = inv.Has("--device");
    if (device && inv.arguments.size() != 1) return UsageError(ctx, inv, "with --device, give one preset file");
    if (!device && inv.arguments.size() != 2) return UsageError(ctx, inv, "give two preset files, or --device and one");
    DeviceSettings a{}, b{};
    Response ra{}, rb{};
    std::string nameA, nameB = inv.arguments.back();
    if (const int loaded = LoadPreset(ctx, nameB, b, rb)) return loaded;
    if (device) {
        DeviceSession session(inv.Value("--port"), ctx.interrupt, ctx.timing);
        if (!ConnectTo(session, ctx)) return kExitUnitFailed;
        a = session.Worker().settings.Get();
        nameA = "the unit (" + a.model.str() + " " + a.serial.str() + " on " + session.Worker().port.PortPath() + ")";
        session.Close();
    } else {
        nameA = inv.arguments[0];
        if (const int loaded = LoadPreset(ctx, nameA, a, ra)) return loaded;
    }
    // A unit has no file header value and no stored response.
    const std::vector<FieldChange> diffs = DiffSettings(a, b, device);
    int responseDiffs = 0;
    if (!device) {
        for (std::size_t i = 0; i < ra.size(); ++i) responseDiffs += ra[i] != rb[i];
    }
    if (inv.Has("--json")) {
        ctx.out << "{\n  \"a\": " << JsonString(nameA) << ",\n  \"b\": " << JsonString(nameB)
                << ",\n  \"same\": " << (diffs.empty() && responseDiffs == 0 ? "true" : "false")
                << ",\n  \"responseDifferences\": " << responseDiffs << ",\n  \"differences\": [";
        for (std::size_t i = 0; i < diffs.size(); ++i) {
            const FieldChange& d = diffs[i];
            ctx.out << (i ? "," : "") << "\n    {\"column\": "
                    << (d.place.column < 0 ? std::string("null") : JsonString(ColumnName(d.place.column)))
                    << ", \"band\": " << (d.place.band < 0 ? std::string("null") : std::to_string(d.place.band + 1))
                    << ", \"field\": " << JsonString(FieldName(d.place)) << ", \"a\": " << d.before
                    << ", \"b\": " << d.after << ", \"aText\": " << JsonString(DisplayValue(d.place.field, d.before))
                    << ", \"bText\": " << JsonString(DisplayValue(d.place.field, d.after)) << "}";
        }
        ctx.out << "\n  ]\n}\n";
    } else {
        ctx.out << "--- " << nameA << "\n+++ " << nameB << "\n";
        for (const FieldChange& d : diffs) ctx.out << DescribeDifference(d) << "\n";
        if (responseDiffs)
            ctx.out << "measured response: " << responseDiffs << " of " << ra.size() << " values differ\n";
        if (diffs.empty() && responseDiffs == 0) ctx.out << "no differences\n";
    }
    return diffs.empty() && responseDiffs == 0 ? kExitOk : kExitUnitFailed;
}

// ---- write and restore -------------------------------------------------------------

// How often a write starts again from the block after the link dropped.
constexpr int kWriteAttempts = 3;
// Between connection attempts that fail at once (a port that is not there).
constexpr auto kConnectPoll = 100ms;
// From the block's start to "#XS$", as the window keeps it, so the unit has
// taken the block before it saves.
constexpr auto kBlockToSave = 2000ms;

// Says before anything is sent what the unit could not hold. False when the
// file is refused (exit 2): nothing may reach the unit's saved memory that
// it does not give back unchanged, unless --force.
bool CheckWritable(Context& ctx, const std::string& path, const DeviceSettings& file, bool force)
{
    const std::vector<FieldChange> uncarried = UncarriedValues(file);
    for (const FieldChange& d : uncarried)
        ctx.err << "vizo: " << (force ? "warning: " : "") << path << ": " << PlaceName(d.place) << ": "
                << DisplayValue(d.place.field, d.before) << " does not fit the unit's byte; it would come back as "
                << DisplayValue(d.place.field, d.after) << "\n";
    if (!uncarried.empty() && !force) {
        ctx.err << "vizo: " << path << ": nothing was sent: the unit cannot hold " << uncarried.size() << " value"
                << (uncarried.size() == 1 ? " as written (--force sends it anyway)\n"
                                          : "s as written (--force sends them anyway)\n");
        return false;
    }
    for (const FieldChange& d : ValuesOutsideWindowRanges(file)) {
        FieldRange range;
        WindowRange(d.place.field, range);
        ctx.err << "vizo: warning: " << path << ": " << PlaceName(d.place) << ": "
                << DisplayValue(d.place.field, d.before) << " lies outside " << RangeText(d.place.field, range)
                << ", what the window offers; the unit holds it as it is\n";
    }
    return true;
}

// Connects again to the unit the write began with, polling: a port that is
// not there is tried again after a moment, a unit that does not answer at
// once (restarting) as soon as its read window has passed. False when it
// stayed away for the budget, another unit answered, or on Ctrl-C.
bool ConnectAgain(Context& ctx, DeviceSession& session, const DeviceSettings& unit,
                  std::chrono::steady_clock::duration budget)
{
    const auto deadline = std::chrono::steady_clock::now() + budget;
    while (!Interrupted(ctx) && std::chrono::steady_clock::now() < deadline) {
        const auto tried = std::chrono::steady_clock::now();
        if (session.Connect()) {
            const DeviceSettings found = session.Worker().settings.Get();
            if (found.model == unit.model && found.serial == unit.serial) return true;
            ctx.err << "vizo: another unit answered on " << session.Worker().port.PortPath() << " ("
                    << found.model.view() << ", serial " << found.serial.view() << ")\n";
            return false;
        }
        const auto took = std::chrono::steady_clock::now() - tried;
        if (took < kConnectPoll &&
            !Pause(ctx, std::chrono::duration_cast<std::chrono::milliseconds>(kConnectPoll - took)))
            return false;
    }
    return false;
}

struct WriteRequest {
    std::string command;  // "write" or "restore", for the advice
    std::string path;     // the file, for messages
    DeviceSettings settings;
    bool noSave = false;
};

enum class WritePhase { Block, Verify, Save };

// What went wrong in which phase, and what the unit may hold now.
std::string WriteFailure(const WriteRequest& request, const std::string& port, WritePhase phase, const std::string& why)
{
    const std::string putRight =
        "write again with \"vizo " + request.command + "\", or restart the unit to bring back its saved settings";
    switch (phase) {
    case WritePhase::Block:
        return "the write to the unit on " + port + " failed (" + why +
               "); nothing was saved, but the unit may now hold part of the new settings in its working memory: " +
               putRight;
    case WritePhase::Verify:
        return "the unit on " + port + " did not give the settings back after the write (" + why +
               "); nothing was saved, but its working memory may hold the new settings: " + putRight;
    case WritePhase::Save:
        return "\"#XS$\" did not reach the unit on " + port + " (" + why +
               "); nothing was saved, but its working memory holds the new settings: " + putRight;
    }
    return {};
}

const char* PhaseWords(WritePhase phase)
{
    switch (phase) {
    case WritePhase::Block: return "sending the settings";
    case WritePhase::Verify: return "reading them back";
    case WritePhase::Save: return "sending \"#XS$\"";
    }
    return "";
}

// The whole write on a connected session: a backup of what the unit holds,
// the block, the unit's settings read back and compared field by field,
// and only then "#XS$", 2 s after the block began, on the same unbroken
// connection; then the unit is connected again and read once more. A link
// that drops is connected again and the write starts over from the block
// (a few times); a line that stops, or Ctrl-C, ends it.
int WriteToUnit(Context& ctx, DeviceSession& session, const WriteRequest& request)
{
    CProcThread& worker = session.Worker();
    const std::string port = worker.port.PortPath();
    const DeviceSettings unit = worker.settings.Get();  // as read on connecting
    const BackupResult backup = KeepUnitBackup(unit);
    if (!backup.kept)
        ctx.err << "vizo: warning: the unit's settings could not be kept as a backup (" << backup.reason
                << "); writing anyway\n";
    // What the read-back must give: the file, and where --force sends what
    // the unit cannot hold, what it gives back for that.
    const DeviceSettings expected = ThroughTheLine(request.settings);

    for (int attempt = 1;; ++attempt) {
        worker.settings.Update([&](DeviceSettings& s) { s = WithIdentityOf(request.settings, s); });
        if (ctx.terminal) ctx.err << "Writing the settings ...\n";
        const auto blockStart = std::chrono::steady_clock::now();
        WritePhase phase = WritePhase::Block;
        bool ok = DeviceSession::Posted(session.Run(JobCode::WriteSettings), WM_WRITTEN, 0);
        if (ok) {
            phase = WritePhase::Verify;
            if (ctx.terminal) ctx.err << "Reading them back ...\n";
            ok = DeviceSession::Posted(session.Run(JobCode::ReadSettings), WM_SETTINGS_OR_STATUS, kSettingsRead);
        }
        if (ok) {
            const DeviceSettings readBack = worker.settings.Get();
            const std::vector<FieldChange> diffs = DiffSettings(expected, readBack, true);
            if (!diffs.empty()) {
                session.Close();
                ctx.out << "Wrote " << request.path << " to " << readBack.model.view() << " " << readBack.serial.view()
                        << " on " << port << ", but the unit gave back other values (written -> read back):\n";
                for (const FieldChange& d : diffs) ctx.out << "  " << DescribeDifference(d) << "\n";
                return UnitFailed(ctx, std::to_string(diffs.size()) + " value" + (diffs.size() == 1 ? "" : "s") +
                                           " did not come back as written, so \"#XS$\" was not sent and nothing "
                                           "was saved; the unit's working memory now holds part of the new "
                                           "settings: restart the unit to bring back its saved settings");
            }
            if (request.noSave) break;
            phase = WritePhase::Save;
            const auto now = std::chrono::steady_clock::now();
            if (now < blockStart + kBlockToSave &&
                !Pause(ctx, std::chrono::ceil<std::chrono::milliseconds>(blockStart + kBlockToSave - now))) {
                session.Close();
                return UnitFailed(ctx, WriteFailure(request, port, phase, "interrupted"));
            }
            session.Run(JobCode::SaveAndExit);
            // Sent whole on the connection the block and the read-back
            // went over: the port is opened only by a connection, and a
            // failure closes it.
            ok = worker.RestartCommandLeft();
        }
        if (ok) break;
        const std::string why = session.WhyJobFailed();
        if (!session.LinkDropped() || attempt == kWriteAttempts) {
            session.Close();
            return UnitFailed(ctx, WriteFailure(request, port, phase, why));
        }
        ctx.err << "vizo: the link to the unit on " << port << " was lost while " << PhaseWords(phase) << " (" << why
                << "); connecting again (attempt " << attempt + 1 << " of " << kWriteAttempts << ") ...\n";
        if (!ConnectAgain(ctx, session, unit, ctx.reconnectWait)) {
            session.Close();
            return UnitFailed(ctx,
                              WriteFailure(request, port, phase,
                                           Interrupted(ctx) ? "interrupted" : why + ", and it did not answer again"));
        }
    }

    DeviceSettings readBack = worker.settings.Get();
    if (!request.noSave) {
        if (ctx.terminal) ctx.err << "Saved (\"#XS$\"); waiting for the unit to answer again ...\n";
        if (!ConnectAgain(ctx, session, unit, ctx.afterSaveWait)) {
            session.Close();
            return UnitFailed(ctx, "\"#XS$\" went to the unit on " + port +
                                       " after it gave every value back as written, but it did not answer again "
                                       "to show what it saved" +
                                       (Interrupted(ctx) ? " (interrupted)" : ""));
        }
        readBack = worker.settings.Get();
    }
    session.Close();
    const std::string kept =
        backup.kept ? "The unit's settings before the write are kept in " + backup.file.string() + ".\n" : "";
    const std::vector<FieldChange> diffs = DiffSettings(request.settings, readBack, true);
    if (diffs.empty()) {
        ctx.out << "Wrote " << request.path << " to " << readBack.model.view() << " " << readBack.serial.view()
                << " on " << port << (request.noSave ? " (not saved)" : " and saved")
                << "; every value read back as written.\n"
                << kept;
        return kExitOk;
    }
    ctx.out << "Wrote " << request.path << " to " << readBack.model.view() << " " << readBack.serial.view() << " on "
            << port << (request.noSave ? " (not saved)" : " and saved")
            << "; these values did not come back as written (written -> read back):\n";
    for (const FieldChange& d : diffs) ctx.out << "  " << DescribeDifference(d) << "\n";
    ctx.out << kept;
    ctx.err << "vizo: " << diffs.size() << " value" << (diffs.size() == 1 ? "" : "s")
            << " did not come back as written\n";
    return kExitUnitFailed;
}

int RunWrite(const Invocation& inv, Context& ctx)
{
    WriteRequest request{"write", inv.arguments[0], {}, inv.Has("--no-save")};
    Response response{};
    if (const int loaded = LoadPreset(ctx, request.path, request.settings, response)) return loaded;
    if (!CheckWritable(ctx, request.path, request.settings, inv.Has("--force"))) return kExitBadInput;
    DeviceSession session(inv.Value("--port"), ctx.interrupt, ctx.timing);
    if (!ConnectTo(session, ctx)) return kExitUnitFailed;
    return WriteToUnit(ctx, session, request);
}

int RunRestore(const Invocation& inv, Context& ctx)
{
    const bool latest = inv.Has("--latest");
    if (latest == !inv.arguments.empty())
        return UsageError(ctx, inv, "give the backup file to restore, or --latest for the unit's newest backup");
    WriteRequest request{"restore", latest ? std::string() : inv.arguments[0], {}, false};
    Response response{};
    if (!latest) {
        if (const int loaded = LoadPreset(ctx, request.path, request.settings, response)) return loaded;
        if (!CheckWritable(ctx, request.path, request.settings, inv.Has("--force"))) return kExitBadInput;
    }
    DeviceSession session(inv.Value("--port"), ctx.interrupt, ctx.timing);
    if (!ConnectTo(session, ctx)) return kExitUnitFailed;
    if (latest) {
        // The newest before this restore keeps a backup of its own.
        const DeviceSettings unit = session.Worker().settings.Get();
        const std::vector<UnitBackup> backups = ListUnitBackups(unit.model.view(), unit.serial.view());
        if (backups.empty()) {
            session.Close();
            return UnitFailed(ctx, "no backup of " + unit.model.str() + " " + unit.serial.str() + " in " +
                                       UnitBackupFolder(unit.model.view(), unit.serial.view()).string());
        }
        request.path = backups.back().file.string();
        if (const int loaded = LoadPreset(ctx, request.path, request.settings, response)) return loaded;
        if (!CheckWritable(ctx, request.path, request.settings, inv.Has("--force"))) return kExitBadInput;
    }
    return WriteToUnit(ctx, session, request);
}

int RunBackups(const Invocation& inv, Context& ctx)
{
    const std::vector<UnitBackup> backups = ListUnitBackups();
    if (inv.Has("--json")) {
        ctx.out << "{\n  \"folder\": " << JsonString(BackupsRoot().string()) << ",\n  \"backups\": [";
        for (std::size_t i = 0; i < backups.size(); ++i)
            ctx.out << (i ? "," : "") << "\n    {\"unit\": " << JsonString(backups[i].unit)
                    << ", \"time\": " << JsonString(BackupTimeText(backups[i].time))
                    << ", \"file\": " << JsonString(backups[i].file.string()) << "}";
        ctx.out << "\n  ]\n}\n";
        return kExitOk;
    }
    if (backups.empty()) {
        ctx.out << "No backups in " << BackupsRoot().string() << ".\n";
        return kExitOk;
    }
    for (const UnitBackup& b : backups)
        ctx.out << b.unit << "  " << BackupTimeText(b.time) << "  " << b.file.string() << "\n";
    return kExitOk;
}

// The filter text formats' names joined: "rew|apo", "rew or apo".
std::string FilterFormatNames(std::string_view separator)
{
    std::string names;
    for (const FilterFormatName& f : kFilterFormats)
        names += (names.empty() ? "" : std::string(separator)) + std::string(f.name);
    return names;
}

// Each format's name and lines, the first as the default.
std::string FilterFormatsHelp()
{
    std::string help;
    for (std::size_t i = 0; i < kFilterFormats.size(); ++i)
        help += std::string(kFilterFormats[i].name) + (i == 0 ? " (the default): " : ": ") +
                std::string(kFilterFormats[i].lines) + "\n";
    return help;
}

int RunEqExport(const Invocation& inv, Context& ctx)
{
    int column = 0;
    if (!ParseColumn(inv, column)) return UsageError(ctx, inv, "--column C is needed, a column 0..5 (0 = Setup)");
    const std::string name = inv.Value("--format", std::string(kFilterFormats[0].name));
    const auto format = std::find_if(kFilterFormats.begin(), kFilterFormats.end(),
                                     [&](const FilterFormatName& f) { return f.name == name; });
    if (format == kFilterFormats.end())
        return UsageError(ctx, inv, "--format is " + FilterFormatNames(" or ") + ", not \"" + name + "\"");
    DeviceSettings settings{};
    Response response{};
    if (const int loaded = LoadPreset(ctx, inv.arguments[0], settings, response)) return loaded;
    return WriteText(ctx, inv.Value("--output"), FormatFilterText(settings.eq[column], format->format));
}

int RunEqImport(const Invocation& inv, Context& ctx)
{
    int column = 0;
    if (!ParseColumn(inv, column)) return UsageError(ctx, inv, "--column C is needed, a column 0..5 (0 = Setup)");
    const std::string filters = inv.arguments[0];
    const std::string path = inv.arguments[1];
    DeviceSettings settings{};
    Response response{};
    if (const int loaded = LoadPreset(ctx, path, settings, response)) return loaded;
    std::string text;
    if (!ReadTextFile(ctx, filters, text)) return kExitBadInput;
    FilterImportOptions options;
    options.clamp = inv.Has("--clamp");
    options.channel = inv.Value("--channel");
    if (inv.Has("--channel") && options.channel.empty())
        return UsageError(ctx, inv, "--channel needs the name of a channel, as the file's \"Channel:\" lines give it");
    const FilterImport imported = ParseFilterText(text, settings.eq[column], options);
    if (!imported.error.empty()) {
        ctx.err << "vizo: " << filters << ": " << imported.error << "\n";
        return kExitBadInput;
    }
    for (const std::string& note : imported.notes) ctx.err << "vizo: " << filters << ": " << note << "\n";
    settings.eq[column] = imported.eq;
    if (const int saved = SavePreset(ctx, path, settings, response)) return saved;
    ctx.out << "Imported " << imported.filterCount << " filter" << (imported.filterCount == 1 ? "" : "s") << " into "
            << ColumnName(column) << " of " << path << ".\n";
    return kExitOk;
}

int RunResponseExport(const Invocation& inv, Context& ctx)
{
    const std::string phaseName = inv.Value("--phase", "none");
    if (phaseName != "none" && phaseName != "zero")
        return UsageError(ctx, inv, "--phase is none or zero, not \"" + phaseName + "\"");
    const FrdPhase phase = phaseName == "zero" ? FrdPhase::Zero : FrdPhase::None;
    DeviceSettings settings{};
    Response response{};
    const std::string path = inv.arguments[0];
    if (const int loaded = LoadPreset(ctx, path, settings, response)) return loaded;
    if (!HasMeasuredPoints(response)) {
        ctx.err << "vizo: " << path << ": no measured response in the file (every point at -100 dB)\n";
        return kExitBadInput;
    }
    return WriteText(ctx, inv.Value("--output"),
                     FormatFrd(response, std::filesystem::path(path).filename().string(), phase));
}

// ---- eq fit ----------------------------------------------------------------------

// Target files are short text; anything far larger is not one (as the window).
constexpr std::size_t kTargetFileLimit = 4u << 20;

// "20-120": whole Hz on the measured graph's span, the lower first (as the
// window's fit dialog offers them).
bool ParseRange(std::string_view text, int& low, int& high)
{
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos) return false;
    int l = 0, h = 0;
    if (!ParseIntIn(text.substr(0, dash), 15, 200, l) || !ParseIntIn(text.substr(dash + 1), 15, 200, h) || l >= h)
        return false;
    low = l;
    high = h;
    return true;
}

// A plain decimal number within [min, max] ("3", "+2.5", "0.5").
bool ParseNumberIn(std::string_view text, double min, double max, double& value)
{
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double v = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v, std::chars_format::fixed);
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(v) || v < min || v > max) return false;
    value = v;
    return true;
}

std::string Decimals(double v, int places)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", places, v);
    return text;
}

int RunEqFit(const Invocation& inv, Context& ctx)
{
    int column = 0;
    if (!ParseColumn(inv, column)) return UsageError(ctx, inv, "--column C is needed, a column 0..5 (0 = Setup)");
    const std::string output = inv.Value("--output");
    if (output.empty()) return UsageError(ctx, inv, "-o OUT.qsp is needed: the file to write the fitted bands to");
    EqFitOptions options;
    int low = 20, high = 120;
    if (inv.Has("--range") && !ParseRange(inv.Value("--range"), low, high))
        return UsageError(ctx, inv,
                          "--range is LOW-HIGH in whole Hz within 15..200, the lower first (e.g. 20-120), not \"" +
                              inv.Value("--range") + "\"");
    if (low > 127) return UsageError(ctx, inv, "--range must begin at 127 Hz or lower, where the bands can lie");
    options.lowHz = low;
    options.highHz = high;
    if (inv.Has("--bands") && !ParseIntIn(inv.Value("--bands"), 1, kBandCount, options.bands))
        return UsageError(ctx, inv, "--bands is a whole number 1..8, not \"" + inv.Value("--bands") + "\"");
    if (inv.Has("--max-boost") && !ParseNumberIn(inv.Value("--max-boost"), 0.0, 6.0, options.maxBoostDb))
        return UsageError(ctx, inv,
                          "--max-boost is a number of dB from 0 to 6, not \"" + inv.Value("--max-boost") + "\"");
    // With --cut-only a --max-boost has nothing to limit.
    options.cutOnly = inv.Has("--cut-only");

    const std::string path = inv.arguments[0];
    DeviceSettings settings{};
    Response response{};
    if (const int loaded = LoadPreset(ctx, path, settings, response)) return loaded;
    const std::string target = inv.Value("--target", "flat");
    if (target != "flat") {
        std::string text;
        if (!ReadTextFile(ctx, target, text, kTargetFileLimit, "a target curve")) return kExitBadInput;
        std::string error;
        if (!ParseTargetCurve(text, options.target, error)) {
            ctx.err << "vizo: " << target << ": " << error << "\n";
            return kExitBadInput;
        }
    }
    EqFitResult fit;
    std::string error;
    if (!FitEqToTarget(response, options, fit, error)) {
        ctx.err << "vizo: " << path << ": " << error << " (" << low << "-" << high << " Hz)\n";
        return kExitBadInput;
    }
    settings.eq[column] = fit.eq;
    if (const int saved = SavePreset(ctx, output, settings, response)) return saved;

    ctx.out << "Fitted " << ColumnName(column) << " of " << path << " to "
            << (target == "flat" ? std::string("a flat target") : "the target in " + target) << " over " << low << "-"
            << high << " Hz, " << fit.usedBands << " of " << options.bands << " band" << (options.bands == 1 ? "" : "s")
            << " used, "
            << (options.cutOnly ? std::string("cuts only")
                                : "boost at most +" + Decimals(options.maxBoostDb, 1) + " dB")
            << ":\n";
    char line[96];
    for (int b = 0; b < kBandCount; ++b) {
        const EqBand band = fit.eq.Band(b);
        std::snprintf(line, sizeof line, "  Band %d  %3d Hz  Q %4s  %5s dB%s\n", b + 1, band.frequency,
                      Tenths(band.q).c_str(), Tenths(band.level).c_str(), band.level == 0 ? "  (not used)" : "");
        ctx.out << line;
    }
    ctx.out << "RMS deviation from the target over " << low << "-" << high << " Hz: " << Decimals(fit.rmsBefore, 2)
            << " dB before, " << Decimals(fit.rmsAfter, 2) << " dB after.\n"
            << "Saved to " << output << ".\n";
    return kExitOk;
}

// ---- sim -------------------------------------------------------------------------

#ifdef VIZO_WITH_SIM
int RunSim(const Invocation& inv, Context& ctx)
{
    ctx.out.flush();
    return sim::RunProgram(inv.arguments, "vizo sim", ctx.version);
}
#endif

// ---- help ------------------------------------------------------------------------

// "vizo help eq export" is "vizo eq export --help", word for word.
int RunHelp(const Invocation& inv, Context& ctx)
{
    std::vector<std::string> args{"--help"};
    args.insert(args.end(), inv.arguments.begin(), inv.arguments.end());
    return RunVizo(args, ctx);
}

const std::vector<CommandSpec>& Table()
{
    // Texts made from other tables, kept for the table's views.
    static const std::string exportSynopsis =
        "FILE.qsp --column C [--format " + FilterFormatNames("|") + "] [-o FILTERS.txt]";
    static const std::string formatsHelp = FilterFormatsHelp();
    static const std::string formatChoices = FilterFormatNames(" or ");
    // The words the shells offer.
    static const std::string formatWords = FilterFormatNames(" ");
    static const std::string modeWords = LiveRunNames();
    static const std::vector<CommandSpec> table = {
        {"scan",
         "[--port PATH] [--json]",
         "find the unit: which port answered, its model and serial number",
         "Tries the port numbers 0 to 49 in order, as the window does, and stops at the first\n"
         "port where a unit answers. Says for every port that could not be used why: missing,\n"
         "busy, permission denied, or no answer.\n",
         0,
         0,
         {kPortOption, kJsonOption},
         false,
         RunScan},
        {"read",
         "[-o FILE.qsp] [--port PATH] [--json]",
         "read the unit's settings and print them (or save them to a preset file)",
         "Prints the six columns as the presets dialog lays them out, the device-wide values\n"
         "and the eight EQ bands of each column as Hz / Q / dB.\n",
         0,
         0,
         {{"--output", "-o", "FILE.qsp", "save a preset file as the window's Save does"}, kPortOption, kJsonOption},
         false,
         RunRead},
        {"volume",
         "N [--port PATH]",
         "set the volume of the active preset (0..99)",
         "",
         1,
         1,
         {kPortOption},
         false,
         RunVolume},
        {"preset",
         "N [--port PATH]",
         "select a column: 0 Setup, 1..5 the presets",
         "",
         1,
         1,
         {kPortOption},
         false,
         RunPreset},
        {"mute", "[--port PATH]", "toggle the unit's mute", "", 0, 0, {kPortOption}, false, RunMute},
        {"measure",
         "--mode auto|self|manual [--cycles N] [-o FILE.qsp] [--port PATH]",
         "run a live mode with the status and the measured signal on the terminal",
         "Prints the unit's status as it changes and one line per half-cycle with the frame's\n"
         "signal maximum. Stops after N cycles, or at Ctrl-C, with \"#MQ$\", and closes the port.\n"
         "With -o (checked before the run), reads the settings again after the run and saves\n"
         "them with the measured response as a preset file. \"Mic?\" from the unit ends the run\n"
         "with exit 1 and no file.\n",
         0,
         0,
         {{"--mode", "", "MODE", "auto (Auto EQ), self (Self EQ) or manual", "", cmdline::Completion::kAuto, modeWords},
          {"--cycles", "", "N", "stop after N cycles (two frames each)"},
          {"--output", "-o", "FILE.qsp", "save the settings and the response"},
          kPortOption},
         false,
         RunMeasure},
        {"write",
         "FILE.qsp [--no-save] [--force] [--port PATH]",
         "write a preset file to the unit, check it and save it",
         "Refuses (exit 2, nothing sent) a file with values the unit cannot give back as written\n"
         "(one byte each on the line: Q above 12.7, a frequency above 127 Hz, -0.2 dB, ...);\n"
         "--force sends them anyway. Keeps the unit's settings as a backup first (vizo backups).\n"
         "Then sends the settings block, reads the unit's settings back and compares every\n"
         "value; only when all match does it send \"#XS$\" (2 s after the block began, as the\n"
         "window does) so that the unit keeps them. If the link drops, it connects again and\n"
         "starts over. Once the unit answers again it reads the settings once more and lists\n"
         "every value that did not come back as written (exit 1).\n",
         1,
         1,
         {{"--no-save", "", "", "send the block and check it, without \"#XS$\""},
          {"--force", "", "", "send values the unit cannot give back unchanged"},
          kPortOption},
         false,
         RunWrite},
        {"restore",
         "FILE.qsp | --latest [--force] [--port PATH]",
         "write a backup of the unit back to it, as write does",
         "--latest takes the newest backup of the unit that answers. The restore itself keeps\n"
         "a backup of what the unit holds first, like every write.\n",
         0,
         1,
         {{"--latest", "", "", "the unit's newest backup"},
          {"--force", "", "", "send values the unit cannot give back unchanged"},
          kPortOption},
         false,
         RunRestore},
        {"backups",
         "[--json]",
         "list the backups kept of every unit: unit, time, file",
         "A backup of a unit's settings is kept before every settings write (vizo write,\n"
         "vizo restore, a Manual run, the window's \"Save to QS+\" and \"Restore Defaults\"), in\n"
         "$XDG_DATA_HOME/vizo/backups/MODEL-SERIAL/ (~/.local/share without XDG_DATA_HOME);\n"
         "the newest 100 of each unit are kept.\n",
         0,
         0,
         {kJsonOption},
         false,
         RunBackups},
        {"show",
         "FILE.qsp [--json]",
         "print a preset file as the read command prints a unit",
         "",
         1,
         1,
         {kJsonOption},
         false,
         RunShow},
        {"diff",
         "A.qsp B.qsp | --device FILE.qsp [--json]",
         "compare two preset files, or the unit with a file, field by field",
         "Lists each value that differs, by column and band, with its name and display unit.\n"
         "Exit 0 when nothing differs, 1 when something does, 2 for a bad file.\n",
         1,
         2,
         {{"--device", "", "", "compare the unit (A) with the file (B)"}, kPortOption, kJsonOption},
         false,
         RunDiff},
        {"eq export",
         exportSynopsis,
         "a column's eight EQ bands as filter text",
         formatsHelp,
         1,
         1,
         {{"--column", "", "C", "the column: 0 Setup, 1..5 the presets"},
          {"--format", "", "FORMAT", formatChoices, "", cmdline::Completion::kAuto, formatWords},
          {"--output", "-o", "FILE", "write to FILE instead of stdout"}},
         false,
         RunEqExport},
        {"eq import",
         "FILTERS.txt FILE.qsp --column C [--clamp] [--channel NAME]",
         "take up to eight peaking filters into a column of a preset file",
         "Reads what eq export writes in either format and what the measurement program and\n"
         "the system-wide equaliser write: numbered or unnumbered lines (also \"Filter  1:\"),\n"
         "blanks or tabs, any case, decimal commas, Q or \"BW Oct\". Ignores headings and\n"
         "comments, skips empty (None) and OFF filters, refuses filter types other than\n"
         "peaking. A frequency outside 15..127 Hz, where the bands lie, is refused (--clamp\n"
         "moves it to the nearer end). Q and level are rounded to values the unit gives back\n"
         "unchanged (Q 0.1..12.7, -13.0..+6.0 dB in tenths, never -0.2 or -12.9 dB); every\n"
         "change is said. The unit has no preamp: a \"Preamp:\" that only keeps the filters from\n"
         "clipping (as eq export --format apo writes it) is passed over, any other is said to\n"
         "be left out. With \"Channel:\" lines, --channel picks the channel whose filters are\n"
         "taken. Bands without a filter keep their frequency and Q at 0 dB.\n",
         2,
         2,
         {{"--column", "", "C", "the column: 0 Setup, 1..5 the presets"},
          {"--clamp", "", "", "move frequencies outside 15..127 Hz into it"},
          {"--channel", "", "NAME", "the channel to take with \"Channel:\" lines"}},
         false,
         RunEqImport},
        {"eq fit",
         "FILE.qsp --column C [--target flat|FILE] [--range 20-120] [--bands N] [--max-boost DB] [--cut-only] -o "
         "OUT.qsp",
         "fit a column's EQ bands to a target from the file's measured response",
         "Chooses up to N peaking bands that make the RMS deviation of the measured response\n"
         "plus the EQ from the target over the range, the mean difference taken out, as small\n"
         "as it can: that is the figure printed after. The target's level does not count (the\n"
         "volume sets it). The bands lie in the range, within what the unit holds and gives\n"
         "back unchanged (15..127 Hz, Q 0.1..12.7, -13.0..+6.0 dB in tenths, never -0.2 dB,\n"
         "none above the maximum boost), and two limits hold exactly: no point of the EQ rises\n"
         "above the maximum boost (at the measured points and 192 points an octave from 10 to\n"
         "300 Hz), and the level holds: no measured point of the range is cut deeper than it\n"
         "lies above the range's median level, plus 0.4 dB. So peaks come down to the bulk of\n"
         "the response, and a null is never met by lowering the rest. A band is used only if it\n"
         "takes away at least a thousandth of the squared deviation without EQ. Prints the\n"
         "bands and the RMS deviation from the target before and after, and writes the file\n"
         "with the column's new bands to OUT.qsp. A target file holds frequency/level lines as\n"
         "measurement tools export them; name a file called flat as ./flat.\n",
         1,
         1,
         {{"--column", "", "C", "the column: 0 Setup, 1..5 the presets"},
          {"--target", "", "flat|FILE", "the target: flat (the default) or a frequency/level file"},
          {"--range", "", "LOW-HIGH", "the range in whole Hz that counts (default 20-120)"},
          {"--bands", "", "N", "use at most N bands, 1..8 (default 8)"},
          {"--max-boost", "", "DB", "no point of the EQ rises above DB, 0..6 (default 3)"},
          {"--cut-only", "", "", "no band boosts"},
          {"--output", "-o", "OUT.qsp", "the preset file to write"}},
         false,
         RunEqFit},
        {"response export",
         "FILE.qsp [--phase none|zero] [-o FILE.frd]",
         "the measured response as frequency/level text",
         "One \"frequency level\" pair per line, ascending, at the frequencies of the measured\n"
         "graph's points, with levels on the graph's scale (87 dB at its top line), after two\n"
         "comment lines that begin with \"*\". --phase zero adds a third column of 0.000 degrees\n"
         "for tools that want frequency, level and phase (the unit measures no phase).\n",
         1,
         1,
         {{"--phase", "", "none|zero", "none (two columns, the default) or zero (a third column of zeros)"},
          {"--output", "-o", "FILE.frd", "write to FILE instead of stdout"}},
         false,
         RunResponseExport},
#ifdef VIZO_WITH_SIM
        {"sim",
         "[vizo-sim options]",
         "run the virtual subwoofer (the options of vizo-sim)",
         "",
         0,
         0,
         {},
         true,
         RunSim},
#endif
        {"help",
         "[COMMAND]",
         "show a command's help, as vizo COMMAND --help does",
         "",
         0,
         2,
         {},
         false,
         RunHelp,
         cmdline::Completion::kCommands},
    };
    return table;
}

}  // namespace

std::span<const CommandSpec> Commands() { return Table(); }

int RunVizo(const std::vector<std::string>& args, Context& ctx)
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
    return inv.command->run(inv, ctx);
}

}  // namespace cli
