#pragma once
// Splits the bytes that arrive on the unit's serial line into commands.
// A command is "#", two capital letters, up to two argument bytes and "$";
// a settings page is "#<", an address byte, 224 payload bytes and "$", taken
// by its length, since payload bytes may be "#" or "$" themselves.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace sim {

using Clock = std::chrono::steady_clock;

enum class CommandKind {
    Identify,           // #SN$
    ReadBlock,          // #DP$
    WritePage,          // #< addr payload $
    SelfEq,             // #LF$
    AutoEq,             // #AE$
    Manual,             // #MQ$
    Status,             // #GS$
    Volume,             // #VOdd$
    Preset,             // #PSd$
    Mute,               // #UT$
    SaveAndExit,        // #XS$
    ExitWithoutSaving,  // #RS$
    FactoryReset,       // #FR$
    Unknown,            // well formed, but no such command
    Malformed,          // bad arguments, bad page, or cut off
};

inline constexpr int kPagePayload = 224;
inline constexpr int kPageSize = kPagePayload + 4;  // "#<", address, payload, "$"

struct Command {
    CommandKind kind = CommandKind::Malformed;
    std::string bytes;              // as received, from "#" on
    int argument = -1;              // volume 0..99, column 0..5, or page start address
    Clock::time_point firstByte{};  // when its "#" had arrived

    // The page's payload bytes (only for WritePage).
    std::string PagePayload() const { return bytes.substr(3, kPagePayload); }
};

class CommandParser {
public:
    // A command left unfinished for this long is dropped: the sender has
    // given up on it, and what follows is a new command.
    static constexpr std::chrono::milliseconds kGiveUpGap{1000};

    // Takes one received byte; returns a command when this byte completes
    // one, or the remains of one that this byte shows to be broken.
    std::optional<Command> Feed(std::uint8_t byte, Clock::time_point now);

    // Forgets any command in progress (after the unit restarts or is
    // plugged in again).
    void Reset();

    // Bytes that came between commands and began none: line noise.
    std::size_t NoiseBytes() const { return noise; }

private:
    enum class State { Idle, FirstLetter, SecondLetter, Arguments, Page };

    std::optional<Command> Abandon();
    Command Finish();

    State state = State::Idle;
    std::string pending;
    Clock::time_point firstByte{};
    Clock::time_point lastByte{};
    std::size_t noise = 0;
};

}  // namespace sim
