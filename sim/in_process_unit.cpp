/*
 * Runs a DeviceCore and a CommandParser behind one mutex, with an OutputLine holding what the unit
 * sends. Write stamps each byte with its arrival time on the line and feeds the parser. It passes
 * any finished command to the core, logs it, and queues the reaction's emissions on the line. Read
 * and Open take from the line whatever is due by the clock. The gone flag, set by an unplug, makes
 * every later Write and Read fail.
 */
#include "sim/in_process_unit.h"

#include <algorithm>
#include <thread>

namespace sim {

namespace {
// One byte's time on the line: ten bits at 9600 baud.
constexpr auto kByteTime = std::chrono::nanoseconds(1'000'000'000LL / OutputLine::kBytesPerSecond);
// A demo left running for days must not grow without end (as
// VirtualSubwoofer's log).
constexpr std::size_t kWireLogLimit = 50000;
}  // namespace

// options is declared before core and line, so both are built from the stored copy and not from
// the moved-from argument.
InProcessUnit::InProcessUnit(Options given) : options(std::move(given)), core(options), line(options.paced) {}

void InProcessUnit::Open()
{
    std::lock_guard lock(mutex);
    std::uint8_t dropped[256];
    // Bytes whose time has not come stay queued; only what was due by now is dropped, in 256-byte
    // pieces until none are left.
    while (TakeDue(Clock::now(), dropped, int(sizeof dropped)) > 0) {}
}

int InProcessUnit::Write(std::uint8_t byte)
{
    std::lock_guard lock(mutex);
    if (gone) return -1;
    // Bytes written faster than the line rate queue behind each other: ten writes at one instant
    // are stamped nine byte times apart, first to last. The parser's one-second give-up gap is
    // measured on these times.
    const Clock::time_point at = std::max(Clock::now(), lastByteAt + kByteTime);
    lastByteAt = at;
    const std::optional<Command> command = parser.Feed(byte, at);
    if (!command) return 1;

    Reaction r = core.Handle(*command, at);
    log.push_back(WireEntry{at, command->bytes, r.ignored, command->firstByte});
    // The oldest 10000 entries go at once, so the erase runs once per 10000 commands rather than
    // on every one.
    if (log.size() > kWireLogLimit) log.erase(log.begin(), log.begin() + kWireLogLimit / 5);
    if (r.restart) line.Clear();
    if (r.cutFrames) line.CutFrames(at);
    // Replies wait replyLatency after the closing byte. A restart's Clear runs before they are
    // queued, so the new output is not dropped along with the old.
    const Clock::time_point ready = at + options.replyLatency;
    for (Emission& e : r.emissions) line.Enqueue(std::move(e), ready);
    if (r.unplug) {
        // Handle has already emptied this reaction's emissions; clearing the line also drops
        // replies still queued from earlier commands.
        core.UnplugDone();
        line.Clear();
        gone = true;
    }
    return 1;
}

int InProcessUnit::OutputQueued() const
{
    std::lock_guard lock(mutex);
    const auto ahead = lastByteAt - Clock::now();
    if (ahead <= Clock::duration::zero()) return 0;
    // Rounds up: 2.5 byte times still ahead count as 3 bytes.
    return int((ahead + kByteTime - std::chrono::nanoseconds(1)) / kByteTime);
}

int InProcessUnit::TakeDue(Clock::time_point now, std::uint8_t* buffer, int count)
{
    int got = 0;
    while (got < count) {
        // Due may offer only part of what is ready, so it is asked again until it offers nothing
        // or the buffer is full.
        const std::string_view due = line.Due(now);
        if (due.empty()) break;
        const int n = std::min(int(due.size()), count - got);
        std::copy_n(due.begin(), n, buffer + got);
        line.Consume(std::size_t(n));
        got += n;
    }
    return got;
}

int InProcessUnit::Read(std::uint8_t* buffer, int count, std::chrono::milliseconds wait)
{
    const Clock::time_point deadline = Clock::now() + wait;
    int got = 0;
    std::unique_lock lock(mutex);
    for (;;) {
        // Another thread's Write can unplug the line during the sleep; any bytes already read are
        // still returned then.
        if (gone) return got > 0 ? got : -1;
        const Clock::time_point now = Clock::now();
        got += TakeDue(now, buffer + got, count - got);
        if (got >= count || now >= deadline) return got;
        // Nothing else happens on the line until the next bytes fall due:
        // only this side's own writes add to it.
        const std::optional<Clock::time_point> next = line.NextDue();
        const Clock::time_point until = next ? std::min(*next, deadline) : deadline;
        // The lock is released while sleeping so that other threads can write and query meanwhile.
        lock.unlock();
        std::this_thread::sleep_until(until);
        lock.lock();
    }
}

bool InProcessUnit::Gone() const
{
    std::lock_guard lock(mutex);
    return gone;
}

std::vector<WireEntry> InProcessUnit::WireLog() const
{
    std::lock_guard lock(mutex);
    // Returns a copy, so the caller can go through it while the unit keeps logging.
    return log;
}

MemoryImage InProcessUnit::Memory(MemoryCopy copy) const
{
    std::lock_guard lock(mutex);
    return core.Memory(copy);
}

}  // namespace sim
