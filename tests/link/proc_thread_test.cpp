// The worker against a scripted line: job order, messages and their order,
// one job at a time, teardown. The live runs against the virtual subwoofer
// are in proc_thread_sim_test.cpp.

#include "link/proc_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "link/debug_log.h"
#include "support/pty_peer.h"
#include "support/recording_target.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using Bytes = PtyPeer::Bytes;
using M = PostedMessage;

constexpr milliseconds kWait{10000};

const M kEnded{WM_JOB_ENDED, 0, 0};

Bytes Identity()
{
    Bytes r(28, '0');
    r[0] = '#', r[1] = 'S', r[2] = 'N', r[27] = '$';
    const std::string serial = "A12345678", code = "QSKC";
    std::copy(serial.begin(), serial.end(), r.begin() + 8);
    std::copy(code.begin(), code.end(), r.begin() + 21);
    return r;
}

ParameterBlock Block()
{
    std::mt19937 random(7);
    ParameterBlock b{};
    for (auto& byte : b) byte = static_cast<std::uint8_t>(random() % 100);
    b[0] = '#', b[1] = '<', b[2] = 0x00, b[227] = '$';
    b[228] = '#', b[229] = '<', b[230] = 0xE0, b[455] = '$';
    return b;
}

class Worker : public testing::Test {
protected:
    void SetUp() override
    {
        worker.targetWindow = &target;
        Use({peer.Path()});
    }
    void Use(std::vector<std::string> paths)
    {
        worker.port.SetPortLister([paths] { return paths; });
    }
    void Run(JobCode code)
    {
        worker.jobCode = code;
        EXPECT_TRUE(worker.StartJob());
        EXPECT_EQ(worker.busy, 1);
        EXPECT_TRUE(worker.ThreadRunning());
    }
    void RunToEnd(JobCode code)
    {
        Run(code);
        ASSERT_TRUE(worker.WaitUntilIdle(kWait));
        ASSERT_TRUE(target.WaitFor(WM_JOB_ENDED, kWait));
    }
    void AnswerAsDevice()
    {
        peer.Answer("#SN$", {{Identity()}});
        const ParameterBlock b = Block();
        peer.Answer("#DP$", {{Bytes(b.begin(), b.end())}});
    }

    PtyPeer peer;
    RecordingTarget target;
    CProcThread worker{[] {
        LinkTiming t;
        // Wide enough that a reply a loaded machine delays still lands in it.
        t.readWindow = milliseconds(1000);
        return t;
    }()};
};

}  // namespace

TEST_F(Worker, ConnectWithNoDevice)
{
    Use({});
    RunToEnd(JobCode::Connect);
    EXPECT_EQ(target.Messages(), (std::vector<M>{{WM_COMM_LOST, kLostNoDevice, 0}, kEnded}));
    EXPECT_FALSE(worker.port.IsOpen());
    EXPECT_EQ(worker.busy, 0);
    EXPECT_FALSE(worker.ThreadRunning());
}

TEST_F(Worker, ConnectWithADeviceReadsItsSettings)
{
    AnswerAsDevice();
    Use({"/nonexistent/port0", peer.Path()});
    RunToEnd(JobCode::Connect);
    EXPECT_EQ(target.Messages(),
              (std::vector<M>{{WM_SETTINGS_OR_STATUS, kSettingsRead, 0}, {WM_IDENTIFIED, 0, 0}, kEnded}));
    EXPECT_TRUE(worker.port.IsOpen());
    EXPECT_EQ(worker.port.PortNumber(), 1);
    EXPECT_EQ(peer.CommandTexts(), (std::vector<std::string>{"#SN$", "#DP$"}));

    DeviceSettings expected{};
    expected.model.assign("QS-KC+");
    expected.serial.assign("A12345678");
    DecodeParameterBlock(Block(), expected);
    EXPECT_EQ(worker.settings.Get(), expected);
}

TEST_F(Worker, ConnectWhoseBlockReadFailsReportsNoDeviceAndKeepsThePort)
{
    peer.Answer("#SN$", {{Identity()}});
    RunToEnd(JobCode::Connect);
    EXPECT_EQ(target.Messages(), (std::vector<M>{{WM_COMM_LOST, kLostNoDevice, 0}, kEnded}));
    EXPECT_TRUE(worker.port.IsOpen());
    EXPECT_EQ(worker.settings.Get().model.view(), "QS-KC+");
}

TEST_F(Worker, CodesThatNameNoJobOnlyEnd)
{
    for (int code : {5, 7, 8, 9, 14, 17, 1000, -1}) {
        SCOPED_TRACE(code);
        RecordingTarget quiet;
        worker.targetWindow = &quiet;
        worker.jobCode = static_cast<JobCode>(code);
        ASSERT_TRUE(worker.StartJob());
        ASSERT_TRUE(worker.WaitUntilIdle(kWait));
        ASSERT_TRUE(quiet.WaitFor(WM_JOB_ENDED, kWait));
        EXPECT_EQ(quiet.Messages(), std::vector<M>{kEnded});
    }
    EXPECT_TRUE(peer.Received().empty());

    // Queued behind a job that fails (a read on the closed port): still
    // nothing but the end; there is no request to report as not carried out.
    for (int code : {5, 14, 1000}) {
        SCOPED_TRACE(code);
        RecordingTarget quiet;
        worker.targetWindow = &quiet;
        worker.jobCode = JobCode::ReadSettings;
        ASSERT_TRUE(worker.StartJob());
        worker.jobCode = static_cast<JobCode>(code);
        ASSERT_TRUE(worker.StartJob());
        ASSERT_TRUE(worker.WaitUntilIdle(kWait));
        ASSERT_TRUE(quiet.WaitFor(WM_JOB_ENDED, kWait, 0, 2));
        EXPECT_EQ(quiet.Messages(), (std::vector<M>{{WM_COMM_LOST, kLostExchangeFailed, 0}, kEnded, kEnded}));
    }
}

TEST_F(Worker, DeviceCommandJobsOnAnOpenPort)
{
    struct Case {
        JobCode code;
        const char* sent;
        std::vector<M> messages;
        bool portOpenAfter;
    };
    const M written{WM_WRITTEN, 0, 0}, read{WM_SETTINGS_OR_STATUS, kSettingsRead, 0},
        lost{WM_COMM_LOST, kLostExchangeFailed, 0};
    const std::vector<Case> cases = {
        {JobCode::SendVolume, "#VO07$", {written, kEnded}, true},
        {JobCode::SelectPreset, "#PS5$", {written, kEnded}, true},
        {JobCode::MuteToggle, "#UT$", {read, kEnded}, true},
        {JobCode::ExitWithoutSaving, "#RS$", {lost, kEnded}, false},
        {JobCode::FactoryReset, "#FR$", {lost, kEnded}, false},
    };
    worker.volumeToSend = 7;
    worker.presetToSend = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        RecordingTarget t;
        worker.targetWindow = &t;
        ASSERT_TRUE(worker.port.Open(0));
        const std::size_t before = peer.CommandTexts().size();
        worker.jobCode = c.code;
        ASSERT_TRUE(worker.StartJob());
        ASSERT_TRUE(worker.WaitUntilIdle(kWait));
        ASSERT_TRUE(t.WaitFor(WM_JOB_ENDED, kWait));
        EXPECT_EQ(t.Messages(), c.messages);
        EXPECT_EQ(worker.port.IsOpen(), c.portOpenAfter);
        ASSERT_TRUE(peer.WaitForCommands(before + 1, kWait));
        EXPECT_EQ(peer.CommandTexts().back(), c.sent);
    }
}

TEST_F(Worker, JobsOnAClosedPortFail)
{
    const M lost{WM_COMM_LOST, kLostExchangeFailed, 0};
    for (JobCode code : {JobCode::ReadSettings, JobCode::WriteSettings, JobCode::SendVolume, JobCode::SelectPreset,
                         JobCode::MuteToggle, JobCode::AutoEqRun, JobCode::CheckWritten}) {
        SCOPED_TRACE(static_cast<int>(code));
        RecordingTarget t;
        worker.targetWindow = &t;
        worker.jobCode = code;
        ASSERT_TRUE(worker.StartJob());
        ASSERT_TRUE(worker.WaitUntilIdle(kWait));
        ASSERT_TRUE(t.WaitFor(WM_JOB_ENDED, kWait));
        EXPECT_EQ(t.Messages(), (std::vector<M>{lost, kEnded}));
    }
    // "#XS$" is not even tried: no check found the unit holding anything.
    RecordingTarget t;
    worker.targetWindow = &t;
    worker.jobCode = JobCode::SaveAndExit;
    ASSERT_TRUE(worker.StartJob());
    ASSERT_TRUE(worker.WaitUntilIdle(kWait));
    ASSERT_TRUE(t.WaitFor(WM_JOB_ENDED, kWait));
    EXPECT_EQ(t.Messages(),
              (std::vector<M>{{WM_JOB_SKIPPED, static_cast<std::uintptr_t>(JobCode::SaveAndExit), 0}, kEnded}));
    EXPECT_TRUE(peer.Received().empty());
}

TEST_F(Worker, SaveAndExitGoesOutOnlyAfterACheckThatFoundEveryByteWithNothingSentSince)
{
    // The device gives back the same block whatever it was sent.
    AnswerAsDevice();
    ASSERT_TRUE(worker.port.Open(0));
    const M skipped{WM_JOB_SKIPPED, static_cast<std::uintptr_t>(JobCode::SaveAndExit), 0};
    const M lost{WM_COMM_LOST, kLostExchangeFailed, 0};
    const auto job = [&](JobCode code) {
        RecordingTarget t;
        worker.targetWindow = &t;
        worker.jobCode = code;
        EXPECT_TRUE(worker.StartJob());
        EXPECT_TRUE(worker.WaitUntilIdle(kWait));
        EXPECT_TRUE(t.WaitFor(WM_JOB_ENDED, kWait));
        return t.Messages();
    };
    const auto sent = [&] { return peer.CommandTexts(); };

    // Nothing checked: nothing goes out, and the port stays as it was.
    EXPECT_EQ(job(JobCode::SaveAndExit), (std::vector<M>{skipped, kEnded}));
    EXPECT_TRUE(worker.port.IsOpen());
    EXPECT_TRUE(sent().empty());
    // Nothing written on this connection: nothing to see it hold.
    EXPECT_EQ(job(JobCode::CheckWritten), (std::vector<M>{{WM_WRITE_CHECKED, 0, 0}, kEnded}));
    EXPECT_EQ(worker.LastWriteCheck().result, WriteCheck::Result::NothingWritten);
    EXPECT_EQ(job(JobCode::SaveAndExit), (std::vector<M>{skipped, kEnded}));

    // Read, written back unchanged, read back: every byte held.
    EXPECT_EQ(job(JobCode::ReadSettings), (std::vector<M>{{WM_SETTINGS_OR_STATUS, kSettingsRead, 0}, kEnded}));
    EXPECT_EQ(job(JobCode::WriteSettings), (std::vector<M>{{WM_WRITTEN, 0, 0}, kEnded}));
    EXPECT_EQ(worker.LastWriteCheck().result, WriteCheck::Result::NotRun);
    EXPECT_EQ(job(JobCode::CheckWritten), (std::vector<M>{{WM_WRITE_CHECKED, 1, 0}, kEnded}));
    EXPECT_TRUE(worker.LastWriteCheck().Verified());
    // A command sent after the check: the unit may hold something else now.
    worker.volumeToSend = 7;
    EXPECT_EQ(job(JobCode::SendVolume), (std::vector<M>{{WM_WRITTEN, 0, 0}, kEnded}));
    EXPECT_EQ(job(JobCode::SaveAndExit), (std::vector<M>{skipped, kEnded}));
    ASSERT_TRUE(peer.WaitForCommands(5, kWait));
    EXPECT_EQ(sent().back(), "#VO07$");

    // An edit the device does not keep: named by its field, and no save.
    DeviceSettings edited = worker.settings.Get();
    edited.volume[4] = static_cast<std::uint16_t>(edited.volume[4] + 1);
    worker.settings.Set(edited);
    EXPECT_EQ(job(JobCode::WriteSettings), (std::vector<M>{{WM_WRITTEN, 0, 0}, kEnded}));
    EXPECT_EQ(job(JobCode::CheckWritten), (std::vector<M>{{WM_WRITE_CHECKED, 0, 0}, kEnded}));
    const WriteCheck check = worker.LastWriteCheck();
    ASSERT_EQ(check.result, WriteCheck::Result::Unkept);
    ASSERT_EQ(check.unkept.size(), 1u);
    EXPECT_EQ(check.unkept[0].offset, 307);
    EXPECT_EQ(DescribeUnkeptByte(check.unkept[0]),
              "4 - Custom, Volume: " + std::to_string(Block()[307] + 1) + " -> " + std::to_string(Block()[307]));
    // The unit was seen to hold its own value; the record keeps the edit.
    EXPECT_EQ(worker.UnitValues()->volume[4], Block()[307]);
    EXPECT_EQ(worker.settings.Get().volume[4], Block()[307] + 1);
    EXPECT_EQ(job(JobCode::SaveAndExit), (std::vector<M>{skipped, kEnded}));

    // Back as it was, checked, and then saved.
    edited.volume[4] = Block()[307];
    worker.settings.Set(edited);
    job(JobCode::WriteSettings);
    EXPECT_EQ(job(JobCode::CheckWritten), (std::vector<M>{{WM_WRITE_CHECKED, 1, 0}, kEnded}));
    EXPECT_EQ(job(JobCode::SaveAndExit), (std::vector<M>{lost, kEnded}));
    EXPECT_TRUE(worker.RestartCommandLeft());
    ASSERT_TRUE(peer.WaitForCommands(12, kWait));
    const std::vector<std::string> wire = sent();
    EXPECT_EQ(wire.back(), "#XS$");
    EXPECT_EQ(std::count(wire.begin(), wire.end(), "#XS$"), 1);
    EXPECT_FALSE(worker.port.IsOpen());
    // Opened again: a check of the last connection says nothing of this one.
    ASSERT_TRUE(worker.port.Open(0));
    EXPECT_EQ(job(JobCode::SaveAndExit), (std::vector<M>{skipped, kEnded}));
}

TEST_F(Worker, SettingsCrossBetweenWindowAndWorker)
{
    AnswerAsDevice();
    ASSERT_TRUE(worker.port.Open(0));
    RunToEnd(JobCode::ReadSettings);
    EXPECT_EQ(target.Messages(), (std::vector<M>{{WM_SETTINGS_OR_STATUS, kSettingsRead, 0}, kEnded}));
    DeviceSettings edited = worker.settings.Get();
    EXPECT_EQ(edited.volume[4], static_cast<std::int8_t>(Block()[307]));

    // The window's edit reaches the device with the next write.
    edited.volume[4] = 42;
    worker.settings.Set(edited);
    RunToEnd(JobCode::WriteSettings);
    ASSERT_TRUE(peer.WaitForCommands(3, kWait));
    const auto commands = peer.CommandTexts();
    std::string expected(reinterpret_cast<const char*>(Block().data()), kParameterBlockSize);
    expected[307] = 42;
    EXPECT_EQ(commands[1] + commands[2], expected);
    EXPECT_EQ(target.Messages().at(2), (M{WM_WRITTEN, 0, 0}));
}

TEST_F(Worker, OneJobAtATimeInTheOrderStartedEvenWhenBusyWasCleared)
{
    // The block comes late; the volume job started meanwhile must wait.
    const ParameterBlock b = Block();
    peer.Answer("#DP$", {{Bytes(b.begin(), b.end()), milliseconds(150)}});
    ASSERT_TRUE(worker.port.Open(0));
    worker.volumeToSend = 55;
    Run(JobCode::ReadSettings);
    // The exit sequences clear busy themselves before their next job.
    worker.busy = 0;
    Run(JobCode::SendVolume);
    Run(JobCode::MuteToggle);
    ASSERT_TRUE(worker.WaitUntilIdle(kWait));
    ASSERT_TRUE(target.WaitFor(WM_JOB_ENDED, kWait, 0, 3));
    EXPECT_EQ(target.Messages(), (std::vector<M>{{WM_SETTINGS_OR_STATUS, kSettingsRead, 0},
                                                 kEnded,
                                                 {WM_WRITTEN, 0, 0},
                                                 kEnded,
                                                 {WM_SETTINGS_OR_STATUS, kSettingsRead, 0},
                                                 kEnded}));
    ASSERT_TRUE(peer.WaitForCommands(3, kWait));
    EXPECT_EQ(peer.CommandTexts(), (std::vector<std::string>{"#DP$", "#VO55$", "#UT$"}));
    EXPECT_EQ(worker.busy, 0);
}

TEST_F(Worker, DebugTextGoesToTheInstalledSink)
{
    std::mutex m;
    std::vector<std::string> texts;
    SetDebugLogSink([&](std::string_view text) {
        std::lock_guard lock(m);
        texts.emplace_back(text);
    });
    RunToEnd(static_cast<JobCode>(5));
    SetDebugLogSink(nullptr);
    std::lock_guard lock(m);
    EXPECT_EQ(texts, std::vector<std::string>{"CProcThread::ThreadProc() started\n"});
}

namespace {

// Records like RecordingTarget, and first lets the test act on the message on
// the worker's own thread, before the worker goes on: a fixed point inside a
// live run, whatever the machine's load.
class ActingTarget : public RecordingTarget {
public:
    std::function<void(const M&)> act;
    void Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override
    {
        if (act) act({message, wParam, lParam});
        RecordingTarget::Post(message, wParam, lParam);
    }
};

// A Manual run on a scripted line. The stream opener brings frame 1 and each
// status reply brings the next frame with it, up to `frames`; later status
// replies come alone.
struct ScriptedManualRun {
    static constexpr std::intptr_t kCode = 5;
    static Bytes FrameOf(int n) { return Bytes(kFrameSize, static_cast<std::uint8_t>(10 * n)); }

    explicit ScriptedManualRun(int frames)
    {
        const Bytes status{'#', static_cast<std::uint8_t>(kCode), '$'};
        peer.Answer("#AE$", {{FrameOf(1)}});
        for (int n = 2; n <= frames; ++n) {
            Bytes reply = status;
            const Bytes frame = FrameOf(n);
            reply.insert(reply.end(), frame.begin(), frame.end());
            peer.Answer("#GS$", {{reply}});
        }
        peer.Answer("#GS$", {{status}});
        const std::string path = peer.Path();
        worker.port.SetPortLister([path] { return PortList{path}; });
        worker.targetWindow = &target;
    }

    // Runs the job to its end and returns what it posted.
    std::vector<M> Run(std::function<void(const M&)> act)
    {
        target.act = std::move(act);
        EXPECT_TRUE(worker.port.Open(0));
        worker.jobCode = JobCode::ManualRun;
        EXPECT_TRUE(worker.StartJob());
        EXPECT_TRUE(worker.WaitUntilIdle(kWait));
        EXPECT_TRUE(target.WaitFor(WM_JOB_ENDED, kWait));
        return target.Messages();
    }

    static LinkTiming Timing()
    {
        LinkTiming t;
        t.readWindow = milliseconds(1000);  // replies are immediate; no test waits a whole window
        t.pagePause = milliseconds(20);
        t.frameRetryWaits = {milliseconds(10), milliseconds(10), milliseconds(10), milliseconds(10)};
        return t;
    }

    PtyPeer peer;
    ActingTarget target;
    CProcThread worker{Timing()};
};

const M kFrame0{WM_FRAME, 0, 0}, kFrame1{WM_FRAME, 1, 0}, kWrittenMsg{WM_WRITTEN, 0, 0},
    kStatus{WM_SETTINGS_OR_STATUS, kStatusReply, ScriptedManualRun::kCode},
    kStopped{WM_SETTINGS_OR_STATUS, kSettingsRead, 0}, kLostMsg{WM_COMM_LOST, kLostExchangeFailed, 0};

}  // namespace

TEST(WorkerLiveRun, AFailedFrameClearsBufferZeroInEitherHalfCycle)
{
    struct Case {
        const char* name;
        int frames;    // frames the line delivers before the hang-up
        int hangUpAt;  // the status message after which the line is gone
        std::vector<M> messages;
    };
    const Case cases[] = {
        {"half-cycle 1", 1, 1, {kFrame0, kWrittenMsg, kStatus, kLostMsg, kEnded}},
        {"half-cycle 0 of the next cycle",
         2,
         2,
         {kFrame0, kWrittenMsg, kStatus, kFrame1, kWrittenMsg, kStatus, kLostMsg, kEnded}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedManualRun run(c.frames);
        FrameBuffer heldAtFrame0{};
        int statuses = 0;
        const auto messages = run.Run([&](const M& m) {
            if (m == kFrame0) heldAtFrame0 = run.worker.CopyFrameBuffer(0);
            if (m == kStatus && ++statuses == c.hangUpAt) run.peer.HangUp();
        });
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(heldAtFrame0[0], 10) << "buffer 0 held frame 1 before the failure";
        EXPECT_EQ(run.worker.CopyFrameBuffer(0), FrameBuffer{});
        // Buffer 1 keeps whatever it last got.
        EXPECT_EQ(run.worker.CopyFrameBuffer(1)[0], c.frames >= 2 ? 20 : 0);
        EXPECT_FALSE(run.worker.port.IsOpen());
    }
}

TEST(WorkerLiveRun, AFailedPresetSelectionIsIgnoredInHalfCycleZeroOnly)
{
    // Column 9 is refused without a byte sent: a failed selection on a
    // healthy line.
    struct Case {
        const char* name;
        M requestAt;  // the pending selection is set when this is posted
        std::vector<M> messages;
        bool portOpenAfter;
    };
    const Case cases[] = {
        {"half-cycle 0",
         kFrame0,
         {kFrame0, kWrittenMsg, kStatus, kFrame1, kWrittenMsg, kStatus, kStopped, kEnded},
         true},
        {"half-cycle 1",
         kFrame1,
         {kFrame0, kWrittenMsg, kStatus, kFrame1, kWrittenMsg, kStatus, kLostMsg, kEnded},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedManualRun run(2);
        const auto messages = run.Run([&](const M& m) {
            if (m == c.requestAt) {
                run.worker.presetToSend = 9;
                run.worker.presetPending = 1;
            }
            if (m == kFrame1) run.worker.stopRequest = 1;  // one cycle is enough
        });
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(run.worker.presetPending, 0);
        EXPECT_EQ(run.worker.port.IsOpen(), c.portOpenAfter);
    }
}

TEST(WorkerLiveRun, OnlyAStopRequestOfOneSendsTheStopCommand)
{
    const std::vector<std::string> cycle = {"#MQ$", "#AE$", "#<", "#<", "#GS$", "#<", "#<", "#GS$"};
    for (int value : {1, 2, -1}) {
        SCOPED_TRACE(value);
        ScriptedManualRun run(2);
        const auto messages = run.Run([&](const M& m) {
            if (m == kFrame1) run.worker.stopRequest = value;
        });
        std::vector<M> expected = {kFrame0, kWrittenMsg, kStatus, kFrame1, kWrittenMsg, kStatus};
        std::vector<std::string> wire = cycle;
        if (value == 1) {
            expected.push_back(kStopped);
            wire.push_back("#MQ$");
        }
        expected.push_back(kEnded);
        EXPECT_EQ(messages, expected);
        ASSERT_TRUE(run.peer.WaitForCommands(wire.size(), kWait));
        std::vector<std::string> got;
        for (const std::string& c : run.peer.CommandTexts()) got.push_back(c.substr(0, 2) == "#<" ? "#<" : c);
        EXPECT_EQ(got, wire);
        EXPECT_TRUE(run.worker.port.IsOpen());
    }
}

TEST(WorkerTeardown, DestroyingDuringALiveRunStopsAndJoinsPromptly)
{
    // A silent line: the run sits in the frame reader's retry waits.
    PtyPeer peer;
    RecordingTarget target;
    Clock::time_point start;
    {
        CProcThread worker;  // the device's own waits
        worker.targetWindow = &target;
        const std::string path = peer.Path();
        worker.port.SetPortLister([path] { return PortList{path}; });
        ASSERT_TRUE(worker.port.Open(0));
        worker.jobCode = JobCode::AutoEqRun;
        ASSERT_TRUE(worker.StartJob());
        worker.jobCode = JobCode::SendVolume;  // queued behind the run
        ASSERT_TRUE(worker.StartJob());
        ASSERT_TRUE(peer.WaitForCommands(1, kWait));
        std::this_thread::sleep_for(milliseconds(700));
        start = Clock::now();
    }
    EXPECT_LT(Clock::now() - start, milliseconds(2000));
    // Nothing reaches a window that is going away, and the queued job never ran.
    EXPECT_TRUE(target.Messages().empty());
    for (const std::string& c : peer.CommandTexts()) EXPECT_NE(c.substr(0, 3), "#VO");
}

TEST(WorkerTeardown, StartJobAfterShutdownIsRefused)
{
    RecordingTarget target;
    CProcThread worker;
    worker.targetWindow = &target;
    worker.Shutdown();
    worker.jobCode = JobCode::Connect;
    EXPECT_FALSE(worker.StartJob());
    EXPECT_EQ(worker.busy, 0);
    EXPECT_FALSE(worker.ThreadRunning());
    EXPECT_TRUE(target.Messages().empty());
}
