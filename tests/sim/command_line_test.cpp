/*
 * Tests the simulator's command-line parser: the defaults it gives with no arguments, how each
 * option lands in Options or its Faults, which inputs it refuses, and how it tells a forgotten
 * value from one that merely starts with dashes. ParseCommandLine returns a single CommandLine
 * holding options, an error string and help and version flags. The tests read error first and
 * trust options only when it is empty.
 */
#include "sim/command_line.h"

#include <gtest/gtest.h>

namespace sim {
namespace {

using namespace std::chrono_literals;

TEST(CommandLine, DefaultsDescribeAHealthyPacedUnit)
{
    // With no arguments there must be no error and a complete, usable set of options.
    const CommandLine cl = ParseCommandLine({});
    EXPECT_TRUE(cl.error.empty());
    EXPECT_EQ(cl.options.modelCode, "QSKC");
    // Only the default serial's length, nine characters, is pinned, not its text.
    EXPECT_EQ(cl.options.serial.size(), 9u);
    EXPECT_TRUE(cl.options.paced);
    EXPECT_EQ(cl.options.replyLatency, 5ms);
    EXPECT_EQ(cl.options.restartTime, 1500ms);
    EXPECT_TRUE(cl.options.linkPath.empty());
    EXPECT_FALSE(cl.options.faults.silent);
}

TEST(CommandLine, EveryOptionReachesItsSetting)
{
    // The list mixes the "--opt value" and "--opt=value" spellings so that both forms are
    // exercised.
    const CommandLine cl = ParseCommandLine({
        "--link",
        "/tmp/vizo/port3",
        "--model=QSKD",
        "--serial",
        "B00000007",
        "--log",
        "/tmp/w.log",
        "--no-pacing",
        "--latency",
        "0",
        "--restart-time=200",
        "--finish-frames",
        "--seed",
        "9",
        "--silent",
        "--unplug-after-commands",
        "12",
        "--unplug-after-pages",
        "2",
        "--unkept-byte=236",
        "--lose-byte",
        "300",
        "--stall-at-byte",
        "228:1600",
        "--unplug-after",
        "3000",
        "--replug-after",
        "500",
        "--short-reply",
        "DP:100",
        "--bad-framing",
        "#SN$",
        "--noise",
        "4",
        "--frame-pause",
        "1500",
        "--short-status",
        "--no-mic",
    });
    ASSERT_TRUE(cl.error.empty()) << cl.error;
    const Options& o = cl.options;
    EXPECT_EQ(o.linkPath, "/tmp/vizo/port3");
    EXPECT_EQ(o.modelCode, "QSKD");
    EXPECT_EQ(o.serial, "B00000007");
    EXPECT_EQ(o.logFile, "/tmp/w.log");
    EXPECT_FALSE(o.paced);
    EXPECT_EQ(o.replyLatency, 0ms);
    EXPECT_EQ(o.restartTime, 200ms);
    EXPECT_EQ(o.seed, 9u);
    EXPECT_TRUE(o.finishFrames);
    EXPECT_EQ(o.replugAfter, 500ms);
    const Faults& f = o.faults;
    EXPECT_TRUE(f.silent);
    EXPECT_EQ(f.unplugAfterCommands, 12);
    EXPECT_EQ(f.unplugAfterPages, 2);
    EXPECT_EQ(f.unkeptAddress, 236);
    // A bare address leaves unkeptValue at -1; the address:value form is tested further down.
    EXPECT_EQ(f.unkeptValue, -1);
    EXPECT_EQ(f.lostByte, 300);
    EXPECT_EQ(f.stallAtByte, 228);
    EXPECT_EQ(f.stallFor, 1600ms);
    EXPECT_EQ(f.unplugAfter, 3000ms);
    // "DP:100" is split at the colon, and the code is wrapped in "#" and "$", giving "#DP$" and a
    // length of 100.
    EXPECT_EQ(f.shortReplyCommand, "#DP$");
    EXPECT_EQ(f.shortReplyLength, 100);
    EXPECT_EQ(f.badFramingCommand, "#SN$");
    // Given without an offset, bad framing leaves the offset at -1.
    EXPECT_EQ(f.badFramingOffset, -1);
    EXPECT_EQ(f.noiseBytes, 4);
    EXPECT_EQ(f.framePause, 1500ms);
    EXPECT_TRUE(f.shortStatus);
    EXPECT_TRUE(f.noMicrophone);
}

TEST(CommandLine, RefusesWhatMakesNoSense)
{
    // Each line must set a non-empty error. A number with a unit such as "5ms" is refused, and so
    // is a value after a flag that takes none ("--silent=yes"). Counts of 0 are refused, 448 is
    // refused as an address, 256 as a byte value, and "--stall-at-byte" needs address:duration
    // with neither part zero.
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"--link"},
        {"--latency", "-5"},
        {"--latency", "5ms"},
        {"--model", "QSKCX"},
        {"--serial", "1234567890"},
        {"--serial", "A$"},
        {"--noise", "0"},
        {"--short-reply", "D"},
        {"--short-reply", "DP:x"},
        {"--unplug-after-commands", "0"},
        {"--silent=yes"},
        {"--unkept-byte", "448"},
        {"--unkept-byte", "384:256"},
        {"--unkept-byte", "384:"},
        {"--lose-byte", "0"},
        {"--stall-at-byte", "228"},
        {"--stall-at-byte", "228:0"},
        {"--stall-at-byte", "0:100"},
    };
    for (const auto& args : bad) {
        EXPECT_FALSE(ParseCommandLine(args).error.empty()) << args[0];
    }
    // Help and version come back through their own flags, not through error.
    EXPECT_TRUE(ParseCommandLine({"--help"}).help);
    EXPECT_TRUE(ParseCommandLine({"--version"}).version);
}

TEST(CommandLine, AnUnkeptByteMayNameTheByteItFallsTo)
{
    // The address:value form sets both fields: address 384, and 17 as the value that cell takes in
    // place of the byte written to it.
    const CommandLine cl = ParseCommandLine({"--unkept-byte", "384:17"});
    ASSERT_TRUE(cl.error.empty()) << cl.error;
    EXPECT_EQ(cl.options.faults.unkeptAddress, 384);
    EXPECT_EQ(cl.options.faults.unkeptValue, 17);
}

TEST(CommandLine, AValueThatLooksLikeAnOptionIsAForgottenValue)
{
    struct Case {
        std::vector<std::string> args;
        std::string error;  // empty when the line is accepted
        std::string link;
        std::string log;
    };
    // After a separated option, a next argument starting with "--", including "--" alone, is
    // reported as a forgotten value with a hint to use "=". A single dash or "-p" is accepted as
    // the value.
    const Case cases[] = {
        {{"--log", "--silent"},
         "--log needs a value, not --silent (write --log=--silent if that is the value)",
         "",
         ""},
        {{"--link", "--", "x"}, "--link needs a value, not -- (write --link=-- if that is the value)", "", ""},
        {{"--seed", "--no-mic"},
         "--seed needs a value, not --no-mic (write --seed=--no-mic if that is the value)",
         "",
         ""},
        // "--opt=value" gives any value, one that starts with "--" too.
        {{"--link=--odd", "--log=--wire.log"}, "", "--odd", "--wire.log"},
        // One dash starts no option here.
        {{"--link", "-p", "--log", "-"}, "", "-p", "-"},
    };
    for (const Case& c : cases) {
        const CommandLine cl = ParseCommandLine(c.args);
        // Every case has at least two arguments, which the trace label depends on.
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        EXPECT_EQ(cl.error, c.error);
        if (c.error.empty()) {
            EXPECT_EQ(cl.options.linkPath, c.link);
            EXPECT_EQ(cl.options.logFile, c.log);
        }
    }
    // A negative number after --latency is a value, and a bad one.
    EXPECT_EQ(ParseCommandLine({"--latency", "-5"}).error, "bad value for --latency: -5");
}

}  // namespace
}  // namespace sim
