// vizo as a program against a misbehaving unit: unplugged half-way through
// a read or a write, garbage, floods and short replies, a silent port before
// the real one, a unit that stays deaf long after "#XS$". Each case ends
// with a clear message and the right exit code, never a hang, and the
// program's CPU time (counted by the kernel, so a loaded machine cannot make
// it fail) stays far below what a loop spinning on a dead line would use.

#include "vizo_fixture.h"
#include "vizo_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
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
    std::string ReadFile(const std::filesystem::path& path) const
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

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
        if (e.code == 0) {
            EXPECT_EQ(e.out, clean.out);
        } else {
            EXPECT_TRUE(e.err == "vizo: no unit answered on " + unit->LinkPath() + "\n" ||
                        e.err == "vizo: the unit on " + unit->LinkPath() +
                                     " (QS-KC+, serial A12345678) answered but its settings could not be read\n")
                << e.err;
        }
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

// Where the cable is pulled: after page 1 (between the pages), after
// page 2 (between the block and its read-back), after the read-back's
// "#DP$" (before its reply, so before "#XS$").
struct PulledCable {
    const char* name;
    std::function<void(sim::VirtualSubwoofer&)> fault;
    std::vector<std::string> firstTry;  // what reached the unit before it went
    const char* phase;                  // as the message names it
};

std::vector<PulledCable> PulledCables()
{
    return {
        {"after page 1",
         [](sim::VirtualSubwoofer& u) { u.UnplugAfterPages(1); },
         {"#SN$", "#DP$", "#<"},
         "sending the settings"},
        {"after page 2",
         [](sim::VirtualSubwoofer& u) { u.UnplugAfterPages(2); },
         {"#SN$", "#DP$", "#<", "#<"},
         "reading them back"},
        {"before the read-back's reply",
         [](sim::VirtualSubwoofer& u) { u.UnplugAfterCommands(5); },
         {"#SN$", "#DP$", "#<", "#<", "#DP$"},
         "reading them back"},
    };
}

TEST_F(VizoFaults, APulledCableIsConnectedAgainAndTheWholeWriteMadeOnOneUnbrokenConnection)
{
    const int before1 = UnitVolume(*unit, 1), before5 = UnitVolume(*unit, 5);
    const int want1 = before1 == 44 ? 45 : 44, want5 = before5 == 33 ? 34 : 33;
    const std::string file = FileWithTwoPagesChanged(want1, want5);
    for (const PulledCable& c : PulledCables()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(unit->Plugged());
        unit->LoadMemory(sim::FactoryImage());
        unit->ClearWireLog();
        std::filesystem::remove_all(DataHome());
        c.fault(*unit);
        unit->SetReplugAfter(300ms);

        const Ended e = Run({"write", file});
        EXPECT_EQ(e.code, 0) << e.err;
        EXPECT_EQ(e.err, "vizo: the link to the unit on " + unit->LinkPath() + " was lost while " + c.phase +
                             " (the port hung up); connecting again (attempt 2 of 3) ...\n");
        EXPECT_NE(e.out.find("every byte of the block read back as written from the unit's working memory, then "
                             "\"#XS$\" (save) was sent."),
                  std::string::npos)
            << e.out;
        EXPECT_LT(e.cpuSeconds, kCpuLimitSeconds);
        // The first try, then the whole write once more after a new
        // connection: the block, its read-back and "#XS$" with nothing in
        // between, then the read after the restart.
        std::vector<std::string> expected = c.firstTry;
        for (const char* command : {"#SN$", "#DP$", "#<", "#<", "#DP$", "#XS$", "#SN$", "#DP$"})
            expected.push_back(command);
        EXPECT_EQ(OneIdentifyPerConnection(Commands()), expected);
        EXPECT_EQ(UnitVolume(*unit, 1, sim::MemoryCopy::Saved), want1);
        EXPECT_EQ(UnitVolume(*unit, 5, sim::MemoryCopy::Saved), want5);
        // One backup, of the unit before the first try; not of the half
        // written state the second try found.
        const auto backups = Backups();
        ASSERT_EQ(backups.size(), 1u);
        DeviceSettings kept{};
        PresetResponse response{};
        ParsePresetText(ReadFile(backups[0]), kept, response);
        EXPECT_EQ(kept.volume[1], before1);
        EXPECT_EQ(kept.volume[5], before5);
    }
}

TEST_F(VizoFaults, APulledCableThatStaysOutIsExit1SayingWhatTheUnitMayHoldAndNothingIsSaved)
{
    const int before5 = UnitVolume(*unit, 5);
    const int want1 = UnitVolume(*unit, 1) == 44 ? 45 : 44, want5 = before5 == 33 ? 34 : 33;
    const std::string file = FileWithTwoPagesChanged(want1, want5);
    const auto saved = unit->Memory(sim::MemoryCopy::Saved);
    reconnectWait = 600ms;
    const std::string port = unit->LinkPath();
    const std::string putRight =
        "write again with \"vizo write\", or restart the unit to bring back its saved settings\n";
    for (const PulledCable& c : PulledCables()) {
        SCOPED_TRACE(c.name);
        if (!unit->Plugged()) {
            ASSERT_TRUE(unit->Plug());
        }
        unit->LoadMemory(sim::FactoryImage());
        unit->ClearWireLog();
        c.fault(*unit);
        const auto start = std::chrono::steady_clock::now();
        const VizoResult r = Vizo({"write", file}, true);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        const std::string lost = "vizo: the link to the unit on " + port + " was lost while " + c.phase +
                                 " (the port hung up); connecting again (attempt 2 of 3) ...\n";
        const std::string why = "the port hung up, and it did not answer again";
        const std::string last =
            std::string(c.phase) == "sending the settings"
                ? "vizo: the write to the unit on " + port + " failed (" + why +
                      "); nothing was saved, but the unit may now hold part of the new settings in its working "
                      "memory: " +
                      putRight
                : "vizo: the unit on " + port + " did not give the settings back after the write (" + why +
                      "); nothing was saved, but its working memory may hold the new settings: " + putRight;
        EXPECT_EQ(r.err, lost + last);
        EXPECT_EQ(Commands(), c.firstTry);
        EXPECT_TRUE(unit->Memory(sim::MemoryCopy::Saved) == saved);
        EXPECT_EQ(UnitVolume(*unit, 1), want1) << "page 1 took effect";
    }
}

TEST_F(VizoFaults, AUnitThatDoesNotKeepAByteGetsNoSaveCommand)
{
    const int before2 = UnitVolume(*unit, 2);
    const std::string file = FileWithTwoPagesChanged(UnitVolume(*unit, 1), UnitVolume(*unit, 5));
    DeviceSettings s{};
    PresetResponse response{};
    ParsePresetText(Read("changed.qsp"), s, response);
    s.volume[2] = static_cast<std::uint16_t>(before2 + 1);
    Write("changed.qsp", FormatPresetFile(s, response));
    const auto saved = unit->Memory(sim::MemoryCopy::Saved);
    unit->SetUnkeptAddress(sim::Address(2, sim::rec::kVolume));
    unit->ClearWireLog();

    const Ended e = Run({"write", file});
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.out, "Wrote " + file + " to QS-KC+ A12345678 on " + unit->LinkPath() +
                         ", but the unit gave back other values (written -> read back):\n  2 - Rock, Volume: " +
                         std::to_string(before2 + 1) + " -> " + std::to_string(before2) + "\n");
    EXPECT_EQ(e.err, "vizo: 1 value did not come back as written, so \"#XS$\" was not sent and nothing was saved; "
                     "the unit's working memory now holds part of the new settings: restart the unit to bring back "
                     "its saved settings\n");
    EXPECT_EQ(Commands(), (std::vector<std::string>{"#SN$", "#DP$", "#<", "#<", "#DP$"}));
    EXPECT_TRUE(unit->Memory(sim::MemoryCopy::Saved) == saved);
}

TEST_F(VizoFaults, AStoppedLineEndsEveryWritePhaseWithinSeconds)
{
    const std::string file = FileWithTwoPagesChanged(40, 41);
    // The line stops the moment the command that begins the phase has
    // arrived (the unit does it, so no later byte of vizo's slips through
    // however late this thread runs): the connection's read (before the
    // block), the first page (between the pages), the verifying read
    // (before "#XS$").
    struct Case {
        const char* after;
        std::size_t count;
        const char* said;
    };
    const Case cases[] = {
        {"#DP$", 1, "(the line stopped taking bytes); nothing was saved, but the unit may now hold part"},
        {"#<", 1, "(the line stopped taking bytes); nothing was saved, but the unit may now hold part"},
        {"#DP$", 2, "\"#XS$\" did not reach the unit on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.after) + " " + std::to_string(c.count));
        unit->ClearWireLog();
        unit->LoadMemory(sim::FactoryImage());
        const auto saved = unit->Memory(sim::MemoryCopy::Saved);
        // The unit stops the line at the next such command: for a later one,
        // it is told once the ones before it are through.
        if (c.count == 1) unit->StopLineAt(c.after);
        const Child child = Spawn({"write", file, "--port", unit->LinkPath()});
        ASSERT_GT(child.pid, 0);
        if (c.count > 1) {
            ASSERT_TRUE(unit->WaitForCommand(c.after, 20s, c.count - 1));
            unit->StopLineAt(c.after);
        }
        ASSERT_TRUE(unit->WaitForCommand(c.after, 20s, c.count));
        const auto stopped = std::chrono::steady_clock::now();
        const Ended e = Finish(child, 60s);
        // Within seconds: it needs the link's stall failure (3 s); the bound
        // is several times that, for a loaded machine.
        EXPECT_LT(std::chrono::steady_clock::now() - stopped, 20s);
        unit->SetLineStopped(false);
        // Nothing came after the command the line stopped at.
        ASSERT_FALSE(unit->WireLog().empty());
        EXPECT_EQ(unit->WireLog().back().bytes.compare(0, std::string(c.after).size(), c.after), 0);
        EXPECT_EQ(e.code, 1);
        EXPECT_NE(e.err.find(c.said), std::string::npos) << e.err;
        EXPECT_NE(e.err.find("(the line stopped taking bytes); nothing was saved"), std::string::npos) << e.err;
        EXPECT_EQ(unit->CommandCount("#XS$"), 0u);
        EXPECT_EQ(unit->StrayBytes(), 0u) << "no command went out cut short";
        EXPECT_TRUE(unit->Memory(sim::MemoryCopy::Saved) == saved);
        EXPECT_LT(e.cpuSeconds, kCpuLimitSeconds);
    }
}

// Every command that talks to the unit, with the line stopping as its own
// command would go out (the connection's "#SN$" and "#DP$" are through):
// each ends within seconds of the last byte moved, as a failure of the
// unit, and sends nothing cut short.
TEST_F(VizoFaults, AStoppedLineEndsEveryCommandWithinSeconds)
{
    struct Case {
        std::vector<std::string> args;
        int bytesBefore;  // what goes out before the line stops
        int code = 1;     // diff's trouble is 2 (1 says the two differ)
    };
    const Case cases[] = {
        {{"read"}, 4},         {{"diff", "--device", File("unit.qsp")}, 4, 2},
        {{"volume", "20"}, 8}, {{"preset", "2"}, 8},
        {{"mute"}, 8},         {{"measure", "--mode", "auto"}, 8},
    };
    ASSERT_EQ(Vizo({"read", "-o", File("unit.qsp")}, true).code, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        unit->ClearFaults();
        unit->ClearWireLog();
        // Far longer than any of the waits.
        unit->StallAtByte(c.bytesBefore, 60s);
        const auto started = std::chrono::steady_clock::now();
        const Ended e = Run(c.args);
        const auto took = std::chrono::steady_clock::now() - started;
        unit->ClearFaults();
        // The quiet limit is 3 s; a wait that outlasts it takes 10 s or more.
        EXPECT_LT(took, 7s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
        EXPECT_EQ(e.code, c.code) << e.out << e.err;
        EXPECT_NE(e.err.find("vizo: the unit on " + unit->LinkPath()), std::string::npos) << e.err;
        EXPECT_EQ(unit->StrayBytes(), 0u) << "no command went out cut short";
        EXPECT_LT(e.cpuSeconds, kCpuLimitSeconds);
    }
}

// A line that stops taking bytes as the second page begins, for longer
// than a byte's window: the page is not sent without its head (the unit
// would take its payload for commands), nothing more goes out on that
// connection, and nothing is saved.
TEST_F(VizoFaults, ALineThatStallsAtAPageSendsNoneOfItAndNothingIsSaved)
{
    const std::string file = FileWithTwoPagesChanged(40, 41);
    const auto saved = unit->Memory(sim::MemoryCopy::Saved);
    unit->ClearWireLog();
    // "#SN$" and "#DP$" of the connection, then page 1.
    unit->StallAtByte(4 + 4 + 228, 1600ms);
    const VizoResult r = Vizo({"write", file}, true);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "vizo: the write to the unit on " + unit->LinkPath() +
                         " failed (the line stopped taking bytes); nothing was saved, but the unit may now hold part "
                         "of the new settings in its working memory: write again with \"vizo write\", or restart "
                         "the unit to bring back its saved settings\n");
    std::this_thread::sleep_for(2000ms);  // past the stall: anything queued would have arrived
    EXPECT_EQ(Commands(), (std::vector<std::string>{"#SN$", "#DP$", "#<"}));
    EXPECT_EQ(unit->StrayBytes(), 0u);
    EXPECT_TRUE(unit->Memory(sim::MemoryCopy::Saved) == saved);
}

// A byte lost on the line in the second page: the unit takes the rest of
// it, and the "#" of the verifying read, for the page, and never answers
// that read. Nothing was checked, so no "#XS$": the write is made again on
// a new connection, and only that one is saved.
TEST_F(VizoFaults, ALostByteIsNeverSavedAndTheWriteIsMadeAgain)
{
    const int want1 = UnitVolume(*unit, 1) == 44 ? 45 : 44, want5 = UnitVolume(*unit, 5) == 33 ? 34 : 33;
    const std::string file = FileWithTwoPagesChanged(want1, want5);
    unit->ClearWireLog();
    unit->LoseByte(4 + 4 + 228 + 100);
    const VizoResult r = Vizo({"write", file}, true);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "vizo: the link to the unit on " + unit->LinkPath() +
                         " was lost while reading them back (the unit did not answer in time); connecting again "
                         "(attempt 2 of 3) ...\n");
    const std::vector<std::string> commands = OneIdentifyPerConnection(Commands());
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "#XS$"), 1);
    // The one "#XS$" follows the write of the second connection, checked.
    const std::vector<std::string> tail = {"#SN$", "#DP$", "#<", "#<", "#DP$", "#XS$", "#SN$", "#DP$"};
    ASSERT_GE(commands.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(commands.end() - static_cast<long>(tail.size()), commands.end()), tail);
    EXPECT_EQ(UnitVolume(*unit, 1, sim::MemoryCopy::Saved), want1);
    EXPECT_EQ(UnitVolume(*unit, 5, sim::MemoryCopy::Saved), want5);
}

// A unit that does not keep a byte no setting uses (its own area): named
// by its place in the block, and no "#XS$".
TEST_F(VizoFaults, AByteOutsideTheSettingsThatIsNotKeptIsNamedAndNothingIsSaved)
{
    const std::string file = FileWithTwoPagesChanged(40, 41);
    const auto saved = unit->Memory(sim::MemoryCopy::Saved);
    const std::uint8_t own = unit->Memory()[sim::kColumnAreaSize];
    const std::uint8_t other = own == 0x11 ? 0x12 : 0x11;
    unit->SetUnkeptAddress(sim::kColumnAreaSize, other);
    unit->ClearWireLog();
    const VizoResult r = Vizo({"write", file}, true);
    EXPECT_EQ(r.code, 1);
    char line[128];
    std::snprintf(line, sizeof line, "  byte 391 of the block (memory address 384, no setting): 0x%02X -> 0x%02X\n",
                  own, other);
    EXPECT_EQ(r.out, "Wrote " + file + " to QS-KC+ A12345678 on " + unit->LinkPath() +
                         ", but the unit gave back other values (written -> read back):\n" + line);
    EXPECT_EQ(r.err, "vizo: 1 byte outside the settings did not come back as written, so \"#XS$\" was not sent and "
                     "nothing was saved; the unit's working memory now holds part of the new settings: restart the "
                     "unit to bring back its saved settings\n");
    EXPECT_EQ(Commands(), (std::vector<std::string>{"#SN$", "#DP$", "#<", "#<", "#DP$"}));
    EXPECT_TRUE(unit->Memory(sim::MemoryCopy::Saved) == saved);
}

// Back after a pulled cable but silent: the write ends within seconds of
// the last byte the unit sent, not after the whole wait for a port to
// come back.
TEST_F(VizoFaults, AUnitBackButSilentAfterADropIsGivenUpWithinSeconds)
{
    const std::string file = FileWithTwoPagesChanged(40, 41);
    const auto saved = unit->Memory(sim::MemoryCopy::Saved);
    unit->UnplugAfterPages(2);
    unit->SetReplugAfter(200ms);
    const Child child = Spawn({"write", file, "--port", unit->LinkPath()});
    ASSERT_GT(child.pid, 0);
    for (int i = 0; i < 2000 && unit->Plugged(); ++i) std::this_thread::sleep_for(5ms);
    ASSERT_FALSE(unit->Plugged());
    unit->SetSilent(true);
    const auto dropped = std::chrono::steady_clock::now();
    const Ended e = Finish(child, 30s);
    const auto took = std::chrono::steady_clock::now() - dropped;
    // About 3 s after the port came back; the wait for a port that is gone
    // is 10 s.
    EXPECT_LT(took, 7s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_EQ(e.code, 1);
    EXPECT_NE(e.err.find("(the port hung up, and it did not answer again); nothing was saved"), std::string::npos)
        << e.err;
    EXPECT_GE(unit->CommandCount("#SN$"), 2u) << "it was asked again once it was back";
    EXPECT_EQ(unit->CommandCount("#XS$"), 0u);
    EXPECT_TRUE(unit->Memory(sim::MemoryCopy::Saved) == saved);
    EXPECT_LT(e.cpuSeconds, kCpuLimitSeconds);
}

TEST_F(VizoFaults, CtrlCDuringAWriteEndsItWithinASecondAndNothingIsSaved)
{
    const std::string file = FileWithTwoPagesChanged(40, 41);
    // In the block, and in the wait between its read-back and "#XS$".
    for (const auto& [command, count] : {std::pair<const char*, std::size_t>{"#<", 1}, {"#DP$", 2}}) {
        SCOPED_TRACE(command);
        unit->ClearWireLog();
        unit->LoadMemory(sim::FactoryImage());
        const auto saved = unit->Memory(sim::MemoryCopy::Saved);
        const Child child = Spawn({"write", file, "--port", unit->LinkPath()});
        ASSERT_GT(child.pid, 0);
        ASSERT_TRUE(unit->WaitForCommand(command, 20s, count));
        const auto signalled = std::chrono::steady_clock::now();
        kill(child.pid, SIGINT);
        const Ended e = Finish(child, 10s);
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, 1000ms);
        EXPECT_EQ(e.code, 1);
        EXPECT_NE(e.err.find("(interrupted); nothing was saved"), std::string::npos) << e.err;
        std::this_thread::sleep_for(2500ms);  // past the time "#XS$" would have come
        EXPECT_EQ(unit->CommandCount("#XS$"), 0u);
        EXPECT_TRUE(unit->Memory(sim::MemoryCopy::Saved) == saved);
    }
}

// The most a process held while the unit received its tries up to `count`
// commands beginning with `prefix`: a span of whole tries, however long a
// loaded machine makes them. -1 each when the tries did not come within
// the deadline.
ProcessUsage MostUntil(pid_t pid, const sim::VirtualSubwoofer& unit, std::string_view prefix, std::size_t count)
{
    ProcessUsage most;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (unit.CommandCount(prefix) < count) {
        if (std::chrono::steady_clock::now() > deadline) return ProcessUsage{};
        const ProcessUsage now = UsageOf(pid);
        most.descriptors = std::max(most.descriptors, now.descriptors);
        most.threads = std::max(most.threads, now.threads);
        std::this_thread::sleep_for(20ms);
    }
    return most;
}

TEST_F(VizoFaults, AUnitDeafLongAfterTheSaveIsWaitedForWithoutGrowth)
{
    const std::string file = FileWithTwoPagesChanged(40, 41);
    // The unit stays deaf after its save until the test brings it back,
    // within the 6 s vizo waits for it: the wait is measured in vizo's tries
    // on the wire, not in seconds, which a loaded machine stretches.
    unit->SetRestartTime(600s);
    unit->ClearWireLog();
    std::vector<std::string> args = {"write", file, "--port", unit->LinkPath()};
    const Child child = Spawn(args);
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(unit->WaitForCommand("#XS$", 20s));
    // vizo asks again as soon as each try's read window has passed while
    // the unit is deaf: each try leaves no descriptor or thread behind, so
    // three tries hold as much as the three after them.
    const std::size_t saved = unit->CommandCount("#SN$");
    ASSERT_TRUE(unit->WaitForCommand("#SN$", 60s, saved + 1));
    const ProcessUsage early = MostUntil(child.pid, *unit, "#SN$", saved + 3);
    const ProcessUsage late = MostUntil(child.pid, *unit, "#SN$", saved + 5);
    // Back: the try on the line when it came back, or the one after it, is
    // answered.
    const std::size_t deaf = unit->CommandCount("#SN$");
    unit->SetRestartTime(0ms);
    const Ended e = Finish(child, 60s);
    EXPECT_EQ(e.code, 0) << e.err;
    EXPECT_NE(e.out.find("after its restart it gave back every value as written."), std::string::npos) << e.out;
    EXPECT_LE(unit->CommandCount("#SN$"), deaf + 2);
    EXPECT_EQ(unit->WireLog().back().bytes, "#DP$");
    EXPECT_GT(early.descriptors, 0);
    EXPECT_EQ(late.descriptors, early.descriptors);
    EXPECT_EQ(late.threads, early.threads);
    EXPECT_LT(e.cpuSeconds, kCpuLimitSeconds);
}

TEST_F(VizoFaults, AUnitDeafPastTheWaitAfterTheSaveIsToldAsIs)
{
    const std::string file = FileWithTwoPagesChanged(40, 41);
    unit->SetRestartTime(20000ms);
    const Child child = Spawn({"write", file, "--port", unit->LinkPath()});
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(unit->WaitForCommand("#XS$", 20s));
    const auto saved = std::chrono::steady_clock::now();
    const Ended e = Finish(child, 30s);
    const auto took = std::chrono::steady_clock::now() - saved;
    EXPECT_LT(took, 6000ms + 2500ms) << "a bounded wait";
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.out, "");
    // What was checked, that "#XS$" went out, and that nothing more is known.
    EXPECT_EQ(e.err, "vizo: \"#XS$\" (save) went to the unit on " + unit->LinkPath() +
                         " after every byte of the block read back as written from its working memory, but it did "
                         "not answer again within 6 s; the unit does not confirm a save, so what it saved is not "
                         "known\n");
    EXPECT_LT(e.cpuSeconds, kCpuLimitSeconds);
}

// A line that stops taking bytes once "#XS$" is through: the wait for the
// unit to answer again is the same bounded one, and what is said is what
// was checked before the save, never that the save was seen.
TEST_F(VizoFaults, ALineStoppedAfterTheSaveEndsWithinTheBoundedWaitAndSaysSo)
{
    const std::string file = FileWithTwoPagesChanged(40, 41);
    const Child child = Spawn({"write", file, "--json", "--port", unit->LinkPath()});
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(unit->WaitForCommand("#XS$", 20s));
    unit->SetLineStopped(true);
    const auto stopped = std::chrono::steady_clock::now();
    const Ended e = Finish(child, 30s);
    const auto took = std::chrono::steady_clock::now() - stopped;
    unit->SetLineStopped(false);
    EXPECT_LT(took, 6000ms + 2500ms) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.err, "vizo: \"#XS$\" (save) went to the unit on " + unit->LinkPath() +
                         " after every byte of the block read back as written from its working memory, but it did "
                         "not answer again within 6 s; the unit does not confirm a save, so what it saved is not "
                         "known\n");
    const nlohmann::json doc = nlohmann::json::parse(e.out);
    EXPECT_EQ(doc["verified"], true);
    EXPECT_EQ(doc["saveCommandSent"], true);
    EXPECT_EQ(doc["saved"], false);
    // The save command itself went out whole, once.
    EXPECT_EQ(unit->CommandCount("#XS$"), 1u);
    EXPECT_EQ(UnitVolume(*unit, 1, sim::MemoryCopy::Saved), 40);
    EXPECT_LT(e.cpuSeconds, kCpuLimitSeconds);
}

// Between "#XS$" and the read after it, while the unit restarts, the port
// stays this command's: another vizo cannot take it and save.
TEST_F(VizoFaults, ThePortStaysHeldFromTheFirstByteToTheEndOfTheWrite)
{
    const std::string file = FileWithTwoPagesChanged(40, 41);
    unit->SetRestartTime(1500ms);
    const Child child = Spawn({"write", file, "--port", unit->LinkPath()});
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(unit->WaitForCommand("#XS$", 20s));
    const VizoResult other = Vizo({"write", file}, true);
    EXPECT_EQ(other.code, 1);
    EXPECT_EQ(other.err.rfind("vizo: no unit answered on " + unit->LinkPath() + " (" + unit->LinkPath() +
                                  ": in use by another program",
                              0),
              0u)
        << other.err;
    EXPECT_EQ(unit->CommandCount("#<"), 2u) << "the other write sent nothing";
    const Ended e = Finish(child, 30s);
    EXPECT_EQ(e.code, 0) << e.err;
    EXPECT_EQ(unit->CommandCount("#XS$"), 1u);
    // Free once it has ended.
    EXPECT_EQ(Vizo({"read"}, true).code, 0);
}

// Started without a stdout (`vizo measure ... >&-`), vizo gets /dev/null
// there before anything else is opened: the port never lands on it, and
// nothing vizo says goes into the unit.
TEST_F(VizoFaults, StartedWithoutAStdoutNothingItSaysGoesIntoTheUnit)
{
    const Child child =
        Spawn({"measure", "--mode", "auto", "--port", unit->LinkPath()}, "", false, {.closeStdout = true});
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(unit->WaitForCommand("#GS$", 20s));
    char target[256] = {};
    const std::string fd1 = "/proc/" + std::to_string(child.pid) + "/fd/1";
    ASSERT_GT(readlink(fd1.c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "/dev/null");
    kill(child.pid, SIGINT);
    const Ended e = Finish(child, 10s);
    EXPECT_EQ(e.code, 0) << e.err;
    EXPECT_TRUE(unit->WaitForCommand("#MQ$", 2s));
    EXPECT_EQ(unit->StrayBytes(), 0u);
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

TEST_F(VizoFaults, CtrlCAndSigtermEndAMeasureWithinASecondInEveryPhase)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::function<void(sim::VirtualSubwoofer&)> before;  // set up the unit
        const char* waitFor;                                 // the phase begins with this command
        std::function<void(sim::VirtualSubwoofer&)> then;    // and this happens in it
        int signal;
        bool stopsTheRun;  // "#MQ$" goes out (the run began and the line takes it)
    };
    const auto nothing = [](sim::VirtualSubwoofer&) {};
    const Case cases[] = {
        {"looking for the unit",
         {"measure", "--mode", "auto"},
         [](sim::VirtualSubwoofer& u) { u.SetSilent(true); },
         "#SN$",
         nothing,
         SIGINT,
         false},
        {"the run's first frame", {"measure", "--mode", "auto"}, nothing, "#AE$", nothing, SIGINT, true},
        {"a status and its frame",
         {"measure", "--mode", "self", "-o", File("m.qsp")},
         nothing,
         "#GS$",
         nothing,
         SIGINT,
         true},
        {"a settings read", {"measure", "--mode", "auto"}, nothing, "#DP$", nothing, SIGTERM, true},
        // A dropped SSH session ends the run as SIGTERM does.
        {"a hang-up", {"measure", "--mode", "auto"}, nothing, "#DP$", nothing, SIGHUP, true},
        {"a Manual run's write", {"measure", "--mode", "manual"}, nothing, "#<", nothing, SIGINT, true},
        {"a stopped line",
         {"measure", "--mode", "manual"},
         nothing,
         "#<",
         [](sim::VirtualSubwoofer& u) { u.SetLineStopped(true); },
         SIGTERM,
         false},
        {"a unit that stopped streaming",
         {"measure", "--mode", "auto"},
         nothing,
         "#GS$",
         [](sim::VirtualSubwoofer& u) { u.SetSilent(true); },
         SIGINT,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unit->ClearFaults();
        unit->SetLineStopped(false);
        unit->ClearWireLog();
        c.before(*unit);
        std::vector<std::string> args = c.args;
        args.push_back("--port");
        args.push_back(unit->LinkPath());
        const Child child = Spawn(args);
        ASSERT_GT(child.pid, 0);
        // The phase's command, and a second ones in a live run so the run is
        // under way and not just starting.
        ASSERT_TRUE(unit->WaitForCommand(c.waitFor, 20s, std::string(c.waitFor) == "#DP$" ? 2 : 1));
        c.then(*unit);
        std::this_thread::sleep_for(30ms);
        const std::size_t before = unit->CommandCount("#MQ$");
        const auto signalled = std::chrono::steady_clock::now();
        kill(child.pid, c.signal);
        const Ended e = Finish(child, 10s);
        const auto took = std::chrono::steady_clock::now() - signalled;
        EXPECT_LT(took, 1000ms) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
        EXPECT_NE(e.code, -1) << "ended by itself, not by the signal";
        unit->SetLineStopped(false);
        if (c.stopsTheRun) {
            EXPECT_TRUE(unit->WaitForCommand("#MQ$", 2s, before + 1)) << e.out << e.err;
            EXPECT_NE(e.out.find("Run stopped (\"#MQ$\" sent)"), std::string::npos) << e.out << e.err;
        }
        EXPECT_LT(e.cpuSeconds, kCpuLimitSeconds);
    }
}

TEST_F(VizoFaults, AStoppedOrSilentLineEndsAMeasureWithinSeconds)
{
    struct Case {
        const char* name;
        const char* mode;
        std::function<void(sim::VirtualSubwoofer&)> fault;
        bool answers;
        const char* said;
    };
    // Another program on the port tells the unit to end its run: the
    // unit still answers, and only its stream stops.
    const auto stopStream = [](sim::VirtualSubwoofer& u) {
        const int fd = open(u.LinkPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(write(fd, "#MQ$", 4), ssize_t(4));
        close(fd);
    };
    const Case cases[] = {
        {"a stopped line", "manual", [](sim::VirtualSubwoofer& u) { u.SetLineStopped(true); }, false,
         "stopped answering during the run"},
        {"a silent unit", "auto", [](sim::VirtualSubwoofer& u) { u.SetSilent(true); }, false,
         "stopped answering during the run"},
        {"a stream stopped by another program", "auto", stopStream, true, "(no byte moved on the line for 3 s)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unit->ClearFaults();
        unit->SetLineStopped(false);
        unit->ClearWireLog();
        const Child child = Spawn({"measure", "--mode", c.mode, "--port", unit->LinkPath()});
        ASSERT_GT(child.pid, 0);
        ASSERT_TRUE(unit->WaitForCommand("#GS$", 20s));
        const std::size_t stops = unit->CommandCount("#MQ$");
        c.fault(*unit);
        const auto faulted = std::chrono::steady_clock::now();
        const Ended e = Finish(child, 30s);
        EXPECT_LT(std::chrono::steady_clock::now() - faulted, 5s);
        unit->SetLineStopped(false);
        EXPECT_EQ(e.code, 1);
        EXPECT_NE(e.err.find(c.said), std::string::npos) << e.err;
        // A unit that still answers gets its run stopped by vizo too, so
        // that it is never left measuring.
        if (c.answers) {
            EXPECT_EQ(unit->CommandCount("#MQ$"), stops + 2) << e.err;
        }
        EXPECT_LT(e.cpuSeconds, kCpuLimitSeconds);
    }
}

}  // namespace
