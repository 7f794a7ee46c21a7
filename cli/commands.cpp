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
#include <optional>
#include <streambuf>
#include <thread>

#include "cli/device_session.h"
#include "cli/filter_text.h"
#include "cli/frd_writer.h"
#include "cli/json_output.h"
#include "cli/preset_io.h"
#include "cli/progress_line.h"
#include "cli/settings_table.h"
#include "cli/wire_record.h"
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
const OptionSpec kJsonOption{"--json", "", "", "print one JSON document on stdout (docs/json.md)"};
const OptionSpec kQuietOption{"--quiet", "-q", "", "print nothing but errors and the data asked for"};
const OptionSpec kVerboseOption{"--verbose", "-v", "", "end with a summary of the exchanges on the wire"};

bool Interrupted(const Context& ctx) { return ctx.interrupt && ctx.interrupt->load(); }

// Writes nothing: what -q and --json leave unsaid.
std::ostream& Nowhere()
{
    thread_local std::ostream nowhere(nullptr);
    return nowhere;
}

// Where errors go: stderr, on a clean line.
std::ostream& Error(Context& ctx)
{
    if (ctx.progress) ctx.progress->Clear();
    return ctx.err;
}

// Warnings and notes: stderr, unless -q.
std::ostream& Notice(Context& ctx) { return ctx.quiet ? Nowhere() : Error(ctx); }

// What a command says it did ("Volume set to 7."): stdout, or stderr when
// stdout carries a file; nothing with -q, or with --json (the document
// says it).
std::ostream& Report(Context& ctx)
{
    if (ctx.quiet || ctx.document) return Nowhere();
    if (ctx.stdoutTaken) return Error(ctx);
    return ctx.out;
}

// The document of --json, null without it.
Json* Document(Context& ctx) { return ctx.document; }

// A device session's bytes counted for the progress line (and kept for
// -v), and the line drawn while it waits.
void Observe(DeviceSession& session, Context& ctx)
{
    session.SetWireTap(ctx.wire);
    if (ctx.progress && ctx.progress->Enabled()) session.SetWhileWaiting([&ctx] { ctx.progress->Tick(); });
}

void ShowStep(Context& ctx, const std::string& step)
{
    if (ctx.progress) ctx.progress->Step(step);
}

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
    Error(ctx) << "vizo " << inv.command->name << ": " << message << "\nTry vizo " << inv.command->name << " --help.\n";
    return kExitBadInput;
}

int UnitFailed(Context& ctx, const std::string& message)
{
    Error(ctx) << "vizo: " << message << "\n";
    return kExitUnitFailed;
}

// Connects for a device command, with its progress on a terminal.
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
    port.SetWireTap(ctx.wire);
    DeviceProtocol protocol(ctx.timing);
    DeviceSettings identity{};
    int found = -1;
    for (int n = 0; n < kPortCount && found < 0; ++n) {
        if (Interrupted(ctx)) {
            Error(ctx) << "vizo: interrupted\n";
            return kExitUnitFailed;
        }
        if (!port.Open(n)) {
            const PortOpenFailure& f = port.LastOpenFailure();
            if (!f.path.empty()) tried.push_back({n, f.path, OpenErrorWord(f.error), f.Describe()});
            continue;
        }
        ShowStep(ctx, "Trying port " + std::to_string(n) + " (" + port.PortPath() + ")");
        if (protocol.Identify(port, identity)) {
            found = n;
            tried.push_back({n, port.PortPath(), "answered", ""});
        } else {
            tried.push_back({n, port.PortPath(), "no answer", "opened, but no unit answered"});
        }
        port.Close();
    }
    if (ctx.progress) ctx.progress->Clear();

    if (Json* doc = Document(ctx)) {
        (*doc)["found"] = found < 0 ? Json(nullptr)
                                    : Json{{"port", found},
                                           {"path", tried.back().path},
                                           {"model", identity.model.view()},
                                           {"serial", identity.serial.view()}};
        Json ports = Json::array();
        for (const Tried& t : tried)
            ports.push_back({{"port", t.port},
                             {"path", t.path},
                             {"result", t.result},
                             {"reason", t.detail.empty() ? Json(nullptr) : Json(t.detail)}});
        (*doc)["ports"] = std::move(ports);
    } else {
        // The ports that did not answer are the command's findings as much
        // as the one that did; -q keeps only the unit.
        std::ostream& out = ctx.quiet ? Nowhere() : ctx.out;
        for (const Tried& t : tried) {
            if (t.result == "answered") continue;
            out << "port " << t.port << "  " << t.path << "  " << t.result;
            if (!t.detail.empty() && t.result != "no answer") out << "  (" << t.detail << ")";
            out << "\n";
        }
        if (found >= 0)
            ctx.out << "port " << found << "  " << tried.back().path << "  " << identity.model.view() << "  serial "
                    << identity.serial.view() << "\n";
    }
    if (found < 0) {
        Error(ctx) << "vizo: no unit answered on " << (only.empty() ? "ports 0 to 49" : only)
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
    const std::string port = session.Worker().port.PortPath();
    session.Close();
    const std::string output = inv.Value("--output");
    if (inv.Has("--output")) {
        // As the window's Save: no measured response yet, every value -100.
        Response response;
        response.fill(-100.0f);
        if (const int saved = SavePreset(ctx, output, settings, response)) return saved;
        Report(ctx) << "Saved the settings of " << settings.model.view() << " " << settings.serial.view() << " to "
                    << OutputName(output) << ".\n";
    }
    if (Json* doc = Document(ctx)) {
        (*doc)["unit"] = UnitJson(settings, port);
        (*doc)["output"] = inv.Has("--output") ? Json(output) : Json(nullptr);
        (*doc)["settings"] = SettingsJson(settings);
    } else if (!inv.Has("--output")) {
        PrintSettingsTable(ctx.out, settings);
    }
    return kExitOk;
}

// ---- single commands ---------------------------------------------------------------

// One command to a connected unit; `done` says it, `result` holds what the
// document adds after the unit.
int RunSingle(const Invocation& inv, Context& ctx, JobCode code, unsigned expected, std::uintptr_t wParam,
              const std::string& done, const Json& result)
{
    DeviceSession session(inv.Value("--port"), ctx.interrupt, ctx.timing);
    if (!ConnectTo(session, ctx)) return kExitUnitFailed;
    CProcThread& worker = session.Worker();
    const DeviceSettings identity = worker.settings.Get();
    int value = 0;
    if (code == JobCode::SendVolume || code == JobCode::SelectPreset) {
        const bool volume = code == JobCode::SendVolume;
        ParseIntIn(inv.arguments[0], 0, volume ? 99 : 5, value);
        (volume ? worker.volumeToSend : worker.presetToSend) = value;
    }
    ShowStep(ctx, "Sending the command");
    const std::vector<Message> messages = session.Run(code);
    session.Close();
    if (!DeviceSession::Posted(messages, expected, wParam))
        return UnitFailed(ctx, "the unit on " + worker.port.PortPath() + " did not take the command");
    if (Json* doc = Document(ctx)) {
        (*doc)["unit"] = UnitJson(identity, worker.port.PortPath());
        doc->update(result);
    }
    Report(ctx) << done << "\n";
    return kExitOk;
}

int RunVolume(const Invocation& inv, Context& ctx)
{
    int n = 0;
    if (!ParseIntIn(inv.arguments[0], 0, 99, n))
        return UsageError(ctx, inv, "the volume is a whole number 0..99, not \"" + inv.arguments[0] + "\"");
    return RunSingle(inv, ctx, JobCode::SendVolume, WM_WRITTEN, 0, "Volume set to " + std::to_string(n) + ".",
                     Json{{"volume", n}});
}

int RunPreset(const Invocation& inv, Context& ctx)
{
    int n = 0;
    if (!ParseIntIn(inv.arguments[0], 0, 5, n))
        return UsageError(ctx, inv, "the preset is a column number 0..5 (0 = Setup), not \"" + inv.arguments[0] + "\"");
    return RunSingle(inv, ctx, JobCode::SelectPreset, WM_WRITTEN, 0, "Selected " + std::string(ColumnName(n)) + ".",
                     Json{{"column", ColumnJson(n)}});
}

int RunMute(const Invocation& inv, Context& ctx)
{
    return RunSingle(inv, ctx, JobCode::MuteToggle, WM_SETTINGS_OR_STATUS, kSettingsRead,
                     "Mute toggled (the command switches; run it again to undo).", Json{{"toggled", true}});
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
            Error(ctx) << "vizo: " << output << ": can't create file to write (" << why << ")\n";
            return kExitBadInput;
        }
    }

    DeviceSession session(inv.Value("--port"), ctx.interrupt, ctx.timing);
    if (!ConnectTo(session, ctx)) return kExitUnitFailed;
    CProcThread& worker = session.Worker();
    const DeviceSettings identity = worker.settings.Get();
    std::ostream& said = Report(ctx);
    if (ctx.progress) ctx.progress->Clear();
    said << "Connected to " << identity.model.view() << " " << identity.serial.view() << " on "
         << worker.port.PortPath() << "; " << modeName << " run"
         << (cycles ? ", " + std::to_string(cycles) + " cycle" + (cycles > 1 ? "s" : "")
                    : std::string(", until Ctrl-C"))
         << ".\n"
         << std::flush;
    if (job == JobCode::ManualRun) {
        // A Manual run writes the settings it holds to the unit.
        const BackupResult backup = KeepUnitBackup(identity);
        if (!backup.kept)
            Notice(ctx) << "vizo: warning: the unit's settings could not be kept as a backup (" << backup.reason
                        << "); running anyway\n";
    }

    Response response;
    response.fill(-100.0f);
    Response work{};
    Json frames = Json::array();
    Json statuses = Json::array();
    // The run's progress: the cycle under way, and the bytes of the stream.
    const std::string runName = std::string(run->title) + " run";
    const auto showCycle = [&](int halfCycles) {
        ShowStep(ctx, runName + ", cycle " + std::to_string(halfCycles / 2 + 1) +
                          (cycles ? " of " + std::to_string(cycles) : std::string()));
    };
    if (!session.Start(job)) return UnitFailed(ctx, "the run could not be started");
    showCycle(0);
    int halfCycles = 0;
    bool stopping = false;
    bool brokenOff = false;
    bool lost = false;
    bool noMicrophone = false;
    std::string status;
    // A report line on a clean line; the progress line comes back after it.
    const auto sayLine = [&](const std::string& line) {
        if (ctx.progress) ctx.progress->Clear();
        said << line << "\n" << std::flush;
    };
    for (;;) {
        if (session.Watch() && !brokenOff) {
            // Ctrl-C, or a line gone quiet: the run ends after the exchange
            // under way, still with "#MQ$".
            brokenOff = true;
            if (Interrupted(ctx)) {
                Notice(ctx) << "Stopping the run ...\n";
                ShowStep(ctx, "Stopping the run");
            }
        }
        if (ctx.progress) ctx.progress->Tick();
        Message m;
        if (!session.NextMessage(m, 20ms)) continue;
        if (m.message == WM_JOB_ENDED) break;
        if (m.message == WM_COMM_LOST) lost = true;
        if (m.message == WM_FRAME && m.wParam <= 1) {
            FrameBuffer frame = worker.CopyFrameBuffer(static_cast<int>(m.wParam));
            const float maximum = ConvertMeasurementFrame(frame, kFramePoints, response, work);
            ++halfCycles;
            const int cycle = (halfCycles + 1) / 2, half = (halfCycles + 1) % 2;
            frames.push_back({{"cycle", cycle}, {"halfCycle", half}, {"maxSignal", MaxSignalNumber(maximum)}});
            sayLine("cycle " + std::to_string(cycle) + (cycles ? " of " + std::to_string(cycles) : std::string()) +
                    ", half-cycle " + std::to_string(half) + ": " + MaxSignalText(maximum));
            if (cycles && halfCycles >= 2 * cycles && !stopping) {
                stopping = true;
                worker.stopRequest = 1;
                ShowStep(ctx, "Stopping the run");
            }
            if (!brokenOff && !stopping) showCycle(halfCycles);
        }
        if (m.message == WM_SETTINGS_OR_STATUS && m.wParam == kStatusReply) {
            const std::string text(DeviceStatusText(static_cast<std::int64_t>(m.lParam), liveMode));
            if (text != status) {
                status = text;
                statuses.push_back(text);
                sayLine("status: " + text);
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
    if (Json* doc = Document(ctx)) {
        (*doc)["unit"] = UnitJson(identity, path);
        (*doc)["mode"] = modeName;
        (*doc)["cycles"] = cycles ? Json(cycles) : Json(nullptr);
        (*doc)["halfCycles"] = halfCycles;
        (*doc)["frames"] = std::move(frames);
        (*doc)["statuses"] = std::move(statuses);
        (*doc)["stopped"] = !lost;
        (*doc)["output"] = output.empty() ? Json(nullptr) : Json(output);
        (*doc)["saved"] = false;
    }
    int code = kExitOk;
    if (lost)
        code = UnitFailed(ctx,
                          "the unit on " + path + " stopped answering during the run (" + session.WhyJobFailed() + ")");
    if (noMicrophone) {
        session.Close();
        Error(ctx) << "vizo: the unit on " << path << " reported \"Mic?\": no microphone, so nothing was measured"
                   << (output.empty() ? std::string() : "; " + OutputName(output) + " not written") << "\n";
        return kExitUnitFailed;
    }
    if (!output.empty() && halfCycles == 0) {
        session.Close();
        Error(ctx) << "vizo: no frame was measured; " << OutputName(output) << " not written\n";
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
        ShowStep(ctx, "Reading the settings");
        readAgain = DeviceSession::Posted(session.Run(JobCode::ReadSettings), WM_SETTINGS_OR_STATUS, kSettingsRead);
    }
    const DeviceSettings settings = worker.settings.Get();
    const std::string why = session.WhyJobFailed();
    session.Close();
    if (ctx.progress) ctx.progress->Clear();
    if (!lost)
        said << "Run stopped (\"#MQ$\" sent) after " << halfCycles << " half-cycle" << (halfCycles == 1 ? "" : "s")
             << "; port closed.\n";
    if (!output.empty()) {
        if (!readAgain) {
            Error(ctx) << "vizo: warning: the unit's settings could not be read after the run"
                       << (lost ? std::string() : " (" + why + ")") << "; " << OutputName(output)
                       << " holds those read during it, which the unit may have changed since\n";
            code = kExitUnitFailed;
        }
        const int saved = SavePreset(ctx, output, settings, response);
        if (saved != kExitOk) return saved;
        if (Json* doc = Document(ctx)) (*doc)["saved"] = true;
        said << "Saved the settings and the measured response to " << OutputName(output) << ".\n";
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
// descriptor, or stdin for "-"; false with a message on failure. `what`
// names the kind of file for the message.
bool ReadTextFile(Context& ctx, const std::string& path, std::string& text, std::size_t limit = 1u << 20,
                  const char* what = "a filter file")
{
    const PresetFileResult read = ReadInput(ctx, path, limit, text);
    const std::string name = InputName(path);
    if (read.status == PresetFileStatus::CantOpen) {
        const bool notAFile =
            read.reason == "Not a regular file" || read.reason == std::generic_category().message(EISDIR);
        Error(ctx) << "vizo: " << name << ": can't open file (" << (notAFile ? "not a regular file" : read.reason)
                   << ")\n";
        return false;
    }
    if (!read) {
        Error(ctx) << "vizo: " << name << ": can't read the file\n";
        return false;
    }
    if (text.size() > limit) {
        Error(ctx) << "vizo: " << name << ": too large for " << what << "\n";
        return false;
    }
    return true;
}

// Text to a file, or to stdout when path is empty or "-".
int WriteText(Context& ctx, const std::string& path, const std::string& text)
{
    if (path.empty() || path == kStdio) {
        ctx.out << text;
        return kExitOk;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        Error(ctx) << "vizo: " << path << ": can't create file to write\n";
        return kExitBadInput;
    }
    return kExitOk;
}

// stdin can be read once: more than one "-" among the inputs is a usage
// error, found before anything is read.
bool StdinOnce(std::initializer_list<std::string> inputs)
{
    return std::count(inputs.begin(), inputs.end(), std::string(kStdio)) <= 1;
}
constexpr const char* kStdinTwice = "only one input can come from stdin (\"-\")";

int RunShow(const Invocation& inv, Context& ctx)
{
    DeviceSettings settings{};
    Response response{};
    const std::string path = inv.arguments[0];
    if (const int loaded = LoadPreset(ctx, path, settings, response)) return loaded;
    if (Json* doc = Document(ctx)) {
        (*doc)["file"] = InputName(path);
        (*doc)["settings"] = SettingsJson(settings);
    } else {
        PrintSettingsTable(ctx.out, settings);
    }
    return kExitOk;
}

// Exits as diff(1) does: 0 the same, 1 different, 2 for any trouble (a
// usage error, a bad file, a unit that failed).
int RunDiff(const Invocation& inv, Context& ctx)
{
    const bool device = inv.Has("--device");
    if (device && inv.arguments.size() != 1) return UsageError(ctx, inv, "with --device, give one preset file");
    if (!device && inv.arguments.size() != 2) return UsageError(ctx, inv, "give two preset files, or --device and one");
    if (!device && !StdinOnce({inv.arguments[0], inv.arguments[1]})) return UsageError(ctx, inv, kStdinTwice);
    DeviceSettings a{}, b{};
    Response ra{}, rb{};
    std::string nameA;
    const std::string nameB = InputName(inv.arguments.back());
    Json sideA;
    if (const int loaded = LoadPreset(ctx, inv.arguments.back(), b, rb)) return loaded;
    if (device) {
        DeviceSession session(inv.Value("--port"), ctx.interrupt, ctx.timing);
        if (!ConnectTo(session, ctx)) return kExitDiffTrouble;
        a = session.Worker().settings.Get();
        const std::string port = session.Worker().port.PortPath();
        nameA = "the unit (" + a.model.str() + " " + a.serial.str() + " on " + port + ")";
        sideA = Json{{"unit", UnitJson(a, port)}};
        session.Close();
    } else {
        nameA = InputName(inv.arguments[0]);
        sideA = Json{{"file", nameA}};
        if (const int loaded = LoadPreset(ctx, inv.arguments[0], a, ra)) return loaded;
    }
    // A unit has no file header value and no stored response.
    const std::vector<FieldChange> diffs = DiffSettings(a, b, device);
    int responseDiffs = 0;
    if (!device) {
        for (std::size_t i = 0; i < ra.size(); ++i) responseDiffs += ra[i] != rb[i];
    }
    const bool same = diffs.empty() && responseDiffs == 0;
    if (Json* doc = Document(ctx)) {
        (*doc)["a"] = std::move(sideA);
        (*doc)["b"] = Json{{"file", nameB}};
        (*doc)["same"] = same;
        (*doc)["differences"] = ChangesJson(diffs);
        (*doc)["responseDifferences"] = responseDiffs;
    } else if (!ctx.quiet) {
        // With -q the exit code says it all, as cmp -s.
        ctx.out << "--- " << nameA << "\n+++ " << nameB << "\n";
        for (const FieldChange& d : diffs) ctx.out << DescribeDifference(d) << "\n";
        if (responseDiffs)
            ctx.out << "measured response: " << responseDiffs << " of " << ra.size() << " values differ\n";
        if (same) ctx.out << "no differences\n";
    }
    return same ? kExitOk : kExitUnitFailed;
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
    const std::string name = InputName(path);
    const std::vector<FieldChange> uncarried = UncarriedValues(file);
    const std::vector<FieldChange> outside = ValuesOutsideWindowRanges(file);
    if (Json* doc = Document(ctx)) {
        (*doc)["file"] = name;
        (*doc)["notCarried"] = ChangesJson(uncarried);
        Json list = Json::array();
        for (const FieldChange& d : outside) {
            FieldRange range;
            WindowRange(d.place.field, range);
            Json item = PlaceJson(d.place);
            item["value"] = FieldValueJson(d.place.field, d.before);
            item["text"] = DisplayValue(d.place.field, d.before);
            item["range"] = {{"min", FieldValueJson(d.place.field, range.min)},
                             {"max", FieldValueJson(d.place.field, range.max)},
                             {"text", RangeText(d.place.field, range)}};
            list.push_back(std::move(item));
        }
        (*doc)["outsideWindowRanges"] = std::move(list);
    }
    std::ostream& said = force ? Notice(ctx) : Error(ctx);
    for (const FieldChange& d : uncarried)
        said << "vizo: " << (force ? "warning: " : "") << name << ": " << PlaceName(d.place) << ": "
             << DisplayValue(d.place.field, d.before) << " does not fit the unit's byte; it would come back as "
             << DisplayValue(d.place.field, d.after) << "\n";
    if (!uncarried.empty() && !force) {
        Error(ctx) << "vizo: " << name << ": nothing was sent: the unit cannot hold " << uncarried.size() << " value"
                   << (uncarried.size() == 1 ? " as written (--force sends it anyway)\n"
                                             : "s as written (--force sends them anyway)\n");
        return false;
    }
    for (const FieldChange& d : outside) {
        FieldRange range;
        WindowRange(d.place.field, range);
        Notice(ctx) << "vizo: warning: " << name << ": " << PlaceName(d.place) << ": "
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
            Error(ctx) << "vizo: another unit answered on " << session.Worker().port.PortPath() << " ("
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
    std::string path;     // the file as messages name it ("stdin" for "-")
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
        Notice(ctx) << "vizo: warning: the unit's settings could not be kept as a backup (" << backup.reason
                    << "); writing anyway\n";
    Json* doc = Document(ctx);
    if (doc) {
        (*doc)["unit"] = UnitJson(unit, port);
        (*doc)["backup"] = backup.kept ? Json(backup.file.string()) : Json(nullptr);
        (*doc)["saved"] = false;
        (*doc)["differences"] = Json::array();
    }
    // What the read-back must give: the file, and where --force sends what
    // the unit cannot hold, what it gives back for that.
    const DeviceSettings expected = ThroughTheLine(request.settings);

    for (int attempt = 1;; ++attempt) {
        worker.settings.Update([&](DeviceSettings& s) { s = WithIdentityOf(request.settings, s); });
        ShowStep(ctx, "Writing the settings");
        const auto blockStart = std::chrono::steady_clock::now();
        WritePhase phase = WritePhase::Block;
        bool ok = DeviceSession::Posted(session.Run(JobCode::WriteSettings), WM_WRITTEN, 0);
        if (ok) {
            phase = WritePhase::Verify;
            ShowStep(ctx, "Reading them back");
            ok = DeviceSession::Posted(session.Run(JobCode::ReadSettings), WM_SETTINGS_OR_STATUS, kSettingsRead);
        }
        if (ok) {
            const DeviceSettings readBack = worker.settings.Get();
            const std::vector<FieldChange> diffs = DiffSettings(expected, readBack, true);
            if (!diffs.empty()) {
                session.Close();
                if (doc) (*doc)["differences"] = ChangesJson(diffs);
                std::ostream& said = Report(ctx);
                said << "Wrote " << request.path << " to " << readBack.model.view() << " " << readBack.serial.view()
                     << " on " << port << ", but the unit gave back other values (written -> read back):\n";
                for (const FieldChange& d : diffs) said << "  " << DescribeDifference(d) << "\n";
                return UnitFailed(ctx, std::to_string(diffs.size()) + " value" + (diffs.size() == 1 ? "" : "s") +
                                           " did not come back as written, so \"#XS$\" was not sent and nothing "
                                           "was saved; the unit's working memory now holds part of the new "
                                           "settings: restart the unit to bring back its saved settings");
            }
            if (request.noSave) break;
            phase = WritePhase::Save;
            ShowStep(ctx, "Saving (\"#XS$\" 2 s after the block)");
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
        Notice(ctx) << "vizo: the link to the unit on " << port << " was lost while " << PhaseWords(phase) << " ("
                    << why << "); connecting again (attempt " << attempt + 1 << " of " << kWriteAttempts << ") ...\n";
        ShowStep(ctx, "Connecting again");
        if (!ConnectAgain(ctx, session, unit, ctx.reconnectWait)) {
            session.Close();
            return UnitFailed(ctx,
                              WriteFailure(request, port, phase,
                                           Interrupted(ctx) ? "interrupted" : why + ", and it did not answer again"));
        }
    }

    DeviceSettings readBack = worker.settings.Get();
    if (!request.noSave) {
        ShowStep(ctx, "Saved (\"#XS$\"); waiting for the unit to answer again");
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
    if (ctx.progress) ctx.progress->Clear();
    const std::string kept =
        backup.kept ? "The unit's settings before the write are kept in " + backup.file.string() + ".\n" : "";
    const std::vector<FieldChange> diffs = DiffSettings(request.settings, readBack, true);
    if (doc) {
        (*doc)["saved"] = !request.noSave;
        (*doc)["differences"] = ChangesJson(diffs);
    }
    std::ostream& said = Report(ctx);
    if (diffs.empty()) {
        said << "Wrote " << request.path << " to " << readBack.model.view() << " " << readBack.serial.view() << " on "
             << port << (request.noSave ? " (not saved)" : " and saved") << "; every value read back as written.\n"
             << kept;
        return kExitOk;
    }
    said << "Wrote " << request.path << " to " << readBack.model.view() << " " << readBack.serial.view() << " on "
         << port << (request.noSave ? " (not saved)" : " and saved")
         << "; these values did not come back as written (written -> read back):\n";
    for (const FieldChange& d : diffs) said << "  " << DescribeDifference(d) << "\n";
    said << kept;
    Error(ctx) << "vizo: " << diffs.size() << " value" << (diffs.size() == 1 ? "" : "s")
               << " did not come back as written\n";
    return kExitUnitFailed;
}

int RunWrite(const Invocation& inv, Context& ctx)
{
    WriteRequest request{"write", InputName(inv.arguments[0]), {}, inv.Has("--no-save")};
    Response response{};
    if (const int loaded = LoadPreset(ctx, inv.arguments[0], request.settings, response)) return loaded;
    if (!CheckWritable(ctx, inv.arguments[0], request.settings, inv.Has("--force"))) return kExitBadInput;
    DeviceSession session(inv.Value("--port"), ctx.interrupt, ctx.timing);
    if (!ConnectTo(session, ctx)) return kExitUnitFailed;
    return WriteToUnit(ctx, session, request);
}

int RunRestore(const Invocation& inv, Context& ctx)
{
    const bool latest = inv.Has("--latest");
    if (latest == !inv.arguments.empty())
        return UsageError(ctx, inv, "give the backup file to restore, or --latest for the unit's newest backup");
    WriteRequest request{"restore", latest ? std::string() : InputName(inv.arguments[0]), {}, false};
    Response response{};
    if (Json* doc = Document(ctx)) (*doc)["latest"] = latest;
    if (!latest) {
        if (const int loaded = LoadPreset(ctx, inv.arguments[0], request.settings, response)) return loaded;
        if (!CheckWritable(ctx, inv.arguments[0], request.settings, inv.Has("--force"))) return kExitBadInput;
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

int RunBackups(const Invocation&, Context& ctx)
{
    const std::vector<UnitBackup> backups = ListUnitBackups();
    if (Json* doc = Document(ctx)) {
        (*doc)["folder"] = BackupsRoot().string();
        Json list = Json::array();
        for (const UnitBackup& b : backups)
            list.push_back({{"unit", b.unit}, {"time", BackupTimeText(b.time)}, {"file", b.file.string()}});
        (*doc)["backups"] = std::move(list);
        return kExitOk;
    }
    if (backups.empty()) {
        Report(ctx) << "No backups in " << BackupsRoot().string() << ".\n";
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
    const std::string path = inv.arguments[0];
    if (const int loaded = LoadPreset(ctx, path, settings, response)) return loaded;
    const EqSet& eq = settings.eq[static_cast<std::size_t>(column)];
    const std::string text = FormatFilterText(eq, format->format);
    const std::string output = inv.Value("--output");
    if (Json* doc = Document(ctx)) {
        (*doc)["file"] = InputName(path);
        (*doc)["column"] = ColumnJson(column);
        (*doc)["format"] = name;
        (*doc)["output"] = output.empty() ? Json(nullptr) : Json(output);
        (*doc)["bands"] = BandsJson(eq);
        // Without -o the text has nowhere to go but the document.
        if (output.empty()) (*doc)["text"] = text;
        return output.empty() ? kExitOk : WriteText(ctx, output, text);
    }
    return WriteText(ctx, output, text);
}

int RunEqImport(const Invocation& inv, Context& ctx)
{
    int column = 0;
    if (!ParseColumn(inv, column)) return UsageError(ctx, inv, "--column C is needed, a column 0..5 (0 = Setup)");
    const std::string filters = inv.arguments[0];
    const std::string path = inv.arguments[1];
    if (!StdinOnce({filters, path})) return UsageError(ctx, inv, kStdinTwice);
    // In place by default; a file from stdin goes to stdout.
    const std::string output = inv.Value("--output", path);
    if (ctx.document && output == kStdio)
        return UsageError(ctx, inv, "--json and the preset file on stdout would share it: give -o OUT.qsp");
    if (output == kStdio) ctx.stdoutTaken = true;
    FilterImportOptions options;
    options.clamp = inv.Has("--clamp");
    options.channel = inv.Value("--channel");
    if (inv.Has("--channel") && options.channel.empty())
        return UsageError(ctx, inv, "--channel needs the name of a channel, as the file's \"Channel:\" lines give it");
    DeviceSettings settings{};
    Response response{};
    if (const int loaded = LoadPreset(ctx, path, settings, response)) return loaded;
    std::string text;
    if (!ReadTextFile(ctx, filters, text)) return kExitBadInput;
    EqSet& eq = settings.eq[static_cast<std::size_t>(column)];
    const FilterImport imported = ParseFilterText(text, eq, options);
    if (!imported.error.empty()) {
        Error(ctx) << "vizo: " << InputName(filters) << ": " << imported.error << "\n";
        return kExitBadInput;
    }
    for (const std::string& note : imported.notes)
        Notice(ctx) << "vizo: " << InputName(filters) << ": " << note << "\n";
    eq = imported.eq;
    if (const int saved = SavePreset(ctx, output, settings, response)) return saved;
    if (Json* doc = Document(ctx)) {
        (*doc)["filters"] = InputName(filters);
        (*doc)["file"] = InputName(path);
        (*doc)["output"] = output;
        (*doc)["column"] = ColumnJson(column);
        (*doc)["imported"] = imported.filterCount;
        (*doc)["notes"] = imported.notes;
        (*doc)["bands"] = BandsJson(eq);
    }
    Report(ctx) << "Imported " << imported.filterCount << " filter" << (imported.filterCount == 1 ? "" : "s")
                << " into " << ColumnName(column) << " of " << InputName(path)
                << (output == path && path != kStdio ? std::string() : ", written to " + OutputName(output)) << ".\n";
    return kExitOk;
}

// A figure to thousandths, as the text exports give them: the document
// shows what was measured or computed, not the binary fraction behind it.
double Thousandths(double value) { return std::round(value * 1000.0) / 1000.0; }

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
        Error(ctx) << "vizo: " << InputName(path) << ": no measured response in the file (every point at -100 dB)\n";
        return kExitBadInput;
    }
    const std::string output = inv.Value("--output");
    const std::string source = path == kStdio ? std::string() : std::filesystem::path(path).filename().string();
    if (Json* doc = Document(ctx)) {
        (*doc)["file"] = InputName(path);
        (*doc)["output"] = output.empty() ? Json(nullptr) : Json(output);
        Json points = Json::array();
        for (const FrdPoint& p : FrdPoints(response))
            points.push_back({{"frequency", Thousandths(p.frequency)}, {"level", Thousandths(p.level)}});
        (*doc)["points"] = std::move(points);
        if (output.empty()) return kExitOk;
    }
    return WriteText(ctx, output, FormatFrd(response, source, phase));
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
    const std::string target = inv.Value("--target", "flat");
    if (!StdinOnce({path, target})) return UsageError(ctx, inv, kStdinTwice);
    DeviceSettings settings{};
    Response response{};
    if (const int loaded = LoadPreset(ctx, path, settings, response)) return loaded;
    if (target != "flat") {
        std::string text;
        if (!ReadTextFile(ctx, target, text, kTargetFileLimit, "a target curve")) return kExitBadInput;
        std::string error;
        if (!ParseTargetCurve(text, options.target, error)) {
            Error(ctx) << "vizo: " << InputName(target) << ": " << error << "\n";
            return kExitBadInput;
        }
    }
    EqFitResult fit;
    std::string error;
    if (!FitEqToTarget(response, options, fit, error)) {
        Error(ctx) << "vizo: " << InputName(path) << ": " << error << " (" << low << "-" << high << " Hz)\n";
        return kExitBadInput;
    }
    settings.eq[static_cast<std::size_t>(column)] = fit.eq;
    if (const int saved = SavePreset(ctx, output, settings, response)) return saved;

    if (Json* doc = Document(ctx)) {
        (*doc)["file"] = InputName(path);
        (*doc)["output"] = output;
        (*doc)["column"] = ColumnJson(column);
        (*doc)["target"] = target == "flat" ? target : InputName(target);
        (*doc)["range"] = {{"low", low}, {"high", high}};
        (*doc)["bandsAllowed"] = options.bands;
        (*doc)["maxBoost"] = options.cutOnly ? Json(nullptr) : Json(options.maxBoostDb);
        (*doc)["cutOnly"] = options.cutOnly;
        (*doc)["usedBands"] = fit.usedBands;
        Json bands = BandsJson(fit.eq);
        for (Json& band : bands) band["used"] = band["level"] != 0.0;
        (*doc)["bands"] = std::move(bands);
        (*doc)["rmsBefore"] = Thousandths(fit.rmsBefore);
        (*doc)["rmsAfter"] = Thousandths(fit.rmsAfter);
        return kExitOk;
    }
    std::ostream& said = ctx.quiet ? Nowhere() : ctx.stdoutTaken ? ctx.err : ctx.out;
    said << "Fitted " << ColumnName(column) << " of " << InputName(path) << " to "
         << (target == "flat" ? std::string("a flat target") : "the target in " + InputName(target)) << " over " << low
         << "-" << high << " Hz, " << fit.usedBands << " of " << options.bands << " band"
         << (options.bands == 1 ? "" : "s") << " used, "
         << (options.cutOnly ? std::string("cuts only") : "boost at most +" + Decimals(options.maxBoostDb, 1) + " dB")
         << ":\n";
    char line[96];
    for (int b = 0; b < kBandCount; ++b) {
        const EqBand band = fit.eq.Band(b);
        std::snprintf(line, sizeof line, "  Band %d  %3d Hz  Q %4s  %5s dB%s\n", b + 1, band.frequency,
                      Tenths(band.q).c_str(), Tenths(band.level).c_str(), band.level == 0 ? "  (not used)" : "");
        said << line;
    }
    said << "RMS deviation from the target over " << low << "-" << high << " Hz: " << Decimals(fit.rmsBefore, 2)
         << " dB before, " << Decimals(fit.rmsAfter, 2) << " dB after.\n";
    Report(ctx) << "Saved to " << OutputName(output) << ".\n";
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

// The options every command but sim takes, and the device commands' own.
std::vector<OptionSpec> WithCommon(std::vector<OptionSpec> options, bool device)
{
    if (device) {
        options.push_back(kPortOption);
        options.push_back(kVerboseOption);
    }
    options.push_back(kQuietOption);
    options.push_back(kJsonOption);
    return options;
}

const std::vector<CommandSpec>& Table()
{
    // Texts made from other tables, kept for the table's views.
    static const std::string exportSynopsis =
        "FILE.qsp --column C [--format " + FilterFormatNames("|") + "] [-o FILTERS.txt] [-q] [--json]";
    static const std::string formatsHelp = FilterFormatsHelp();
    static const std::string formatChoices = FilterFormatNames(" or ");
    // The words the shells offer.
    static const std::string formatWords = FilterFormatNames(" ");
    static const std::string modeWords = LiveRunNames();
    static const std::vector<CommandSpec> table = {
        {"scan", "[--port PATH] [-v] [-q] [--json]", "find the unit: which port answered, its model and serial number",
         "Tries the port numbers 0 to 49 in order, as the window does, and stops at the first\n"
         "port where a unit answers. Says for every port that could not be used why: missing,\n"
         "busy, permission denied, or no answer (with -q, only the unit's line).\n",
         0, 0, WithCommon({}, true), false, RunScan},
        {"read", "[-o FILE.qsp] [--port PATH] [-v] [-q] [--json]",
         "read the unit's settings and print them (or save them to a preset file)",
         "Prints the six columns as the presets dialog lays them out, the device-wide values\n"
         "and the eight EQ bands of each column as Hz / Q / dB. -o - writes the preset file\n"
         "to stdout.\n",
         0, 0,
         WithCommon({{"--output", "-o", "FILE.qsp", "save a preset file as the window's Save does (- for stdout)"}},
                    true),
         false, RunRead},
        {"volume", "N [--port PATH] [-v] [-q] [--json]", "set the volume of the active preset (0..99)", "", 1, 1,
         WithCommon({}, true), false, RunVolume},
        {"preset", "N [--port PATH] [-v] [-q] [--json]", "select a column: 0 Setup, 1..5 the presets", "", 1, 1,
         WithCommon({}, true), false, RunPreset},
        {"mute", "[--port PATH] [-v] [-q] [--json]", "toggle the unit's mute", "", 0, 0, WithCommon({}, true), false,
         RunMute},
        {"measure", "--mode auto|self|manual [--cycles N] [-o FILE.qsp] [--port PATH] [-v] [-q] [--json]",
         "run a live mode with the status and the measured signal on the terminal",
         "Prints the unit's status as it changes and one line per half-cycle with the frame's\n"
         "signal maximum. Stops after N cycles, or at Ctrl-C, with \"#MQ$\", and closes the port.\n"
         "With -o (checked before the run), reads the settings again after the run and saves\n"
         "them with the measured response as a preset file (-o - writes it to stdout and the\n"
         "lines to stderr). \"Mic?\" from the unit ends the run with exit 1 and no file.\n",
         0, 0,
         WithCommon({{"--mode", "", "MODE", "auto (Auto EQ), self (Self EQ) or manual", "", cmdline::Completion::kAuto,
                      modeWords},
                     {"--cycles", "", "N", "stop after N cycles (two frames each)"},
                     {"--output", "-o", "FILE.qsp", "save the settings and the response (- for stdout)"}},
                    true),
         false, RunMeasure},
        {"write", "FILE.qsp [--no-save] [--force] [--port PATH] [-v] [-q] [--json]",
         "write a preset file to the unit, check it and save it",
         "Refuses (exit 2, nothing sent) a file with values the unit cannot give back as written\n"
         "(one byte each on the line: Q above 12.7, a frequency above 127 Hz, -0.2 dB, ...);\n"
         "--force sends them anyway. Keeps the unit's settings as a backup first (vizo backups).\n"
         "Then sends the settings block, reads the unit's settings back and compares every\n"
         "value; only when all match does it send \"#XS$\" (2 s after the block began, as the\n"
         "window does) so that the unit keeps them. If the link drops, it connects again and\n"
         "starts over. Once the unit answers again it reads the settings once more and lists\n"
         "every value that did not come back as written (exit 1). FILE.qsp - reads stdin.\n",
         1, 1,
         WithCommon({{"--no-save", "", "", "send the block and check it, without \"#XS$\""},
                     {"--force", "", "", "send values the unit cannot give back unchanged"}},
                    true),
         false, RunWrite},
        {"restore", "FILE.qsp | --latest [--force] [--port PATH] [-v] [-q] [--json]",
         "write a backup of the unit back to it, as write does",
         "--latest takes the newest backup of the unit that answers. The restore itself keeps\n"
         "a backup of what the unit holds first, like every write. FILE.qsp - reads stdin.\n",
         0, 1,
         WithCommon({{"--latest", "", "", "the unit's newest backup"},
                     {"--force", "", "", "send values the unit cannot give back unchanged"}},
                    true),
         false, RunRestore},
        {"backups", "[-q] [--json]", "list the backups kept of every unit: unit, time, file",
         "A backup of a unit's settings is kept before every settings write (vizo write,\n"
         "vizo restore, a Manual run, the window's \"Save to QS+\" and \"Restore Defaults\"), in\n"
         "$XDG_DATA_HOME/vizo/backups/MODEL-SERIAL/ (~/.local/share without XDG_DATA_HOME);\n"
         "the newest 100 of each unit are kept.\n",
         0, 0, WithCommon({}, false), false, RunBackups},
        {"show", "FILE.qsp [-q] [--json]", "print a preset file as the read command prints a unit",
         "FILE.qsp - reads stdin.\n", 1, 1, WithCommon({}, false), false, RunShow},
        {"diff", "A.qsp B.qsp | --device FILE.qsp [--port PATH] [-v] [-q] [--json]",
         "compare two preset files, or the unit with a file, field by field",
         "Lists each value that differs, by column and band, with its name and display unit\n"
         "(with -q nothing: the exit code tells). Either file may be - for stdin. Exits as\n"
         "diff(1): 0 when nothing differs, 1 when something does, 2 for any trouble (a usage\n"
         "error, a bad file, a unit that was not found or failed).\n",
         1, 2, WithCommon({{"--device", "", "", "compare the unit (A) with the file (B)"}}, true), false, RunDiff},
        {"eq export", exportSynopsis, "a column's eight EQ bands as filter text", formatsHelp, 1, 1,
         WithCommon({{"--column", "", "C", "the column: 0 Setup, 1..5 the presets"},
                     {"--format", "", "FORMAT", formatChoices, "", cmdline::Completion::kAuto, formatWords},
                     {"--output", "-o", "FILE", "write to FILE instead of stdout"}},
                    false),
         false, RunEqExport},
        {"eq import", "FILTERS.txt FILE.qsp --column C [--clamp] [--channel NAME] [-o OUT.qsp] [-q] [--json]",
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
         "taken. Bands without a filter keep their frequency and Q at 0 dB. FILE.qsp is changed\n"
         "in place unless -o names another file; either input may be - for stdin (FILE.qsp from\n"
         "stdin goes to stdout unless -o).\n",
         2, 2,
         WithCommon({{"--column", "", "C", "the column: 0 Setup, 1..5 the presets"},
                     {"--clamp", "", "", "move frequencies outside 15..127 Hz into it"},
                     {"--channel", "", "NAME", "the channel to take with \"Channel:\" lines"},
                     {"--output", "-o", "OUT.qsp", "write the result there, not to FILE.qsp (- for stdout)"}},
                    false),
         false, RunEqImport},
        {"eq fit",
         "FILE.qsp --column C [--target flat|FILE] [--range 20-120] [--bands N] [--max-boost DB] [--cut-only] -o "
         "OUT.qsp [-q] [--json]",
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
         "measurement tools export them; name a file called flat as ./flat. FILE.qsp or the\n"
         "target may be - for stdin, OUT.qsp - for stdout (the report then goes to stderr).\n",
         1, 1,
         WithCommon({{"--column", "", "C", "the column: 0 Setup, 1..5 the presets"},
                     {"--target", "", "flat|FILE", "the target: flat (the default) or a frequency/level file"},
                     {"--range", "", "LOW-HIGH", "the range in whole Hz that counts (default 20-120)"},
                     {"--bands", "", "N", "use at most N bands, 1..8 (default 8)"},
                     {"--max-boost", "", "DB", "no point of the EQ rises above DB, 0..6 (default 3)"},
                     {"--cut-only", "", "", "no band boosts"},
                     {"--output", "-o", "OUT.qsp", "the preset file to write (- for stdout)"}},
                    false),
         false, RunEqFit},
        {"response export", "FILE.qsp [--phase none|zero] [-o FILE.frd] [-q] [--json]",
         "the measured response as frequency/level text",
         "One \"frequency level\" pair per line, ascending, at the frequencies of the measured\n"
         "graph's points, with levels on the graph's scale (87 dB at its top line), after two\n"
         "comment lines that begin with \"*\". --phase zero adds a third column of 0.000 degrees\n"
         "for tools that want frequency, level and phase (the unit measures no phase).\n",
         1, 1,
         WithCommon({{"--phase", "", "none|zero", "none (two columns, the default) or zero (a third column of zeros)"},
                     {"--output", "-o", "FILE.frd", "write to FILE instead of stdout"}},
                    false),
         false, RunResponseExport},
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
    };
    return table;
}

}  // namespace

std::span<const CommandSpec> Commands() { return Table(); }

namespace {

// Keeps the lines written to a stream (stderr) while passing them on, for
// the document's "messages". A carriage return starts the line afresh, as
// on a terminal, so that a progress line leaves nothing behind.
class LineRecorder : public std::streambuf {
public:
    explicit LineRecorder(std::ostream& stream) : stream(stream), passOn(stream.rdbuf()) { stream.rdbuf(this); }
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
    if (inv.command->passThrough) return inv.command->run(inv, ctx);

    const bool json = inv.Has("--json");
    const bool verbose = inv.Has("--verbose");
    WireRecord wire(verbose);
    ctx.quiet = inv.Has("--quiet");
    ctx.stdoutTaken = inv.Value("--output") == kStdio;
    ProgressLine progress(ctx.err, ctx.terminal && !ctx.quiet, &wire);
    ctx.progress = &progress;
    ctx.wire = &wire;
    Json doc = JsonDocument(inv.command->name);
    std::optional<LineRecorder> messages;
    if (json) {
        ctx.document = &doc;
        messages.emplace(ctx.err);
    }
    int code = kExitOk;
    if (json && ctx.stdoutTaken)
        code = UsageError(ctx, inv, "--json and -o - would both write to stdout: give -o a file");
    else
        code = inv.command->run(inv, ctx);
    progress.Clear();
    if (messages) messages->Stop();

    const std::vector<WireExchange> exchanges = wire.Exchanges();
    if (verbose && !ctx.quiet) {
        for (const std::string& line : WireSummary(exchanges)) ctx.err << "vizo: wire: " << line << "\n";
    }
    if (json) {
        if (verbose) {
            Json list = Json::array();
            for (const WireExchange& e : exchanges)
                list.push_back({{"port", e.port},
                                {"sent", e.sent.empty() ? Json(nullptr) : Json(e.sent)},
                                {"sentBytes", e.sentBytes},
                                {"receivedBytes", e.receivedBytes}});
            doc["wire"] = {{"exchanges", std::move(list)},
                           {"sentBytes", wire.SentBytes()},
                           {"receivedBytes", wire.ReceivedBytes()}};
        }
        doc["exit"] = code;
        doc["messages"] = messages->Lines();
        // Bytes that are not UTF-8 (in a path, or from a unit) become U+FFFD
        // rather than breaking the document.
        ctx.out << doc.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    }
    ctx.out.flush();
    ctx.quiet = false;
    ctx.document = nullptr;
    ctx.stdoutTaken = false;
    ctx.progress = nullptr;
    ctx.wire = nullptr;
    return code;
}

}  // namespace cli
