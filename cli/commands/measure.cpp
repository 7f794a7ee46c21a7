// vizo measure: a live run with its status and signal on the terminal, and
// the settings and the measured response saved after it.

#include <algorithm>
#include <chrono>
#include <string>

#include "cli/commands/command_output.h"
#include "cli/commands/measure_seats.h"
#include "cli/device_session.h"
#include "cli/json_output.h"
#include "cli/preset_io.h"
#include "cli/progress_line.h"
#include "link/device_protocol.h"
#include "model/unit_backups.h"
#include "plot/measurement_frame.h"

namespace cli {

bool ReadSettingsAfterRun(DeviceSession& session, Context& ctx)
{
    if (session.Interrupted()) {
        // Within the second that Ctrl-C leaves the command.
        session.Resume();
        session.AcknowledgeInterrupt();
        session.SetDeadline(session.BrokenOffAt() + DeviceSession::kInterruptGrace + std::chrono::milliseconds(400));
    }
    ShowStep(ctx, "Reading the settings");
    return DeviceSession::Posted(session.Run(JobCode::ReadSettings), WM_SETTINGS_OR_STATUS, kSettingsRead);
}

namespace {

using namespace std::chrono_literals;

// Frames fill the first 465 values of the response (the point count less 30).
constexpr int kFramePoints = kPresetResponseCount - 30;
// The status code of "Mic?".
constexpr std::uint32_t kStatusNoMicrophone = 7;

}  // namespace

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
    if (inv.Has("--seats")) return RunMeasureSeats(inv, ctx, *run, cycles);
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
        // Said even with -q: the person relies on it to undo the run's writes.
        if (!backup.kept)
            Error(ctx) << "vizo: warning: the unit's settings could not be kept as a backup (" << backup.reason
                       << "); running anyway\n";
    }

    Response response;
    response.fill(-100.0f);
    Response work{};
    Json frames = Json::Array();
    Json statuses = Json::Array();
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
            frames.Push(Json::Object({{"cycle", cycle}, {"halfCycle", half}, {"maxSignal", MaxSignalNumber(maximum)}}));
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
                statuses.Push(text);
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
    // How far the run came, in the half-cycles it was asked for.
    const std::string howFar = std::to_string(halfCycles) +
                               (cycles ? " of " + std::to_string(2 * cycles) : std::string()) + " half-cycle" +
                               (halfCycles == 1 && !cycles ? "" : "s");
    // Only the cycles asked for, or Ctrl-C without them, end a run as asked:
    // one that ended any other way (the unit stopped streaming, the line
    // went quiet) is a failed run, however cleanly it was left.
    const bool endedAsAsked = cycles ? halfCycles >= 2 * cycles : session.Interrupted();
    if (lost)
        code = UnitFailed(ctx, "the unit on " + path + " stopped answering during the run, after " + howFar + " (" +
                                   session.WhyJobFailed() + ")");
    else if (!endedAsAsked && !noMicrophone && !session.Interrupted())
        code = UnitFailed(ctx, "the run on " + path + " ended after " + howFar + " (" + session.WhyJobFailed() + ")");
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
        readAgain = ReadSettingsAfterRun(session, ctx);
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

}  // namespace cli
