#pragma once
// The fixed waits of the device link. The defaults are the line's and the
// device's contract and are what the program uses; tests may shorten them to
// keep fault cases quick, with no other change of behaviour.

#include <array>
#include <chrono>

struct LinkTiming {
    using ms = std::chrono::milliseconds;

    // A read returns when its count has arrived or this long after it began.
    ms readWindow{500};
    // One byte's write gives up this long after it began.
    ms writeWindow{500};
    // Between the two pages of a settings write, so the device can take in
    // the first page.
    ms pagePause{500};
    // Before each retry of a frame read that brought nothing.
    std::array<ms, 4> frameRetryWaits{ms{1000}, ms{500}, ms{500}, ms{500}};
    // At the start of every worker job.
    ms jobStartPause{50};
    // After "#MQ$", the rest of the stream (a frame the unit is still
    // sending) is dropped until no byte has come for this long. A unit sends
    // a frame without gaps, so a short silence ends it; it is some
    // byte-times longer than the 16 ms in which a USB serial adapter hands
    // on what it has, so that a frame coming in bursts is not cut.
    ms tailQuiet{40};
    // Once the program is closing, how long a send may go without the line
    // taking a byte before it is given up: a stuck adapter must not keep
    // the process alive.
    ms stallLimit{2500};
    // A tool's job ends when no byte has moved either way on the line for
    // this long: a unit that stops answering or a stopped line ends the
    // command (and a reconnection's wait for a silent unit) within seconds.
    ms quietLimit{3000};
    // A live run's retries for a frame that has not begun stop before they
    // would wait past this long with no byte moved, and the exchange fails:
    // a stream that has stopped ends the run within seconds of its last
    // byte. Zero leaves it to a caller that watches the line itself (a
    // tool's quiet limit, which still ends the run with "#MQ$").
    ms frameQuietLimit{3000};
};

// The time one byte takes on the line: ten bits (start, eight data, stop)
// at 9600 baud, 1.0417 ms; 960 bytes a second.
inline constexpr long long kLineBytesPerSecond = 960;
constexpr std::chrono::nanoseconds LineTime(long long bytes)
{
    return std::chrono::nanoseconds(bytes * 1'000'000'000LL / kLineBytesPerSecond);
}
