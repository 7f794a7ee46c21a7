#pragma once
// The three standard streams of a program that was started with some of
// them closed (`vizo read >&-`, a service without a terminal): the first
// files the program opens would otherwise take their numbers, and what it
// writes to stdout or stderr would go into them, a serial port among them.
// Each program calls this first thing in main. One backend per platform:
// standard_streams_posix.cpp opens /dev/null on each closed descriptor 0..2;
// on Windows (standard_streams_win32.cpp) the standard handles are no file
// numbers a later open could take, so nothing is done.

namespace cmdline {

// Which of the three were closed at start (and are /dev/null now): a
// program that tells a closed stdin from an empty one asks here.
struct ClosedStandardStreams {
    bool in = false;
    bool out = false;
    bool err = false;
};

ClosedStandardStreams OpenClosedStandardStreams();

}  // namespace cmdline
