/*
 * Tests DeviceCore, the simulated unit's state machine. Each handled command yields a Reaction:
 * emissions of bytes to send, with frame and pause marks, plus flags for restart, ignored, unplug
 * and cutting or finishing frames. The unit keeps a working and a saved memory image, an active
 * column, volume, mute and a run mode for live EQ runs, whose frames follow status replies. Faults
 * from Options or SetFaults reshape replies, writes and the connection. The fixture's Send parses
 * a byte string and hands the command to Handle at t0 plus an offset, so timed behaviour is
 * checked against a fixed origin.
 */
#include "sim/device_core.h"

#include <gtest/gtest.h>

namespace sim {
namespace {

using namespace std::chrono_literals;

class DeviceCoreTest : public ::testing::Test {
protected:
    // A fresh parser per call keeps any leftover bytes from reaching the next send. Only the last
    // complete command is handled; a string that yields none fails the test and gets an empty
    // Reaction.
    Reaction Send(DeviceCore& unit, const std::string& bytes, Clock::duration at = 0s)
    {
        CommandParser parser;
        std::optional<Command> command;
        for (unsigned char b : bytes) {
            if (auto c = parser.Feed(b, t0 + at)) command = c;
        }
        EXPECT_TRUE(command.has_value()) << bytes;
        return command ? unit.Handle(*command, t0 + at) : Reaction{};
    }

    // Sizes are enough to tell replies apart here: 28 for identity, 456 for the block, 3 for
    // status and 498 for a frame.
    static std::vector<std::size_t> Sizes(const Reaction& r)
    {
        std::vector<std::size_t> sizes;
        for (const Emission& e : r.emissions) sizes.push_back(e.bytes.size());
        return sizes;
    }

    // The address is stored as a single char, so 0xE0 goes out as one byte.
    static std::string Page(int address, std::uint8_t fill)
    {
        std::string p = "#<";
        p += static_cast<char>(address);
        p += std::string(224, static_cast<char>(fill));
        p += '$';
        return p;
    }

    Options options;
    // One origin per test, so the offsets given to Send and Restarting share a clock.
    const Clock::time_point t0 = Clock::now();
};

TEST_F(DeviceCoreTest, IdentifiesAndReadsItsWorkingCopy)
{
    DeviceCore unit(options);
    unit.SetIdentity("QSKA", "S00000042");
    Reaction r = Send(unit, "#SN$");
    ASSERT_EQ(r.emissions.size(), 1u);
    EXPECT_EQ(r.emissions[0].bytes, IdentityReply("QSKA", "S00000042"));

    MemoryImage m = FactoryImage();
    // 0x24 is "$"; a block reply that carries it in its payload must still equal the encoder's
    // output.
    m[100] = 0x24;
    unit.SetMemory(MemoryCopy::Working, m);
    r = Send(unit, "#DP$");
    ASSERT_EQ(r.emissions.size(), 1u);
    EXPECT_EQ(r.emissions[0].bytes, BlockReply(m));
}

TEST_F(DeviceCoreTest, WrittenPagesGoIntoTheWorkingCopyAtOnce)
{
    DeviceCore unit(options);
    const MemoryImage factory = FactoryImage();
    // Page writes get no reply at all.
    EXPECT_TRUE(Send(unit, Page(0x00, 0x11)).emissions.empty());
    EXPECT_TRUE(Send(unit, Page(0xE0, 0x24)).emissions.empty());
    const MemoryImage& w = unit.Memory(MemoryCopy::Working);
    for (int a = 0; a < 224; ++a) ASSERT_EQ(w[a], 0x11) << a;
    for (int a = 224; a < 448; ++a) ASSERT_EQ(w[a], 0x24) << a;  // a bare 0x24 is the value 36
    // Pages change only the working copy; the saved copy still equals the factory image.
    EXPECT_EQ(unit.Memory(MemoryCopy::Saved), factory);
}

TEST_F(DeviceCoreTest, SaveRevertAndFactoryResetRestartTheUnit)
{
    struct Case {
        const char* command;
        bool workingIsWritten;  // else the saved copy before the command
        bool savedIsWritten;
        bool backToFactory;
    };
    const Case cases[] = {
        {"#XS$", true, true, false},
        {"#RS$", false, false, false},
        {"#FR$", false, false, true},
    };
    options.restartTime = 1500ms;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        DeviceCore unit(options);
        MemoryImage saved = FactoryImage();
        // A saved copy that differs from factory lets revert and factory reset expect different
        // images.
        saved[400] = 0x55;  // the saved copy differs from the factory image
        unit.SetMemory(MemoryCopy::Saved, saved);
        Send(unit, Page(0x00, 0x33));
        Send(unit, "#PS4$");
        // The page, preset 4 and an AutoEq start leave changed memory, column and mode for the
        // command under test to settle.
        Send(unit, "#AE$");
        const MemoryImage written = unit.Memory(MemoryCopy::Working);

        // Sent at 1 s with a 1500 ms restart time, so the unit is deaf until 2500 ms.
        const Reaction r = Send(unit, c.command, 1s);
        EXPECT_TRUE(r.restart);
        EXPECT_TRUE(r.emissions.empty());
        const MemoryImage& w = unit.Memory(MemoryCopy::Working);
        const MemoryImage& s = unit.Memory(MemoryCopy::Saved);
        if (c.backToFactory) {
            EXPECT_EQ(w, FactoryImage());
            EXPECT_EQ(s, FactoryImage());
        } else {
            EXPECT_EQ(w, c.workingIsWritten ? written : saved);
            EXPECT_EQ(s, c.savedIsWritten ? written : saved);
        }
        EXPECT_EQ(unit.Mode(), RunMode::None);
        EXPECT_EQ(unit.ActiveColumn(), 0);

        // Deaf for the restart time, then itself again.
        EXPECT_TRUE(unit.Restarting(t0 + 2400ms));
        const Reaction deaf = Send(unit, "#SN$", 2400ms);
        EXPECT_TRUE(deaf.ignored);
        EXPECT_TRUE(deaf.emissions.empty());
        EXPECT_FALSE(unit.Restarting(t0 + 2500ms));
        EXPECT_EQ(Sizes(Send(unit, "#SN$", 2500ms)), std::vector<std::size_t>{28});
    }
}

// A test holds the unit in its restart for as long as it needs, then ends
// the restart by shortening it: counted from the restart's start, so a
// restart already longer than the new time is over at once.
TEST_F(DeviceCoreTest, AShorterRestartTimeEndsARestartInProgress)
{
    options.restartTime = 600s;
    DeviceCore unit(options);
    Send(unit, "#XS$", 1s);
    EXPECT_TRUE(unit.Restarting(t0 + 300s));
    // The restart began at 1 s, so a 2 s time ends it at 3 s: still restarting at 2.5 s, over at 3
    // s.
    unit.SetRestartTime(2s);
    EXPECT_TRUE(unit.Restarting(t0 + 2500ms));
    EXPECT_FALSE(unit.Restarting(t0 + 3s));
    // A zero time ends the restart at the instant it began.
    unit.SetRestartTime(0s);
    EXPECT_FALSE(unit.Restarting(t0 + 1s));
    // A longer time leaves the restart in progress as it is and holds for
    // the next one.
    Send(unit, "#XS$", 10s);
    // The restart begun at 10 s under a zero time stays over; lengthening does not extend it. The
    // 5 s applies to the save at 20 s, which runs to 25 s.
    unit.SetRestartTime(5s);
    EXPECT_FALSE(unit.Restarting(t0 + 10s));
    Send(unit, "#XS$", 20s);
    EXPECT_TRUE(unit.Restarting(t0 + 24s));
    EXPECT_FALSE(unit.Restarting(t0 + 25s));
}

TEST_F(DeviceCoreTest, VolumePresetAndMuteChangeTheUnit)
{
    DeviceCore unit(options);
    Send(unit, "#PS3$");
    Send(unit, "#VO07$");
    EXPECT_EQ(unit.ActiveColumn(), 3);
    EXPECT_EQ(unit.Volume(), 7);
    // Address(column, field) locates one column's field; only column 3's volume byte changes, and
    // column 0 keeps its factory value.
    EXPECT_EQ(unit.Memory(MemoryCopy::Working)[Address(3, rec::kVolume)], 7);
    EXPECT_EQ(unit.Memory(MemoryCopy::Working)[Address(0, rec::kVolume)], FactoryImage()[Address(0, rec::kVolume)]);
    EXPECT_FALSE(unit.Muted());
    // "#UT$" toggles mute and sends nothing.
    EXPECT_TRUE(Send(unit, "#UT$").emissions.empty());
    EXPECT_TRUE(unit.Muted());
    Send(unit, "#UT$");
    EXPECT_FALSE(unit.Muted());
}

TEST_F(DeviceCoreTest, LiveRunsStartStreamAndStop)
{
    DeviceCore unit(options);
    Reaction r = Send(unit, "#AE$");
    EXPECT_EQ(unit.Mode(), RunMode::AutoEq);
    // A run start answers with one 498-byte emission marked as a frame.
    ASSERT_EQ(Sizes(r), std::vector<std::size_t>{498});
    EXPECT_TRUE(r.emissions[0].frame);

    // A second start changes nothing: the stream is already open.
    EXPECT_TRUE(Send(unit, "#AE$").emissions.empty());
    EXPECT_TRUE(Send(unit, "#LF$").emissions.empty());
    EXPECT_EQ(unit.Mode(), RunMode::AutoEq);

    // Each status reply brings the next frame.
    r = Send(unit, "#GS$");
    // During a run a status reply of 3 bytes is followed by the next frame.
    EXPECT_EQ(Sizes(r), (std::vector<std::size_t>{3, 498}));
    // Other commands during a run get only their own reply.
    EXPECT_TRUE(Send(unit, "#DP$").emissions.size() == 1);

    // "#MQ$" stops a run and cuts its frame; when idle it starts Manual.
    r = Send(unit, "#MQ$");
    EXPECT_TRUE(r.cutFrames);
    EXPECT_TRUE(r.emissions.empty());
    EXPECT_EQ(unit.Mode(), RunMode::None);
    EXPECT_EQ(Sizes(Send(unit, "#GS$")), std::vector<std::size_t>{3});  // no run, no frame
    EXPECT_EQ(Sizes(Send(unit, "#MQ$")), std::vector<std::size_t>{498});
    EXPECT_EQ(unit.Mode(), RunMode::Manual);

    // A new connection ends a run left behind by the last one.
    r = Send(unit, "#SN$");
    EXPECT_TRUE(r.cutFrames);
    EXPECT_EQ(unit.Mode(), RunMode::None);
    EXPECT_EQ(Sizes(Send(unit, "#LF$")), std::vector<std::size_t>{498});
    EXPECT_EQ(unit.Mode(), RunMode::SelfEq);
}

// A unit set to finish its frames still stops on "#MQ$", and says that the
// frame under way goes out whole; a new connection still cuts it.
TEST_F(DeviceCoreTest, AUnitThatFinishesItsFramesSaysSoOnStop)
{
    options.finishFrames = true;
    DeviceCore unit(options);
    Send(unit, "#AE$");
    Reaction r = Send(unit, "#MQ$");
    EXPECT_TRUE(r.cutFrames);
    // cutFrames is still set; finishFrame additionally says the frame under way goes out whole.
    EXPECT_TRUE(r.finishFrame);
    EXPECT_EQ(unit.Mode(), RunMode::None);
    Send(unit, "#LF$");
    r = Send(unit, "#SN$");
    EXPECT_TRUE(r.cutFrames);
    // A cut caused by a new connection never finishes the frame, whatever finishFrames holds.
    EXPECT_FALSE(r.finishFrame);

    // SetFinishFrames changes the option on a live unit, so the next stop no longer finishes its
    // frame.
    unit.SetFinishFrames(false);
    Send(unit, "#AE$");
    EXPECT_FALSE(Send(unit, "#MQ$").finishFrame);
}

TEST_F(DeviceCoreTest, AutoAndSelfEqWalkTheStatusesWhileTheBandsMoveToTarget)
{
    for (const char* start : {"#AE$", "#LF$"}) {
        SCOPED_TRACE(start);
        DeviceCore unit(options);
        Send(unit, "#PS2$");
        const EqBandValues before = ReadBands(unit.Memory(MemoryCopy::Working), 2);
        // The target comes from the column's starting bands; the flag selects the self-EQ target
        // for "#LF$".
        const EqBandValues target = RoomModel().TargetBands(before, std::string(start) == "#LF$");
        Send(unit, start);
        std::vector<int> codes;
        std::vector<EqBandValues> bands;
        // Eleven polls trace the run; the second byte of each status reply is its code, read as
        // signed.
        for (int i = 0; i < 11; ++i) {
            const Reaction r = Send(unit, "#GS$");
            ASSERT_EQ(Sizes(r), (std::vector<std::size_t>{3, 498}));
            codes.push_back(static_cast<std::int8_t>(r.emissions[0].bytes[1]));
            bands.push_back(ReadBands(unit.Memory(MemoryCopy::Working), 2));
        }
        // The codes step 0,2,3,4,5, hold at 6 for four polls, then settle at 1. Bands first move
        // at poll 5, reach the target by poll 8 and then stay there.
        EXPECT_EQ(codes, (std::vector<int>{0, 2, 3, 4, 5, 6, 6, 6, 6, 1, 1}));
        EXPECT_EQ(bands[4], before);  // nothing moves before the EQ step
        EXPECT_NE(bands[5], before);  // the first EQ step shows at once
        EXPECT_NE(bands[5], target);
        EXPECT_EQ(bands[8], target);
        EXPECT_EQ(bands[10], target);
        // Other columns keep their bands.
        EXPECT_EQ(ReadBands(unit.Memory(MemoryCopy::Working), 1), ReadBands(FactoryImage(), 1));
    }
}

TEST_F(DeviceCoreTest, ManualIsSyncedAndWithoutMicrophoneEveryRunAsksForIt)
{
    DeviceCore unit(options);
    Send(unit, "#MQ$");
    // A manual run reports kSynced from its first poll.
    EXPECT_EQ(static_cast<int>(Send(unit, "#GS$").emissions[0].bytes[1]), status::kSynced);

    options.faults.noMicrophone = true;
    DeviceCore deaf(options);
    const Reaction start = Send(deaf, "#AE$");
    ASSERT_EQ(start.emissions.size(), 1u);
    // With no microphone, every frame byte from 3 through 496 stays at 3 or below.
    for (int k = 3; k < 497; ++k) ASSERT_LE(static_cast<std::uint8_t>(start.emissions[0].bytes[k]), 3);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(static_cast<int>(Send(deaf, "#GS$").emissions[0].bytes[1]), status::kNoMicrophone);
    }
    // Working memory is untouched: no EQ is written without a measurement.
    EXPECT_EQ(deaf.Memory(MemoryCopy::Working), FactoryImage());  // no EQ without a measurement
}

TEST_F(DeviceCoreTest, ReplyFaultsShapeWhatGoesOut)
{
    struct Case {
        const char* name;
        Faults faults;
        bool inRun;
        const char* command;
        std::vector<std::size_t> sizes;
    };
    // Starts each case's Faults from its defaults and applies a single change.
    auto with = [](auto change) {
        Faults f;
        change(f);
        return f;
    };
    const Case cases[] = {
        {"short block", with([](Faults& f) { f.shortReplyCommand = "DP"; }), false, "#DP$", {455}},
        {"short identity",
         with([](Faults& f) {
             f.shortReplyCommand = "#SN$";
             f.shortReplyLength = 10;
         }),
         false,
         "#SN$",
         {10}},
        {"other command unharmed", with([](Faults& f) { f.shortReplyCommand = "#SN$"; }), false, "#DP$", {456}},
        // A status reply cut short stalls the unit: no frame follows it.
        {"short status in a run", with([](Faults& f) { f.shortStatus = true; }), true, "#GS$", {2}},
        {"short status when idle", with([](Faults& f) { f.shortStatus = true; }), false, "#GS$", {2}},
        {"noise after a reply", with([](Faults& f) { f.noiseBytes = 3; }), false, "#DP$", {456, 3}},
        {"noise in a run", with([](Faults& f) { f.noiseBytes = 2; }), true, "#GS$", {3, 2, 498, 2}},
        {"silent", with([](Faults& f) { f.silent = true; }), false, "#SN$", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceCore unit(options);
        if (c.inRun) Send(unit, "#AE$");
        unit.SetFaults(c.faults);
        const Reaction r = Send(unit, c.command);
        EXPECT_EQ(Sizes(r), c.sizes);
        // In these cases ignored is set exactly when the silent fault is on.
        EXPECT_EQ(r.ignored, c.faults.silent);
    }
}

TEST_F(DeviceCoreTest, BadFramingSpoilsOneByteOfTheChosenReply)
{
    DeviceCore unit(options);
    Faults f;
    // With no offset, the spoiled byte is the last one, index 27 of the 28-byte reply, which is no
    // longer "$".
    f.badFramingCommand = "SN";
    unit.SetFaults(f);
    Bytes good = IdentityReply(options.modelCode, options.serial);
    Bytes got = Send(unit, "#SN$").emissions.at(0).bytes;
    EXPECT_EQ(got.substr(0, 27), good.substr(0, 27));
    EXPECT_NE(got[27], '$');

    f.badFramingCommand = "#DP$";
    // With an offset of 230, only that byte differs, and it reads 0xE1.
    f.badFramingOffset = 230;
    unit.SetFaults(f);
    got = Send(unit, "#DP$").emissions.at(0).bytes;
    good = BlockReply(unit.Memory(MemoryCopy::Working));
    EXPECT_EQ(static_cast<std::uint8_t>(got[230]), 0xE1);
    got[230] = good[230];
    EXPECT_EQ(got, good);
}

TEST_F(DeviceCoreTest, FramePauseStallsTheMiddleOfEachFrame)
{
    options.faults.framePause = 2000ms;
    DeviceCore unit(options);
    const Reaction r = Send(unit, "#MQ$");
    ASSERT_EQ(r.emissions.size(), 1u);
    // The pause falls at byte 249, half of the 498-byte frame.
    EXPECT_EQ(r.emissions[0].pauseAt, 249);
    EXPECT_EQ(r.emissions[0].pause, 2000ms);
}

TEST_F(DeviceCoreTest, UnplugsAfterTheChosenNumberOfCommands)
{
    options.faults.unplugAfterCommands = 3;
    DeviceCore unit(options);
    EXPECT_FALSE(Send(unit, "#SN$").unplug);
    EXPECT_FALSE(Send(unit, "#ZZ$").unplug);  // not a command of the unit: not counted
    EXPECT_FALSE(Send(unit, "#DP$").unplug);
    // The third counted command unplugs: it takes effect, but its reply is withheld.
    const Reaction third = Send(unit, "#VO42$");
    EXPECT_TRUE(third.unplug);
    EXPECT_TRUE(third.emissions.empty());
    EXPECT_EQ(unit.Volume(), 42);  // it arrived, and took effect
    // Spent once it has unplugged the unit.
    unit.UnplugDone();
    for (int i = 0; i < 5; ++i) {
        const Reaction r = Send(unit, "#SN$");
        EXPECT_FALSE(r.unplug);
        EXPECT_EQ(Sizes(r), std::vector<std::size_t>{28});
    }
}

TEST_F(DeviceCoreTest, HangsUpRightAfterTheChosenPageAndOnlyOnce)
{
    options.faults.unplugAfterPages = 2;
    DeviceCore unit(options);
    EXPECT_FALSE(Send(unit, "#SN$").unplug);
    // Only page writes count toward unplugAfterPages.
    EXPECT_FALSE(Send(unit, Page(0x00, 0x11)).unplug);
    EXPECT_FALSE(Send(unit, "#DP$").unplug);  // other commands do not count
    const Reaction second = Send(unit, Page(0xE0, 0x12));
    EXPECT_TRUE(second.unplug);
    // The page took effect before the line went.
    EXPECT_EQ(unit.Memory(MemoryCopy::Working)[300], 0x12);
    unit.UnplugDone();
    EXPECT_FALSE(Send(unit, Page(0x00, 0x13)).unplug);
    EXPECT_FALSE(Send(unit, Page(0xE0, 0x14)).unplug);
}

TEST_F(DeviceCoreTest, AnUnkeptByteKeepsItsOldValueAndEveryOtherIsWritten)
{
    options.faults.unkeptAddress = 236;  // column 3's volume, in page 2
    DeviceCore unit(options);
    // The page covering address 236 writes 0x22 everywhere else, so only this byte keeps its old
    // value.
    const std::uint8_t before = unit.Memory(MemoryCopy::Working)[236];
    Send(unit, Page(0x00, 0x21));
    Send(unit, Page(0xE0, 0x22));
    const MemoryImage& w = unit.Memory(MemoryCopy::Working);
    EXPECT_EQ(w[236], before);
    EXPECT_EQ(w[235], 0x22);
    EXPECT_EQ(w[237], 0x22);
    EXPECT_EQ(w[10], 0x21);
    // It reads back as it holds it.
    const Reaction r = Send(unit, "#DP$");
    ASSERT_EQ(r.emissions.size(), 1u);
    // The block reply carries memory from offset 7, so address 236 appears at byte 243.
    EXPECT_EQ(static_cast<std::uint8_t>(r.emissions[0].bytes[236 + 7]), before);
}

TEST_F(DeviceCoreTest, AnUnkeptCellOutsideTheSettingsFallsToItsOwnByte)
{
    // Address 384 begins the unit's own area, which no setting uses.
    options.faults.unkeptAddress = 384;
    options.faults.unkeptValue = 0x11;
    DeviceCore unit(options);
    // The expected image starts as the unit's current working memory.
    MemoryImage same = unit.Memory(MemoryCopy::Working);
    ASSERT_NE(same[384], 0x11);
    // A page that writes back every byte as the unit holds it.
    std::string page = "#<";
    page += static_cast<char>(0xE0);
    // The page writes back bytes 224..447 unchanged, so only the unkept cell's fall to 0x11 can
    // make memory differ.
    for (int a = 224; a < 448; ++a) page += static_cast<char>(same[a]);
    page += '$';
    Send(unit, page);
    same[384] = 0x11;
    EXPECT_TRUE(unit.Memory(MemoryCopy::Working) == same);
    const Reaction r = Send(unit, "#DP$");
    ASSERT_EQ(r.emissions.size(), 1u);
    // Byte 384 + 7 of the block reply shows the cell at 0x11.
    EXPECT_EQ(static_cast<std::uint8_t>(r.emissions[0].bytes[384 + 7]), 0x11);
}

}  // namespace
}  // namespace sim
