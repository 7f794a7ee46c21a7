#pragma once
// The unit's transmit side: a queue of replies and frames that leave one
// after the other, at the line rate of 9600 baud 8N1 (960 bytes per second)
// when paced, or as soon as they are ready when not. It only keeps time;
// the caller writes the bytes it hands out.

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "sim/command_parser.h"
#include "sim/device_core.h"

namespace sim {

class OutputLine {
public:
    static constexpr long long kBytesPerSecond = 960;

    explicit OutputLine(bool paced) : paced_(paced) {}

    void SetPaced(bool paced) { paced_ = paced; }
    bool Paced() const { return paced_; }

    // Queues an emission that may start at `ready` (the reply latency is
    // the caller's), after everything queued before it.
    void Enqueue(Emission emission, Clock::time_point ready);

    // The bytes of the head emission that are due by `now`.
    std::string_view Due(Clock::time_point now);
    // Marks n of the due bytes as written.
    void Consume(std::size_t n);

    // When the next bytes fall due, or nothing when the queue is empty.
    std::optional<Clock::time_point> NextDue();

    // A frame in flight stops where it is (or, with finishStarted, goes
    // out to its end); frames not started are dropped.
    void CutFrames(Clock::time_point now, bool finishStarted = false);
    void Clear();
    bool Empty() const { return queue_.empty(); }

private:
    struct Segment {
        Emission emission;
        Clock::time_point ready;
        std::optional<Clock::time_point> start;
        std::size_t sent = 0;
    };

    Segment& Head();
    Clock::time_point DueTime(const Segment& s, std::size_t index) const;

    bool paced_;
    std::deque<Segment> queue_;
    Clock::time_point lineFree_{};
};

}  // namespace sim
