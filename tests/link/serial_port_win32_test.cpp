// SerialPort on its Windows backend, run under Wine with the ports that
// tests/windows/wine.sh maps in the prefix: COM40 a terminal on which
// nothing answers (each open is a new pseudo-terminal), COM41 nothing,
// COM42 a device that is no terminal. The exchanges with a unit over a COM
// port are vizo_exe_test.sh's.

#include "link/serial_port.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "support/scoped_environment_win32.h"

namespace {

using std::chrono::milliseconds;

constexpr const char* kSilent = "COM40";
constexpr const char* kMissing = "COM41";
constexpr const char* kNoTerminal = "COM42";

PortLister Ports(std::vector<std::string> paths)
{
    return [paths] { return paths; };
}

LinkTiming ShortWindows()
{
    LinkTiming t;
    t.readWindow = milliseconds(100);
    t.writeWindow = milliseconds(100);
    return t;
}

}  // namespace

TEST(SerialPortOnWindows, PortNumbersAreComPortsUnlessATemplateSaysOtherwise)
{
    const ScopedEnvironment none("VIZO_PORT_TEMPLATE", "");
    const PortList ports = DefaultPortList();
    ASSERT_EQ(ports.size(), 50u);
    EXPECT_EQ(ports.front(), "COM1");
    EXPECT_EQ(ports[9], "COM10");
    EXPECT_EQ(ports.back(), "COM50");
    EXPECT_EQ(PortName(2), "COM3");
    EXPECT_EQ(PortName(50), "");

    const ScopedEnvironment pattern("VIZO_PORT_TEMPLATE", "\\\\.\\COM4%d");
    EXPECT_EQ(PortName(0), "\\\\.\\COM40");
    EXPECT_EQ(PortName(9), "\\\\.\\COM49");
}

TEST(SerialPortOnWindows, OpenFailsCleanlyAndKeepsTheReason)
{
    struct Case {
        const char* path;
        PortOpenError error;
        std::string describedAs;
    } cases[] = {
        {kMissing, PortOpenError::NoSuchPort, "COM41: no such port ("},
        {kNoTerminal, PortOpenError::NotASerialPort, "COM42: not a serial port ("},
        // A name with a path is opened as it stands.
        {"\\\\.\\COM41", PortOpenError::NoSuchPort, "\\\\.\\COM41: no such port ("},
    };
    for (const Case& c : cases) {
        SerialPort port;
        port.SetPortLister(Ports({c.path}));
        EXPECT_FALSE(port.Open(0)) << c.path;
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(port.LastOpenFailure().error, c.error) << c.path;
        EXPECT_EQ(port.LastOpenFailure().Describe().rfind(c.describedAs, 0), 0u) << port.LastOpenFailure().Describe();
    }
}

TEST(SerialPortOnWindows, UseIsExclusiveAndCloseReleasesIt)
{
    SerialPort first, second;
    first.SetPortLister(Ports({kSilent}));
    second.SetPortLister(Ports({"\\\\.\\com40"}));  // the same port by another spelling
    ASSERT_TRUE(first.Open(0)) << first.LastOpenFailure().Describe();
    EXPECT_EQ(first.PortPath(), kSilent);
    EXPECT_FALSE(second.Open(0));
    EXPECT_EQ(second.LastOpenFailure().error, PortOpenError::Busy);
    EXPECT_EQ(second.LastOpenFailure().Describe(), "\\\\.\\com40: in use by another program");
    first.Close();
    EXPECT_FALSE(first.IsOpen());
    EXPECT_TRUE(second.Open(0)) << second.LastOpenFailure().Describe();
    // Opening again closes the old handle first: the port is not held twice.
    EXPECT_TRUE(second.Open(0)) << second.LastOpenFailure().Describe();
}

TEST(SerialPortOnWindows, ASilentPortTakesBytesAndReadsNothingInItsWindow)
{
    SerialPort port(ShortWindows());
    port.SetPortLister(Ports({kSilent}));
    ASSERT_TRUE(port.Open(0)) << port.LastOpenFailure().Describe();
    EXPECT_EQ(port.SendBytes("#DP$"), 4);
    EXPECT_EQ(port.LastFault(), LineFault::None);
    std::uint8_t reply[28];
    EXPECT_EQ(port.ReceiveBytes(reply, 28), 0);
    EXPECT_EQ(port.LastFault(), LineFault::NoReply);
    port.DrainUntilQuiet(milliseconds(20), milliseconds(200));
    EXPECT_TRUE(port.IsOpen());

    port.Close();
    EXPECT_EQ(port.SendBytes("#DP$"), 0);
    EXPECT_EQ(port.ReceiveBytes(reply, 28), -1);
}

TEST(SerialPortOnWindows, RaisedStopsEndAReadAndASendAtOnce)
{
    SerialPort port;  // the full windows: only the stop can end them early
    port.SetPortLister(Ports({kSilent}));
    ASSERT_TRUE(port.Open(0));
    StopSignal readStop, sendStop;
    readStop.Raise();
    sendStop.Raise();
    port.SetReadStopSignal(&readStop);
    std::uint8_t reply[456];
    EXPECT_EQ(port.ReceiveBytes(reply, 456), 0);
    EXPECT_EQ(port.LastFault(), LineFault::Stopped);
    port.SetStopSignal(&sendStop);
    EXPECT_EQ(port.SendBytes("#DP$"), 0);
    EXPECT_EQ(port.LastFault(), LineFault::Stopped);
}

// The waits are the condition variables and time-outs of the Windows
// runtime: a stop raised by another thread (as the console's Ctrl-C
// handler's does) ends each of them, however long it was to last. A wait
// that ignored it would stop the test (ctest's time-out) instead.
TEST(SerialPortOnWindows, AStopRaisedWhileAWaitRunsEndsIt)
{
    using std::chrono::hours;
    StopSignal stop;
    std::thread raise([&] {
        std::this_thread::sleep_for(milliseconds(200));
        stop.Raise();
    });
    EXPECT_FALSE(PauseFor(hours(1), &stop));
    raise.join();
    EXPECT_TRUE(stop.Raised());
    stop.Reset();
    EXPECT_TRUE(PauseFor(milliseconds(20), &stop));  // a wait that is not stopped lasts

    LinkTiming longWindows;
    longWindows.readWindow = hours(1);
    SerialPort port(longWindows);
    port.SetPortLister(Ports({kSilent}));
    ASSERT_TRUE(port.Open(0)) << port.LastOpenFailure().Describe();
    port.SetReadStopSignal(&stop);
    raise = std::thread([&] {
        std::this_thread::sleep_for(milliseconds(200));
        stop.Raise();
    });
    std::uint8_t reply[28];
    EXPECT_EQ(port.ReceiveBytes(reply, 28), 0);
    EXPECT_EQ(port.LastFault(), LineFault::Stopped);
    raise.join();
}

TEST(SerialPortOnWindows, ConnectKeepsTheFirstPortThatIdentifiesAndTellsWhyOthersFailed)
{
    SerialPort port(ShortWindows());
    port.SetPortLister(Ports({kMissing, kNoTerminal, kSilent}));
    int tried = 0;
    EXPECT_FALSE(port.Connect([&](SerialPort&) { return ++tried, false; }));
    EXPECT_EQ(tried, 1);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.LastOpenFailure().error, PortOpenError::NotASerialPort);
    const std::vector<PortOpenFailure> failures = port.ScanFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].path, kNoTerminal);

    ASSERT_TRUE(port.Connect([](SerialPort& p) { return p.PortPath() == kSilent; }));
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.PortNumber(), 2);
}
