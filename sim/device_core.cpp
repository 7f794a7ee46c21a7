/*
 * Simulates how the unit reacts to each command. Handle screens out Malformed and Unknown
 * commands, counts the rest toward the unplug faults, and passes them to React unless the unit is
 * restarting or silent. React edits the working memory copy, starts or stops runs, or restarts the
 * unit. Replies go through Send, which applies the framing and short-reply faults, and frames come
 * from FrameEmission, which has the room model measure the working memory. AddNoise can put random
 * bytes after any emission; the saved and factory copies change only on save, discard or factory
 * reset.
 */
#include "sim/device_core.h"

#include <algorithm>

namespace sim {

namespace {

// Auto EQ and Self EQ walk through these codes, one per status request;
// the EQ bands move during the four equalising steps, and the run then
// stays synced.
constexpr int kRunSequence[] = {status::kSyncing,    status::kVolume,     status::kCrossover,  status::kSlope,
                                status::kPhase,      status::kEqualising, status::kEqualising, status::kEqualising,
                                status::kEqualising, status::kSynced};
// Ten steps: runStep_ runs from 0 to 9 and stops at the last, so a finished run keeps reporting
// kSynced.
constexpr int kRunSteps = sizeof(kRunSequence) / sizeof(kRunSequence[0]);
constexpr int kFramePauseAt = kFrameSize / 2;

}  // namespace

// working_ is declared before saved_ and factory_, so both start as copies of the factory image.
// noise_ is a separate engine, so drawing noise bytes takes nothing from room_.
DeviceCore::DeviceCore(const Options& options)
    : modelCode_(options.modelCode),
      serial_(options.serial),
      working_(FactoryImage()),
      saved_(working_),
      factory_(working_),
      restartTime_(options.restartTime),
      finishFrames_(options.finishFrames),
      room_(options.seed),
      noise_(options.seed + 1)
{
    // Goes through SetFaults so that the command strings are normalised here just as when faults
    // are set later.
    SetFaults(options.faults);
}

int DeviceCore::Volume() const { return working_[Address(activeColumn_, rec::kVolume)]; }

const MemoryImage& DeviceCore::Memory(MemoryCopy copy) const
{
    switch (copy) {
    case MemoryCopy::Saved: return saved_;
    case MemoryCopy::Factory: return factory_;
    case MemoryCopy::Working: break;
    }
    return working_;
}

void DeviceCore::SetMemory(MemoryCopy copy, const MemoryImage& image)
{
    switch (copy) {
    case MemoryCopy::Saved: saved_ = image; break;
    case MemoryCopy::Factory: factory_ = image; break;
    case MemoryCopy::Working: working_ = image; break;
    }
}

void DeviceCore::SetIdentity(std::string modelCode, std::string serial)
{
    modelCode_ = std::move(modelCode);
    serial_ = std::move(serial);
}

void DeviceCore::SetFaults(const Faults& faults)
{
    // A counter restarts only when its threshold changes, so setting the same faults again keeps
    // counting toward an unplug already armed.
    if (faults.unplugAfterCommands != faults_.unplugAfterCommands) commandsCounted_ = 0;
    if (faults.unplugAfterPages != faults_.unplugAfterPages) pagesCounted_ = 0;
    faults_ = faults;
    // Stored normalised so that Send can compare them byte for byte with command.bytes.
    faults_.shortReplyCommand = NormalizeCommand(faults.shortReplyCommand);
    faults_.badFramingCommand = NormalizeCommand(faults.badFramingCommand);
}

void DeviceCore::UnplugDone()
{
    faults_.unplugAfterCommands = 0;
    faults_.unplugAfterPages = 0;
    faults_.unplugAfter = milliseconds{0};
    commandsCounted_ = 0;
    pagesCounted_ = 0;
}

Reaction DeviceCore::Handle(const Command& command, Clock::time_point now)
{
    if (command.kind == CommandKind::Malformed || command.kind == CommandKind::Unknown) {
        // The unit has no reply for what it does not know: the line stays
        // quiet, as for a command cut short. The log tells the two apart.
        Reaction r;
        r.ignored = true;
        r.unknown = command.kind == CommandKind::Unknown;
        return r;
    }
    // Counted before the restart and silence checks, so commands that a restarting or silent unit
    // ignores still bring an unplug nearer; malformed and unknown ones never do.
    ++commandsCounted_;
    Reaction r;
    if (Restarting(now) || faults_.silent) {
        r.ignored = true;
    } else {
        r = React(command, now);
    }
    // Pages are counted whether or not they were ignored; with unplugAfterPages at 3, the unplug
    // comes on the third page.
    if (command.kind == CommandKind::WritePage) ++pagesCounted_;
    const bool pagesDone = faults_.unplugAfterPages > 0 && pagesCounted_ >= faults_.unplugAfterPages;
    if ((faults_.unplugAfterCommands > 0 && commandsCounted_ >= faults_.unplugAfterCommands) || pagesDone) {
        // The command took effect, but the line is gone before any reply.
        r.unplug = true;
        r.emissions.clear();
    }
    return r;
}

Reaction DeviceCore::React(const Command& command, Clock::time_point now)
{
    Reaction r;
    switch (command.kind) {
    case CommandKind::Identify:
        // A new connection: whatever run the last one left behind is over.
        if (mode_ != RunMode::None) {
            mode_ = RunMode::None;
            r.cutFrames = true;
        }
        Send(command, IdentityReply(modelCode_, serial_), r);
        break;
    case CommandKind::ReadBlock: Send(command, BlockReply(working_), r); break;
    case CommandKind::WritePage: {
        const std::string payload = command.PagePayload();
        const int unkept = faults_.unkeptAddress;
        for (int i = 0; i < static_cast<int>(payload.size()); ++i) {
            // The parser passes a page only when argument + 224 <= 448, so every address written
            // here stays below 448.
            const int address = command.argument + i;
            if (address != unkept) {
                working_[address] = static_cast<std::uint8_t>(payload[i]);
            } else if (faults_.unkeptValue >= 0) {
                // A cell that does not take what it is given: it keeps its
                // old byte, or falls to a byte of its own.
                working_[address] = static_cast<std::uint8_t>(faults_.unkeptValue);
            }
        }
        break;
    }
    case CommandKind::SelfEq:
        if (mode_ == RunMode::None) StartRun(RunMode::SelfEq, r);
        break;
    case CommandKind::AutoEq:
        // During a run the stream is already open: nothing changes.
        if (mode_ == RunMode::None) StartRun(RunMode::AutoEq, r);
        break;
    case CommandKind::Manual:
        // MQ toggles. From rest it starts a manual run; during any run, Self EQ and Auto EQ
        // included, it ends the run, and the frame in flight finishes when finishFrames_ is set.
        if (mode_ == RunMode::None) {
            StartRun(RunMode::Manual, r);
        } else {
            mode_ = RunMode::None;
            r.cutFrames = true;
            r.finishFrame = finishFrames_;
        }
        break;
    case CommandKind::Status: {
        const bool whole = Send(command, StatusReply(NextStatus()), r);
        // A run answers each status request with its next frame. A status
        // reply cut short is a glitch that loses the frame behind it too, so
        // the line stays quiet and the short reply cannot pass for whole.
        if (whole && mode_ != RunMode::None) {
            r.emissions.push_back(FrameEmission());
            AddNoise(r);
        }
        break;
    }
    case CommandKind::Volume:
        // Volume goes only into the active column's record in the working copy; it outlasts a
        // restart only if XS first copies it to saved_.
        working_[Address(activeColumn_, rec::kVolume)] = static_cast<std::uint8_t>(command.argument);
        break;
    // The parser admits only 0 to 5 here.
    case CommandKind::Preset: activeColumn_ = command.argument; break;
    case CommandKind::Mute: muted_ = !muted_; break;
    case CommandKind::SaveAndExit:
        saved_ = working_;
        Restart(now, r);
        break;
    case CommandKind::ExitWithoutSaving:
        working_ = saved_;
        Restart(now, r);
        break;
    case CommandKind::FactoryReset:
        // Afterwards all three copies equal the factory image; the factory copy itself changes
        // only through SetMemory.
        working_ = saved_ = factory_;
        Restart(now, r);
        break;
    case CommandKind::Unknown:
    case CommandKind::Malformed: r.ignored = true; break;  // Handle keeps them from here
    }
    return r;
}

void DeviceCore::StartRun(RunMode mode, Reaction& r)
{
    mode_ = mode;
    runStep_ = 0;
    r.emissions.push_back(FrameEmission());
    AddNoise(r);
}

void DeviceCore::Restart(Clock::time_point now, Reaction& r)
{
    // restartBegan_ is kept so that SetRestartTime can shorten a restart already under way. The
    // memory copies are not touched here; only the run, column, mute and status go back to their
    // start values.
    restartBegan_ = now;
    restartUntil_ = now + restartTime_;
    mode_ = RunMode::None;
    runStep_ = 0;
    activeColumn_ = 0;
    muted_ = false;
    lastStatus_ = status::kSyncing;
    r.restart = true;
}

int DeviceCore::NextStatus()
{
    // Outside a run the last code is repeated, which is kSyncing after a restart.
    int code = lastStatus_;
    if (faults_.noMicrophone && mode_ != RunMode::None) {
        code = status::kNoMicrophone;
    } else if (mode_ == RunMode::Manual) {
        code = status::kSynced;
    } else if (mode_ == RunMode::AutoEq || mode_ == RunMode::SelfEq) {
        // The first request after StartRun gets step 0, kSyncing; the equalising codes fall on
        // steps 5 to 8.
        code = kRunSequence[runStep_];
        if (code == status::kEqualising) {
            const EqBandValues current = ReadBands(working_, activeColumn_);
            const EqBandValues target = room_.TargetBands(current, mode_ == RunMode::SelfEq);
            // The steps left are 4 at step 5, then 3 and 2, and 1 at step 8, so StepToward is told
            // how many stages remain.
            const int stepsLeft = kRunSteps - 1 - runStep_;
            WriteBands(working_, activeColumn_, StepToward(current, target, stepsLeft));
        }
        // Clamped at 9, so later requests keep returning kSynced without moving the bands.
        runStep_ = std::min(runStep_ + 1, kRunSteps - 1);
    }
    lastStatus_ = code;
    return code;
}

Emission DeviceCore::FrameEmission()
{
    // With no microphone, or with the output muted, the room model measures without sound, but the
    // frame is still sent.
    const bool sound = !faults_.noMicrophone && !muted_;
    Emission e{FrameReply(room_.Measure(working_, activeColumn_, sound)), true};
    if (faults_.framePause > milliseconds{0}) {
        // Only a positive framePause sets a stall; otherwise pauseAt stays -1 and the frame goes
        // out without one.
        e.pauseAt = kFramePauseAt;
        e.pause = faults_.framePause;
    }
    return e;
}

bool DeviceCore::Send(const Command& command, Bytes reply, Reaction& r)
{
    if (!faults_.badFramingCommand.empty() && command.bytes == faults_.badFramingCommand) {
        const int at = faults_.badFramingOffset;
        // Offsets outside the reply, negative ones included, fall on the last byte. Flipping the
        // lowest bit always changes the byte: '$' (0x24) becomes 0x25.
        const std::size_t i = at < 0 || at >= static_cast<int>(reply.size()) ? reply.size() - 1 : at;
        reply[i] = static_cast<char>(reply[i] ^ 0x01);
    }
    std::size_t keep = reply.size();
    // shortStatus takes precedence over shortReplyCommand for status replies and keeps only the
    // first two bytes.
    if (faults_.shortStatus && command.kind == CommandKind::Status) {
        keep = 2;
    } else if (!faults_.shortReplyCommand.empty() && command.bytes == faults_.shortReplyCommand) {
        const int n = faults_.shortReplyLength;
        // A negative length drops just the last byte; a length past the end keeps the whole reply,
        // which then counts as whole.
        keep = n < 0 ? reply.size() - 1 : std::min<std::size_t>(n, reply.size());
    }
    const bool whole = keep == reply.size();
    reply.resize(keep);
    // Any noise goes straight after each reply, so a reader meets it before any frame that
    // follows.
    r.emissions.push_back(Emission{std::move(reply)});
    AddNoise(r);
    return whole;
}

void DeviceCore::AddNoise(Reaction& r)
{
    if (faults_.noiseBytes <= 0) return;
    Bytes noise;
    std::uniform_int_distribution<int> byte(0, 255);
    // Each byte is drawn uniformly from 0 to 255, so noise can contain "#", "$" or any other byte.
    for (int i = 0; i < faults_.noiseBytes; ++i) noise += static_cast<char>(byte(noise_));
    r.emissions.push_back(Emission{std::move(noise)});
}

}  // namespace sim
