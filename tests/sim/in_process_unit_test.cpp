// The virtual subwoofer on a line inside the process: it answers as its
// encoders say, keeps the line's time both ways, keeps its state while the
// program's side reopens, and a fault that unplugs it leaves the line gone.
#include "sim/in_process_unit.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "sim/replies.h"

namespace sim {
namespace {

using namespace std::chrono_literals;

Options Quick()
{
    Options o;
    o.paced = false;
    o.replyLatency = 0ms;
    o.restartTime = 300ms;
    return o;
}

void Send(InProcessUnit& unit, std::string_view bytes)
{
    for (char c : bytes) ASSERT_EQ(unit.Write(static_cast<std::uint8_t>(c)), 1);
}

// What the unit sends until `count` bytes have come or `wait` has passed.
std::string Receive(InProcessUnit& unit, int count, std::chrono::milliseconds wait = 5s)
{
    std::string bytes(std::size_t(count), '\0');
    const int n = unit.Read(reinterpret_cast<std::uint8_t*>(bytes.data()), count, wait);
    bytes.resize(std::size_t(std::max(n, 0)));
    return bytes;
}

TEST(InProcessUnitTest, AnswersAsItsEncodersSay)
{
    Options o = Quick();
    o.modelCode = "QSKD";
    o.serial = "C00000123";
    InProcessUnit unit(o);
    unit.Open();
    Send(unit, "#SN$");
    EXPECT_EQ(Receive(unit, kIdentityReplySize), IdentityReply("QSKD", "C00000123"));
    Send(unit, "#DP$");
    EXPECT_EQ(Receive(unit, kBlockReplySize), BlockReply(unit.Memory()));
    // Nothing more comes: a read waits out its window and returns empty.
    EXPECT_EQ(Receive(unit, 1, 50ms), "");
    const std::vector<WireEntry> log = unit.WireLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].bytes, "#SN$");
    EXPECT_EQ(log[1].bytes, "#DP$");
}

TEST(InProcessUnitTest, KeepsTheLineTimeBothWays)
{
    InProcessUnit unit;  // paced, as the demo runs it
    unit.Open();
    const auto sent = Clock::now();
    Send(unit, "#DP$");
    // Written at once, the command's bytes still arrive one byte time
    // apart, as on a 9600-baud line (the first as it is written).
    const auto byteTime = 1'000'000'000ns / OutputLine::kBytesPerSecond;
    const std::vector<WireEntry> log = unit.WireLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_GE(log[0].time - log[0].firstByte, 3 * byteTime);
    EXPECT_GE(log[0].time - sent, 3 * byteTime);
    // The 456-byte reply leaves at 960 bytes per second, in however many
    // reads it takes.
    std::string reply;
    while (int(reply.size()) < kBlockReplySize) {
        const std::string part = Receive(unit, kBlockReplySize - int(reply.size()), 2s);
        ASSERT_FALSE(part.empty()) << "the reply stopped after " << reply.size() << " bytes";
        reply += part;
    }
    EXPECT_GE(Clock::now() - sent, 475ms);
    EXPECT_EQ(reply, BlockReply(unit.Memory()));
}

TEST(InProcessUnitTest, KeepsItsStateWhileThePortReopensAndDropsWhatNobodyRead)
{
    Options o = Quick();
    o.restartTime = 60s;  // still restarting when the test looks
    InProcessUnit unit(o);
    unit.Open();
    Send(unit, "#PS3$");
    Send(unit, "#VO42$");
    Send(unit, "#SN$");
    ASSERT_EQ(Receive(unit, 1), std::string(1, IdentityReply("QSKC", "A12345678")[0]));
    // Opened again: the rest of the identity reply is gone with the queues,
    // the unit's column and volume are not.
    unit.Open();
    EXPECT_EQ(Receive(unit, 1, 50ms), "");
    Send(unit, "#XS$");
    EXPECT_EQ(unit.Memory(MemoryCopy::Saved)[Address(3, rec::kVolume)], 42);
    // Restarting, it is deaf.
    Send(unit, "#SN$");
    EXPECT_EQ(Receive(unit, kIdentityReplySize, 50ms), "");
    const std::vector<WireEntry> log = unit.WireLog();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_FALSE(log[3].ignored);
    EXPECT_TRUE(log[4].ignored);
}

TEST(InProcessUnitTest, AFaultThatUnplugsTheUnitLeavesTheLineGone)
{
    Options o = Quick();
    o.faults.unplugAfterCommands = 2;
    InProcessUnit unit(o);
    unit.Open();
    Send(unit, "#SN$");
    EXPECT_EQ(Receive(unit, kIdentityReplySize).size(), std::size_t(kIdentityReplySize));
    EXPECT_FALSE(unit.Gone());
    Send(unit, "#DP$");
    EXPECT_TRUE(unit.Gone());
    std::uint8_t byte = 0;
    EXPECT_EQ(unit.Read(&byte, 1, 50ms), -1);
    EXPECT_EQ(unit.Write('#'), -1);
}

}  // namespace
}  // namespace sim
