// vizo as a program against a misbehaving unit: unplugged half-way through
// a read or a write, garbage, floods and short replies, a silent port before
// the real one, a unit that stays deaf long after "#XS$". Each case ends
// with a clear message and the right exit code, never a hang, and the
// program's CPU time (counted by the kernel, so a loaded machine cannot make
// it fail) stays far below what a loop spinning on a dead line would use.

#include "vizo_fixture.h"
#include "vizo_process.h"

#include <thread>

#include "model/preset_file.h"
#include "sim/memory_image.h"
#include "support/process_usage.h"

namespace {

using namespace std::chrono_literals;

// A run below uses a few hundredths of a second of CPU time (a few tenths
// under the sanitizers); each waits through read windows of half a second
// or a unit deaf for seconds, which a loop spinning on the line would fill.
constexpr double kCpuLimitSeconds = 0.5;
// Peak memory of a run against a faulty unit, beyond that of a clean read.
constexpr long kGrowthLimitKb = 16 * 1024;

int UnitVolume(const sim::VirtualSubwoofer& unit, int column, sim::MemoryCopy copy = sim::MemoryCopy::Working)
{
    return unit.Memory(copy)[sim::Address(column, sim::rec::kVolume)];
}

class VizoFaults : public VizoOnUnit {
protected:
    Ended Run(const std::vector<std::string>& args, std::chrono::milliseconds timeout = 30s)
    {
        std::vector<std::string> withPort = args;
        withPort.push_back("--port");
        withPort.push_back(unit->LinkPath());
        return Finish(Spawn(withPort), timeout);
    }

    // A preset file of the unit as it is, with the volumes of column 1
    // (in the block's first page) and column 5 (in its second) changed.
    std::string FileWithTwoPagesChanged(int first, int second)
    {
        const VizoResult saved = Vizo({"read", "-o", File("unit.qsp")}, true);
        EXPECT_EQ(saved.code, 0) << saved.err;
        DeviceSettings s{};
        PresetResponse response{};
        ParsePresetText(Read("unit.qsp"), s, response);
        s.volume[1] = static_cast<std::uint16_t>(first);
        s.volume[5] = static_cast<std::uint16_t>(second);
        Write("changed.qsp", FormatPresetFile(s, response));
        return File("changed.qsp");
    }
};

TEST_F(VizoFaults, BadRepliesAndALostUnitEndAReadWithExit1)
{
    const Ended clean = Run({"read"});
    ASSERT_EQ(clean.code, 0) << clean.err;
    ASSERT_GT(clean.peakKb, 0);
    const std::string lost = "vizo: no unit answered on " + unit->LinkPath() + "\n";
    // A unit that identified itself did answer: it is its block that failed.
    const std::string unread = "vizo: the unit on " + unit->LinkPath() +
                               " (QS-KC+, serial A12345678) answered but its settings could not be read\n";

    struct Case {
        const char* name;
        std::function<void(sim::VirtualSubwoofer&)> fault;
        const std::string& err;
    };
    const Case cases[] = {
        {"silent", [](sim::VirtualSubwoofer& u) { u.SetSilent(true); }, lost},
        {"unplugged after the identity", [](sim::VirtualSubwoofer& u) { u.UnplugAfterCommands(2); }, unread},
        {"identity misframed", [](sim::VirtualSubwoofer& u) { u.SetBadFraming("#SN$"); }, lost},
        {"identity short", [](sim::VirtualSubwoofer& u) { u.SetShortReply("#SN$", 5); }, lost},
        {"block one byte short", [](sim::VirtualSubwoofer& u) { u.SetShortReply("#DP$"); }, unread},
        {"block misframed", [](sim::VirtualSubwoofer& u) { u.SetBadFraming("#DP$"); }, unread},
        {"block cut after 3 bytes", [](sim::VirtualSubwoofer& u) { u.SetShortReply("#DP$", 3); }, unread},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unit->ClearFaults();
        c.fault(*unit);
        const Ended e = Run({"read"});
        EXPECT_EQ(e.code, 1);
        EXPECT_EQ(e.err, c.err);
        EXPECT_EQ(e.out, "");
        EXPECT_LT(e.cpuSeconds, kCpuLimitSeconds);
        EXPECT_LT(e.peakKb, clean.peakKb + kGrowthLimitKb);
        if (!unit->Plugged()) {
            ASSERT_TRUE(unit->Plug());
        }
    }
}

TEST_F(VizoFaults, StrayBytesAfterEveryReplyNeverGiveAWrongTable)
{
    const Ended clean = Run({"read"});
    ASSERT_EQ(clean.code, 0) << clean.err;
    ASSERT_GT(clean.peakKb, 0);
    for (const int noise : {40, 1000}) {
        SCOPED_TRACE(noise);
        unit->SetNoise(noise);
        const Ended e = Run({"read"});
        // Stray bytes may spoil the exchange they precede, never its data:
        // either the unit's table or a failure of the identity or the block.
        if (e.code == 0)
            EXPECT_EQ(e.out, clean.out);
        else
            EXPECT_TRUE(e.err == "vizo: no unit answered on " + unit->LinkPath() + "\n" ||
                        e.err == "vizo: the unit on " + unit->LinkPath() +
                                     " (QS-KC+, serial A12345678) answered but its settings could not be read\n")
                << e.err;
        EXPECT_NE(e.code, -1);
        EXPECT_LT(e.cpuSeconds, kCpuLimitSeconds);
        EXPECT_LT(e.peakKb, clean.peakKb + kGrowthLimitKb);
    }
}

TEST_F(VizoFaults, SilentPortBeforeTheUnitIsPassedOver)
{
    // port0 (the fixture's unit) is silent; port1 is a unit that answers.
    unit->SetSilent(true);
    sim::Options o = UnitOptions();
    o.linkPath = File("port1");
    o.serial = "B00000001";
    sim::VirtualSubwoofer real(o);
    ASSERT_TRUE(real.Start()) << real.Error();

    const Ended e = Finish(Spawn({"read", "--json"}, dir + "/port%d"), 30s);
    EXPECT_EQ(e.code, 0) << e.err;
    EXPECT_NE(e.out.find("\"serial\": \"B00000001\""), std::string::npos) << e.out;
    // The silent port was asked once, and left after its read window.
    EXPECT_EQ(unit->CommandCount("#SN$"), 1u);
    EXPECT_EQ(unit->WireLog().size(), 1u);
    EXPECT_LT(e.cpuSeconds, kCpuLimitSeconds);
}

TEST_F(VizoFaults, WriteCutAfterPageOneIsReportedAndTheNextConnectionRecovers)
{
    const int before1 = UnitVolume(*unit, 1), before5 = UnitVolume(*unit, 5);
    const int want1 = before1 == 44 ? 45 : 44, want5 = before5 == 33 ? 34 : 33;
    const std::string file = FileWithTwoPagesChanged(want1, want5);
    const auto saved = unit->Memory(sim::MemoryCopy::Saved);
    unit->ClearWireLog();
    // Identity, block, page 1: then the cable is pulled; back after a second.
    unit->UnplugAfterCommands(3);
    unit->SetReplugAfter(1000ms);

    Ended e = Run({"write", file});
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.err, "vizo: the write to the unit on " + unit->LinkPath() +
                         " failed; the unit may now hold part of the new settings in its working memory, not saved: "
                         "write again with \"vizo write\", or restart the unit to bring back its saved settings\n");
    EXPECT_EQ(e.out, "");
    EXPECT_LT(e.cpuSeconds, kCpuLimitSeconds);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"#SN$", "#DP$", "#<"}));
    // Nothing was saved; the unit's working copy holds page 1 only.
    EXPECT_TRUE(unit->Memory(sim::MemoryCopy::Saved) == saved);
    EXPECT_EQ(UnitVolume(*unit, 1), want1);
    EXPECT_EQ(UnitVolume(*unit, 5), before5);

    // The next connection reads the unit as it is, and writing again
    // completes the job.
    const auto replugged = std::chrono::steady_clock::now() + 10s;
    while (!unit->Plugged() && std::chrono::steady_clock::now() < replugged) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(unit->Plugged());
    unit->ClearFaults();
    e = Run({"read"});
    ASSERT_EQ(e.code, 0) << e.err;
    EXPECT_EQ(TableRow(e.out, "Volume").at(1), std::to_string(want1)) << e.out;
    EXPECT_EQ(TableRow(e.out, "Volume").at(5), std::to_string(before5)) << e.out;
    e = Run({"write", file});
    EXPECT_EQ(e.code, 0) << e.err;
    EXPECT_NE(e.out.find("and saved; every value read back as written."), std::string::npos) << e.out;
    EXPECT_EQ(UnitVolume(*unit, 5, sim::MemoryCopy::Saved), want5);
}

TEST_F(VizoFaults, AUnitDeafLongAfterTheSaveIsWaitedForWithoutGrowth)
{
    const std::string file = FileWithTwoPagesChanged(40, 41);
    unit->SetRestartTime(6000ms);
    unit->ClearWireLog();
    std::vector<std::string> args = {"write", file, "--port", unit->LinkPath()};
    const Child child = Spawn(args);
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(unit->WaitForCommand("#XS$", 20s));
    // vizo tries to connect again every half second while the unit is deaf:
    // each try leaves no descriptor or thread behind.
    std::this_thread::sleep_for(1500ms);
    const ProcessUsage early = UsageOf(child.pid);
    std::this_thread::sleep_for(3000ms);
    const ProcessUsage late = UsageOf(child.pid);
    const Ended e = Finish(child, 30s);
    EXPECT_EQ(e.code, 0) << e.err;
    EXPECT_NE(e.out.find("and saved; every value read back as written."), std::string::npos) << e.out;
    EXPECT_GE(unit->CommandCount("#SN$"), 4u);
    EXPECT_GT(early.descriptors, 0);
    EXPECT_EQ(late.descriptors, early.descriptors);
    EXPECT_EQ(late.threads, early.threads);
    EXPECT_LT(e.cpuSeconds, kCpuLimitSeconds);
}

TEST_F(VizoFaults, AUnitLostInAMeasureRunIsExit1)
{
    unit->UnplugAfterCommands(8);
    const Ended e = Run({"measure", "--mode", "auto", "--cycles", "5"});
    EXPECT_EQ(e.code, 1);
    EXPECT_NE(e.err.find("vizo: the unit on " + unit->LinkPath() + " stopped answering during the run"),
              std::string::npos)
        << e.err;
    EXPECT_LT(e.cpuSeconds, kCpuLimitSeconds);
}

}  // namespace
