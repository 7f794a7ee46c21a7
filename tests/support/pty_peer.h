#pragma once
// A scripted stand-in for the device on a pseudo-terminal. The code under
// test opens Path() like a serial port; the peer answers each command it
// recognises with programmed bytes (optionally delayed, optionally in
// pieces), records what it received, and can hang up to play an unplugged
// cable.

#include <termios.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class PtyPeer {
public:
    using ms = std::chrono::milliseconds;
    using Bytes = std::vector<std::uint8_t>;

    // One piece of a reply: written `delay` after the previous piece (or
    // after the command arrived), or the line hung up at that point.
    struct Step {
        Bytes bytes;
        ms delay{0};
        bool hangUp = false;
    };
    using Reply = std::vector<Step>;

    struct Command {
        std::string bytes;
        std::chrono::steady_clock::time_point at;
    };

    PtyPeer();
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    const std::string& Path() const { return path; }
    // The line settings of the terminal as the other side left them.
    bool LineSettings(termios& settings) const;
    // Whether the terminal is marked for exclusive use (TIOCEXCL).
    bool IsExclusive() const;

    // Answers every later arrival of the command (its exact bytes, or "#<"
    // for a settings page) with the reply. Replies queued for the same
    // command are used in turn; the last one stays.
    void Answer(const std::string& command, Reply reply);
    // Writes bytes to the line now (or after a delay), unasked.
    void Send(Bytes bytes, ms delay = ms{0});
    void Send(Reply steps);
    // Closes the line: the other side sees the port vanish.
    void HangUp();
    // The line stops taking bytes (a stuck adapter): writes on the other
    // side find no room until it takes them again.
    void StopTakingBytes(bool stop);

    std::vector<Command> Commands() const;
    std::vector<std::string> CommandTexts() const;
    Bytes Received() const;
    // Waits until at least count commands have arrived.
    bool WaitForCommands(std::size_t count, ms timeout) const;

    static Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

private:
    struct Due {
        std::chrono::steady_clock::time_point at;
        Bytes bytes;
        bool hangUp;
    };
    void Run();
    void Schedule(const Reply& steps);  // with mutex held
    void TakeByte(std::uint8_t byte);   // with mutex held
    void WriteAll(const Bytes& bytes);
    void CloseLine();  // with mutex held

    int master = -1;
    int slave = -1;
    std::string path;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::map<std::string, std::deque<Reply>> answers;
    std::deque<Due> schedule;
    std::vector<Command> commands;
    Bytes received;
    std::string partial;  // the command being received
    bool stopping = false;
    bool hungUp = false;
    std::thread thread;
};
