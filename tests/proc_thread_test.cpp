// The worker against a scripted line: job order, messages and their order,
// one job at a time, teardown. The live runs against the virtual subwoofer
// are in proc_thread_sim_test.cpp.

#include "link/proc_thread.h"

#include <gtest/gtest.h>

#include <random>

#include "link/debug_log.h"
#include "pty_peer.h"
#include "recording_target.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using Bytes = PtyPeer::Bytes;
using M = PostedMessage;

// Ceiling for every wait on the worker, the target and the peer, so a job that never ends fails
// the test instead of hanging it.
constexpr milliseconds kWait{10000};

// Final message of every job in these tests, compared by value inside the expected message lists.
const M kEnded{WM_JOB_ENDED, 0, 0};

// Identity builds the 28-byte reply scripted for "#SN$": '#','S','N' at 0..2, '$' at 27, the
// serial at 8..16 and a four-letter code at 21..24, with '0' elsewhere. The connect test expects
// it to decode to serial A12345678 and model QS-KC+.
Bytes Identity()
{
    Bytes r(28, '0');
    r[0] = '#', r[1] = 'S', r[2] = 'N', r[27] = '$';
    const std::string serial = "A12345678", code = "QSKC";
    std::copy(serial.begin(), serial.end(), r.begin() + 8);
    std::copy(code.begin(), code.end(), r.begin() + 21);
    return r;
}

// Block builds a parameter block from a fixed seed (7) with every byte below 100, so each call
// returns the same bytes and a test can call it again to rebuild the expected value. Two frames
// are then stamped in: '#','<',0x00 at 0..2 with '$' at 227, and '#','<',0xE0 at 228..230 with '$'
// at 455.
ParameterBlock Block()
{
    std::mt19937 random(7);
    ParameterBlock b{};
    for (auto& byte : b)
        byte = static_cast<std::uint8_t>(random() % 100);
    b[0] = '#', b[1] = '<', b[2] = 0x00, b[227] = '$';
    b[228] = '#', b[229] = '<', b[230] = 0xE0, b[455] = '$';
    return b;
}

// Fixture: a worker whose messages go to a RecordingTarget and whose port lister, by default,
// returns only the pty peer's path.
class Worker : public testing::Test {
protected:
    void SetUp() override
    {
        worker.targetWindow = &target;
        Use({peer.Path()});
    }
    // Replaces the port paths the worker's port will try; the lambda holds its own copy of the
    // vector, so it stays valid after this call returns.
    void Use(std::vector<std::string> paths)
    {
        worker.port.SetPortLister([paths] { return paths; });
    }
    // Starts a job without waiting for it, and checks that busy is already 1 and the thread is
    // running as soon as StartJob returns.
    void Run(JobCode code)
    {
        worker.jobCode = code;
        EXPECT_TRUE(worker.StartJob());
        EXPECT_EQ(worker.busy, 1);
        EXPECT_TRUE(worker.ThreadRunning());
    }
    // Waits for both the worker going idle and WM_JOB_ENDED reaching the target before the caller
    // inspects messages.
    void RunToEnd(JobCode code)
    {
        Run(code);
        ASSERT_TRUE(worker.WaitUntilIdle(kWait));
        ASSERT_TRUE(target.WaitFor(WM_JOB_ENDED, kWait));
    }
    // Scripts replies to the two commands a connect sends, identity first and then the parameter
    // block.
    void AnswerAsDevice()
    {
        peer.Answer("#SN$", {{Identity()}});
        const ParameterBlock b = Block();
        peer.Answer("#DP$", {{Bytes(b.begin(), b.end())}});
    }

    PtyPeer peer;
    RecordingTarget target;
    // A 200 ms read window makes unanswered reads, such as the missing block reply in the
    // block-read-failure test, give up quickly.
    CProcThread worker{[] {
        LinkTiming t;
        t.readWindow = milliseconds(200);
        return t;
    }()};
};

}  // namespace

TEST_F(Worker, ConnectWithNoDevice)
{
    // An empty port list: the connect has nothing to open, so the port stays closed and the thread
    // exits with busy back at 0.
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
    // The first path cannot be opened, so the connect moves on to the peer; PortNumber 1 is the
    // peer's index in this list.
    Use({"/nonexistent/port0", peer.Path()});
    RunToEnd(JobCode::Connect);
    EXPECT_EQ(target.Messages(),
              (std::vector<M>{{WM_SETTINGS_OR_STATUS, kSettingsRead, 0}, {WM_IDENTIFIED, 0, 0}, kEnded}));
    EXPECT_TRUE(worker.port.IsOpen());
    EXPECT_EQ(worker.port.PortNumber(), 1);
    EXPECT_EQ(peer.CommandTexts(), (std::vector<std::string>{"#SN$", "#DP$"}));

    // The expected settings combine the identity fields with the same block decoded directly, so
    // any difference points at the worker's handling.
    DeviceSettings expected{};
    expected.model.assign("QS-KC+");
    expected.serial.assign("A12345678");
    DecodeParameterBlock(Block(), expected);
    EXPECT_EQ(worker.settings.Get(), expected);
}

TEST_F(Worker, ConnectWhoseBlockReadFailsReportsNoDeviceAndKeepsThePort)
{
    // Only the identity is answered; the block read runs out its read window, yet the model from
    // the identity reply stays stored and the port stays open.
    peer.Answer("#SN$", {{Identity()}});
    RunToEnd(JobCode::Connect);
    EXPECT_EQ(target.Messages(), (std::vector<M>{{WM_COMM_LOST, kLostNoDevice, 0}, kEnded}));
    EXPECT_TRUE(worker.port.IsOpen());
    EXPECT_EQ(worker.settings.Get().model.view(), "QS-KC+");
}

TEST_F(Worker, CodesThatNameNoJobOnlyEnd)
{
    // Each code gets a fresh target, so its message list holds only that code's own run;
    // afterwards the peer must have received nothing at all.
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
        {JobCode::SaveAndExit, "#XS$", {lost, kEnded}, false},
        {JobCode::ExitWithoutSaving, "#RS$", {lost, kEnded}, false},
        {JobCode::FactoryReset, "#FR$", {lost, kEnded}, false},
    };
    // The volume is sent as two digits, so 7 goes out as "#VO07$".
    worker.volumeToSend = 7;
    worker.presetToSend = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        RecordingTarget t;
        worker.targetWindow = &t;
        // The port is reopened for every case, since the exit and reset cases leave it closed.
        ASSERT_TRUE(worker.port.Open(0));
        // Counting commands first means back() after the wait is this case's command and not an
        // earlier one.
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
    // No port is opened here, so each job reports an exchange failure without writing anything to
    // the peer.
    const M lost{WM_COMM_LOST, kLostExchangeFailed, 0};
    for (JobCode code : {JobCode::ReadSettings, JobCode::WriteSettings, JobCode::SendVolume, JobCode::SelectPreset,
                         JobCode::SaveAndExit, JobCode::MuteToggle, JobCode::AutoEqRun}) {
        SCOPED_TRACE(static_cast<int>(code));
        RecordingTarget t;
        worker.targetWindow = &t;
        worker.jobCode = code;
        ASSERT_TRUE(worker.StartJob());
        ASSERT_TRUE(worker.WaitUntilIdle(kWait));
        ASSERT_TRUE(t.WaitFor(WM_JOB_ENDED, kWait));
        EXPECT_EQ(t.Messages(), (std::vector<M>{lost, kEnded}));
    }
    EXPECT_TRUE(peer.Received().empty());
}

TEST_F(Worker, SettingsCrossBetweenWindowAndWorker)
{
    AnswerAsDevice();
    ASSERT_TRUE(worker.port.Open(0));
    RunToEnd(JobCode::ReadSettings);
    EXPECT_EQ(target.Messages(), (std::vector<M>{{WM_SETTINGS_OR_STATUS, kSettingsRead, 0}, kEnded}));
    DeviceSettings edited = worker.settings.Get();
    // Byte 307 of the block decodes into volume[4].
    EXPECT_EQ(edited.volume[4], static_cast<std::int8_t>(Block()[307]));

    // The window's edit reaches the device with the next write.
    edited.volume[4] = 42;
    worker.settings.Set(edited);
    RunToEnd(JobCode::WriteSettings);
    ASSERT_TRUE(peer.WaitForCommands(3, kWait));
    const auto commands = peer.CommandTexts();
    std::string expected(reinterpret_cast<const char*>(Block().data()), kParameterBlockSize);
    expected[307] = 42;
    // Command 0 was "#DP$"; the write sends the block as commands 1 and 2, whose joined text must
    // equal the block with byte 307 set to 42.
    EXPECT_EQ(commands[1] + commands[2], expected);
    // Index 2 follows the read job's two messages.
    EXPECT_EQ(target.Messages().at(2), (M{WM_WRITTEN, 0, 0}));
}

TEST_F(Worker, OneJobAtATimeInTheOrderStartedEvenWhenBusyWasCleared)
{
    // The block comes late; the volume job started meanwhile must wait.
    const ParameterBlock b = Block();
    // A 150 ms delay keeps the read job running while the next two jobs are started.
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
    EXPECT_EQ(target.Messages(), (std::vector<M>{{WM_SETTINGS_OR_STATUS, kSettingsRead, 0}, kEnded,
                                                 {WM_WRITTEN, 0, 0}, kEnded,
                                                 {WM_SETTINGS_OR_STATUS, kSettingsRead, 0}, kEnded}));
    ASSERT_TRUE(peer.WaitForCommands(3, kWait));
    // The commands arrive in start order, one job at a time, even though busy was forced to 0
    // while the first job was still running.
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
    // Code 5 names no job, so the only debug text is the thread's start line.
    RunToEnd(static_cast<JobCode>(5));
    // The sink is removed before texts and m go out of scope, since the lambda captures them by
    // reference.
    SetDebugLogSink(nullptr);
    std::lock_guard lock(m);
    EXPECT_EQ(texts, std::vector<std::string>{"CProcThread::ThreadProc() started\n"});
}

TEST(WorkerTeardown, DestroyingDuringALiveRunStopsAndJoinsPromptly)
{
    // A silent line: the run sits in the frame reader's retry waits.
    PtyPeer peer;
    RecordingTarget target;
    Clock::time_point start;
    {
        // Default timing, not the fixture's short read window.
        CProcThread worker;  // the device's own waits
        worker.targetWindow = &target;
        const std::string path = peer.Path();
        worker.port.SetPortLister([path] { return PortList{path}; });
        ASSERT_TRUE(worker.port.Open(0));
        worker.jobCode = JobCode::AutoEqRun;
        ASSERT_TRUE(worker.StartJob());
        worker.jobCode = JobCode::SendVolume;  // queued behind the run
        // A second job is accepted while the first is still running.
        ASSERT_TRUE(worker.StartJob());
        ASSERT_TRUE(peer.WaitForCommands(1, kWait));
        // The pause lets the run settle into its waits; start is taken last, so the check below
        // measures only the destructor.
        std::this_thread::sleep_for(milliseconds(700));
        start = Clock::now();
    }
    // Destruction, which must stop the run and join the thread, has to finish within 2000 ms.
    EXPECT_LT(Clock::now() - start, milliseconds(2000));
    // Nothing reaches a window that is going away, and the queued job never ran.
    EXPECT_TRUE(target.Messages().empty());
    for (const std::string& c : peer.CommandTexts())
        EXPECT_NE(c.substr(0, 3), "#VO");
}

TEST(WorkerTeardown, StartJobAfterShutdownIsRefused)
{
    RecordingTarget target;
    CProcThread worker;
    worker.targetWindow = &target;
    // After Shutdown, StartJob is refused: busy stays 0, no thread starts and no message is sent.
    worker.Shutdown();
    worker.jobCode = JobCode::Connect;
    EXPECT_FALSE(worker.StartJob());
    EXPECT_EQ(worker.busy, 0);
    EXPECT_FALSE(worker.ThreadRunning());
    EXPECT_TRUE(target.Messages().empty());
}
