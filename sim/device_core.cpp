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
constexpr int kRunSteps = sizeof(kRunSequence) / sizeof(kRunSequence[0]);
constexpr int kFramePauseAt = kFrameSize / 2;

}  // namespace

DeviceCore::DeviceCore(const Options& options)
    : modelCode(options.modelCode),
      serial(options.serial),
      working(FactoryImage()),
      saved(working),
      factory(working),
      restartTime(options.restartTime),
      finishFrames(options.finishFrames),
      room(options.seed),
      noise(options.seed + 1)
{
    SetFaults(options.faults);
}

int DeviceCore::Volume() const { return working[Address(activeColumn, rec::kVolume)]; }

const MemoryImage& DeviceCore::Memory(MemoryCopy copy) const
{
    switch (copy) {
    case MemoryCopy::Saved: return saved;
    case MemoryCopy::Factory: return factory;
    case MemoryCopy::Working: break;
    }
    return working;
}

void DeviceCore::SetMemory(MemoryCopy copy, const MemoryImage& image)
{
    switch (copy) {
    case MemoryCopy::Saved: saved = image; break;
    case MemoryCopy::Factory: factory = image; break;
    case MemoryCopy::Working: working = image; break;
    }
}

void DeviceCore::SetIdentity(std::string code, std::string serialNumber)
{
    modelCode = std::move(code);
    serial = std::move(serialNumber);
}

void DeviceCore::SetFaults(const Faults& wanted)
{
    if (wanted.unplugAfterCommands != faults.unplugAfterCommands) commandsCounted = 0;
    if (wanted.unplugAfterPages != faults.unplugAfterPages) pagesCounted = 0;
    faults = wanted;
    faults.shortReplyCommand = NormalizeCommand(wanted.shortReplyCommand);
    faults.badFramingCommand = NormalizeCommand(wanted.badFramingCommand);
}

void DeviceCore::UnplugDone()
{
    faults.unplugAfterCommands = 0;
    faults.unplugAfterPages = 0;
    faults.unplugAfter = milliseconds{0};
    commandsCounted = 0;
    pagesCounted = 0;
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
    ++commandsCounted;
    Reaction r;
    if (Restarting(now) || faults.silent) {
        r.ignored = true;
    } else {
        r = React(command, now);
    }
    if (command.kind == CommandKind::WritePage) ++pagesCounted;
    const bool pagesDone = faults.unplugAfterPages > 0 && pagesCounted >= faults.unplugAfterPages;
    if ((faults.unplugAfterCommands > 0 && commandsCounted >= faults.unplugAfterCommands) || pagesDone) {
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
        if (mode != RunMode::None) {
            mode = RunMode::None;
            r.cutFrames = true;
        }
        Send(command, IdentityReply(modelCode, serial), r);
        break;
    case CommandKind::ReadBlock: Send(command, BlockReply(working), r); break;
    case CommandKind::WritePage: {
        const std::string payload = command.PagePayload();
        const int unkept = faults.unkeptAddress;
        for (int i = 0; i < static_cast<int>(payload.size()); ++i) {
            const int address = command.argument + i;
            if (address != unkept) {
                working[address] = static_cast<std::uint8_t>(payload[i]);
            } else if (faults.unkeptValue >= 0) {
                // A cell that does not take what it is given: it keeps its
                // old byte, or falls to a byte of its own.
                working[address] = static_cast<std::uint8_t>(faults.unkeptValue);
            }
        }
        break;
    }
    case CommandKind::SelfEq:
        if (mode == RunMode::None) StartRun(RunMode::SelfEq, r);
        break;
    case CommandKind::AutoEq:
        // During a run the stream is already open: nothing changes.
        if (mode == RunMode::None) StartRun(RunMode::AutoEq, r);
        break;
    case CommandKind::Manual:
        if (mode == RunMode::None) {
            StartRun(RunMode::Manual, r);
        } else {
            mode = RunMode::None;
            r.cutFrames = true;
            r.finishFrame = finishFrames;
        }
        break;
    case CommandKind::Status: {
        const bool whole = Send(command, StatusReply(NextStatus()), r);
        // A run answers each status request with its next frame. A status
        // reply cut short is a glitch that loses the frame behind it too, so
        // the line stays quiet and the short reply cannot pass for whole.
        if (whole && mode != RunMode::None) {
            r.emissions.push_back(FrameEmission());
            AddNoise(r);
        }
        break;
    }
    case CommandKind::Volume:
        working[Address(activeColumn, rec::kVolume)] = static_cast<std::uint8_t>(command.argument);
        break;
    case CommandKind::Preset: activeColumn = command.argument; break;
    case CommandKind::Mute: muted = !muted; break;
    case CommandKind::SaveAndExit:
        saved = working;
        Restart(now, r);
        break;
    case CommandKind::ExitWithoutSaving:
        working = saved;
        Restart(now, r);
        break;
    case CommandKind::FactoryReset:
        working = saved = factory;
        Restart(now, r);
        break;
    case CommandKind::Unknown:
    case CommandKind::Malformed: r.ignored = true; break;  // Handle keeps them from here
    }
    return r;
}

void DeviceCore::StartRun(RunMode runMode, Reaction& r)
{
    mode = runMode;
    runStep = 0;
    r.emissions.push_back(FrameEmission());
    AddNoise(r);
}

void DeviceCore::Restart(Clock::time_point now, Reaction& r)
{
    restartBegan = now;
    restartUntil = now + restartTime;
    mode = RunMode::None;
    runStep = 0;
    activeColumn = 0;
    muted = false;
    lastStatus = status::kSyncing;
    r.restart = true;
}

int DeviceCore::NextStatus()
{
    int code = lastStatus;
    if (faults.noMicrophone && mode != RunMode::None) {
        code = status::kNoMicrophone;
    } else if (mode == RunMode::Manual) {
        code = status::kSynced;
    } else if (mode == RunMode::AutoEq || mode == RunMode::SelfEq) {
        code = kRunSequence[runStep];
        if (code == status::kEqualising) {
            const EqBandValues current = ReadBands(working, activeColumn);
            const EqBandValues target = room.TargetBands(current, mode == RunMode::SelfEq);
            const int stepsLeft = kRunSteps - 1 - runStep;
            WriteBands(working, activeColumn, StepToward(current, target, stepsLeft));
        }
        runStep = std::min(runStep + 1, kRunSteps - 1);
    }
    lastStatus = code;
    return code;
}

Emission DeviceCore::FrameEmission()
{
    const bool sound = !faults.noMicrophone && !muted;
    Emission e{FrameReply(room.Measure(working, activeColumn, sound)), true};
    if (faults.framePause > milliseconds{0}) {
        e.pauseAt = kFramePauseAt;
        e.pause = faults.framePause;
    }
    return e;
}

bool DeviceCore::Send(const Command& command, Bytes reply, Reaction& r)
{
    if (!faults.badFramingCommand.empty() && command.bytes == faults.badFramingCommand) {
        const int at = faults.badFramingOffset;
        const std::size_t i = at < 0 || at >= static_cast<int>(reply.size()) ? reply.size() - 1 : at;
        reply[i] = static_cast<char>(reply[i] ^ 0x01);
    }
    std::size_t keep = reply.size();
    if (faults.shortStatus && command.kind == CommandKind::Status) {
        keep = 2;
    } else if (!faults.shortReplyCommand.empty() && command.bytes == faults.shortReplyCommand) {
        const int n = faults.shortReplyLength;
        keep = n < 0 ? reply.size() - 1 : std::min<std::size_t>(n, reply.size());
    }
    const bool whole = keep == reply.size();
    reply.resize(keep);
    r.emissions.push_back(Emission{std::move(reply)});
    AddNoise(r);
    return whole;
}

void DeviceCore::AddNoise(Reaction& r)
{
    if (faults.noiseBytes <= 0) return;
    Bytes bytes;
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < faults.noiseBytes; ++i) bytes += static_cast<char>(byte(noise));
    r.emissions.push_back(Emission{std::move(bytes)});
}

}  // namespace sim
