#pragma once
// The worker: runs one device job at a time on a thread of its own and
// reports only by messages posted to the window.
//
// The window's side of the contract:
//  - set targetWindow before the first job;
//  - set a job's argument (volumeToSend, presetToSend), then jobCode, then
//    call StartJob(); start jobs only when busy is 0. A job started while
//    another still runs (the exit sequences clear busy themselves while the
//    live run finishes its cycle) waits for it to end before it touches the
//    port, so two jobs never share the line;
//  - ask for a volume, preset or mute command by setting the argument and
//    then calling HandToLiveRun with its pending flag; when that returns
//    false, no live run will serve the flag: start the command as a job;
//  - end a live run by setting stopRequest to 1; a stop set after StartJob
//    of a live run stops that run, however long it waits for its turn;
//  - `settings` is the program's one record: the worker decodes each block
//    it reads into it and writes what it holds. A window that keeps a copy
//    for its controls puts every edit back (settings.Set) and takes the
//    record again (settings.Get) on WM_SETTINGS_OR_STATUS (kSettingsRead)
//    and WM_IDENTIFIED;
//  - on WM_FRAME (k, 0) take the frame with CopyFrameBuffer(k).
// The messages are received by these names (below), never by number.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "link/device_protocol.h"
#include "link/link_timing.h"
#include "link/message_target.h"
#include "link/serial_port.h"
#include "link/shared_settings.h"
#include "link/stop_signal.h"

// The job of one worker run. Codes 5, 7, 8, 9, 14, 17 to 19 and above 20
// name no job.
enum class JobCode : std::int32_t {
    Connect = 0,
    ReadSettings = 1,
    SelfEqRun = 2,
    ManualRun = 3,
    AutoEqRun = 4,
    WriteSettings = 6,
    SendVolume = 10,
    SelectPreset = 11,
    SaveAndExit = 12,
    ExitWithoutSaving = 13,
    MuteToggle = 15,
    FactoryReset = 16,
    // Reads the block back after a write and compares every byte with what
    // the unit was sent (WriteCheck); "#XS$" (SaveAndExit) goes out only
    // after a check that found every byte, on the same connection, with
    // nothing sent since.
    CheckWritten = 20,
};

// The three live runs, in the order of the EQ mode choice (kEqModeNames:
// Manual, Auto, Self): the mode the unit is told, the job that runs it,
// the name command lines give it and the title progress shows.
struct LiveRun {
    LiveMode mode;
    JobCode job;
    std::string_view name;
    std::string_view title;
};
inline constexpr std::array<LiveRun, 3> kLiveRuns = {{
    {LiveMode::Manual, JobCode::ManualRun, "manual", "Manual"},
    {LiveMode::AutoEq, JobCode::AutoEqRun, "auto", "Auto EQ"},
    {LiveMode::SelfEq, JobCode::SelfEqRun, "self", "Self EQ"},
}};

// Their names in that order, blank-separated, as the shells offer them.
inline std::string LiveRunNames()
{
    std::string names;
    for (const LiveRun& r : kLiveRuns) names += (names.empty() ? "" : " ") + std::string(r.name);
    return names;
}

// Messages to the window, with their wParam values.
inline constexpr unsigned WM_COMM_LOST = WM_USER + 1;     // communication lost
inline constexpr std::uintptr_t kLostNoDevice = 1;        //   job 0 found or read nothing
inline constexpr std::uintptr_t kLostNoThread = 2;        //   the thread could not be created
inline constexpr std::uintptr_t kLostExchangeFailed = 3;  //   an exchange failed; port closed
inline constexpr unsigned WM_JOB_ENDED = WM_USER + 2;     // 0: a job's thread ends; 1: after kLostNoThread
// A request that was not carried out: a job queued behind a job that failed
// (the port it would use is closed), or a pending flag a live run did not
// serve before it ended. wParam: its JobCode; lParam: its argument.
inline constexpr unsigned WM_JOB_SKIPPED = WM_USER + 3;
inline constexpr unsigned WM_FRAME = WM_USER + 5;               // wParam: frame buffer 0 or 1
inline constexpr unsigned WM_SETTINGS_OR_STATUS = WM_USER + 6;  // 0: settings read (and the like); 1: status in lParam
inline constexpr std::uintptr_t kSettingsRead = 0;
inline constexpr std::uintptr_t kStatusReply = 1;
inline constexpr unsigned WM_IDENTIFIED = WM_USER + 7;  // job 0: identified and settings read
inline constexpr unsigned WM_WRITTEN = WM_USER + 10;    // settings written, volume sent, preset selected
// CheckWritten has ended: wParam 1 when every byte came back as written, 0
// otherwise (LastWriteCheck says why). A read that failed is a lost link
// (WM_COMM_LOST) instead.
inline constexpr unsigned WM_WRITE_CHECKED = WM_USER + 11;

// What the unit's working memory was found to hold after a write: the
// block read back, compared byte by byte with the block the unit should
// hold (the last block written on this connection, with the volumes sent
// since).
struct WriteCheck {
    enum class Result {
        NotRun,          // no check since the last block write began
        NothingWritten,  // no block was written on this connection, or a run or a failed exchange made what the unit
                         // holds unknown
        NotRead,         // the port was closed, or the read failed (fault says why)
        Unkept,          // some bytes did not come back as written (unkept)
        Verified,        // every byte came back as written
    };
    Result result = Result::NotRun;
    std::vector<UnkeptByte> unkept;
    LineFault fault = LineFault::None;
    // The connection (SerialPort::Openings) and the bytes sent when the
    // check ended: "#XS$" follows only while both are unchanged.
    std::uint64_t opening = 0;
    std::uint64_t bytesSent = 0;

    bool Verified() const { return result == Result::Verified; }
};

// One frame buffer: entries 0..493 hold a frame's values; 494..497 stay 0.
using FrameBuffer = std::array<std::int32_t, kFrameSize>;

class CProcThread {
public:
    explicit CProcThread(LinkTiming timing = {});
    // Stops a live run, lets a running job end, skips queued ones, and joins
    // every thread; posts nothing while doing so.
    virtual ~CProcThread();
    CProcThread(const CProcThread&) = delete;
    CProcThread& operator=(const CProcThread&) = delete;

    // Starts the job named by jobCode on a new thread; busy is 1 from before
    // the thread exists. When the thread cannot be created it posts
    // WM_COMM_LOST (2) and WM_JOB_ENDED (1) and returns false.
    bool StartJob();
    // True while a job runs or waits for its turn, whatever busy says; false
    // once the last one has ended (just before its WM_JOB_ENDED (0)).
    bool ThreadRunning() const { return outstanding.load() > 0; }
    // Blocks until no job runs or waits; false on timeout. The last job's
    // WM_JOB_ENDED may still be on its way. For tools and tests; the window
    // watches ThreadRunning() or WM_JOB_ENDED instead.
    bool WaitUntilIdle(std::chrono::milliseconds timeout) const;
    // What the destructor does; afterwards StartJob refuses. The window
    // calls it before it is torn down itself, so nothing is posted to a
    // half-destroyed window. A settings write under way still sends both
    // its pages; only a line that has taken nothing for the stall limit is
    // given up, so that the program ends soon after the line stopped.
    void Shutdown();
    // How long the send under way has waited for the line to take a byte
    // (zero when none is under way).
    std::chrono::milliseconds LineStalledFor() const { return port.StalledFor(); }
    // Gives the line up: sends end at once, and the settings write's page
    // pause too. For a window that closes on a stalled line.
    void Abandon()
    {
        breakWrite.Raise();
        abandon.Raise();
    }
    // Ends what runs as soon as it can, as the teardown does, while the
    // window still hears of it: reads and waits end at once, a settings
    // write ends after the page under way (the unit may keep that page), a
    // live run stops after its exchange and still sends "#MQ$", and jobs
    // queued or started afterwards are skipped. For a tool that is told to
    // stop; Abandon then gives up the line too.
    void Interrupt()
    {
        breakWrite.Raise();
        stop.Raise();
    }
    bool Interrupted() const { return stop.Raised(); }
    // Takes jobs again after Interrupt, once none runs. Not after Shutdown.
    void Resume()
    {
        stop.Reset();
        breakWrite.Reset();
        abandon.Reset();
    }
    // Whether the unit's working memory is known to hold every byte of the
    // block a settings write of `written` would send: the block last read on
    // the open connection matches it byte for byte (as the check after a
    // write compares), and nothing was sent since that read. When it does,
    // that read is the check: LastWriteCheck() is Verified for that
    // connection and those bytes sent, so SaveAndExit sends "#XS$" with no
    // block written and none read back, and true is returned. Otherwise
    // nothing changes. Call it while no job runs.
    bool CheckHeldByLastRead(const DeviceSettings& written);
    // Whether the last "#XS$", "#RS$" or "#FR$" left the port whole; false
    // before any was sent.
    bool RestartCommandLeft() const { return restartCommandLeft.load(); }
    // What the last CheckWritten found (NotRun from the start of each
    // block write until a check has ended). A SaveAndExit job that finds
    // it does not allow "#XS$" sends nothing and posts WM_JOB_SKIPPED
    // (SaveAndExit) instead; the port stays as it was.
    WriteCheck LastWriteCheck() const;

    // Hands a volume, preset or mute request (its argument already set) to
    // a live run as its pending flag. True when a live run that is queued or
    // running will serve it, or will give it back by WM_JOB_SKIPPED if it ends
    // first; false when none is there to take it (none was started, or the
    // last one has already given back what it did not serve): the caller
    // then starts the command as a job of its own, and the flag is clear.
    bool HandToLiveRun(std::atomic<int>& pending);

    // A copy of frame buffer k (0 or 1), taken under the lock that guards
    // the worker's writes, so the values are a whole frame.
    FrameBuffer CopyFrameBuffer(int k) const;

    // The receiver of every message.
    std::atomic<MessageTarget*> targetWindow{nullptr};
    // 1 from StartJob until the last started job ends. The window may clear
    // it itself (it does so when it stops a live run); that only changes
    // what the window's own checks see.
    std::atomic<int> busy{0};

    // Written by the window, read by the worker.
    std::atomic<JobCode> jobCode{JobCode::Connect};
    std::atomic<int> stopRequest{0};
    std::atomic<int> presetToSend{0};
    std::atomic<int> volumeToSend{0};
    std::atomic<int> volumePending{0};
    std::atomic<int> mutePending{0};
    std::atomic<int> presetPending{0};
    // Written by the worker: the column whose selection the unit last took
    // (-1 when not known, as after a connection).
    std::atomic<int> presetSelected{-1};

    // The program's settings record.
    SharedSettings settings;
    // The values the unit was last seen to hold: the record as the last
    // settings read left it, or as the last settings write sent it. Empty
    // before either succeeded, and after a command that makes the unit drop
    // what it was given (factory reset, exit without saving). The record
    // differs from it by the edits the unit has not had.
    std::optional<DeviceSettings> UnitValues() const;
    // The connection. Configure it (SetPortLister) only while no job runs.
    SerialPort port;

private:
    enum class HalfCycleEnd { Continue, JobEnded, Aborted };

    struct Ticket {
        JobCode code;
        std::uint64_t liveRun;       // the live run's number, 0 for other jobs
        std::uint64_t failuresSeen;  // failures when the job was queued
    };

    void ThreadProc(const Ticket& ticket);
    void RunJob(const Ticket& ticket);
    void RunLiveLoop(LiveMode mode, std::uint64_t run);
    HalfCycleEnd RunHalfCycle(int k, LiveMode mode);
    int StopValue(std::uint64_t run) const;
    void LiveRunEnded();
    void ReportUnservedRequests();
    bool ReadSettings();
    bool WriteSettings();
    bool SelectPreset();
    bool SendVolume(int volume);
    // CheckWritten: false when the read failed (the failure step follows).
    bool CheckWritten();
    bool SaveAllowed() const;
    // What the unit's working memory should hold, on the port's current
    // connection, or that it is not known.
    void ExpectBlock(const ParameterBlock& block);
    void ForgetWrittenBlock();
    void EndOfJob();
    void FailureStep();
    void CountFailure() { failures.fetch_add(1); }
    void Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    bool Aborted() const { return stop.Raised(); }
    void ReapFinished();  // with runsMutex held

    LinkTiming timing;
    DeviceProtocol protocol;
    // Raised at teardown: waits end, queued jobs are skipped, a live run
    // stops after its exchange.
    StopSignal stop;
    // Raised when the line is given up: sends and the page pause end.
    StopSignal abandon;
    // Raised by Abandon and Interrupt: a settings write ends between its
    // pages. Never by the teardown, which lets a write send both.
    StopSignal breakWrite;

    std::atomic<bool> restartCommandLeft{false};

    // Every failure step (and a failed connection) counts; a job queued
    // before one is not run on the port it closed.
    std::atomic<std::uint64_t> failures{0};
    // Live runs are numbered as they are queued. A stop request that was
    // set when the next run was queued belongs to the runs before it: it is
    // latched for runs up to stoppedThrough, and stopRequest is cleared for
    // the new run.
    std::uint64_t liveRunsQueued = 0;  // under runsMutex
    std::atomic<std::uint64_t> stoppedThrough{0};
    std::atomic<int> latchedStop{0};
    // Live runs queued or running that have not yet given back the pending
    // flags they did not serve.
    std::atomic<int> liveRunsAhead{0};

    mutable std::mutex checkMutex;
    // The block last read on a connection as it came (the write's template),
    // with that connection and the bytes sent when the read ended.
    std::optional<ParameterBlock> readBlock;      // under checkMutex
    std::uint64_t readOpening = 0;                // under checkMutex
    std::uint64_t readBytesSent = 0;              // under checkMutex
    std::optional<ParameterBlock> expectedBlock;  // under checkMutex
    std::uint64_t expectedOpening = 0;            // under checkMutex
    WriteCheck lastCheck;                         // under checkMutex

    mutable std::mutex unitValuesMutex;
    std::optional<DeviceSettings> unitValues;  // under unitValuesMutex
    void SetUnitValues(std::optional<DeviceSettings> values);

    mutable std::mutex frameMutex;
    std::array<FrameBuffer, 2> frameBuffers{};

    std::atomic<int> outstanding{0};  // jobs started and not yet ended
    mutable std::mutex idleMutex;
    mutable std::condition_variable idleChanged;

    struct Run {
        std::thread thread;
        std::shared_future<void> done;
    };
    std::mutex runsMutex;
    std::vector<Run> runs;
    std::shared_future<void> lastDone;  // completion of the job started last
    bool shutDown = false;
};
