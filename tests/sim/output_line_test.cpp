#include "sim/output_line.h"

#include <gtest/gtest.h>

namespace sim {
namespace {

using namespace std::chrono_literals;

Emission Bytes(std::size_t n, bool frame = false)
{
    Emission e;
    e.bytes.assign(n, 'x');
    e.frame = frame;
    return e;
}

// Takes everything due by `now`, the way the unit's thread writes it.
std::size_t Drain(OutputLine& line, Clock::time_point now)
{
    std::size_t total = 0;
    for (;;) {
        const std::size_t n = line.Due(now).size();
        if (n == 0) return total;
        line.Consume(n);
        total += n;
    }
}

TEST(OutputLine, PacedBytesLeaveAt960PerSecond)
{
    OutputLine line(true);
    const auto t0 = Clock::now();
    line.Enqueue(Bytes(456), t0);
    EXPECT_EQ(Drain(line, t0), 0u);
    EXPECT_EQ(Drain(line, t0 + 100ms), 96u);
    EXPECT_EQ(Drain(line, t0 + 474ms), 455u - 96u);
    EXPECT_EQ(Drain(line, t0 + 475ms), 1u);  // 456 bytes take 475 ms
    EXPECT_TRUE(line.Empty());
    EXPECT_FALSE(line.NextDue().has_value());
}

TEST(OutputLine, RepliesWaitForTheLineAndForTheirLatency)
{
    OutputLine line(true);
    const auto t0 = Clock::now();
    line.Enqueue(Bytes(96), t0);        // busy until t0 + 100 ms
    line.Enqueue(Bytes(48), t0 + 5ms);  // ready early, but the line is taken
    EXPECT_EQ(Drain(line, t0 + 100ms), 96u);
    EXPECT_EQ(Drain(line, t0 + 149ms), 47u);
    EXPECT_EQ(Drain(line, t0 + 150ms), 1u);

    line.Enqueue(Bytes(10), t0 + 500ms);  // the line is free: its latency counts
    EXPECT_EQ(Drain(line, t0 + 499ms), 0u);
    ASSERT_TRUE(line.NextDue().has_value());
    EXPECT_GT(*line.NextDue(), t0 + 500ms);
    EXPECT_LT(*line.NextDue(), t0 + 506ms);
}

TEST(OutputLine, UnpacedBytesLeaveWhenReady)
{
    OutputLine line(false);
    const auto t0 = Clock::now();
    line.Enqueue(Bytes(498), t0 + 5ms);
    line.Enqueue(Bytes(3), t0);
    EXPECT_EQ(Drain(line, t0 + 4ms), 0u);
    EXPECT_EQ(Drain(line, t0 + 5ms), 501u);
}

TEST(OutputLine, APauseStallsTheRestOfTheSegment)
{
    for (bool paced : {true, false}) {
        OutputLine line(paced);
        const auto t0 = Clock::now();
        Emission e = Bytes(498, true);
        e.pauseAt = 249;
        e.pause = 2000ms;
        line.Enqueue(e, t0);
        EXPECT_EQ(Drain(line, t0 + 1000ms), 249u);
        EXPECT_EQ(Drain(line, t0 + 1900ms), 0u);
        EXPECT_EQ(Drain(line, t0 + 3000ms), 249u);
    }
}

TEST(OutputLine, CuttingFramesFreesTheLineAtOnce)
{
    OutputLine line(true);
    const auto t0 = Clock::now();
    line.Enqueue(Bytes(498, true), t0);
    EXPECT_EQ(Drain(line, t0 + 100ms), 96u);
    line.CutFrames(t0 + 100ms);
    EXPECT_TRUE(line.Empty());
    // The next reply does not wait for the rest of the frame.
    line.Enqueue(Bytes(3), t0 + 105ms);
    EXPECT_EQ(Drain(line, t0 + 110ms), 3u);

    // Frames not yet started go, other replies stay.
    line.Enqueue(Bytes(3), t0 + 200ms);
    line.Enqueue(Bytes(498, true), t0 + 200ms);
    line.CutFrames(t0 + 150ms);
    EXPECT_EQ(Drain(line, t0 + 10s), 3u);
}

// A unit that finishes its frame: the frame on the line goes out to its
// end, at the line's pace; frames not begun still go, and what follows
// waits for the frame's end.
TEST(OutputLine, AFrameFinishedOnStopGoesOutWholeAndKeepsTheLine)
{
    OutputLine line(true);
    const auto t0 = Clock::now();
    line.Enqueue(Bytes(498, true), t0);
    line.Enqueue(Bytes(498, true), t0);  // queued behind it, not begun
    EXPECT_EQ(Drain(line, t0 + 100ms), 96u);
    line.CutFrames(t0 + 100ms, true);
    line.Enqueue(Bytes(3), t0 + 105ms);
    EXPECT_EQ(Drain(line, t0 + 518ms), 497u - 96u);
    EXPECT_EQ(Drain(line, t0 + 519ms), 1u);  // 498 bytes take 518.75 ms
    EXPECT_EQ(Drain(line, t0 + 10s), 3u);
    EXPECT_TRUE(line.Empty());

    // Due but not yet written counts as begun; a frame not yet due does not.
    line.Enqueue(Bytes(498, true), t0 + 20s);
    line.CutFrames(t0 + 20s + 10ms, true);
    EXPECT_EQ(Drain(line, t0 + 30s), 498u);
    line.Enqueue(Bytes(498, true), t0 + 40s);
    line.CutFrames(t0 + 39s, true);
    EXPECT_TRUE(line.Empty());
}

}  // namespace
}  // namespace sim
