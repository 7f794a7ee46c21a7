#include "link/serial_port.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <thread>

#include "support/forbidden_path.h"
#include "support/pty_peer.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

milliseconds Since(Clock::time_point start) { return std::chrono::duration_cast<milliseconds>(Clock::now() - start); }

PortLister Ports(std::vector<std::string> paths)
{
    return [paths] { return paths; };
}

// A stand-in identification: the device answers "#SN$" with "OK".
bool SaysOk(SerialPort& port)
{
    if (port.SendBytes("#SN$") != 4) return false;
    std::uint8_t reply[2];
    return port.ReceiveBytes(reply, 2) == 2 && reply[0] == 'O' && reply[1] == 'K';
}

}  // namespace

TEST(SerialPort, OpenConfiguresTheLine)
{
    PtyPeer peer;
    SerialPort port;
    port.SetPortLister(Ports({peer.Path()}));
    ASSERT_TRUE(port.Open(0)) << port.LastOpenFailure().Describe();
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.PortNumber(), 0);
    EXPECT_EQ(port.PortPath(), peer.Path());

    termios t{};
    ASSERT_TRUE(peer.LineSettings(t));
    EXPECT_EQ(cfgetispeed(&t), B9600);
    EXPECT_EQ(cfgetospeed(&t), B9600);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (CSTOPB | PARENB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
}

TEST(SerialPort, OpenFailsCleanlyAndKeepsTheReason)
{
    SerialPort port;
    port.SetPortLister(Ports({"/nonexistent/vizo-port", "/dev/null"}));

    EXPECT_FALSE(port.Open(0));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.LastOpenFailure().error, PortOpenError::NoSuchPort);
    EXPECT_EQ(port.LastOpenFailure().path, "/nonexistent/vizo-port");

    EXPECT_FALSE(port.Open(1));
    EXPECT_EQ(port.LastOpenFailure().error, PortOpenError::NotASerialPort);
    EXPECT_NE(port.LastOpenFailure().Describe().find("/dev/null"), std::string::npos);

    // Numbers past the end of the list fail at once, like a missing port.
    EXPECT_FALSE(port.Open(7));
    EXPECT_EQ(port.LastOpenFailure().error, PortOpenError::NoSuchPort);
    EXPECT_EQ(port.PortNumber(), 7);
}

TEST(SerialPort, UseIsExclusiveAndCloseReleasesIt)
{
    PtyPeer peer;
    SerialPort first, second;
    first.SetPortLister(Ports({peer.Path()}));
    second.SetPortLister(Ports({peer.Path()}));
    ASSERT_TRUE(first.Open(0));
    EXPECT_TRUE(peer.IsExclusive());
    EXPECT_FALSE(second.Open(0));
    EXPECT_EQ(second.LastOpenFailure().error, PortOpenError::Busy);
    first.Close();
    EXPECT_FALSE(first.IsOpen());
    // The terminal stays open on the device's side; it must not stay locked
    // against the next user.
    EXPECT_FALSE(peer.IsExclusive());
    EXPECT_TRUE(second.Open(0)) << second.LastOpenFailure().Describe();
    // Closing twice changes nothing.
    first.Close();
    EXPECT_FALSE(first.IsOpen());
}

TEST(SerialPort, OpenOnAnOpenPortClosesTheOldOne)
{
    PtyPeer a, b;
    SerialPort port, other;
    port.SetPortLister(Ports({a.Path(), b.Path()}));
    other.SetPortLister(Ports({a.Path()}));
    ASSERT_TRUE(port.Open(0));
    ASSERT_TRUE(port.Open(1));
    EXPECT_EQ(port.PortNumber(), 1);
    EXPECT_TRUE(other.Open(0)) << "the first port was left open";
    // And the failed open of a missing port leaves nothing open either.
    port.SetPortLister(Ports({"/nonexistent/x", b.Path()}));
    ASSERT_TRUE(port.Open(1));
    EXPECT_FALSE(port.Open(0));
    EXPECT_FALSE(port.IsOpen());
}

TEST(SerialPort, OpenDiscardsBytesLeftOnTheLine)
{
    PtyPeer peer;
    peer.Send(PtyPeer::ToBytes("stale reply"));
    std::this_thread::sleep_for(milliseconds(50));
    SerialPort port(LinkTiming{.readWindow = milliseconds(100)});
    port.SetPortLister(Ports({peer.Path()}));
    ASSERT_TRUE(port.Open(0));
    std::uint8_t buffer[16];
    EXPECT_EQ(port.ReceiveBytes(buffer, sizeof buffer), 0);
}

TEST(SerialPort, ClosedPortSendsNothingAndReadsFail)
{
    PtyPeer peer;
    SerialPort port;
    const std::uint8_t bytes[4] = {'#', 'U', 'T', '$'};
    EXPECT_EQ(port.SendBytes(bytes, 4), 0);
    std::uint8_t buffer[4];
    EXPECT_EQ(port.ReceiveBytes(buffer, 4), -1);

    port.SetPortLister(Ports({peer.Path()}));
    ASSERT_TRUE(port.Open(0));
    port.Close();
    EXPECT_EQ(port.SendBytes(bytes, 4), 0);
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_TRUE(peer.Received().empty());
}

TEST(SerialPort, SendsEveryByteInOrder)
{
    PtyPeer peer;
    SerialPort port;
    port.SetPortLister(Ports({peer.Path()}));
    ASSERT_TRUE(port.Open(0));
    EXPECT_EQ(port.SendBytes("#VO07$"), 6);
    ASSERT_TRUE(peer.WaitForCommands(1, milliseconds(2000)));
    EXPECT_EQ(peer.CommandTexts(), std::vector<std::string>{"#VO07$"});
}

TEST(SerialPort, ASendLastsTheLineTimeOfItsBytes)
{
    // A pseudo-terminal takes bytes at once; the send still lasts as long
    // as they take on a 9600-baud line (1.0417 ms a byte), so that what
    // follows a send starts when its last byte has left.
    PtyPeer peer;
    SerialPort port;
    port.SetPortLister(Ports({peer.Path()}));
    ASSERT_TRUE(port.Open(0));
    struct Case {
        int count;
        milliseconds atLeast;
    };
    for (const Case c : {Case{1, milliseconds(1)}, Case{6, milliseconds(6)}, Case{228, milliseconds(237)},
                         Case{456, milliseconds(475)}}) {
        SCOPED_TRACE(c.count);
        const std::string bytes(static_cast<std::size_t>(c.count), 'x');
        const auto start = Clock::now();
        EXPECT_EQ(port.SendBytes(bytes), c.count);
        const auto took = Clock::now() - start;
        EXPECT_GE(took, LineTime(c.count));
        EXPECT_GE(took, c.atLeast);
        EXPECT_LT(took, c.atLeast + milliseconds(300));
        EXPECT_EQ(port.StalledFor(), milliseconds(0)) << "no send is under way";
    }
}

TEST(SerialPort, ASendEndsAtTheFirstByteTheLineDoesNotTake)
{
    // Every byte after one that did not go out would reach the unit
    // without what came before it: the send ends after the first byte's
    // window, with nothing sent.
    PtyPeer peer;
    SerialPort port(LinkTiming{.writeWindow = milliseconds(100)});
    port.SetPortLister(Ports({peer.Path()}));
    ASSERT_TRUE(port.Open(0));
    EXPECT_EQ(port.LastFault(), LineFault::None);
    peer.StopTakingBytes(true);
    auto start = Clock::now();
    EXPECT_EQ(port.SendBytes(std::string(228, 'x')), 0);
    EXPECT_GE(Since(start), milliseconds(95));
    EXPECT_LT(Since(start), milliseconds(400)) << "one byte's window, not every byte's";
    EXPECT_EQ(port.LastFault(), LineFault::Stalled);
    EXPECT_STREQ(DescribeLineFault(port.LastFault()), "the line stopped taking bytes");
    EXPECT_EQ(port.StalledFor(), milliseconds(0)) << "no send is under way";

    // The line moves again, but the unit may hold the head of a command:
    // nothing goes out on this opening, at once and without a write.
    peer.StopTakingBytes(false);
    start = Clock::now();
    EXPECT_EQ(port.SendBytes("#UT$"), 0);
    EXPECT_LT(Since(start), milliseconds(50));
    EXPECT_EQ(port.LastFault(), LineFault::Stalled);
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_TRUE(peer.Received().empty());

    // Found again, the line takes bytes as before.
    const std::uint64_t openings = port.Openings();
    ASSERT_TRUE(port.Open(0));
    EXPECT_EQ(port.Openings(), openings + 1);
    EXPECT_EQ(port.SendBytes("#UT$"), 4);
    ASSERT_TRUE(peer.WaitForCommands(1, milliseconds(2000)));
    EXPECT_EQ(peer.CommandTexts(), std::vector<std::string>{"#UT$"});
}

TEST(SerialPort, ARaisedStopEndsASendAtOnceAndTheSendUnderWayShowsItsStall)
{
    PtyPeer peer;
    SerialPort port(LinkTiming{.writeWindow = milliseconds(1000)});
    port.SetPortLister(Ports({peer.Path()}));
    ASSERT_TRUE(port.Open(0));
    peer.StopTakingBytes(true);
    StopSignal stop;
    port.SetStopSignal(&stop);
    milliseconds stalled{0};
    std::thread raiser([&] {
        std::this_thread::sleep_for(milliseconds(350));
        stalled = port.StalledFor();
        stop.Raise();
    });
    const auto start = Clock::now();
    EXPECT_EQ(port.SendBytes(std::string(228, 'x')), 0);
    const auto took = Since(start);
    raiser.join();
    EXPECT_GE(stalled, milliseconds(300));
    EXPECT_GE(took, milliseconds(340));
    EXPECT_LT(took, milliseconds(900)) << "not the byte's whole window";
    EXPECT_EQ(port.LastFault(), LineFault::Stopped);
    EXPECT_EQ(port.StalledFor(), milliseconds(0));
    EXPECT_EQ(port.BytesSent(), 0u);
}

TEST(SerialPort, AHeldPortStaysThisProgramsUntilTheHoldEnds)
{
    PtyPeer peer;
    SerialPort port;
    port.SetPortLister(Ports({peer.Path()}));
    port.HoldPort(true);
    // Before a unit was found on it, a port is let go as ever.
    ASSERT_TRUE(port.Open(0));
    port.Close();
    EXPECT_FALSE(peer.IsExclusive()) << "only the unit's port is held";

    peer.Answer("#SN$", {{PtyPeer::ToBytes("OK")}});
    ASSERT_TRUE(port.Connect(SaysOk));
    const std::uint64_t openings = port.Openings();
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    // Closed for the program, yet no one else may open it.
    SerialPort other;
    other.SetPortLister(Ports({peer.Path()}));
    EXPECT_FALSE(other.Open(0));
    EXPECT_EQ(other.LastOpenFailure().error, PortOpenError::Busy);
    // Opened again, it is taken up as a fresh connection.
    ASSERT_TRUE(port.Open(0));
    EXPECT_EQ(port.Openings(), openings + 1);
    EXPECT_EQ(port.SendBytes("#UT$"), 4);
    ASSERT_TRUE(peer.WaitForCommands(2, milliseconds(2000)));
    // The hold ends: the port is free once closed.
    port.Close();
    port.HoldPort(false);
    EXPECT_TRUE(other.Open(0)) << other.LastOpenFailure().Describe();
}

TEST(SerialPort, QuietCountsFromTheLastByteEitherWay)
{
    PtyPeer peer;
    SerialPort port;
    port.SetPortLister(Ports({peer.Path()}));
    EXPECT_EQ(port.QuietFor(), milliseconds(0)) << "closed";
    ASSERT_TRUE(port.Open(0));
    std::this_thread::sleep_for(milliseconds(120));
    EXPECT_GE(port.QuietFor(), milliseconds(110));
    peer.Send(PtyPeer::Bytes(3, 1), milliseconds(0));
    std::uint8_t buffer[3];
    EXPECT_EQ(port.ReceiveBytes(buffer, 3), 3);
    EXPECT_LT(port.QuietFor(), milliseconds(100));
    std::this_thread::sleep_for(milliseconds(120));
    EXPECT_EQ(port.SendBytes("#GS$"), 4);
    EXPECT_LT(port.QuietFor(), milliseconds(100));
    port.Close();
    EXPECT_EQ(port.QuietFor(), milliseconds(0));
}

TEST(SerialPort, ARaisedReadStopEndsAReadAtOnceWithWhatArrived)
{
    PtyPeer peer;
    SerialPort port;
    port.SetPortLister(Ports({peer.Path()}));
    ASSERT_TRUE(port.Open(0));
    StopSignal stop;
    port.SetReadStopSignal(&stop);
    peer.Send(PtyPeer::Bytes(10, 9), milliseconds(0));
    std::thread raiser([&] {
        std::this_thread::sleep_for(milliseconds(100));
        stop.Raise();
    });
    std::vector<std::uint8_t> buffer(456);
    const auto start = Clock::now();
    EXPECT_EQ(port.ReceiveBytes(buffer.data(), 456), 10);
    raiser.join();
    EXPECT_GE(Since(start), milliseconds(90));
    EXPECT_LT(Since(start), milliseconds(300)) << "not the whole read window";
    EXPECT_EQ(port.LastFault(), LineFault::Stopped);
    // A window that passes short is no reply.
    stop.Reset();
    EXPECT_EQ(port.ReceiveBytes(buffer.data(), 4), 0);
    EXPECT_EQ(port.LastFault(), LineFault::NoReply);
}

TEST(SerialPort, ShortReadReturnsWhatArrivedAfterTheWindow)
{
    PtyPeer peer;
    SerialPort port;
    port.SetPortLister(Ports({peer.Path()}));
    ASSERT_TRUE(port.Open(0));
    peer.Send(PtyPeer::Bytes(300, 0x55), milliseconds(20));
    std::vector<std::uint8_t> buffer(456);
    const auto start = Clock::now();
    EXPECT_EQ(port.ReceiveBytes(buffer.data(), 456), 300);
    const auto took = Since(start);
    EXPECT_GE(took, milliseconds(490));
    EXPECT_LT(took, milliseconds(1500));
    EXPECT_EQ(buffer[299], 0x55);
}

TEST(SerialPort, ReadReturnsOnceTheCountArrivedInPieces)
{
    PtyPeer peer;
    SerialPort port;
    port.SetPortLister(Ports({peer.Path()}));
    ASSERT_TRUE(port.Open(0));
    peer.Send(PtyPeer::Reply{{PtyPeer::Bytes(10, 1), milliseconds(10)},
                             {PtyPeer::Bytes(10, 2), milliseconds(40)},
                             {PtyPeer::Bytes(8, 3), milliseconds(40)}});
    std::uint8_t buffer[28] = {};
    const auto start = Clock::now();
    EXPECT_EQ(port.ReceiveBytes(buffer, 28), 28);
    EXPECT_LT(Since(start), milliseconds(450));
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[10], 2);
    EXPECT_EQ(buffer[27], 3);
}

// Records what a tap is told, in order: "open PATH", "sent ...", "got N".
class TapLog : public WireTap {
public:
    void Opened(const std::string& path) override { events.push_back("open " + path); }
    void Sent(std::span<const std::uint8_t> bytes) override
    {
        events.push_back("sent " + std::string(bytes.begin(), bytes.end()));
    }
    void Received(std::span<const std::uint8_t> bytes) override
    {
        events.push_back("got " + std::to_string(bytes.size()));
        received.insert(received.end(), bytes.begin(), bytes.end());
    }
    std::vector<std::string> events;
    std::vector<std::uint8_t> received;
};

TEST(SerialPort, ATapSeesThePortOpenedAndEveryByteThatMoved)
{
    PtyPeer peer;
    peer.Answer("#SN$", {{PtyPeer::ToBytes("OK")}});
    SerialPort port;
    TapLog tap;
    port.SetWireTap(&tap);
    port.SetPortLister(Ports({peer.Path()}));
    ASSERT_TRUE(port.Open(0));
    ASSERT_TRUE(SaysOk(port));
    // Bytes nobody asked for, read only to be dropped, crossed the line too.
    peer.Send(PtyPeer::Bytes(5, 7));
    port.DrainUntilQuiet(milliseconds(100), milliseconds(1000));
    std::vector<std::string> got;
    std::size_t gotBytes = 0;
    for (const std::string& e : tap.events) {
        if (e.rfind("got ", 0) == 0)
            gotBytes += std::stoul(e.substr(4));
        else
            got.push_back(e);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"open " + peer.Path(), "sent #SN$"}));
    EXPECT_EQ(gotBytes, 7u);
    EXPECT_EQ(tap.received, (std::vector<std::uint8_t>{'O', 'K', 7, 7, 7, 7, 7}));
}

TEST(SerialPort, VanishedPortFailsReadsAndWritesWithoutHanging)
{
    PtyPeer peer;
    SerialPort port;
    port.SetPortLister(Ports({peer.Path()}));
    ASSERT_TRUE(port.Open(0));
    peer.Send(PtyPeer::Reply{{PtyPeer::Bytes(100, 7), milliseconds(10)}, {{}, milliseconds(50), true}});
    std::vector<std::uint8_t> buffer(456);
    auto start = Clock::now();
    EXPECT_EQ(port.ReceiveBytes(buffer.data(), 456), -1);
    EXPECT_LT(Since(start), milliseconds(490));

    EXPECT_EQ(port.LastFault(), LineFault::HungUp);
    start = Clock::now();
    EXPECT_EQ(port.SendBytes(std::string(228, 'x')), 0);
    EXPECT_EQ(port.ReceiveBytes(buffer.data(), 4), -1);
    EXPECT_LT(Since(start), milliseconds(490));
    EXPECT_EQ(port.LastFault(), LineFault::HungUp);
    port.Close();
    EXPECT_FALSE(port.Open(0));
}

TEST(SerialPortConnect, SkipsMissingAndSilentPortsAndKeepsTheFirstThatIdentifies)
{
    PtyPeer silent, device, later;
    device.Answer("#SN$", {{PtyPeer::ToBytes("OK")}});
    later.Answer("#SN$", {{PtyPeer::ToBytes("OK")}});
    SerialPort port;
    port.SetPortLister(Ports({"/nonexistent/port0", silent.Path(), device.Path(), later.Path()}));
    const auto start = Clock::now();
    ASSERT_TRUE(port.Connect(SaysOk));
    EXPECT_GE(Since(start), milliseconds(490)) << "the silent port's window";
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.PortNumber(), 2);
    EXPECT_EQ(silent.CommandTexts(), std::vector<std::string>{"#SN$"});
    EXPECT_EQ(device.CommandTexts(), std::vector<std::string>{"#SN$"});
    EXPECT_TRUE(later.CommandTexts().empty());

    // The silent port was closed again: someone else can have it.
    SerialPort other;
    other.SetPortLister(Ports({silent.Path()}));
    EXPECT_TRUE(other.Open(0));
}

TEST(SerialPortConnect, NothingFoundLeavesNoPortOpenAndTellsWhy)
{
    SerialPort port;
    int calls = 0;
    port.SetPortLister(Ports({}));
    const auto start = Clock::now();
    EXPECT_FALSE(port.Connect([&](SerialPort&) { return ++calls, true; }));
    EXPECT_LT(Since(start), milliseconds(400));
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.PortNumber(), kPortCount - 1);
    EXPECT_EQ(port.LastOpenFailure().error, PortOpenError::NoSuchPort);

    // A busy port is the reason worth reporting, not the missing ones.
    PtyPeer peer;
    SerialPort holder;
    holder.SetPortLister(Ports({peer.Path()}));
    ASSERT_TRUE(holder.Open(0));
    port.SetPortLister(Ports({"/nonexistent/a", peer.Path(), "/nonexistent/b"}));
    EXPECT_FALSE(port.Connect(SaysOk));
    EXPECT_EQ(port.LastOpenFailure().error, PortOpenError::Busy);
    EXPECT_EQ(port.LastOpenFailure().path, peer.Path());
}

TEST(SerialPortConnect, ScanFailuresListEveryPortThatWasThereButRefused)
{
    PtyPeer held, free;
    SerialPort holder;
    holder.SetPortLister(Ports({held.Path()}));
    ASSERT_TRUE(holder.Open(0));
    const std::string forbidden = ForbiddenPath(::testing::TempDir() + "vizo-forbidden-" + std::to_string(::getpid()));
    if (forbidden.empty()) GTEST_SKIP() << "no path here refuses to be opened";

    SerialPort port;
    // Missing ports are left out; a port that opened but did not answer is
    // no failure; busy and forbidden ones are listed in port order.
    port.SetPortLister(Ports({"/nonexistent/a", forbidden, free.Path(), held.Path(), ""}));
    EXPECT_FALSE(port.Connect([](SerialPort&) { return false; }));
    const std::vector<PortOpenFailure> failures = port.ScanFailures();
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].error, PortOpenError::PermissionDenied);
    EXPECT_EQ(failures[0].path, forbidden);
    EXPECT_EQ(failures[0].portNumber, 1);
    EXPECT_EQ(failures[1].error, PortOpenError::Busy);
    EXPECT_EQ(failures[1].path, held.Path());
    EXPECT_EQ(failures[1].portNumber, 3);

    // A later scan replaces the list, also when it succeeds.
    holder.Close();
    EXPECT_TRUE(port.Connect([](SerialPort&) { return true; }));
    const std::vector<PortOpenFailure> after = port.ScanFailures();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].error, PortOpenError::PermissionDenied);
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.PortPath(), free.Path());
}
