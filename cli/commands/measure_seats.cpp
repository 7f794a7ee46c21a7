// vizo measure --seats N: one live run that a person walks through N seats
// of the room with the unit's microphone, asked before each seat, one
// preset file a seat.
//
// The run goes on while a prompt waits (the unit keeps its signal and its
// sync), but only frames that were measured after Enter count: the frame
// that arrives first after Enter may have been measured while the
// microphone was still being moved, and is passed over. "#MQ$" ends the run
// once, after the last seat or at Ctrl-C, also at a prompt.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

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

namespace {

using namespace std::chrono_literals;

// Frames fill the first 465 values of the response (the point count less 30).
constexpr int kFramePoints = kPresetResponseCount - 30;
// The status code of "Mic?".
constexpr std::uint32_t kStatusNoMicrophone = 7;
// The cycles a seat gets without --cycles.
constexpr int kSeatCycles = 2;
constexpr int kMaxSeats = 99;

// The answers to the prompts: lines of the person's input, one a prompt.
// When it may wait for a person (the program's stdin), each line is read on
// a thread of its own, so that the run goes on and Ctrl-C is seen while a
// prompt waits, and what was typed before the prompt (Enter pressed twice)
// is discarded first. A read that waits at the end cannot be stopped: its
// thread is then left to the program's exit, with what it shares kept alive
// by itself. Otherwise (a text already there) each prompt takes the next
// line at once.
class PromptAnswers {
public:
    enum class Answer { None, Line, Ended };

    PromptAnswers(std::istream& input, bool mayWait, void (*discard)())
        : in(input),
          discardTypedAhead(discard),
          shared(std::make_shared<Shared>())
    {
        if (!mayWait) return;
        reader = std::thread([state = shared, &input] {
            std::unique_lock<std::mutex> lock(state->mutex);
            for (;;) {
                state->changed.wait(lock, [&] { return state->asked || state->closing; });
                if (state->closing) return;
                state->reading = true;
                lock.unlock();
                std::string line;
                const bool read = static_cast<bool>(std::getline(input, line));
                lock.lock();
                state->reading = false;
                state->asked = false;
                state->answer = read ? Answer::Line : Answer::Ended;
                if (!read) return;
            }
        });
    }
    ~PromptAnswers()
    {
        if (!reader.joinable()) return;
        bool reading;
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            reading = shared->reading || shared->asked;
            shared->closing = true;
        }
        shared->changed.notify_all();
        if (reading)
            reader.detach();
        else
            reader.join();
    }
    PromptAnswers(const PromptAnswers&) = delete;
    PromptAnswers& operator=(const PromptAnswers&) = delete;

    // Before a prompt is shown: what was typed until now answers nothing.
    // Done before the prompt, so that an Enter pressed as soon as it shows
    // is never taken for one typed ahead.
    void ForgetTypedAhead()
    {
        if (reader.joinable() && discardTypedAhead) discardTypedAhead();
    }
    // A prompt is shown: the next line answers it.
    void Ask()
    {
        if (!reader.joinable()) {
            std::string line;
            pending = std::getline(in, line) ? Answer::Line : Answer::Ended;
            return;
        }
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            if (shared->answer == Answer::Ended) return;
            shared->answer = Answer::None;
            shared->asked = true;
        }
        shared->changed.notify_all();
    }
    // The prompt's answer, once it came.
    Answer Take()
    {
        if (!reader.joinable()) return std::exchange(pending, Answer::None);
        std::lock_guard<std::mutex> lock(shared->mutex);
        // The end of the input answers every prompt after it too.
        return shared->answer == Answer::Ended ? Answer::Ended : std::exchange(shared->answer, Answer::None);
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool asked = false;    // a line is wanted
        bool reading = false;  // the thread is in its read
        bool closing = false;
        Answer answer = Answer::None;
    };
    std::istream& in;
    void (*discardTypedAhead)();
    std::shared_ptr<Shared> shared;
    std::thread reader;
    Answer pending = Answer::None;
};

// The file of seat n: the pattern with its "%d" made the number ("%%" is a
// "%"). "" when the pattern holds another "%" sequence, or a "%d" more than
// once, or none while there are several seats.
std::string SeatFile(const std::string& pattern, int seat, int seats)
{
    std::string path;
    int numbers = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            path += pattern[i];
            continue;
        }
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        if (next == '%') {
            path += '%';
        } else if (next == 'd') {
            path += std::to_string(seat);
            ++numbers;
        } else {
            return {};
        }
        ++i;
    }
    return numbers > 1 || (numbers == 0 && seats > 1) ? std::string() : path;
}

}  // namespace

int RunMeasureSeats(const Invocation& inv, Context& ctx, const LiveRun& run, int cycles)
{
    int seats = 0;
    if (!ParseIntIn(inv.Value("--seats"), 1, kMaxSeats, seats))
        return UsageError(ctx, inv,
                          "--seats is a whole number from 1 to " + std::to_string(kMaxSeats) + ", not \"" +
                              inv.Value("--seats") + "\"");
    const std::string pattern = inv.Value("--output");
    if (pattern.empty() || pattern == kStdio)
        return UsageError(ctx, inv,
                          "--seats needs -o FILE: one preset file a seat, %d for its number (-o room-%d.qsp)");
    if (SeatFile(pattern, 1, seats).empty())
        return UsageError(ctx, inv,
                          "-o " + pattern +
                              ": the file of each seat needs its number, %d once (-o room-%d.qsp; %% for a %)");
    if (!ctx.in)
        return UsageError(ctx, inv, "--seats asks for Enter before each seat, but " + std::string(kStdinClosed));
    if (cycles == 0) cycles = kSeatCycles;
    std::vector<std::string> files;
    for (int s = 1; s <= seats; ++s) files.push_back(SeatFile(pattern, s, seats));
    // Found out before the run, not after it when the measurements would be lost.
    for (const std::string& file : files) {
        const std::string why = WhyCannotCreate(file);
        if (!why.empty()) {
            Error(ctx) << "vizo: " << file << ": can't create file to write (" << why << ")\n";
            return kExitBadInput;
        }
    }

    DeviceSession session(inv.Value("--port"), ctx.interrupt, ctx.timing);
    if (!ConnectTo(session, ctx)) return kExitUnitFailed;
    CProcThread& worker = session.Worker();
    const DeviceSettings identity = worker.settings.Get();
    const std::string path = worker.port.PortPath();
    std::ostream& said = Report(ctx);
    if (ctx.progress) ctx.progress->Clear();
    said << "Connected to " << identity.model.view() << " " << identity.serial.view() << " on " << path << "; "
         << inv.Value("--mode") << " run, " << seats << " seat" << (seats > 1 ? "s" : "") << " of " << cycles
         << " cycle" << (cycles > 1 ? "s" : "") << ".\n"
         << std::flush;
    if (run.job == JobCode::ManualRun) {
        // A Manual run writes the settings it holds to the unit.
        const BackupResult backup = KeepUnitBackup(identity);
        if (!backup.kept)
            Notice(ctx) << "vizo: warning: the unit's settings could not be kept as a backup (" << backup.reason
                        << "); running anyway\n";
    }

    // A line on a clean line; the progress line comes back after it.
    const auto sayLine = [&](const std::string& line) {
        if (ctx.progress) ctx.progress->Clear();
        said << line << "\n" << std::flush;
    };
    // The prompts are what the person acts on: on stderr, with -q too.
    PromptAnswers answers(*ctx.in, ctx.inMayWait, ctx.discardTypedAhead);
    const auto prompt = [&](int seat) {
        answers.ForgetTypedAhead();
        if (ctx.progress) ctx.progress->Clear();
        ctx.err << (seat == 1 ? "Put the microphone at seat 1" : "Move the microphone to seat " + std::to_string(seat))
                << " of " << seats << " and press Enter (Ctrl-C stops).\n"
                << std::flush;
        ShowStep(ctx, "Waiting for Enter: seat " + std::to_string(seat) + " of " + std::to_string(seats));
        answers.Ask();
    };

    Response response;
    response.fill(-100.0f);
    Response work{};
    Json frames = Json::Array();
    Json statuses = Json::Array();
    Json seatList = Json::Array();
    int seatsSaved = 0;      // the seats whose file was written
    int seat = 1;            // the seat asked for or measured
    bool waiting = true;     // a prompt waits for Enter
    bool passOver = false;   // the next frame may have been measured before Enter
    int seatHalfCycles = 0;  // frames of the seat measured so far
    int halfCycles = 0;      // frames of the run
    int measuredSeats = 0;   // seats whose frames are all in
    bool started = false, stopping = false, brokenOff = false, lost = false, noMicrophone = false;
    bool inputEnded = false;
    std::string status;
    const auto stop = [&] {
        if (stopping) return;
        stopping = true;
        worker.stopRequest = 1;
        ShowStep(ctx, "Stopping the run");
    };
    const auto save = [&](int s, const DeviceSettings& settings) {
        const int saved = SavePreset(ctx, files[static_cast<std::size_t>(s - 1)], settings, response);
        seatList.Push(
            Json::Object({{"seat", s}, {"output", files[static_cast<std::size_t>(s - 1)]}, {"saved", saved == 0}}));
        seatsSaved += saved == 0;
        if (saved == kExitOk)
            sayLine("Seat " + std::to_string(s) + " saved to " + files[static_cast<std::size_t>(s - 1)] + ".");
        return saved;
    };
    int code = kExitOk;

    prompt(seat);
    for (;;) {
        if (!started) {
            // Before the run nothing goes to the unit; Ctrl-C or the end of
            // the input ends the command at once.
            if (Interrupted(ctx)) break;
            const PromptAnswers::Answer a = answers.Take();
            if (a == PromptAnswers::Answer::Ended) {
                inputEnded = true;
                break;
            }
            if (a == PromptAnswers::Answer::Line) {
                if (!session.Start(run.job)) return UnitFailed(ctx, "the run could not be started");
                started = true;
                waiting = false;
                ShowStep(ctx, std::string(run.title) + " run, seat 1 of " + std::to_string(seats));
                continue;
            }
            std::this_thread::sleep_for(20ms);
            continue;
        }
        if (session.Watch() && !brokenOff) {
            // Ctrl-C, or a line gone quiet: the run ends after the exchange
            // under way, still with "#MQ$".
            brokenOff = true;
            if (Interrupted(ctx)) {
                Notice(ctx) << "Stopping the run ...\n";
                ShowStep(ctx, "Stopping the run");
            }
        }
        if (waiting && !stopping) {
            const PromptAnswers::Answer a = answers.Take();
            if (a == PromptAnswers::Answer::Line) {
                waiting = false;
                passOver = true;
                seatHalfCycles = 0;
                ShowStep(ctx, std::string(run.title) + " run, seat " + std::to_string(seat) + " of " +
                                  std::to_string(seats));
            } else if (a == PromptAnswers::Answer::Ended) {
                inputEnded = true;
                stop();
            }
        }
        if (ctx.progress) ctx.progress->Tick();
        Message m;
        if (!session.NextMessage(m, 20ms)) continue;
        if (m.message == WM_JOB_ENDED) break;
        if (m.message == WM_COMM_LOST) lost = true;
        if (m.message == WM_FRAME && m.wParam <= 1) {
            FrameBuffer frame = worker.CopyFrameBuffer(static_cast<int>(m.wParam));
            ++halfCycles;
            // While the microphone is moved, and the frame that may have
            // been measured then, nothing counts.
            if (waiting || stopping || passOver) {
                passOver = false;
                continue;
            }
            const float maximum = ConvertMeasurementFrame(frame, kFramePoints, response, work);
            ++seatHalfCycles;
            const int cycle = (seatHalfCycles + 1) / 2, half = (seatHalfCycles + 1) % 2;
            frames.Push(Json::Object(
                {{"seat", seat}, {"cycle", cycle}, {"halfCycle", half}, {"maxSignal", MaxSignalNumber(maximum)}}));
            sayLine("seat " + std::to_string(seat) + ", cycle " + std::to_string(cycle) + " of " +
                    std::to_string(cycles) + ", half-cycle " + std::to_string(half) + ": " + MaxSignalText(maximum));
            if (seatHalfCycles < 2 * cycles) continue;
            measuredSeats = seat;
            if (seat == seats) {
                // The last seat's file waits for the settings read after "#MQ$".
                stop();
                continue;
            }
            // The settings as the run holds them: written to the unit every
            // half-cycle of a Manual run, read from it in the others.
            if (const int saved = save(seat, worker.settings.Get())) {
                code = saved;
                stop();
                continue;
            }
            ++seat;
            waiting = true;
            prompt(seat);
        }
        if (m.message == WM_SETTINGS_OR_STATUS && m.wParam == kStatusReply) {
            const std::string text(DeviceStatusText(static_cast<std::int64_t>(m.lParam), run.mode));
            if (text != status) {
                status = text;
                statuses.Push(text);
                sayLine("status: " + text);
            }
            // Without a microphone the frames hold noise, not the room.
            if (static_cast<std::uint32_t>(m.lParam) == kStatusNoMicrophone) {
                noMicrophone = true;
                stop();
            }
        }
    }

    // The last seat's file gets what the unit holds now (a run of Auto or
    // Self EQ sets the bands), read after "#MQ$".
    const bool lastMeasured = measuredSeats == seats && !noMicrophone;
    bool readAgain = false;
    if (started && lastMeasured && !lost && code == kExitOk) {
        readAgain = ReadSettingsAfterRun(session, ctx);
    }
    const DeviceSettings settings = worker.settings.Get();
    const std::string why = session.WhyJobFailed();
    session.Close();
    if (ctx.progress) ctx.progress->Clear();
    if (started && !lost)
        said << "Run stopped (\"#MQ$\" sent) after " << halfCycles << " half-cycle" << (halfCycles == 1 ? "" : "s")
             << "; port closed.\n";
    if (started && lastMeasured && !lost && code == kExitOk) {
        if (!readAgain) {
            Error(ctx) << "vizo: warning: the unit's settings could not be read after the run (" << why << "); "
                       << files.back() << " holds those read during it, which the unit may have changed since\n";
            code = kExitUnitFailed;
        }
        if (const int saved = save(seats, settings)) code = saved;
    }
    if (Json* doc = Document(ctx)) {
        (*doc)["unit"] = UnitJson(identity, path);
        (*doc)["mode"] = inv.Value("--mode");
        (*doc)["cycles"] = cycles;
        (*doc)["halfCycles"] = halfCycles;
        (*doc)["frames"] = std::move(frames);
        (*doc)["statuses"] = std::move(statuses);
        (*doc)["stopped"] = !lost;
        (*doc)["output"] = pattern;
        const bool allSaved = static_cast<int>(seatList.Items().size()) == seats && seatsSaved == seats;
        (*doc)["seats"] = std::move(seatList);
        (*doc)["saved"] = allSaved;
    }
    if (code != kExitOk) return code;
    // How far the seats came, for a run that ended short of them.
    const std::string howFar = std::to_string(measuredSeats) + " of " + std::to_string(seats) + " seat" +
                               (seats == 1 ? "" : "s") + " measured";
    if (noMicrophone) {
        Error(ctx) << "vizo: the unit on " << path << " reported \"Mic?\": no microphone, so nothing more was "
                   << "measured (" << howFar << ")\n";
        return kExitUnitFailed;
    }
    if (lost)
        return UnitFailed(ctx, "the unit on " + path + " stopped answering during the run, " + howFar + " (" +
                                   session.WhyJobFailed() + ")");
    if (measuredSeats == seats) return kExitOk;
    const std::string reason = session.Interrupted() || Interrupted(ctx) ? "Ctrl-C"
                               : inputEnded                              ? "the input ended"
                                                                         : why;
    if (!started) return UnitFailed(ctx, "stopped before seat 1 was measured (" + reason + ")");
    return UnitFailed(ctx, "the run on " + path + " ended with " + howFar + " (" + reason + ")");
}

}  // namespace cli
