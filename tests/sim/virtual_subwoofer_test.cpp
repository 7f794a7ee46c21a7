/*
 * Drives a VirtualSubwoofer, a pseudo-terminal that answers serial commands, through a PtyClient
 * opened at the unit's symlink, and checks its replies, line timing, fault controls and wire log.
 * Each test gets a fresh temporary directory from SetUp, removed again in TearDown, and Quick
 * builds Options inside it with pacing off, no reply latency and a 300 ms restart so tests run
 * fast. A unit must be started before a client opens its path. Effects on the unit's side are
 * checked through WaitForCommand, CommandCount, WireLog and Memory, since they land after the
 * client's write returns. Fault controls are set before the bytes they act on are sent.
 */
#include "sim/virtual_subwoofer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "pty_client.h"

namespace sim {
namespace {

using namespace std::chrono_literals;
using simtest::PtyClient;
namespace fs = std::filesystem;

class VirtualSubwooferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array;
        // every test thus gets its own directory, and link paths never collide between runs.
        char pattern[] = "/tmp/vizo-simtest-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    // remove_all also takes away any link or file a test left in the directory.
    void TearDown() override { fs::remove_all(dir); }

    // Quick by default: no pacing, no latency, a short restart.
    Options Quick(const std::string& name = "port0") const
    {
        Options o;
        // The name lets several units in one test hold separate links in the same directory.
        o.linkPath = dir + "/" + name;
        o.paced = false;
        o.replyLatency = 0ms;
        // RestartGapOverTheLine relies on this 300 ms: it waits 300 ms after "#XS$" before
        // expecting replies again.
        o.restartTime = 300ms;
        return o;
    }

    static bool Exists(const std::string& path)
    {
        // lstat, not stat, so a link whose target is gone still counts as present; the tests check
        // the link itself.
        struct stat st {};
        return lstat(path.c_str(), &st) == 0;
    }

    std::string dir;
};

TEST_F(VirtualSubwooferTest, AnswersOnItsLinkAndOutlivesThePortBeingReopened)
{
    VirtualSubwoofer unit(Quick());
    ASSERT_TRUE(unit.Start()) << unit.Error();
    // The link points at the pty slave, and Path hands out the link, so clients open the unit the
    // way the program opens a port.
    EXPECT_EQ(fs::read_symlink(unit.LinkPath()).string(), unit.SlavePath());
    EXPECT_EQ(unit.Path(), unit.LinkPath());

    unit.SetIdentity("QSKD", "C00000123");
    {
        PtyClient port(unit.Path());
        ASSERT_TRUE(port.IsOpen());
        // 28 is the length of an identity reply; the client waits for that many bytes.
        EXPECT_EQ(port.Exchange("#SN$", 28), IdentityReply("QSKD", "C00000123"));
    }
    // Closed and opened again, as the program does after every failure.
    for (int i = 0; i < 3; ++i) {
        // A fresh client each time: the unit must keep serving after the slave side is closed and
        // reopened, and Plugged and an empty Error below show no close was taken as an unplug.
        PtyClient port(unit.Path());
        ASSERT_TRUE(port.IsOpen());
        EXPECT_EQ(port.Exchange("#DP$", 456), BlockReply(unit.Memory()));
    }
    EXPECT_TRUE(unit.Plugged());
    EXPECT_TRUE(unit.Error().empty());
}

TEST_F(VirtualSubwooferTest, TakesWrittenPagesAndReadsThemBack)
{
    VirtualSubwoofer unit(Quick());
    ASSERT_TRUE(unit.Start());
    PtyClient port(unit.Path());
    MemoryImage image = unit.Memory();
    for (int a = 0; a < kMemorySize; ++a) {
        // Kept addresses stay as the unit had them. Odd addresses get 0x24, the "$" that ends a
        // frame, and even ones their own index cut to a byte (address 300 gives 44). A page must
        // therefore be read by its length, not up to the first "$".
        if (!IsKeptAddress(a)) image[a] = static_cast<std::uint8_t>(a % 2 ? 0x24 : a);
    }
    // Taken before sending, so it is the block reply the written image must produce.
    const Bytes block = BlockReply(image);
    // The program's pages: the block's framing with the raw payload.
    for (int start : {0, 224}) {
        // Each page is "#<", a start byte (0 or 224), 224 payload bytes and "$", 228 bytes in all.
        std::string page = "#<";
        page += static_cast<char>(start);
        page.append(reinterpret_cast<const char*>(image.data()) + start, 224);
        page += '$';
        ASSERT_TRUE(port.Send(page));
    }
    // The count of 2 waits for both pages, so Memory is read only after the second one has landed.
    ASSERT_TRUE(unit.WaitForCommand("#<", 2s, 2));
    EXPECT_EQ(unit.Memory(), image);
    EXPECT_EQ(port.Exchange("#DP$", 456), block);
    // Written pages change the working memory only; the saved copy still differs.
    EXPECT_NE(unit.Memory(MemoryCopy::Saved), image);
}

TEST_F(VirtualSubwooferTest, PacedBlockTakesTheLineTimeOf456Bytes)
{
    Options o = Quick();
    o.paced = true;
    o.replyLatency = 5ms;
    VirtualSubwoofer unit(o);
    ASSERT_TRUE(unit.Start());
    PtyClient port(unit.Path());
    const auto t0 = std::chrono::steady_clock::now();
    // At a byte time of about 1.0417 ms, 456 bytes take about 475 ms, hence the lower bound; the 5
    // ms latency only adds to it, and 4 s leaves room for a slow machine.
    const std::string block = port.Exchange("#DP$", 456, 5s);
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(block, BlockReply(unit.Memory()));
    EXPECT_GE(took, 475ms);
    EXPECT_LT(took, 4s);
}

TEST_F(VirtualSubwooferTest, SeveralUnitsServeAtOnce)
{
    Options a = Quick("port1");
    a.modelCode = "QSKA";
    // A silent unit logs what it hears but answers nothing.
    a.faults.silent = true;
    Options b = Quick("port3");
    b.modelCode = "QSKB";
    VirtualSubwoofer silent(a), live(b);
    ASSERT_TRUE(silent.Start());
    ASSERT_TRUE(live.Start());
    EXPECT_NE(silent.SlavePath(), live.SlavePath());
    PtyClient one(silent.Path()), three(live.Path());
    // The model code sits at offset 21 of the identity reply, four bytes long.
    EXPECT_EQ(three.Exchange("#SN$", 28).substr(21, 4), "QSKB");
    EXPECT_EQ(one.Exchange("#SN$", 28, 300ms), "");
    EXPECT_EQ(silent.CommandCount("#SN$"), 1u);
    // ignored marks a command that was received but not answered.
    EXPECT_TRUE(silent.WireLog().at(0).ignored);
    EXPECT_EQ(live.CommandCount("#SN$"), 1u);
    EXPECT_FALSE(live.WireLog().at(0).ignored);
}

TEST_F(VirtualSubwooferTest, UnplugHangsUpThePortAndPlugComesBackAtTheSamePath)
{
    VirtualSubwoofer unit(Quick());
    ASSERT_TRUE(unit.Start());
    const std::string link = unit.LinkPath();
    PtyClient port(link);
    ASSERT_EQ(port.Exchange("#SN$", 28).size(), 28u);

    // Unplug hangs up the open client and removes the link, so a new open through it fails.
    unit.Unplug();
    EXPECT_FALSE(unit.Plugged());
    EXPECT_TRUE(port.HungUp());
    EXPECT_FALSE(Exists(link));
    EXPECT_FALSE(PtyClient(link).IsOpen());

    ASSERT_TRUE(unit.Plug());
    EXPECT_TRUE(unit.Plugged());
    // After Plug the link is compared with SlavePath as it stands after the replug.
    EXPECT_EQ(fs::read_symlink(link).string(), unit.SlavePath());
    PtyClient again(link);
    EXPECT_EQ(again.Exchange("#SN$", 28).size(), 28u);
}

TEST_F(VirtualSubwooferTest, UnplugFaultsTakeTheTerminalAwayAndReplugBringsItBack)
{
    Options o = Quick();
    // With replugAfter set, the unit plugs itself back in 200 ms after an unplug.
    o.replugAfter = 200ms;
    VirtualSubwoofer unit(o);
    ASSERT_TRUE(unit.Start());
    // The unplug falls on the second command, before its reply is sent.
    unit.UnplugAfterCommands(2);
    {
        PtyClient port(unit.Path());
        EXPECT_EQ(port.Exchange("#SN$", 28).size(), 28u);
        EXPECT_EQ(port.Exchange("#DP$", 456, 1s), "");  // the second command: gone before the reply
        EXPECT_TRUE(port.HungUp());
    }
    // It comes back by itself, healthy.
    PtyClient* back = nullptr;
    std::unique_ptr<PtyClient> holder;
    // Polls up to 100 × 20 ms = 2 s for the link to come back; holder owns the new client and
    // back, once set, ends the loop.
    for (int i = 0; i < 100 && !back; ++i) {
        std::this_thread::sleep_for(20ms);
        if (Exists(unit.LinkPath())) back = (holder = std::make_unique<PtyClient>(unit.Path())).get();
    }
    ASSERT_NE(back, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(back->Exchange("#SN$", 28).size(), 28u);

    // With replug at 0 ms the timed unplug below is not undone: the unit still reads as unplugged
    // 300 ms later.
    unit.SetReplugAfter(0ms);
    unit.UnplugAfter(100ms);
    EXPECT_TRUE(back->HungUp(3s));
    EXPECT_FALSE(unit.Plugged());
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(unit.Plugged());  // stays out
}

TEST_F(VirtualSubwooferTest, RestartGapOverTheLine)
{
    VirtualSubwoofer unit(Quick());
    ASSERT_TRUE(unit.Start());
    PtyClient port(unit.Path());
    ASSERT_TRUE(port.Send("#XS$"));
    ASSERT_TRUE(unit.WaitForCommand("#XS$", 2s));
    // Within the restart gap the command goes unanswered, so 100 ms passes with no bytes.
    EXPECT_EQ(port.Exchange("#SN$", 28, 100ms), "");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(port.Exchange("#SN$", 28).size(), 28u);
    const auto log = unit.WireLog();
    // Three entries: "#XS$", the ignored "#SN$" sent in the gap, and the answered one after it.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_TRUE(log[1].ignored);
    EXPECT_FALSE(log[2].ignored);
}

TEST_F(VirtualSubwooferTest, LiveRunStreamsAFrameAfterEachStatus)
{
    VirtualSubwoofer unit(Quick());
    ASSERT_TRUE(unit.Start());
    PtyClient port(unit.Path());
    // The 498-byte reply to "#AE$" leaves the unit in AutoEq mode.
    EXPECT_EQ(port.Exchange("#AE$", 498).size(), 498u);
    EXPECT_EQ(unit.Mode(), RunMode::AutoEq);
    // In AutoEq the 3-byte status reply is followed at once by a 498-byte frame, 501 bytes in all.
    const std::string reply = port.Exchange("#GS$", 3 + 498);
    ASSERT_EQ(reply.size(), 501u);
    EXPECT_EQ(reply[1], 0);  // "Syncing"
    ASSERT_TRUE(port.Send("#MQ$"));
    ASSERT_TRUE(unit.WaitForCommand("#MQ$", 2s));
    EXPECT_EQ(unit.Mode(), RunMode::None);
    // After "#MQ$" nothing more is streamed: not one byte in 100 ms.
    EXPECT_EQ(port.Receive(1, 100ms), "");
}

TEST_F(VirtualSubwooferTest, WaitsForCommandsAndKeepsALogFile)
{
    Options o = Quick();
    o.logFile = dir + "/wire.log";
    VirtualSubwoofer unit(o);
    ASSERT_TRUE(unit.Start());
    // With no client yet, the wait gives up after its timeout and returns false.
    EXPECT_FALSE(unit.WaitForCommand("#VO07$", 50ms));
    PtyClient port(unit.Path());
    // Two commands in one write are still logged and counted as two.
    ASSERT_TRUE(port.Send("#VO07$#VO42$"));
    std::string page = "#<";
    // Start byte 0xE0 is 224, the second page.
    page += '\xE0';
    page += std::string(224, '\x01');
    page += '$';
    ASSERT_TRUE(port.Send(page));
    EXPECT_TRUE(unit.WaitForCommand("#VO07$", 2s));
    EXPECT_TRUE(unit.WaitForCommand("#<", 2s));
    // Matching is by prefix, so "#VO" counts both volume commands; the third argument of
    // WaitForCommand is how many must have arrived.
    EXPECT_EQ(unit.CommandCount("#VO"), 2u);
    EXPECT_FALSE(unit.WaitForCommand("#VO", 50ms, 3));
    unit.Stop();

    std::ifstream file(o.logFile);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("#VO07$\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("#VO42$\n"), std::string::npos);
    // In the log, a non-printable start byte is escaped as \xE0 and the payload is summed up by
    // its size.
    EXPECT_NE(text.str().find("#<\\xE0 <224 bytes> $\n"), std::string::npos);
}

TEST_F(VirtualSubwooferTest, LinkReplacesAStaleLinkButNothingElse)
{
    const Options o = Quick();
    // A stale link is replaced by Start; at the end of the block the unit's destructor removes its
    // own link.
    ASSERT_EQ(symlink("/dev/null", o.linkPath.c_str()), 0);  // left by a crashed run
    {
        VirtualSubwoofer unit(o);
        ASSERT_TRUE(unit.Start()) << unit.Error();
        EXPECT_EQ(fs::read_symlink(o.linkPath).string(), unit.SlavePath());
    }
    EXPECT_FALSE(Exists(o.linkPath));  // removed on stop

    // An ordinary file at the link path makes Start fail with an error naming the path, and the
    // file is left as it was.
    std::ofstream(o.linkPath) << "not a link";
    VirtualSubwoofer unit(o);
    EXPECT_FALSE(unit.Start());
    EXPECT_NE(unit.Error().find(o.linkPath), std::string::npos);
    EXPECT_FALSE(unit.Running());
    std::ifstream kept(o.linkPath);
    std::string content;
    std::getline(kept, content);
    EXPECT_EQ(content, "not a link");

    // A unit leaves alone a link that another unit has taken over.
    const Options shared = Quick("shared");
    // Both units use one path: the second takes the link over, and the first's Stop leaves it
    // alone because it no longer points at the first's slave.
    VirtualSubwoofer first(shared), second(shared);
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(second.Start());
    first.Stop();
    EXPECT_EQ(fs::read_symlink(shared.linkPath).string(), second.SlavePath());
}

TEST_F(VirtualSubwooferTest, StopsPromptlyWithOutputStillQueued)
{
    Options o = Quick();
    o.paced = true;
    VirtualSubwoofer unit(o);
    ASSERT_TRUE(unit.Start());
    PtyClient port(unit.Path());
    // Four blocks of 456 paced bytes are about 4 × 475 ms, roughly 1.9 s; Stop must return within
    // 1 s rather than drain them.
    ASSERT_TRUE(port.Send("#DP$#DP$#DP$#DP$"));  // about two seconds of line time
    ASSERT_TRUE(unit.WaitForCommand("#DP$", 2s, 4));
    const auto t0 = std::chrono::steady_clock::now();
    unit.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
    EXPECT_TRUE(port.HungUp());
    EXPECT_FALSE(unit.Running());
    // A stopped unit cannot be plugged back in.
    EXPECT_FALSE(unit.Plug());
}

TEST_F(VirtualSubwooferTest, ReceivedBytesKeepTheLinePace)
{
    // The terminal hands over a burst at once; the unit takes each byte as
    // finishing no sooner than a byte time (1.0417 ms) after the one before.
    VirtualSubwoofer unit(Quick());
    ASSERT_TRUE(unit.Start());
    PtyClient port(unit.Path());
    std::string page = "#<";
    page += '\0';
    page += std::string(224, 'x');
    page += '$';
    // A 228-byte page, then a 4-byte command, handed over in one write.
    ASSERT_TRUE(port.Send(page + "#UT$"));
    ASSERT_TRUE(unit.WaitForCommand("#UT$", 2s));
    const auto log = unit.WireLog();
    ASSERT_EQ(log.size(), 2u);
    const auto span = [](const WireEntry& e) { return e.time - e.firstByte; };
    EXPECT_GE(span(log[0]), 227 * 1041us);  // 228 bytes: 227 byte times from first to last
    EXPECT_LT(span(log[0]), 300ms);
    EXPECT_GE(span(log[1]), 3 * 1041us);
    // The second command's first byte comes at least one byte time after the first command's last
    // byte.
    EXPECT_GE(log[1].firstByte - log[0].time, 1041us);
    // A command sent after a quiet spell is stamped as it comes.
    const auto sent = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(port.Send("#GS$"));
    ASSERT_TRUE(unit.WaitForCommand("#GS$", 2s));
    const WireEntry status = unit.WireLog().back();
    // After a quiet spell the first byte is not stamped back in time, and four bytes take well
    // under 20 ms to stamp.
    EXPECT_GE(status.firstByte, sent + 50ms);
    EXPECT_LT(status.time - status.firstByte, 20ms);
}

TEST_F(VirtualSubwooferTest, AStoppedLineTakesNoBytesUntilItMovesAgain)
{
    VirtualSubwoofer unit(Quick());
    ASSERT_TRUE(unit.Start());
    PtyClient port(unit.Path());
    unit.SetLineStopped(true);
    EXPECT_TRUE(unit.GetFaults().lineStopped);
    // While the line is stopped, the client's non-blocking write is refused with EAGAIN.
    EXPECT_EQ(write(port.Fd(), "#", 1), -1);
    EXPECT_EQ(errno, EAGAIN);
    unit.SetLineStopped(false);
    ASSERT_TRUE(port.Send("#UT$"));
    EXPECT_TRUE(unit.WaitForCommand("#UT$", 2s));
    // One "#UT$" toggles mute on.
    EXPECT_TRUE(unit.Muted());
}

TEST_F(VirtualSubwooferTest, ALostByteIsNeverSeenAndTheCommandItBelongedToIsStray)
{
    VirtualSubwoofer unit(Quick());
    ASSERT_TRUE(unit.Start());
    PtyClient port(unit.Path());
    // Counting from 1 in "#UT$#UT$".
    unit.LoseByte(5);  // the "#" of the second command
    ASSERT_TRUE(port.Send("#UT$#UT$"));
    ASSERT_TRUE(unit.WaitForCommand("#UT$", 2s));
    ASSERT_TRUE(port.Send("#GS$"));
    ASSERT_TRUE(unit.WaitForCommand("#GS$", 2s));
    // The rest of the second "#UT$" is noise; the toggle came once.
    EXPECT_EQ(unit.CommandCount("#UT$"), 1u);
    EXPECT_TRUE(unit.Muted());
    // Without its "#", the second command's "UT$" is three stray bytes.
    EXPECT_EQ(unit.StrayBytes(), 3u);
    // Spent: the next bytes all arrive.
    ASSERT_TRUE(port.Send("#UT$"));
    // The count of 2 includes the earlier one; this second toggle turns mute off again.
    ASSERT_TRUE(unit.WaitForCommand("#UT$", 2s, 2));
    EXPECT_FALSE(unit.Muted());
}

TEST_F(VirtualSubwooferTest, AStallAtAByteHoldsTheLineForItsPauseThenTakesBytesAgain)
{
    VirtualSubwoofer unit(Quick());
    ASSERT_TRUE(unit.Start());
    PtyClient port(unit.Path());
    // After the 4th byte, the "$" of the first command, the line stops taking bytes for 600 ms.
    unit.StallAtByte(4, 600ms);
    ASSERT_TRUE(port.Send("#UT$"));
    ASSERT_TRUE(unit.WaitForCommand("#UT$", 2s));
    const auto stalled = std::chrono::steady_clock::now();
    // Stopped: nothing goes in.
    EXPECT_EQ(write(port.Fd(), "#", 1), -1);
    EXPECT_EQ(errno, EAGAIN);
    // Moving again once the pause has passed; the stall is spent.
    ASSERT_TRUE(port.Send("#UT$#UT$"));
    EXPECT_GE(std::chrono::steady_clock::now() - stalled, 500ms);
    // Three in all: the first and both sent after the stall, with no stray bytes, so nothing was
    // lost.
    ASSERT_TRUE(unit.WaitForCommand("#UT$", 2s, 3));
    EXPECT_EQ(unit.StrayBytes(), 0u);
}

}  // namespace
}  // namespace sim
