#include "sim/output_line.h"

#include <algorithm>

namespace sim {

namespace {
// Bytes handed out per wake-up on a paced line: about 4 ms of line time,
// fine enough for the program's 500 ms read window.
constexpr std::size_t kChunk = 4;
}  // namespace

void OutputLine::Enqueue(Emission emission, Clock::time_point ready)
{
    if (emission.bytes.empty()) return;
    queue_.push_back(Segment{std::move(emission), ready, std::nullopt, 0});
}

OutputLine::Segment& OutputLine::Head()
{
    Segment& s = queue_.front();
    if (!s.start) s.start = std::max(s.ready, lineFree_);
    return s;
}

Clock::time_point OutputLine::DueTime(const Segment& s, std::size_t index) const
{
    // A byte is due when its last bit has left the line.
    Clock::time_point t = *s.start;
    if (paced_) {
        t += std::chrono::nanoseconds((static_cast<long long>(index) + 1) * 1'000'000'000LL / kBytesPerSecond);
    }
    const int pauseAt = s.emission.pauseAt;
    if (pauseAt >= 0 && index >= static_cast<std::size_t>(pauseAt)) t += s.emission.pause;
    return t;
}

std::string_view OutputLine::Due(Clock::time_point now)
{
    if (queue_.empty()) return {};
    Segment& s = Head();
    std::size_t end = s.sent;
    while (end < s.emission.bytes.size() && DueTime(s, end) <= now) ++end;
    return std::string_view(s.emission.bytes).substr(s.sent, end - s.sent);
}

void OutputLine::Consume(std::size_t n)
{
    if (queue_.empty()) return;
    Segment& s = Head();
    s.sent = std::min(s.sent + n, s.emission.bytes.size());
    if (s.sent == s.emission.bytes.size()) {
        lineFree_ = DueTime(s, s.sent - 1);
        queue_.pop_front();
    }
}

std::optional<Clock::time_point> OutputLine::NextDue()
{
    if (queue_.empty()) return std::nullopt;
    Segment& s = Head();
    const std::size_t last = s.emission.bytes.size() - 1;
    std::size_t index = paced_ ? std::min(s.sent + kChunk - 1, last) : s.sent;
    // Bytes before a stall go out before it, not with the bytes after it.
    const int pauseAt = s.emission.pauseAt;
    if (pauseAt > 0 && s.sent < static_cast<std::size_t>(pauseAt) && index >= static_cast<std::size_t>(pauseAt)) {
        index = pauseAt - 1;
    }
    return DueTime(s, index);
}

void OutputLine::CutFrames(Clock::time_point now, bool finishStarted)
{
    if (!queue_.empty() && queue_.front().emission.frame) {
        Segment& head = Head();
        // Begun once its first byte is due, written or not: it is on the line.
        if (finishStarted && (head.sent > 0 || DueTime(head, 0) <= now)) {
            std::erase_if(queue_, [&head](const Segment& s) { return s.emission.frame && &s != &head; });
            return;
        }
        if (head.sent > 0) lineFree_ = now;
    }
    std::erase_if(queue_, [](const Segment& s) { return s.emission.frame; });
}

void OutputLine::Clear() { queue_.clear(); }

}  // namespace sim
