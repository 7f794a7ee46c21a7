// The worker against the virtual subwoofer: the message sequences of the
// live runs and of the jobs around them, over a real pseudo-terminal.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <span>
#include <thread>
#include <stdlib.h>

#include "link/proc_thread.h"
#include "support/recording_target.h"
#include "sim/virtual_subwoofer.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using M = PostedMessage;

constexpr milliseconds kWait{15000};

const M kEnded{WM_JOB_ENDED, 0, 0};
const M kRead{WM_SETTINGS_OR_STATUS, kSettingsRead, 0};
const M kWritten{WM_WRITTEN, 0, 0};
const M kLost{WM_COMM_LOST, kLostExchangeFailed, 0};

bool IsStatus(const M& m) { return m.message == WM_SETTINGS_OR_STATUS && m.wParam == kStatusReply; }

// The messages of one cycle, with the status codes left out.
std::vector<M> WithoutStatusCodes(std::vector<M> messages)
{
    for (M& m : messages) {
        if (IsStatus(m)) m.lParam = 0;
    }
    return messages;
}

std::vector<std::string> Commands(const sim::VirtualSubwoofer& unit)
{
    std::vector<std::string> texts;
    for (const sim::WireEntry& e : unit.WireLog()) texts.push_back(e.bytes.substr(0, 2) == "#<" ? "#<" : e.bytes);
    return texts;
}

// A folder of its own for one test's port link, removed with what is in it.
struct LinkFolder {
    std::string path;
    LinkFolder()
    {
        char pattern[] = "/tmp/vizo-worker-XXXXXX";
        if (::mkdtemp(pattern) != nullptr) path = pattern;
    }
    ~LinkFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    LinkFolder(const LinkFolder&) = delete;
    LinkFolder& operator=(const LinkFolder&) = delete;
};

class WorkerOnUnit : public testing::Test {
protected:
    explicit WorkerOnUnit(milliseconds latency = milliseconds(2), LinkTiming timing = {}, bool paced = false)
        : unit(Options(folder, latency, paced)),
          worker(timing)
    {}

    // Unpaced: at the line's true pace a block fills 475 ms of its 500 ms
    // read window, too close for a loaded test machine. The worker opens the
    // unit by a link of this test's own, which goes away while the unit is
    // unplugged: the terminal's own number may meanwhile be given to the
    // unit of a test running beside this one.
    static sim::Options Options(const LinkFolder& folder, milliseconds latency, bool paced = false)
    {
        sim::Options o;
        o.paced = paced;
        o.replyLatency = latency;
        o.linkPath = folder.path + "/port0";
        return o;
    }

    void SetUp() override
    {
        ASSERT_FALSE(folder.path.empty());
        ASSERT_TRUE(unit.Start()) << unit.Error();
        worker.port.SetPortLister([this] { return PortList{unit.Path()}; });
        worker.targetWindow = &target;
    }

    // The worker sends only commands the unit has: a new exchange without
    // the unit's side fails here rather than passing against its silence.
    void TearDown() override
    {
        EXPECT_EQ(unit.UnknownCommands(), std::vector<std::string>{}) << "commands the virtual subwoofer does not have";
    }

    void Run(JobCode code)
    {
        worker.jobCode = code;
        ASSERT_TRUE(worker.StartJob());
        ++started;
    }

    // Waits until every job started has posted its last message.
    void Finish()
    {
        ASSERT_TRUE(worker.WaitUntilIdle(kWait));
        ASSERT_TRUE(target.WaitFor(WM_JOB_ENDED, kWait, 0, started));
    }

    void RunToEnd(JobCode code)
    {
        Run(code);
        Finish();
    }

    // The unit's wire log once `last` has arrived there.
    std::vector<std::string> WireUntil(const std::string& last, std::size_t count = 1)
    {
        EXPECT_TRUE(unit.WaitForCommand(last, kWait, count));
        return Commands(unit);
    }

    // Connects, then forgets the connection's messages and wire log.
    void Connect()
    {
        RunToEnd(JobCode::Connect);
        ASSERT_TRUE(worker.port.IsOpen());
        target.Clear();
        started = 0;
        unit.ClearWireLog();
    }

    // Runs a live job until `cycles` whole cycles have been reported, then
    // asks it to stop and waits for the end.
    std::vector<M> LiveRun(JobCode code, int cycles)
    {
        Run(code);
        EXPECT_TRUE(target.WaitForMessages(6 * static_cast<std::size_t>(cycles), kWait));
        worker.stopRequest = 1;
        Finish();
        return target.Messages();
    }

    LinkFolder folder;
    sim::VirtualSubwoofer unit;
    RecordingTarget target;
    CProcThread worker;
    std::size_t started = 0;
};

// The same with a unit slow to answer, for tests that need a half-cycle to
// last long enough to act inside it (a few hundred milliseconds).
class WorkerOnSlowUnit : public WorkerOnUnit {
protected:
    WorkerOnSlowUnit() : WorkerOnUnit(milliseconds(100)) {}
};

// A worker whose pause between a settings write's two pages lasts longer
// than any test: what happens between the pages is then decided by what
// the test does there, not by how quickly a loaded machine lets it act.
class WorkerHoldingPages : public WorkerOnUnit {
protected:
    WorkerHoldingPages() : WorkerOnUnit(milliseconds(2), HeldPages()) {}
    static LinkTiming HeldPages()
    {
        LinkTiming t;
        t.pagePause = std::chrono::minutes(10);
        return t;
    }
};

// A unit at the line's own pace, whose frames are still coming in when the
// worker sends "#MQ$". The read window is made long, so that a block read
// does not depend on how quickly a loaded machine lets the unit answer; the
// tail's quiet too, so that the gaps such a machine puts into the unit's
// stream are not taken for its end.
class WorkerOnPacedUnit : public WorkerOnUnit {
protected:
    WorkerOnPacedUnit() : WorkerOnUnit(milliseconds(5), LongWindows(), true) {}
    static LinkTiming LongWindows()
    {
        LinkTiming t;
        t.readWindow = milliseconds(5000);
        t.tailQuiet = milliseconds(300);
        return t;
    }
};

// Every byte that crosses the worker's port, in order, sent and received
// apart.
class ByteLog : public WireTap {
public:
    struct Piece {
        bool sent;
        std::string bytes;
    };
    void Opened(const std::string&) override {}
    void Sent(std::span<const std::uint8_t> b) override { Add(true, b); }
    void Received(std::span<const std::uint8_t> b) override { Add(false, b); }
    std::vector<Piece> Pieces() const
    {
        std::lock_guard lock(mutex);
        return pieces;
    }
    void Clear()
    {
        std::lock_guard lock(mutex);
        pieces.clear();
    }

private:
    void Add(bool sent, std::span<const std::uint8_t> b)
    {
        std::lock_guard lock(mutex);
        pieces.push_back({sent, std::string(b.begin(), b.end())});
    }
    mutable std::mutex mutex;
    std::vector<Piece> pieces;
};

// Checks that messages are whole cycles of the given pattern followed by the
// stop's WM_SETTINGS_OR_STATUS (kSettingsRead) and the end.
void ExpectCyclesThenStop(const std::vector<M>& messages, const std::vector<M>& cycle, int atLeast)
{
    const std::vector<M> plain = WithoutStatusCodes(messages);
    ASSERT_GE(plain.size(), 2u);
    const std::size_t body = plain.size() - 2;
    ASSERT_EQ(body % cycle.size(), 0u) << testing::PrintToString(plain);
    ASSERT_GE(body / cycle.size(), static_cast<std::size_t>(atLeast));
    for (std::size_t i = 0; i < body; ++i) EXPECT_EQ(plain[i], cycle[i % cycle.size()]) << "message " << i;
    EXPECT_EQ(plain[body], kRead) << "the stop's \"#MQ$\"";
    EXPECT_EQ(plain[body + 1], kEnded);
}

}  // namespace

TEST_F(WorkerOnUnit, ConnectFindsTheUnitBehindAMissingAndASilentPort)
{
    sim::Options o = Options(folder, milliseconds(2));
    o.linkPath = folder.path + "/silent";
    o.faults.silent = true;
    sim::VirtualSubwoofer silent(o);
    ASSERT_TRUE(silent.Start());
    const std::vector<std::string> paths = {"/nonexistent/port0", silent.Path(), unit.Path()};
    worker.port.SetPortLister([paths] { return paths; });

    RunToEnd(JobCode::Connect);
    EXPECT_EQ(target.Messages(), (std::vector<M>{kRead, {WM_IDENTIFIED, 0, 0}, kEnded}));
    EXPECT_EQ(worker.port.PortNumber(), 2);
    const DeviceSettings s = worker.settings.Get();
    EXPECT_EQ(s.model.view(), "QS-KC+");
    EXPECT_EQ(s.serial.view(), "A12345678");
    EXPECT_EQ(silent.CommandCount("#SN$"), 1u);
    EXPECT_EQ(Commands(unit), (std::vector<std::string>{"#SN$", "#DP$"}));
}

TEST_F(WorkerOnUnit, ConnectWithNoUnit)
{
    worker.port.SetPortLister([] { return PortList{}; });
    RunToEnd(JobCode::Connect);
    EXPECT_EQ(target.Messages(), (std::vector<M>{{WM_COMM_LOST, kLostNoDevice, 0}, kEnded}));
}

TEST_F(WorkerOnUnit, SaveAndExitOnAHealthyLineStillEndsInALoss)
{
    Connect();
    worker.settings.Update([](DeviceSettings& s) { s.volume[2] = 41; });
    Run(JobCode::WriteSettings);
    Run(JobCode::CheckWritten);
    Run(JobCode::SaveAndExit);
    Finish();
    EXPECT_EQ(target.Messages(), (std::vector<M>{kWritten, kEnded, {WM_WRITE_CHECKED, 1, 0}, kEnded, kLost, kEnded}));
    EXPECT_FALSE(worker.port.IsOpen());
    EXPECT_EQ(WireUntil("#XS$"), (std::vector<std::string>{"#<", "#<", "#DP$", "#XS$"}));
    EXPECT_EQ(unit.Memory(sim::MemoryCopy::Saved)[sim::Address(2, sim::rec::kVolume)], 41);
}

// Save and Exit after a Manual run: what the run wrote, with a volume sent
// after it to the column the unit has selected, is what the check reads
// back, and only then does "#XS$" go out.
TEST_F(WorkerOnUnit, AManualRunIsSavedOnlyOnceItsLastBlockIsCheckedVolumeIncluded)
{
    Connect();
    worker.presetToSend = 3;
    RunToEnd(JobCode::SelectPreset);
    target.Clear();
    started = 0;
    worker.settings.Update([](DeviceSettings& s) { s.eq[4].level[2] = -35; });
    ASSERT_NE(worker.settings.Get().volume[3], 17);
    Run(JobCode::ManualRun);
    // In the pause between the pages of half-cycle 1: the volume goes out
    // after its status, and the run stops after it, so the last the unit
    // was sent is the volume, not a block.
    ASSERT_TRUE(unit.WaitForCommand("#<", kWait, 3));
    worker.volumeToSend = 17;
    ASSERT_TRUE(worker.HandToLiveRun(worker.volumePending));
    worker.stopRequest = 1;
    worker.busy = 0;
    Run(JobCode::CheckWritten);
    Run(JobCode::SaveAndExit);
    Finish();
    EXPECT_TRUE(target.WaitFor(WM_WRITE_CHECKED, kWait, 1));
    const auto wire = WireUntil("#XS$");
    ASSERT_GE(wire.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(wire.end() - 6, wire.end()),
              (std::vector<std::string>{"#<", "#GS$", "#VO17$", "#MQ$", "#DP$", "#XS$"}));
    const auto saved = unit.Memory(sim::MemoryCopy::Saved);
    EXPECT_EQ(saved[sim::Address(3, sim::rec::kVolume)], 17);
    EXPECT_EQ(sim::DecodeLevel(saved[sim::Address(4, sim::BandOffset(2).level)]), -35);
}

// A unit that does not keep a byte no setting uses: named by its offset,
// and nothing is saved.
TEST_F(WorkerOnUnit, AByteOutsideTheSettingsThatIsNotKeptStopsTheSave)
{
    Connect();
    const auto saved = unit.Memory(sim::MemoryCopy::Saved);
    const std::uint8_t own = unit.Memory()[400];
    const std::uint8_t other = own == 0x11 ? 0x12 : 0x11;
    unit.SetUnkeptAddress(400, other);
    Run(JobCode::WriteSettings);
    Run(JobCode::CheckWritten);
    Run(JobCode::SaveAndExit);
    Finish();
    const M skipped{WM_JOB_SKIPPED, static_cast<std::uintptr_t>(JobCode::SaveAndExit), 0};
    EXPECT_EQ(target.Messages(), (std::vector<M>{kWritten, kEnded, {WM_WRITE_CHECKED, 0, 0}, kEnded, skipped, kEnded}));
    const WriteCheck check = worker.LastWriteCheck();
    ASSERT_EQ(check.result, WriteCheck::Result::Unkept);
    ASSERT_EQ(check.unkept.size(), 1u);
    EXPECT_FALSE(check.unkept[0].place.has_value());
    char expected[128];
    std::snprintf(expected, sizeof expected, "byte 407 of the block (memory address 400, no setting): 0x%02X -> 0x%02X",
                  own, other);
    EXPECT_EQ(DescribeUnkeptByte(check.unkept[0]), expected);
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(Commands(unit), (std::vector<std::string>{"#<", "#<", "#DP$"}));
    EXPECT_TRUE(unit.Memory(sim::MemoryCopy::Saved) == saved);
    EXPECT_TRUE(worker.port.IsOpen());
}

// A line that stops taking bytes as the second page begins, for longer
// than a byte's write window: the page does not go out at all, never
// without its head, and nothing more goes out on that connection.
TEST_F(WorkerOnUnit, ALineThatStallsAtAPageSendsNoneOfItAndNothingAfter)
{
    Connect();
    unit.StallAtByte(228, milliseconds(1600));  // the whole of page 1
    worker.volumeToSend = 12;
    Run(JobCode::WriteSettings);
    Run(JobCode::SendVolume);
    Finish();
    const M skippedVolume{WM_JOB_SKIPPED, static_cast<std::uintptr_t>(JobCode::SendVolume), 12};
    EXPECT_EQ(target.Messages(), (std::vector<M>{kLost, kEnded, skippedVolume, kEnded}));
    EXPECT_EQ(worker.port.LastFault(), LineFault::Stalled);
    // Well past the stall: whatever was queued would have arrived.
    std::this_thread::sleep_for(milliseconds(2500));
    EXPECT_EQ(Commands(unit), (std::vector<std::string>{"#<"}));
    EXPECT_EQ(unit.StrayBytes(), 0u);
}

TEST_F(WorkerOnUnit, AutoEqCycle)
{
    Connect();
    const auto messages = LiveRun(JobCode::AutoEqRun, 1);
    const M frame0{WM_FRAME, 0, 0}, frame1{WM_FRAME, 1, 0}, status{WM_SETTINGS_OR_STATUS, kStatusReply, 0};
    ExpectCyclesThenStop(messages, {frame0, kRead, status, frame1, kRead, status}, 1);
    // The status codes are the unit's own, passed on as they came.
    for (const M& m : messages) {
        if (IsStatus(m)) {
            EXPECT_GE(m.lParam, 0);
            EXPECT_LE(m.lParam, 9);
        }
    }

    const auto wire = WireUntil("#MQ$");
    ASSERT_GE(wire.size(), 4u);
    // The mode command, the stream opener (once a program run), then blocks and status.
    EXPECT_EQ(std::vector<std::string>(wire.begin(), wire.begin() + 4),
              (std::vector<std::string>{"#AE$", "#AE$", "#DP$", "#GS$"}));
    EXPECT_EQ(wire.back(), "#MQ$");
    EXPECT_EQ(unit.Mode(), sim::RunMode::None);
}

TEST_F(WorkerOnUnit, SelfEqCycle)
{
    Connect();
    const auto messages = LiveRun(JobCode::SelfEqRun, 1);
    const M frame0{WM_FRAME, 0, 0}, frame1{WM_FRAME, 1, 0}, status{WM_SETTINGS_OR_STATUS, kStatusReply, 0};
    ExpectCyclesThenStop(messages, {frame0, kRead, status, frame1, kRead, status}, 1);
    EXPECT_EQ(WireUntil("#MQ$").front(), "#LF$");
}

TEST_F(WorkerOnUnit, ManualCycleWritesInsteadOfReading)
{
    Connect();
    DeviceSettings edited = worker.settings.Get();
    edited.volume[0] = 44;
    worker.settings.Set(edited);
    const auto messages = LiveRun(JobCode::ManualRun, 1);
    const M frame0{WM_FRAME, 0, 0}, frame1{WM_FRAME, 1, 0}, status{WM_SETTINGS_OR_STATUS, kStatusReply, 0};
    ExpectCyclesThenStop(messages, {frame0, kWritten, status, frame1, kWritten, status}, 1);
    const auto wire = WireUntil("#MQ$", 2);
    EXPECT_EQ(wire.front(), "#MQ$");
    EXPECT_EQ(std::count(wire.begin(), wire.end(), "#DP$"), 0);
    EXPECT_GE(std::count(wire.begin(), wire.end(), "#<"), 4);
    // The window's edit reached the unit's memory.
    EXPECT_EQ(unit.Memory()[44], 44);
}

TEST_F(WorkerOnUnit, FramesReachTheWindowWhole)
{
    Connect();
    Run(JobCode::AutoEqRun);
    // Take each frame as the window does, while the next one is being read.
    for (std::size_t n = 1; n <= 4; ++n) {
        ASSERT_TRUE(target.WaitFor(WM_FRAME, kWait, {}, n));
        const M m = [&] {
            M last{};
            for (const M& x : target.Messages())
                if (x.message == WM_FRAME) last = x;
            return last;
        }();
        const FrameBuffer frame = worker.CopyFrameBuffer(static_cast<int>(m.wParam));
        EXPECT_TRUE(std::all_of(frame.begin(), frame.begin() + kFrameValueCount,
                                [](std::int32_t v) { return v >= 0 && v <= 255; }));
        EXPECT_TRUE(std::any_of(frame.begin(), frame.begin() + kFrameValueCount, [](std::int32_t v) { return v > 0; }));
        EXPECT_TRUE(std::all_of(frame.begin() + kFrameValueCount, frame.end(), [](std::int32_t v) { return v == 0; }));
        // Meanwhile the window reads its settings, as its handlers do.
        EXPECT_EQ(worker.settings.Get().model.view(), "QS-KC+");
    }
    worker.stopRequest = 1;
    Finish();
}

TEST_F(WorkerOnUnit, PendingVolumeIsSentOnceAfterTheNextStatus)
{
    Connect();
    Run(JobCode::ManualRun);
    ASSERT_TRUE(target.WaitFor(WM_FRAME, kWait));
    worker.volumeToSend = 7;
    worker.volumePending = 1;
    ASSERT_TRUE(unit.WaitForCommand("#VO07$", kWait));
    ASSERT_TRUE(target.WaitFor(WM_FRAME, kWait, {}, 3));  // a while later
    worker.stopRequest = 1;
    Finish();

    EXPECT_EQ(worker.volumePending, 0);
    const auto wire = WireUntil("#MQ$", 2);
    EXPECT_EQ(std::count(wire.begin(), wire.end(), "#VO07$"), 1);
    const auto at = std::find(wire.begin(), wire.end(), "#VO07$");
    ASSERT_NE(at, wire.begin());
    EXPECT_EQ(*(at - 1), "#GS$");
    // And the window heard of it right after that status.
    const auto messages = target.Messages();
    const auto written = std::adjacent_find(messages.begin(), messages.end(),
                                            [](const M& a, const M& b) { return IsStatus(a) && b == kWritten; });
    EXPECT_NE(written, messages.end());
}

TEST_F(WorkerOnUnit, PendingPresetAndMuteAreServedByTheRun)
{
    Connect();
    Run(JobCode::AutoEqRun);
    ASSERT_TRUE(target.WaitFor(WM_FRAME, kWait));
    worker.presetToSend = 4;
    worker.presetPending = 1;
    worker.mutePending = 1;
    ASSERT_TRUE(unit.WaitForCommand("#UT$", kWait));
    worker.stopRequest = 1;
    Finish();
    const auto wire = WireUntil("#MQ$");
    const auto preset = std::find(wire.begin(), wire.end(), "#PS4$");
    ASSERT_NE(preset, wire.end());
    ASSERT_NE(preset + 1, wire.end());
    EXPECT_EQ(*(preset + 1), "#UT$");
    EXPECT_EQ(unit.ActiveColumn(), 4);
    EXPECT_TRUE(unit.Muted());
    EXPECT_EQ(worker.presetPending, 0);
    EXPECT_EQ(worker.mutePending, 0);
}

TEST_F(WorkerOnSlowUnit, StopDuringHalfCycleZeroLetsHalfCycleOneFinish)
{
    Connect();
    Run(JobCode::AutoEqRun);
    ASSERT_TRUE(target.WaitFor(WM_FRAME, kWait, 0));
    worker.stopRequest = 1;
    Finish();

    const M frame0{WM_FRAME, 0, 0}, frame1{WM_FRAME, 1, 0}, status{WM_SETTINGS_OR_STATUS, kStatusReply, 0};
    EXPECT_EQ(WithoutStatusCodes(target.Messages()),
              (std::vector<M>{frame0, kRead, status, frame1, kRead, status, kRead, kEnded}));
    EXPECT_EQ(WireUntil("#MQ$"), (std::vector<std::string>{"#AE$", "#AE$", "#DP$", "#GS$", "#DP$", "#GS$", "#MQ$"}));
}

TEST_F(WorkerOnUnit, ExitCommandWaitsForTheStoppingRun)
{
    // The window stops the run and starts its check and "#XS$" at once;
    // the worker must not let them share the line with the run.
    Connect();
    Run(JobCode::ManualRun);
    ASSERT_TRUE(target.WaitFor(WM_FRAME, kWait, 1));
    worker.stopRequest = 1;
    worker.busy = 0;
    Run(JobCode::CheckWritten);
    EXPECT_EQ(worker.busy, 1);
    Run(JobCode::SaveAndExit);
    Finish();
    const auto messages = WithoutStatusCodes(target.Messages());
    ASSERT_GE(messages.size(), 7u);
    EXPECT_EQ(
        std::vector<M>(messages.end() - 7, messages.end()),
        (std::vector<M>{
            {WM_SETTINGS_OR_STATUS, kStatusReply, 0}, kRead, kEnded, {WM_WRITE_CHECKED, 1, 0}, kEnded, kLost, kEnded}));
    const auto wire = WireUntil("#XS$");
    ASSERT_GE(wire.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(wire.end() - 3, wire.end()), (std::vector<std::string>{"#MQ$", "#DP$", "#XS$"}));
    EXPECT_EQ(worker.busy, 0);
}

TEST_F(WorkerOnUnit, FirstFrameFailing)
{
    Connect();
    unit.UnplugAfterCommands(1);  // gone right after the mode command
    RunToEnd(JobCode::SelfEqRun);
    EXPECT_EQ(target.Messages(), (std::vector<M>{kLost, kEnded}));
    EXPECT_FALSE(worker.port.IsOpen());
    EXPECT_EQ(worker.CopyFrameBuffer(0), FrameBuffer{});
}

TEST_F(WorkerOnSlowUnit, UnpluggedDuringALiveRun)
{
    Connect();
    Run(JobCode::AutoEqRun);
    ASSERT_TRUE(target.WaitFor(WM_FRAME, kWait, 1));
    const auto unplugged = Clock::now();
    unit.Unplug();
    Finish();
    EXPECT_LT(Clock::now() - unplugged, milliseconds(3000));
    const auto messages = target.Messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(std::vector<M>(messages.end() - 2, messages.end()), (std::vector<M>{kLost, kEnded}));
    EXPECT_EQ(std::count(messages.begin(), messages.end(), kLost), 1);
    EXPECT_FALSE(worker.port.IsOpen());
}

TEST_F(WorkerOnSlowUnit, TearingDownDuringALiveRunStopsTheUnit)
{
    {
        CProcThread other;
        const std::string path = unit.Path();
        other.port.SetPortLister([path] { return PortList{path}; });
        RecordingTarget quiet;
        other.targetWindow = &quiet;
        other.jobCode = JobCode::Connect;
        ASSERT_TRUE(other.StartJob());
        ASSERT_TRUE(other.WaitUntilIdle(kWait));
        other.jobCode = JobCode::ManualRun;
        ASSERT_TRUE(other.StartJob());
        ASSERT_TRUE(quiet.WaitFor(WM_FRAME, kWait));
        const auto start = Clock::now();
        other.Shutdown();
        EXPECT_LT(Clock::now() - start, milliseconds(3000));
    }
    ASSERT_TRUE(unit.WaitForCommand("#MQ$", kWait, 2));
    EXPECT_EQ(unit.Mode(), sim::RunMode::None);
}

TEST_F(WorkerOnUnit, SettingsEditedDuringAManualRunStayWhole)
{
    Connect();
    // The window edits while the worker writes; every write carries one
    // consistent record (all preset volumes equal).
    worker.settings.Update([](DeviceSettings& s) {
        for (int c = 1; c < kColumnCount; ++c) s.volume[c] = 50;
    });
    Run(JobCode::ManualRun);
    for (int v = 1; v <= 40 && !target.WaitFor(WM_WRITTEN, milliseconds(0), {}, 4); ++v) {
        worker.settings.Update([v](DeviceSettings& s) {
            for (int c = 1; c < kColumnCount; ++c) s.volume[c] = static_cast<std::int16_t>(v);
        });
        std::this_thread::sleep_for(milliseconds(5));
    }
    ASSERT_TRUE(target.WaitFor(WM_WRITTEN, kWait, {}, 4));
    worker.stopRequest = 1;
    Finish();
    for (const sim::WireEntry& e : unit.WireLog()) {
        if (e.bytes.size() != 228 || static_cast<std::uint8_t>(e.bytes[2]) != 0xE0)
            continue;  // page 2 holds columns 4 and 5's volumes
        EXPECT_EQ(e.bytes[BlockOffsetOfAddress(4 * 64 + 44) - 228], e.bytes[BlockOffsetOfAddress(5 * 64 + 44) - 228]);
    }
}

TEST_F(WorkerOnUnit, TheUnitsValuesFollowReadsAndWritesUntilAReset)
{
    EXPECT_FALSE(worker.UnitValues().has_value());
    Connect();
    ASSERT_TRUE(worker.UnitValues().has_value());
    EXPECT_EQ(*worker.UnitValues(), worker.settings.Get());

    // An edit of the record is not the unit's until a write carries it.
    const DeviceSettings read = worker.settings.Get();
    worker.settings.Update([](DeviceSettings& s) { s.volume[1] = 33; });
    EXPECT_EQ(*worker.UnitValues(), read);
    RunToEnd(JobCode::WriteSettings);
    EXPECT_EQ(*worker.UnitValues(), worker.settings.Get());
    EXPECT_EQ(worker.UnitValues()->volume[1], 33);

    // A Manual run's page carries it too.
    worker.settings.Update([](DeviceSettings& s) { s.volume[2] = 34; });
    LiveRun(JobCode::ManualRun, 1);
    EXPECT_EQ(worker.UnitValues()->volume[2], 34);

    // The unit drops what it was given.
    RunToEnd(JobCode::FactoryReset);
    EXPECT_FALSE(worker.UnitValues().has_value());
}

TEST_F(WorkerOnUnit, ASettingsWriteKeepsItsPauseAtTheUnit)
{
    // Measured where it matters, at the unit, with bytes stamped at the
    // line's pace: a page takes 237.5 ms of line time, and the pause after
    // it runs from its last byte. The unit stamps a byte when it gets to
    // read it, which on a loaded machine can be a few milliseconds late for
    // either page, so the best of three writes must show the whole pause;
    // a pause counted from when the bytes were queued leaves about 262 ms.
    Connect();
    milliseconds longestPause{0};
    for (int i = 0; i < 3; ++i) {
        RunToEnd(JobCode::WriteSettings);
        ASSERT_TRUE(unit.WaitForCommand("#<", kWait, 2 * static_cast<std::size_t>(i + 1)));
        const auto log = unit.WireLog();
        ASSERT_EQ(log.size(), 2u * static_cast<std::size_t>(i + 1));
        const sim::WireEntry& page1 = log[log.size() - 2];
        const sim::WireEntry& page2 = log.back();
        EXPECT_EQ(static_cast<std::uint8_t>(page1.bytes[2]), 0x00);
        EXPECT_EQ(static_cast<std::uint8_t>(page2.bytes[2]), 0xE0);
        EXPECT_GE(page1.time - page1.firstByte, milliseconds(236));
        const auto pause = std::chrono::duration_cast<milliseconds>(page2.firstByte - page1.time);
        EXPECT_GE(pause, milliseconds(450));
        longestPause = std::max(longestPause, pause);
        const auto whole = page2.time - page1.firstByte;
        EXPECT_GE(whole, milliseconds(950));
        EXPECT_LT(whole, milliseconds(1300));
    }
    EXPECT_GE(longestPause, milliseconds(500));
}

TEST_F(WorkerOnSlowUnit, AStopSetWhileTheRunWaitsItsTurnStopsIt)
{
    Connect();
    Run(JobCode::ReadSettings);  // the run waits behind this block read
    Run(JobCode::AutoEqRun);
    worker.stopRequest = 1;
    Finish();
    EXPECT_EQ(target.Messages(), (std::vector<M>{kRead, kEnded, kRead, kEnded}));
    EXPECT_EQ(WireUntil("#MQ$"), (std::vector<std::string>{"#DP$", "#AE$", "#MQ$"}));
}

TEST_F(WorkerOnSlowUnit, AStopForTheRunBeforeStaysWithIt)
{
    // The first run is told to stop and the next is queued before the
    // first has seen it: the first stops, the second runs.
    Connect();
    Run(JobCode::AutoEqRun);
    ASSERT_TRUE(target.WaitFor(WM_FRAME, kWait, 0));
    worker.stopRequest = 1;
    worker.busy = 0;
    Run(JobCode::SelfEqRun);
    ASSERT_TRUE(unit.WaitForCommand("#LF$", kWait));
    ASSERT_TRUE(unit.WaitForCommand("#DP$", kWait, 3));  // the second run goes on to its exchanges
    worker.stopRequest = 1;
    Finish();
    const auto wire = Commands(unit);
    const auto self = std::find(wire.begin(), wire.end(), "#LF$");
    ASSERT_NE(self, wire.end()) << testing::PrintToString(wire);
    EXPECT_EQ(*(self - 1), "#MQ$") << "the first run stopped before the second began: " << testing::PrintToString(wire);
    EXPECT_GT(std::count(self, wire.end(), "#DP$"), 0) << testing::PrintToString(wire);
}

TEST_F(WorkerOnSlowUnit, RequestsQueuedBehindAFailureAreNotRunOnItsClosedPort)
{
    Connect();
    unit.Unplug();
    worker.presetToSend = 4;
    Run(JobCode::ReadSettings);
    Run(JobCode::MuteToggle);
    Run(JobCode::SelectPreset);
    Run(JobCode::Connect);  // a connection opens its own port: it runs
    Finish();
    EXPECT_EQ(target.Messages(),
              (std::vector<M>{kLost,
                              kEnded,
                              {WM_JOB_SKIPPED, static_cast<std::uintptr_t>(JobCode::MuteToggle), 0},
                              kEnded,
                              {WM_JOB_SKIPPED, static_cast<std::uintptr_t>(JobCode::SelectPreset), 4},
                              kEnded,
                              {WM_COMM_LOST, kLostNoDevice, 0},
                              kEnded}));
    // Jobs queued after the failure was reported run as usual.
    ASSERT_TRUE(unit.Plug());
    target.Clear();
    unit.ClearWireLog();
    started = 0;
    Run(JobCode::Connect);
    Run(JobCode::MuteToggle);
    Finish();
    EXPECT_EQ(target.Messages(), (std::vector<M>{kRead, {WM_IDENTIFIED, 0, 0}, kEnded, kRead, kEnded}));
    // The worker reports the toggle once its bytes are written; the unit
    // takes them in on its own thread, a little later.
    EXPECT_EQ(WireUntil("#UT$"), (std::vector<std::string>{"#SN$", "#DP$", "#UT$"}));
}

TEST_F(WorkerOnSlowUnit, RequestsARunDidNotServeAreReportedWhenItEnds)
{
    Connect();
    Run(JobCode::AutoEqRun);
    ASSERT_TRUE(target.WaitFor(WM_FRAME, kWait, 0));
    worker.presetToSend = 2;
    worker.presetPending = 1;
    worker.mutePending = 1;
    unit.Unplug();  // the block read after the frame fails
    Finish();
    const auto messages = target.Messages();
    ASSERT_GE(messages.size(), 4u);
    EXPECT_EQ(std::vector<M>(messages.end() - 4, messages.end()),
              (std::vector<M>{kLost,
                              {WM_JOB_SKIPPED, static_cast<std::uintptr_t>(JobCode::SelectPreset), 2},
                              {WM_JOB_SKIPPED, static_cast<std::uintptr_t>(JobCode::MuteToggle), 0},
                              kEnded}));
    EXPECT_EQ(worker.presetPending, 0);
    EXPECT_EQ(worker.mutePending, 0);
}

TEST_F(WorkerOnUnit, TeardownLetsASettingsWriteSendBothPages)
{
    Connect();
    Run(JobCode::ManualRun);
    // Inside the pause after a first page.
    ASSERT_TRUE(unit.WaitForCommand("#<", kWait, 3));
    worker.Shutdown();
    ASSERT_TRUE(unit.WaitForCommand("#MQ$", kWait, 2));
    const auto log = unit.WireLog();
    int pages = 0;
    for (const sim::WireEntry& e : log) {
        if (e.bytes.compare(0, 2, "#<") != 0) continue;
        EXPECT_EQ(static_cast<std::uint8_t>(e.bytes[2]), pages % 2 == 0 ? 0x00 : 0xE0) << "page " << pages;
        ++pages;
    }
    EXPECT_GE(pages, 4);
    EXPECT_EQ(pages % 2, 0) << "a write was broken off between its pages";
    EXPECT_EQ(log.back().bytes, "#MQ$");
}

TEST_F(WorkerOnUnit, TeardownOnAStoppedLineEndsSoonAfterItsLastProgress)
{
    Connect();
    Run(JobCode::ManualRun);
    ASSERT_TRUE(target.WaitFor(WM_WRITTEN, kWait));
    unit.SetLineStopped(true);
    const auto stopped = Clock::now();  // the line's last progress is before this
    // A send finds the line stopped.
    for (int i = 0; i < 400 && worker.LineStalledFor() < milliseconds(100); ++i)
        std::this_thread::sleep_for(milliseconds(10));
    ASSERT_GE(worker.LineStalledFor(), milliseconds(100));
    worker.Shutdown();
    const auto ended = Clock::now() - stopped;
    EXPECT_LT(ended, milliseconds(3500)) << "not every byte's 500 ms";
    EXPECT_GE(ended, milliseconds(400)) << "a working line gets its byte's window";
    EXPECT_FALSE(worker.ThreadRunning());
    unit.SetLineStopped(false);
}

// A run stopped with "#MQ$" leaves the frame that followed its last status
// reply on the line; the next run on the same port must not take it for
// its own frame and then meet its own frame in place of the settings block.
TEST_F(WorkerOnUnit, ASelfRunAfterAStoppedRunOnTheSamePortRunsWhole)
{
    for (const JobCode first : {JobCode::SelfEqRun, JobCode::AutoEqRun, JobCode::ManualRun}) {
        SCOPED_TRACE(static_cast<int>(first));
        Connect();
        LiveRun(first, 1);
        ASSERT_TRUE(worker.port.IsOpen());
        target.Clear();
        started = 0;
        unit.ClearWireLog();

        const auto messages = LiveRun(JobCode::SelfEqRun, 2);
        const M frame0{WM_FRAME, 0, 0}, frame1{WM_FRAME, 1, 0}, status{WM_SETTINGS_OR_STATUS, kStatusReply, 0};
        ExpectCyclesThenStop(WithoutStatusCodes(messages), {frame0, kRead, status, frame1, kRead, status}, 2);
        const auto wire = WireUntil("#MQ$");
        ASSERT_GE(wire.size(), 5u);
        EXPECT_EQ(std::vector<std::string>(wire.begin(), wire.begin() + 5),
                  (std::vector<std::string>{"#LF$", "#DP$", "#GS$", "#DP$", "#GS$"}));
        EXPECT_TRUE(worker.port.IsOpen());
    }
}

// A request goes to a live run as a flag only while a run is there to serve
// it or give it back; otherwise it is left to the caller to send as a job.
TEST_F(WorkerOnSlowUnit, RequestsGoToALiveRunOnlyWhileOneIsAhead)
{
    Connect();
    // No run: the caller sends it; the flag stays clear.
    EXPECT_FALSE(worker.HandToLiveRun(worker.mutePending));
    EXPECT_EQ(worker.mutePending, 0);

    // A run queued behind a block read takes it before it begins, and
    // serves it once it runs.
    Run(JobCode::ReadSettings);
    Run(JobCode::ManualRun);
    EXPECT_TRUE(worker.HandToLiveRun(worker.mutePending));
    ASSERT_TRUE(unit.WaitForCommand("#UT$", kWait));
    EXPECT_TRUE(unit.Muted());

    // Once the run has stopped and ended, nothing is ahead to serve one.
    worker.stopRequest = 1;
    Finish();
    EXPECT_FALSE(worker.HandToLiveRun(worker.mutePending));
    EXPECT_EQ(worker.mutePending, 0);
    for (const M& m : target.Messages()) EXPECT_NE(m.message, WM_JOB_SKIPPED);
}

// A run queued behind a failure never runs: what it took is given back.
TEST_F(WorkerOnSlowUnit, ARunSkippedBehindAFailureGivesBackWhatItTook)
{
    Connect();
    unit.Unplug();
    Run(JobCode::ReadSettings);
    Run(JobCode::AutoEqRun);
    EXPECT_TRUE(worker.HandToLiveRun(worker.mutePending));
    Finish();
    EXPECT_EQ(target.Messages(), (std::vector<M>{kLost,
                                                 kEnded,
                                                 {WM_JOB_SKIPPED, static_cast<std::uintptr_t>(JobCode::AutoEqRun), 0},
                                                 {WM_JOB_SKIPPED, static_cast<std::uintptr_t>(JobCode::MuteToggle), 0},
                                                 kEnded}));
    EXPECT_EQ(worker.mutePending, 0);
    EXPECT_FALSE(worker.HandToLiveRun(worker.mutePending));
}

// Requests made from another thread while runs stop and end: none is left
// as a flag that no run will ever serve, and none after the last run's end
// is taken as one.
TEST_F(WorkerOnUnit, NoRequestIsStrandedAroundARunsEnd)
{
    Connect();
    int handed = 0;
    for (int round = 0; round < 3; ++round) {
        Run(JobCode::ManualRun);
        ASSERT_TRUE(target.WaitFor(WM_FRAME, kWait, 0, static_cast<std::size_t>(round) + 1));
        worker.stopRequest = 1;
        // Keep asking while the run ends.
        while (worker.ThreadRunning()) {
            handed += worker.HandToLiveRun(worker.volumePending) ? 1 : 0;
            std::this_thread::sleep_for(milliseconds(1));
        }
        Finish();
        EXPECT_EQ(worker.volumePending, 0) << "round " << round;
    }
    EXPECT_GT(handed, 0);
    EXPECT_FALSE(worker.HandToLiveRun(worker.volumePending));
    EXPECT_EQ(worker.volumePending, 0);
}

// A tool told to stop (Ctrl-C): the run ends after the exchange under way,
// still with "#MQ$", and the window hears it; later jobs wait for Resume.
TEST_F(WorkerOnSlowUnit, AnInterruptEndsALiveRunAtOnceWithMQ)
{
    for (const JobCode run : {JobCode::AutoEqRun, JobCode::ManualRun}) {
        SCOPED_TRACE(static_cast<int>(run));
        Connect();
        Run(run);
        ASSERT_TRUE(target.WaitFor(WM_FRAME, kWait));
        const auto interrupted = Clock::now();
        worker.Interrupt();
        ASSERT_TRUE(worker.WaitUntilIdle(kWait));
        // Not the rest of the cycle: a frame, a block and a status take well
        // over a second at this unit's pace. What the unit still sent for the
        // exchange cut short is drained (at most 0.3 s).
        EXPECT_LT(Clock::now() - interrupted, milliseconds(700));
        ASSERT_TRUE(unit.WaitForCommand("#MQ$", kWait, run == JobCode::ManualRun ? 2 : 1));
        EXPECT_EQ(Commands(unit).back(), "#MQ$");
        EXPECT_EQ(unit.Mode(), sim::RunMode::None);
        Finish();
        const auto messages = target.Messages();
        ASSERT_GE(messages.size(), 2u);
        EXPECT_EQ(messages[messages.size() - 2], kRead) << "the stop's \"#MQ$\"";
        EXPECT_FALSE(target.WaitFor(WM_COMM_LOST, milliseconds(0)));

        // Skipped until Resume; then the port is clean for a block read and
        // for the next connection.
        target.Clear();
        started = 0;
        RunToEnd(JobCode::ReadSettings);
        EXPECT_EQ(target.Messages(), std::vector<M>{kEnded});
        worker.Resume();
        target.Clear();
        started = 0;
        RunToEnd(JobCode::ReadSettings);
        EXPECT_EQ(target.Messages(), (std::vector<M>{kRead, kEnded}));
        std::this_thread::sleep_for(milliseconds(300));  // a reply still on its way would be seen now
        std::uint8_t stray = 0;
        EXPECT_EQ(worker.port.ReceiveBytes(&stray, 1), 0) << "nothing is left on the line";
    }
}

TEST_F(WorkerHoldingPages, AnInterruptBreaksASettingsWriteOffBetweenItsPages)
{
    Connect();
    Run(JobCode::WriteSettings);
    ASSERT_TRUE(unit.WaitForCommand("#<", kWait));
    worker.Interrupt();
    Finish();
    EXPECT_EQ(target.Messages(), (std::vector<M>{kLost, kEnded}));
    EXPECT_EQ(unit.CommandCount("#<"), 1u);
}

TEST_F(WorkerOnUnit, TheWorkerTellsWhetherARestartCommandLeftWhole)
{
    Connect();
    EXPECT_FALSE(worker.RestartCommandLeft());
    Run(JobCode::WriteSettings);
    Run(JobCode::CheckWritten);
    RunToEnd(JobCode::SaveAndExit);
    EXPECT_TRUE(worker.RestartCommandLeft());
    ASSERT_TRUE(unit.WaitForCommand("#XS$", kWait));
    // On a closed port nothing leaves.
    unit.SetRestartTime(milliseconds(0));
    RunToEnd(JobCode::ExitWithoutSaving);
    EXPECT_FALSE(worker.RestartCommandLeft());
    EXPECT_EQ(unit.CommandCount("#RS$"), 0u);
}

// "#MQ$" stops a run while the frame that followed its last status reply is
// still on its way. Whether the unit cuts that frame or sends it to its
// end, the rest is dropped, and a block read queued at once behind the run
// gets the block, not the frame's tail.
TEST_F(WorkerOnPacedUnit, TheStreamsTailIsDroppedBeforeTheNextReply)
{
    ByteLog bytes;
    worker.port.SetWireTap(&bytes);
    for (const bool finishes : {false, true}) {
        SCOPED_TRACE(finishes ? "the unit finishes its frame" : "the unit cuts its frame");
        unit.SetFinishFrames(finishes);
        Connect();
        bytes.Clear();
        Run(JobCode::AutoEqRun);
        ASSERT_TRUE(target.WaitForMessages(6, kWait));
        worker.stopRequest = 1;
        Run(JobCode::ReadSettings);
        Finish();

        const std::vector<M> messages = target.Messages();
        EXPECT_EQ(std::count(messages.begin(), messages.end(), kLost), 0) << testing::PrintToString(messages);
        ASSERT_GE(messages.size(), 4u);
        EXPECT_EQ(std::vector<M>(messages.end() - 4, messages.end()), (std::vector<M>{kRead, kEnded, kRead, kEnded}))
            << "the stop's read message, then the block read's";
        const auto wire = Commands(unit);
        ASSERT_GE(wire.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(wire.end() - 3, wire.end()),
                  (std::vector<std::string>{"#GS$", "#MQ$", "#DP$"}));

        // What came between the last status request and the block read: the
        // status reply and the frame behind it, whole when the unit finishes
        // it; then the block alone.
        const std::vector<ByteLog::Piece> pieces = bytes.Pieces();
        std::size_t lastStatus = 0, read = 0;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (pieces[i].sent && pieces[i].bytes == "#GS$") lastStatus = i;
            if (pieces[i].sent && pieces[i].bytes == "#DP$") read = i;
        }
        ASSERT_LT(lastStatus, read);
        std::size_t tail = 0, block = 0;
        for (std::size_t i = lastStatus + 1; i < pieces.size(); ++i) {
            if (pieces[i].sent) continue;
            (i < read ? tail : block) += pieces[i].bytes.size();
        }
        EXPECT_EQ(block, static_cast<std::size_t>(kParameterBlockSize));
        if (finishes)
            EXPECT_EQ(tail, static_cast<std::size_t>(kStatusReplySize + kFrameSize));
        else
            EXPECT_LE(tail, static_cast<std::size_t>(kStatusReplySize + kFrameSize));
        worker.port.Close();
    }
    worker.port.SetWireTap(nullptr);
}

// The read on connecting is the check of a write of what it found, as long
// as nothing has been sent since: "#XS$" then goes out with no block and no
// read-back. A value the unit does not hold, or any command after the read
// (a column selection, which the unit may keep somewhere), leaves the
// write to be made and checked as ever.
TEST_F(WorkerOnUnit, TheReadOnConnectingChecksAWriteOfWhatItFound)
{
    Connect();
    const DeviceSettings read = worker.settings.Get();
    DeviceSettings other = read;
    other.volume[2] = static_cast<std::int16_t>(read.volume[2] == 40 ? 41 : 40);
    EXPECT_FALSE(worker.CheckHeldByLastRead(other));
    EXPECT_EQ(worker.LastWriteCheck().result, WriteCheck::Result::NotRun);
    ASSERT_TRUE(worker.CheckHeldByLastRead(read));
    EXPECT_TRUE(worker.LastWriteCheck().Verified());
    RunToEnd(JobCode::SaveAndExit);
    ASSERT_TRUE(unit.WaitForCommand("#XS$", kWait));
    EXPECT_EQ(Commands(unit), std::vector<std::string>{"#XS$"});
    EXPECT_TRUE(worker.RestartCommandLeft());

    unit.SetRestartTime(milliseconds(0));
    Connect();
    worker.presetToSend = 1;
    RunToEnd(JobCode::SelectPreset);
    EXPECT_FALSE(worker.CheckHeldByLastRead(worker.settings.Get()));
    target.Clear();
    started = 0;
    RunToEnd(JobCode::SaveAndExit);
    EXPECT_EQ(target.Messages(),
              (std::vector<M>{{WM_JOB_SKIPPED, static_cast<std::uintptr_t>(JobCode::SaveAndExit), 0}, kEnded}));
    // A read with nothing after it is a check again; a closed port is not.
    RunToEnd(JobCode::ReadSettings);
    EXPECT_TRUE(worker.CheckHeldByLastRead(worker.settings.Get()));
    worker.port.Close();
    EXPECT_FALSE(worker.CheckHeldByLastRead(worker.settings.Get()));
    EXPECT_EQ(unit.CommandCount("#XS$"), 0u);
}
