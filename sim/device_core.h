#pragma once
// The unit's behaviour, free of any I/O: given a command and the time, it
// changes its memory and state and says what goes out on the line. The
// serial line, the pacing and the thread are VirtualSubwoofer's.

#include <optional>
#include <string>
#include <vector>

#include "sim/command_parser.h"
#include "sim/memory_image.h"
#include "sim/replies.h"
#include "sim/room_model.h"
#include "sim/sim_options.h"

namespace sim {

// The live runs, numbered as the program numbers them.
enum class RunMode { None = 0, SelfEq = 1, AutoEq = 2, Manual = 3 };

// Status codes of the status reply.
namespace status {
inline constexpr int kSyncing = 0, kSynced = 1, kVolume = 2, kCrossover = 3, kSlope = 4, kPhase = 5, kEqualising = 6,
                     kNoMicrophone = 7;
}

enum class MemoryCopy { Working, Saved, Factory };

// One piece of output: a reply, a frame or noise.
struct Emission {
    Bytes bytes;
    bool frame = false;
    int pauseAt = -1;  // the line stalls before this byte (-1: never)
    milliseconds pause{0};
};

struct Reaction {
    bool ignored = false;      // the unit did nothing with the command
    bool unknown = false;      // well formed, but no command the unit has (it stays silent)
    bool restart = false;      // drop all output: the unit restarts
    bool cutFrames = false;    // a frame in flight stops where it is
    bool finishFrame = false;  // with cutFrames: a frame in flight goes out to its end instead
    bool unplug = false;       // the line goes away now
    std::vector<Emission> emissions;
};

class DeviceCore {
public:
    explicit DeviceCore(const Options& options);

    Reaction Handle(const Command& command, Clock::time_point now);

    // State.
    bool Restarting(Clock::time_point now) const { return now < restartUntil_; }
    RunMode Mode() const { return mode_; }
    int ActiveColumn() const { return activeColumn_; }
    int Volume() const;
    bool Muted() const { return muted_; }
    int LastStatus() const { return lastStatus_; }
    // Commands received since "unplug after N commands" was last set.
    int CommandsCounted() const { return commandsCounted_; }
    void RestartCommandCount() { commandsCounted_ = 0; }
    void RestartPageCount() { pagesCounted_ = 0; }

    const MemoryImage& Memory(MemoryCopy copy) const;
    void SetMemory(MemoryCopy copy, const MemoryImage& image);
    void SetIdentity(std::string modelCode, std::string serial);
    std::string ModelCode() const { return modelCode_; }
    std::string Serial() const { return serial_; }

    const Faults& GetFaults() const { return faults_; }
    void SetFaults(const Faults& faults);
    void SetFinishFrames(bool on) { finishFrames_ = on; }
    // A restart in progress takes the new length too, counted from its
    // start: a long one set before a save is ended at once by a short one.
    void SetRestartTime(milliseconds t)
    {
        if (restartUntil_ > restartBegan_ + t) restartUntil_ = restartBegan_ + t;
        restartTime_ = t;
    }
    // A fault that unplugs the line is spent once it has.
    void UnplugDone();

private:
    Reaction React(const Command& command, Clock::time_point now);
    void StartRun(RunMode mode, Reaction& r);
    void Restart(Clock::time_point now, Reaction& r);
    int NextStatus();
    Emission FrameEmission();
    // Applies the reply faults; returns false when the reply was cut short.
    bool Send(const Command& command, Bytes reply, Reaction& r);
    void AddNoise(Reaction& r);

    std::string modelCode_;
    std::string serial_;
    MemoryImage working_;
    MemoryImage saved_;
    MemoryImage factory_;
    milliseconds restartTime_;
    bool finishFrames_;
    Faults faults_;
    RoomModel room_;
    std::mt19937 noise_;

    Clock::time_point restartUntil_{};
    Clock::time_point restartBegan_{};
    RunMode mode_ = RunMode::None;
    int runStep_ = 0;
    int activeColumn_ = 0;
    bool muted_ = false;
    int lastStatus_ = status::kSyncing;
    int commandsCounted_ = 0;
    int pagesCounted_ = 0;
};

}  // namespace sim
