#pragma once
// A virtual subwoofer on a pseudo-terminal. Start() opens the terminal pair
// and serves the wire protocol on a thread of its own until Stop(); the
// program under test opens the slave path (or the link to it) as its serial
// port. Every call is thread-safe.
//
//   sim::VirtualSubwoofer unit({.linkPath = "/tmp/vizo/port3"});
//   unit.Start();
//   ... the program connects, reads, writes, streams ...
//   unit.WaitForCommand("#XS$", 2s);
//
// The emulator keeps a descriptor of the slave open itself, set raw, so
// that the program can close and reopen the port without the unit seeing a
// hang-up.
//
// Receiving is modelled as a 9600-baud line: a pseudo-terminal delivers a
// burst of bytes at once, so each byte is taken as arriving when it would
// finish on the line, never sooner than one byte time (1.04 ms) after the
// byte before it. Commands, replies and the wire log go by these times.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sim/command_parser.h"
#include "sim/device_core.h"
#include "sim/memory_image.h"
#include "sim/output_line.h"
#include "sim/sim_options.h"
#include "sim/wire_log.h"

namespace sim {

// A unit has a processor of its own: the thread that plays it must not
// wait behind the programs it talks to, or a loaded host makes it miss the
// 500 ms a program gives a reply. Where the system allows it (root,
// CAP_SYS_NICE or an RLIMIT_RTPRIO above zero) the calling thread runs
// round-robin at the lowest real-time priority; elsewhere nothing changes.
// The thread only ever waits in poll() between bytes, so it never holds a
// processor for long. Returns whether the priority was raised.
bool RunAtDevicePriority();

class VirtualSubwoofer {
public:
    explicit VirtualSubwoofer(Options options = {});
    ~VirtualSubwoofer();
    VirtualSubwoofer(const VirtualSubwoofer&) = delete;
    VirtualSubwoofer& operator=(const VirtualSubwoofer&) = delete;

    // Opens the terminal pair, makes the link (replacing a stale link, never
    // another kind of file), opens the log and starts serving. On failure
    // nothing is left behind and Error() says why.
    bool Start();
    // Stops serving, closes the terminal and removes the link. Idempotent.
    void Stop();
    bool Running() const;
    std::string Error() const;

    // The slave's path (/dev/pts/N; it changes when plugged in again), the
    // link path, and the path to open: the link if there is one.
    std::string SlavePath() const;
    std::string LinkPath() const;
    std::string Path() const;

    // Unplugging closes the terminal: the program's port hangs up and the
    // path disappears. Plugging in opens a new terminal at the same link.
    // Both return when done; Plug() returns false when it could not.
    void Unplug();
    bool Plug();
    bool Plugged() const;

    // Identity and memory, for tests.
    void SetIdentity(const std::string& modelCode, const std::string& serial);
    MemoryImage Memory(MemoryCopy copy = MemoryCopy::Working) const;
    void SetMemory(MemoryCopy copy, const MemoryImage& image);
    // Working and saved copy at once: the unit as it comes out of a restart.
    void LoadMemory(const MemoryImage& image);

    // State.
    RunMode Mode() const;
    int ActiveColumn() const;
    int Volume() const;  // the active column's volume
    bool Muted() const;
    int LastStatus() const;
    bool Restarting() const;

    // The wire log: every complete command received, ignored ones included
    // (the oldest fifth is dropped once it holds kWireLogLimit entries).
    static constexpr std::size_t kWireLogLimit = 50000;
    std::vector<WireEntry> WireLog() const;
    void ClearWireLog();
    // Every well-formed command the unit has no such command for, since it
    // started (ClearWireLog keeps them): the unit stays silent on them, and
    // a test that did not mean to send one fails on this list.
    std::vector<std::string> UnknownCommands() const;
    // Commands that begin with `prefix` ("#VO07$", "#VO", "#<" for pages).
    std::size_t CommandCount(std::string_view prefix) const;
    // Waits until at least `count` such commands were received; false on
    // timeout.
    bool WaitForCommand(std::string_view prefix, std::chrono::milliseconds timeout, std::size_t count = 1) const;

    // Faults, each also a field of Options::faults.
    Faults GetFaults() const;
    void SetFaults(const Faults& faults);
    void ClearFaults();
    void SetSilent(bool on);
    void UnplugAfterCommands(int count);  // 0: off
    // Hangs up right after the count-th settings page from now has taken
    // effect (a cable pulled between the pages or before "#XS$"); 0: off.
    void UnplugAfterPages(int count);
    // A page's byte for this memory address is not kept (a cell that does
    // not take what it is given): it keeps its old byte, or with a value
    // 0..255 holds that byte instead; -1: every byte is kept.
    void SetUnkeptAddress(int address, int value = -1);
    // Bytes from the program counted from now on: the n-th is lost on the
    // line (the unit never sees it); 0: off. Spent once it has happened.
    void LoseByte(int n);
    // Once n more bytes have arrived, the line stops taking bytes for the
    // pause (bytes already on their way still arrive); 0: off. Spent once
    // it has happened.
    void StallAtByte(int n, std::chrono::milliseconds pause);
    // Bytes the program sent that were no command: line noise, a command
    // cut short, or the rest of a page that lost its head.
    std::size_t StrayBytes() const;
    void UnplugAfter(std::chrono::milliseconds delay);                // from now; 0: off
    void SetShortReply(const std::string& command, int length = -1);  // "" : off
    void SetBadFraming(const std::string& command, int offset = -1);  // "" : off
    void SetNoise(int bytesAfterEachReply);                           // 0: off
    void SetFramePause(std::chrono::milliseconds pause);              // 0: off
    void SetShortStatus(bool on);
    void SetMicrophone(bool present);
    // The line stops taking bytes from the program (a stuck adapter): its
    // writes find no room, as if the unit had stopped reading.
    void SetLineStopped(bool stopped);
    // The line stops the moment a command beginning with prefix arrives
    // ("#<" for a page), as SetLineStopped(true) would, with no program
    // byte between; "" : off.
    void StopLineAt(const std::string& prefix);
    // After a fault unplugged the unit, plug it in again this much later
    // (0: it stays out until Plug()).
    void SetReplugAfter(std::chrono::milliseconds delay);

    // Timing.
    void SetPaced(bool paced);
    void SetReplyLatency(std::chrono::milliseconds latency);
    void SetRestartTime(std::chrono::milliseconds time);
    // Options::finishFrames.
    void SetFinishFrames(bool on);

private:
    void Run();
    void Wake();
    bool OpenTerminal();   // under the lock
    void CloseTerminal();  // under the lock
    void UnplugNow(Clock::time_point now, bool byFault);
    void ReadInput(Clock::time_point now);
    void ApplyLineFlow();  // under the lock
    // Applies the byte faults to one received byte; false when it is lost.
    bool TakeByte(Clock::time_point now);  // under the lock
    void Process(const Command& command, Clock::time_point now);
    void WriteDue(Clock::time_point now);
    template <typename F> void ChangeFaults(F change);

    Options options_;
    std::mutex lifecycle_;  // Start and Stop, one at a time
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    DeviceCore core_;
    CommandParser parser_;
    OutputLine line_;
    std::vector<WireEntry> log_;
    std::vector<std::string> unknown_;
    std::ofstream logFile_;
    Clock::time_point started_{};
    Clock::time_point lastByteAt_{};  // when the last received byte finished

    std::thread thread_;
    bool running_ = false;
    bool stopping_ = false;
    std::string error_;
    int wakeFd_ = -1;

    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    bool plugged_ = false;
    bool unplugRequested_ = false;
    bool plugRequested_ = false;
    bool plugFailed_ = false;
    bool writeBlocked_ = false;
    int bytesCounted_ = 0;  // received since the byte faults were last set
    std::size_t strayBytes_ = 0;
    std::optional<Clock::time_point> stallUntil_;
    std::optional<Clock::time_point> unplugAt_;
    std::optional<Clock::time_point> replugAt_;
};

}  // namespace sim
