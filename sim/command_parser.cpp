/*
 * Turns a byte stream into Command values with a small state machine. Feed moves through Idle,
 * FirstLetter, SecondLetter and Arguments, or into Page after "#<". It hands the collected bytes
 * to Finish when a command ends, or to Abandon when it breaks. Finish checks a page's address and
 * closing byte itself and passes every other command to Classify, which matches the two letters
 * against kCommands and checks the argument count and range. Finish and Abandon both end in Reset,
 * so the parser is Idle again after each command it returns.
 */
#include "sim/command_parser.h"

namespace sim {

namespace {

bool IsCapital(std::uint8_t b) { return b >= 'A' && b <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The letters, the kind, and the exact number of argument bytes that must sit between the letters
// and "$".
struct CommandShape {
    const char* letters;
    CommandKind kind;
    int argumentCount;
};

// Classify searches this in order; a well-formed command whose letters are not here becomes
// Unknown.
constexpr CommandShape kCommands[] = {
    {"SN", CommandKind::Identify, 0},
    {"DP", CommandKind::ReadBlock, 0},
    {"LF", CommandKind::SelfEq, 0},
    {"AE", CommandKind::AutoEq, 0},
    {"MQ", CommandKind::Manual, 0},
    {"GS", CommandKind::Status, 0},
    {"VO", CommandKind::Volume, 2},
    {"PS", CommandKind::Preset, 1},
    {"UT", CommandKind::Mute, 0},
    {"XS", CommandKind::SaveAndExit, 0},
    {"RS", CommandKind::ExitWithoutSaving, 0},
    {"FR", CommandKind::FactoryReset, 0},
};

// The two letters and arguments of a complete "#XY...$" command.
Command Classify(std::string bytes)
{
    Command c;
    c.bytes = std::move(bytes);
    // pending holds "#", two letters, the arguments and "$", so for "#VO42$" letters is "VO" and
    // args is "42", and for "#SN$" args is empty.
    const std::string letters = c.bytes.substr(1, 2);
    const std::string args = c.bytes.substr(3, c.bytes.size() - 4);
    c.kind = CommandKind::Unknown;
    for (const CommandShape& s : kCommands) {
        if (letters != s.letters) continue;
        c.kind = s.kind;
        // A known command with the wrong count, such as "#SN1$" or "#VO4$", becomes Malformed
        // rather than Unknown.
        if (static_cast<int>(args.size()) != s.argumentCount) {
            c.kind = CommandKind::Malformed;
        } else if (s.kind == CommandKind::Volume) {
            // Two decimal digits: "#VO07$" gives 7, and "#VO99$" gives the top value 99.
            if (IsDigit(args[0]) && IsDigit(args[1]))
                c.argument = (args[0] - '0') * 10 + (args[1] - '0');
            else
                c.kind = CommandKind::Malformed;
        } else if (s.kind == CommandKind::Preset) {
            // Only columns 0 to 5 are accepted, so "#PS6$" is Malformed.
            if (args[0] >= '0' && args[0] <= '5')
                c.argument = args[0] - '0';
            else
                c.kind = CommandKind::Malformed;
        }
        // Letters match at most one entry, so the search stops at the first hit.
        break;
    }
    return c;
}

}  // namespace

void CommandParser::Reset()
{
    state = State::Idle;
    pending.clear();
}

std::optional<Command> CommandParser::Abandon()
{
    std::optional<Command> broken;
    // pending is empty only in Idle, so a command in progress always comes back as Malformed,
    // stamped with the time of its "#".
    if (!pending.empty()) {
        broken = Command{CommandKind::Malformed, pending, -1, firstByte};
    }
    Reset();
    return broken;
}

Command CommandParser::Finish()
{
    Command c;
    if (state == State::Page) {
        c.bytes = pending;
        // Byte 2 follows "#<" and is read unsigned. Address 224 ends the page at 448 and passes;
        // 225 would run to 449, and the command keeps the default kind, Malformed.
        const int address = static_cast<std::uint8_t>(c.bytes[2]);
        // A page must end in "$" and fit the memory.
        if (c.bytes.back() == '$' && address + kPagePayload <= 448) {
            c.kind = CommandKind::WritePage;
            c.argument = address;
        }
    } else {
        c = Classify(pending);
    }
    c.firstByte = firstByte;
    Reset();
    return c;
}

std::optional<Command> CommandParser::Feed(std::uint8_t byte, Clock::time_point now)
{
    std::optional<Command> result;
    // The gap is measured from the previous byte, not from the "#", so a slow but steady command
    // is kept. The abandoned remains are returned, and this byte is then handled from Idle.
    if (state != State::Idle && now - lastByte > kGiveUpGap) result = Abandon();
    lastByte = now;
    const char ch = static_cast<char>(byte);

    switch (state) {
    case State::Idle:
        if (byte == '#') {
            pending = "#";
            firstByte = now;
            state = State::FirstLetter;
        } else {
            // Anything else between commands is line noise and is dropped.
            ++noise;
        }
        return result;
    case State::Page:
        pending += ch;
        // A page ends only on its 228th byte, so "#" or "$" inside the payload neither ends nor
        // restarts it; Finish then checks the last byte.
        if (static_cast<int>(pending.size()) == kPageSize) return Finish();
        return result;
    case State::FirstLetter:
    case State::SecondLetter:
    case State::Arguments: break;
    }

    if (byte == '#') {
        // A new command begins; whatever came before it was cut off.
        result = Abandon();
        pending = "#";
        firstByte = now;
        state = State::FirstLetter;
        return result;
    }
    // The offending byte stays in pending, so Abandon returns it with the broken command and it is
    // not examined again.
    pending += ch;
    switch (state) {
    case State::FirstLetter:
        if (byte == '<')
            state = State::Page;
        else if (IsCapital(byte))
            state = State::SecondLetter;
        else
            return Abandon();
        return result;
    case State::SecondLetter:
        if (!IsCapital(byte)) return Abandon();
        state = State::Arguments;
        return result;
    case State::Arguments:
        if (byte == '$') return Finish();
        // No command has more than two argument bytes.
        if (pending.size() > 5) return Abandon();
        return result;
    case State::Idle:
    case State::Page: break;  // taken above
    }
    return result;
}

}  // namespace sim
