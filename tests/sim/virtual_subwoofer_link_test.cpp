// The virtual subwoofer against the program's own link layer, over its
// pseudo-terminal: what the program reads, writes and streams must agree
// with what the unit holds, and every fault must end in a failed exchange
// within bounded time.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "link/device_protocol.h"
#include "link/serial_port.h"
#include "model/device_settings.h"
#include "sim/virtual_subwoofer.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using sim::VirtualSubwoofer;
namespace fs = std::filesystem;

// The virtual subwoofer as these tests use it: a command it does not have
// fails the test when the unit goes, so a new exchange without the unit's
// side cannot pass against its silence.
class Unit : public VirtualSubwoofer {
public:
    using VirtualSubwoofer::VirtualSubwoofer;
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;
    // Runs when each test drops its unit, so any command the emulator did not recognise during
    // that test is reported as a failure at that point.
    ~Unit()
    {
        for (const std::string& c : UnknownCommands())
            ADD_FAILURE() << "a command the virtual subwoofer does not have: " << c;
    }
};

// Reads the unit's memory with the emulator's own idea of the layout, to
// hold against what the program decoded from the line.
void ExpectSettingsMatchMemory(const DeviceSettings& s, const sim::MemoryImage& m)
{
    // u reads a byte as 0 to 255, for fields such as low-pass and phase that go above 127; i reads
    // it as a signed byte, for fields that can be negative.
    auto u = [&m](int c, int r) { return static_cast<int>(m[sim::Address(c, r)]); };
    auto i = [&m](int c, int r) { return static_cast<int>(static_cast<std::int8_t>(m[sim::Address(c, r)])); };
    for (int c = 0; c < sim::kColumns; ++c) {
        SCOPED_TRACE("column " + std::to_string(c));
        EXPECT_EQ(s.volume[c], i(c, sim::rec::kVolume));
        EXPECT_EQ(s.lowPassFrequency[c], u(c, sim::rec::kLowPassFrequency));
        EXPECT_EQ(s.lowPassSlope[c], i(c, sim::rec::kLowPassSlope));
        EXPECT_EQ(s.subsonicFrequency[c], i(c, sim::rec::kSubsonicFrequency));
        EXPECT_EQ(s.subsonicSlope[c], i(c, sim::rec::kSubsonicSlope));
        EXPECT_EQ(s.phase[c], u(c, sim::rec::kPhase));
        EXPECT_EQ(s.polarity[c], i(c, sim::rec::kPolarity));
        EXPECT_EQ(s.theaterMusic[c], i(c, sim::rec::kTheaterMusic));
        // Setup (column 0) and the presets keep their contour pair at different offsets; only the
        // preset contour level uses the -13 dB code, so 0x7E must match -130.
        if (c == 0) {
            EXPECT_EQ(s.contourFrequency[c], i(c, sim::rec::kSetupContourFrequency));
            EXPECT_EQ(s.contourLevel[c], i(c, sim::rec::kSetupContourLevel));
        } else {
            EXPECT_EQ(s.contourFrequency[c], i(c, sim::rec::kPresetContourFrequency));
            EXPECT_EQ(s.contourLevel[c], sim::DecodeLevel(m[sim::Address(c, sim::rec::kPresetContourLevel)]));
        }
        const sim::EqBandValues bands = sim::ReadBands(m, c);
        for (int k = 0; k < sim::kBands; ++k) {
            EXPECT_EQ(s.eq[c].frequency[k], bands[k].frequency) << "band " << k;
            EXPECT_EQ(s.eq[c].q[k], bands[k].q) << "band " << k;
            EXPECT_EQ(s.eq[c].level[k], bands[k].level) << "band " << k;
        }
    }
    // These values live in the Setup record only, so they are read from column 0.
    EXPECT_EQ(s.autoOn, i(0, sim::rec::kAutoOn));
    EXPECT_EQ(s.nightMode, i(0, sim::rec::kNightMode));
    EXPECT_EQ(s.carriedValue1, i(0, sim::rec::kCarried1));
    EXPECT_EQ(s.carriedValue2, i(0, sim::rec::kCarried2));
}

class SimOverLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp makes a fresh directory per test, so link paths from different tests never
        // collide; TearDown removes it with everything under it.
        char pattern[] = "/tmp/vizo-simlink-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ApplyDefaults(settings);
    }
    void TearDown() override { fs::remove_all(dir); }

    // An unpaced unit with no latency and a short restart.
    sim::Options Quick(const std::string& name = "port0") const
    {
        sim::Options o;
        o.linkPath = dir + "/" + name;
        // Unpaced with no latency, the unit answers at once, and the 300 ms restart keeps the
        // restart tests well inside their 3 s wait.
        o.paced = false;
        o.replyLatency = 0ms;
        o.restartTime = 300ms;
        return o;
    }

    // Shortened waits for the unpaced unit, which answers at once.
    static LinkTiming Fast()
    {
        LinkTiming t;
        t.readWindow = 200ms;
        t.pagePause = 20ms;
        // Four short waits between frame retries, so a frame that never completes fails quickly.
        t.frameRetryWaits = {50ms, 50ms, 50ms, 50ms};
        t.jobStartPause = 0ms;
        return t;
    }

    void Attach(const VirtualSubwoofer& unit, LinkTiming timing = Fast())
    {
        // Port and protocol share one timing, and the lister offers only the unit's path, so
        // Open(0) reaches this unit.
        port = std::make_unique<SerialPort>(timing);
        protocol = std::make_unique<DeviceProtocol>(timing);
        port->SetPortLister(SinglePortLister(unit.Path()));
        ASSERT_TRUE(port->Open(0)) << port->LastOpenFailure().Describe();
    }

    std::string dir;
    DeviceSettings settings{};
    std::unique_ptr<SerialPort> port;
    std::unique_ptr<DeviceProtocol> protocol;
};

TEST_F(SimOverLink, ScanPassesASilentPortAndIdentifiesTheUnit)
{
    // The silent unit sits on port1 and the answering one on port3; port0 and port2 have no unit
    // behind them, so the scan must pass over missing paths and over a port that takes the
    // identity command but never replies.
    sim::Options silentOptions = Quick("port1");
    silentOptions.faults.silent = true;
    sim::Options unitOptions = Quick("port3");
    unitOptions.modelCode = "QSKB";
    unitOptions.serial = "B00000003";
    Unit silent(silentOptions), unit(unitOptions);
    ASSERT_TRUE(silent.Start());
    ASSERT_TRUE(unit.Start());

    SerialPort scanner(Fast());
    DeviceProtocol protocol(Fast());
    const std::string pattern = dir + "/port%d";
    scanner.SetPortLister([pattern] { return TemplatePortList(pattern); });
    ASSERT_TRUE(scanner.Connect([&](SerialPort& p) { return protocol.Identify(p, settings); }));
    EXPECT_EQ(scanner.PortNumber(), 3);
    // The unit sends its model code QSKB; the program shows it as QS-KB+.
    EXPECT_EQ(settings.model.str(), "QS-KB+");
    EXPECT_EQ(settings.serial.str(), "B00000003");
    // Each unit saw exactly one identity command, so the scan asked each port once and stopped at
    // the first answer.
    EXPECT_EQ(silent.CommandCount("#SN$"), 1u);
    EXPECT_EQ(unit.CommandCount("#SN$"), 1u);
}

TEST_F(SimOverLink, ACommandTheUnitDoesNotHaveFailsTheTest)
{
    // Held in an optional so the unit can be destroyed inside the intercepting scope below, where
    // its destructor's failure is caught instead of failing this test.
    std::optional<Unit> unit(std::in_place, Quick());
    ASSERT_TRUE(unit->Start());
    Attach(*unit);
    ASSERT_EQ(port->SendBytes("#ZZ$"), 4);
    // Waiting until the unit has read the bogus command makes sure it is recorded before the unit
    // goes away.
    ASSERT_TRUE(unit->WaitForCommand("#ZZ$", 5s));
    // A recognised exchange afterwards must add no second entry, which the count of one below
    // confirms.
    ASSERT_TRUE(protocol->ReadParameterBlock(*port, settings));  // a known command adds nothing
    testing::TestPartResultArray failures;
    {
        // The destructor runs on this thread, so intercepting only the current thread is enough to
        // catch its report.
        testing::ScopedFakeTestPartResultReporter intercept(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        unit.reset();
    }
    ASSERT_EQ(failures.size(), 1);
    EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("#ZZ$"), std::string::npos);
}

TEST_F(SimOverLink, ProgramReadsTheFactoryImageAsTheUnitHoldsIt)
{
    Unit unit(Quick());
    ASSERT_TRUE(unit.Start());
    Attach(unit);
    ASSERT_TRUE(protocol->ReadParameterBlock(*port, settings));
    ExpectSettingsMatchMemory(settings, unit.Memory());

    // The corners of the byte format, as the program shows them.
    EXPECT_EQ(settings.lowPassFrequency[4], 200);
    EXPECT_EQ(settings.phase[4], 180);
    EXPECT_EQ(settings.contourLevel[3], -130);
    EXPECT_EQ(settings.eq[3].level[0], -130);
    // The factory image holds 36 (0x24) there, which the block carries as 0xFE; the program must
    // still show 36.
    EXPECT_EQ(settings.eq[1].frequency[2], 36);  // came as 0xFE
    const sim::Bytes expected = sim::BlockReply(unit.Memory());
    // The program keeps the raw block as a template; it must match the unit's own block reply byte
    // for byte, with char bytes compared as unsigned.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), protocol->State().blockTemplate.begin(),
                           [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
}

TEST_F(SimOverLink, PacedBlockTakesTheLineTimeAndArrivesInOneRead)
{
    sim::Options o = Quick();
    o.paced = true;
    Unit unit(o);
    ASSERT_TRUE(unit.Start());
    // The program's 500 ms window leaves the unit only 25 ms to start
    // answering, which a loaded test machine cannot promise; a wider window
    // still takes the block in a single read.
    LinkTiming timing;
    // Default timing except the read window, which leaves room for the 475 ms of line time plus
    // scheduling delay.
    timing.readWindow = 1500ms;
    Attach(unit, timing);
    const auto t0 = Clock::now();
    ASSERT_TRUE(protocol->ReadParameterBlock(*port, settings));
    // 456 bytes at 960 bytes per second take 475 ms, so a faster read would mean pacing was not
    // applied.
    EXPECT_GE(Clock::now() - t0, 475ms);  // 456 bytes at 960 bytes per second
    ExpectSettingsMatchMemory(settings, unit.Memory());
}

TEST_F(SimOverLink, WrittenPagesReadBackWithEveryKeptByteIntact)
{
    Unit unit(Quick());
    ASSERT_TRUE(unit.Start());
    Attach(unit);
    ASSERT_TRUE(protocol->ReadParameterBlock(*port, settings));
    const sim::MemoryImage before = unit.Memory();

    DeviceSettings edited = settings;
    for (int c = 0; c < kColumnCount; ++c) {
        edited.volume[c] = static_cast<std::int16_t>(10 + c);
        // Values above 127, a level of -130 and a band frequency of 36 cover the byte-format
        // corners on the write path.
        edited.lowPassFrequency[c] = static_cast<std::int16_t>(150 + c);  // above 127
        edited.phase[c] = static_cast<std::int16_t>(135 + 15 * (c % 3));
        edited.polarity[c] = static_cast<std::int16_t>(c % 2);
        edited.contourLevel[c] = static_cast<std::int16_t>(c == 0 ? 12 : -130);
        for (int k = 0; k < kBandCount; ++k) {
            edited.eq[c].frequency[k] = static_cast<std::int16_t>(k == 3 ? 36 : 21 + 12 * k);  // 36 goes out bare
            edited.eq[c].q[k] = static_cast<std::int16_t>(5 + k + c);
            edited.eq[c].level[k] = static_cast<std::int16_t>(k == 0 ? -130 : 60 - 20 * k);
        }
    }
    edited.autoOn = 2;
    edited.nightMode = 55;
    ASSERT_TRUE(protocol->WriteParameterBlock(*port, edited));
    // A write sends two pages, each starting with "#<", so the unit must have taken both before
    // its memory is checked.
    ASSERT_TRUE(unit.WaitForCommand("#<", 2s, 2));

    const sim::MemoryImage after = unit.Memory();
    for (int a = 0; a < sim::kMemorySize; ++a) {
        if (sim::IsKeptAddress(a)) {
            ASSERT_EQ(after[a], before[a]) << "kept address " << a;
        }
    }
    // That kept byte reads out as 0xFE and is written back from the template as 0xFE, so it stays
    // 0xFE.
    EXPECT_EQ(after[sim::Address(2, 45)], 0xFE);  // went out as 0xFE, came back as 0xFE
    ExpectSettingsMatchMemory(edited, after);

    DeviceSettings readBack{};
    ASSERT_TRUE(protocol->ReadParameterBlock(*port, readBack));
    // Model and serial come from the identity, not the block, so they are copied over before the
    // whole settings are compared.
    readBack.model = edited.model;
    readBack.serial = edited.serial;
    EXPECT_EQ(readBack, edited);
    // Writes change only the working copy; the saved copy stays as it was until a save command.
    EXPECT_EQ(unit.Memory(sim::MemoryCopy::Saved), before);  // not saved until "#XS$"
}

TEST_F(SimOverLink, SaveRevertAndFactoryResetEachRestartTheUnit)
{
    struct Case {
        const char* name;
        const char* command;
        std::function<bool(DeviceProtocol&, SerialPort&)> send;
        int volumeAfter;  // Setup volume read after the restart
        int savedVolume;  // and the one in the saved copy
    };
    const Case cases[] = {
        {"save and exit", "#XS$", [](DeviceProtocol& p, SerialPort& s) { return p.SendSaveAndExit(s); }, 77, 77},
        {"exit without saving", "#RS$", [](DeviceProtocol& p, SerialPort& s) { return p.SendExitWithoutSaving(s); }, 66,
         66},
        {"factory reset", "#FR$", [](DeviceProtocol& p, SerialPort& s) { return p.SendFactoryReset(s); }, 40, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Unit unit(Quick());
        sim::MemoryImage owned = sim::FactoryImage();
        // The saved copy starts with Setup volume 66, distinct from both the written 77 and the
        // factory value, so each case shows which copy the unit restarts from.
        owned[sim::Address(0, sim::rec::kVolume)] = 66;  // the owner's saved settings
        unit.LoadMemory(owned);
        ASSERT_TRUE(unit.Start());
        Attach(unit);
        ASSERT_TRUE(protocol->ReadParameterBlock(*port, settings));
        settings.volume[0] = 77;
        ASSERT_TRUE(protocol->WriteParameterBlock(*port, settings));

        // The unit restarts instead of answering, so the program's send reports failure even
        // though the command arrived.
        EXPECT_FALSE(c.send(*protocol, *port));  // these always report failure
        // The program reconnects seconds later; a reopen at once could flush
        // the command out of the terminal before the unit has read it.
        ASSERT_TRUE(unit.WaitForCommand(c.command, 2s));
        port->Close();
        ASSERT_TRUE(port->Open(0));
        // While the unit restarts it ignores commands, so identifying through the reopened port
        // fails.
        EXPECT_FALSE(protocol->Identify(*port, settings));  // restarting: deaf

        // Polls every 10 ms for up to 3 s, ten times the configured 300 ms restart.
        const auto deadline = Clock::now() + 3s;
        while (unit.Restarting() && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
        ASSERT_FALSE(unit.Restarting());
        ASSERT_TRUE(protocol->Identify(*port, settings));
        ASSERT_TRUE(protocol->ReadParameterBlock(*port, settings));
        EXPECT_EQ(settings.volume[0], c.volumeAfter);
        EXPECT_EQ(unit.Memory(sim::MemoryCopy::Saved)[sim::Address(0, sim::rec::kVolume)], c.savedVolume);
    }
}

TEST_F(SimOverLink, AutoEqRunStreamsFramesAndWalksTheStatusesToSynced)
{
    Unit unit(Quick());
    ASSERT_TRUE(unit.Start());
    Attach(unit);
    // Preset 2 is selected so the run works on column 2, whose EQ is compared before and after.
    ASSERT_TRUE(protocol->SendPresetSelect(*port, 2));
    ASSERT_TRUE(protocol->ReadParameterBlock(*port, settings));
    const EqSet factoryEq = settings.eq[2];

    ASSERT_TRUE(protocol->SendModeCommand(*port, LiveMode::AutoEq));
    std::vector<int> statuses;
    std::array<std::int32_t, kFrameValueCount> values{};
    // Each half of the run is one frame, one block read and one status, in the order the program
    // uses; ten halves walk the statuses through to the last code.
    for (int half = 0; half < 10; ++half) {
        ASSERT_TRUE(protocol->ReadMeasurementFrame(*port, values)) << half;
        EXPECT_GE(*std::min_element(values.begin(), values.end()), 1);
        EXPECT_LE(*std::max_element(values.begin(), values.end()), 128);  // never an overload
        ASSERT_TRUE(protocol->ReadParameterBlock(*port, settings)) << half;
        int code = -100;
        ASSERT_TRUE(protocol->GetStatus(*port, code)) << half;
        statuses.push_back(code);
    }
    EXPECT_EQ(statuses, (std::vector<int>{0, 2, 3, 4, 5, 6, 6, 6, 6, 1}));
    // The program's settings reads show the unit's new EQ.
    EXPECT_NE(settings.eq[2], factoryEq);
    ExpectSettingsMatchMemory(settings, unit.Memory());

    // Leaving the mode sends "#MQ$", after which the unit must be in no run mode.
    ASSERT_TRUE(protocol->SendModeCommand(*port, LiveMode::None));
    ASSERT_TRUE(unit.WaitForCommand("#MQ$", 2s));
    EXPECT_EQ(unit.Mode(), sim::RunMode::None);
    // The frame sent after the last status was cut; the line falls quiet.
    std::uint8_t rest[600];
    // The first read drains whatever was already on the line; the second must find nothing,
    // because the frame in progress was cut.
    port->ReceiveBytes(rest, sizeof rest);
    EXPECT_EQ(port->ReceiveBytes(rest, sizeof rest), 0);
}

TEST_F(SimOverLink, PacedFramesArriveInTwoReadsAndAreJoined)
{
    sim::Options o = Quick();
    o.paced = true;
    Unit unit(o);
    ASSERT_TRUE(unit.Start());
    Attach(unit, LinkTiming{});
    ASSERT_TRUE(protocol->SendModeCommand(*port, LiveMode::Manual));
    std::array<std::int32_t, kFrameValueCount> values{};
    const auto t0 = Clock::now();
    ASSERT_TRUE(protocol->ReadMeasurementFrame(*port, values));
    // 498 bytes at 960 bytes per second take about 519 ms, longer than the 500 ms read window, so
    // the frame can only come in two reads joined together.
    EXPECT_GE(Clock::now() - t0, 500ms);  // longer than one read window
    // The frame is whole: every value came from the unit, which never sends 0.
    EXPECT_GE(*std::min_element(values.begin(), values.end()), 1);
    ASSERT_TRUE(protocol->WriteParameterBlock(*port, settings));
    int code = -1;
    ASSERT_TRUE(protocol->GetStatus(*port, code));
    EXPECT_EQ(code, sim::status::kSynced);
    ASSERT_TRUE(protocol->ReadMeasurementFrame(*port, values));
    // The second frame was read without any wait on an empty line.
    EXPECT_EQ(protocol->State().emptyWaitCount, 0);
}

enum class Step { Identify, ReadBlock, StartAuto, Frame, Status };

// Runs one exchange and reports only whether it succeeded; the frame values and status code are
// thrown away.
bool RunStep(Step step, DeviceProtocol& protocol, SerialPort& port, DeviceSettings& settings)
{
    std::array<std::int32_t, kFrameValueCount> values{};
    int code = 0;
    switch (step) {
    case Step::Identify: return protocol.Identify(port, settings);
    case Step::ReadBlock: return protocol.ReadParameterBlock(port, settings);
    case Step::StartAuto: return protocol.SendModeCommand(port, LiveMode::AutoEq);
    case Step::Frame: return protocol.ReadMeasurementFrame(port, values);
    case Step::Status: return protocol.GetStatus(port, code);
    }
    return false;
}

TEST_F(SimOverLink, EachFaultEndsInAFailedExchangeNotAHang)
{
    struct Case {
        const char* name;
        std::function<void(VirtualSubwoofer&)> fault;
        std::vector<Step> succeed;  // these still work
        Step fails;                 // and this one fails
    };
    const Case cases[] = {
        {"silent", [](VirtualSubwoofer& u) { u.SetSilent(true); }, {}, Step::Identify},
        {"short identity", [](VirtualSubwoofer& u) { u.SetShortReply("SN"); }, {}, Step::Identify},
        {"identity framing", [](VirtualSubwoofer& u) { u.SetBadFraming("SN"); }, {}, Step::Identify},
        {"short block", [](VirtualSubwoofer& u) { u.SetShortReply("DP", 300); }, {Step::Identify}, Step::ReadBlock},
        {"block framing", [](VirtualSubwoofer& u) { u.SetBadFraming("DP", 230); }, {Step::Identify}, Step::ReadBlock},
        {"noise", [](VirtualSubwoofer& u) { u.SetNoise(3); }, {Step::Identify}, Step::ReadBlock},
        {"two-byte status",
         [](VirtualSubwoofer& u) { u.SetShortStatus(true); },
         {Step::StartAuto, Step::Frame, Step::ReadBlock},
         Step::Status},
        {"pause in a frame",
         [](VirtualSubwoofer& u) { u.SetFramePause(1500ms); },
         {Step::StartAuto, Step::Frame},
         Step::ReadBlock},
        {"unplug after commands",
         [](VirtualSubwoofer& u) { u.UnplugAfterCommands(2); },
         {Step::Identify},
         Step::ReadBlock},
        {"unplug in a run",
         [](VirtualSubwoofer& u) { u.UnplugAfterCommands(4); },
         {Step::StartAuto, Step::Frame, Step::ReadBlock},
         Step::Status},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Unit unit(Quick());
        ASSERT_TRUE(unit.Start());
        Attach(unit);
        // Each case starts from a fresh unit and default settings; the fault is set after the port
        // is open, so opening itself is never affected.
        ApplyDefaults(settings);
        c.fault(unit);
        for (Step s : c.succeed) ASSERT_TRUE(RunStep(s, *protocol, *port, settings));
        const DeviceSettings settingsBefore = settings;
        const BlockTemplate templateBefore = protocol->State().blockTemplate;
        const auto t0 = Clock::now();
        // The failing step must come back false within 3 s rather than hang.
        EXPECT_FALSE(RunStep(c.fails, *protocol, *port, settings));
        EXPECT_LT(Clock::now() - t0, 3s);
        // A failed block read must leave both the decoded settings and the kept block template
        // exactly as they were.
        if (c.fails == Step::ReadBlock) {
            EXPECT_EQ(settings, settingsBefore);
            EXPECT_EQ(protocol->State().blockTemplate, templateBefore);
        }
    }
}

TEST_F(SimOverLink, UnpluggedPortFailsAtOnceAndTheUnitComesBackAtItsPath)
{
    Unit unit(Quick());
    ASSERT_TRUE(unit.Start());
    Attach(unit, LinkTiming{});
    ASSERT_TRUE(protocol->Identify(*port, settings));

    // The unit unplugs itself 100 ms later; the 300 ms sleep leaves room for that to happen.
    unit.UnplugAfter(100ms);
    std::this_thread::sleep_for(300ms);
    ASSERT_FALSE(unit.Plugged());
    auto t0 = Clock::now();
    EXPECT_FALSE(protocol->Identify(*port, settings));
    // Under 400 ms is shorter than the default 500 ms read window, so the failure came from the
    // lost port, not from a read timing out.
    EXPECT_LT(Clock::now() - t0, 400ms);  // gone is told at once, not after a read window
    port->Close();
    EXPECT_FALSE(port->Open(0));
    // With the unit gone its path is gone too, so reopening reports NoSuchPort.
    EXPECT_EQ(port->LastOpenFailure().error, PortOpenError::NoSuchPort);

    // Plugging back restores the same path, so Open(0) reaches the unit again without a new scan.
    ASSERT_TRUE(unit.Plug());
    ASSERT_TRUE(port->Open(0));
    EXPECT_TRUE(protocol->Identify(*port, settings));
    EXPECT_TRUE(protocol->ReadParameterBlock(*port, settings));
}

TEST_F(SimOverLink, WithoutMicrophoneTheStatusAsksForIt)
{
    Unit unit(Quick());
    // With no microphone the self-EQ run hears only the noise floor, so frame values stay at 3 or
    // below and every status asks for the microphone.
    unit.SetMicrophone(false);
    ASSERT_TRUE(unit.Start());
    Attach(unit);
    ASSERT_TRUE(protocol->SendModeCommand(*port, LiveMode::SelfEq));
    std::array<std::int32_t, kFrameValueCount> values{};
    for (int half = 0; half < 3; ++half) {
        ASSERT_TRUE(protocol->ReadMeasurementFrame(*port, values));
        EXPECT_LE(*std::max_element(values.begin(), values.end()), 3);  // silence
        ASSERT_TRUE(protocol->ReadParameterBlock(*port, settings));
        int code = 0;
        ASSERT_TRUE(protocol->GetStatus(*port, code));
        EXPECT_EQ(code, sim::status::kNoMicrophone);
    }
}

}  // namespace
