#pragma once
// One conversation with the unit for a command: the worker of the window
// (the same jobs, exchanges and messages), driven from the command's thread.
// Jobs run one at a time; each call waits for its job's end.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "link/link_timing.h"
#include "link/proc_thread.h"

namespace cli {

struct Message {
    unsigned message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

// The worker's reports, queued for the command's thread.
class MessageQueue : public MessageTarget {
public:
    void Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
    // The next message, or false after the timeout.
    bool Next(Message& out, std::chrono::milliseconds timeout);

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Message> queue;
};

class DeviceSession {
public:
    // portPath: the one port to use; empty for the scan of port numbers
    // 0..49 that the window makes. interrupt, when set, ends waits early.
    DeviceSession(const std::string& portPath, const std::atomic<bool>* interrupt, LinkTiming timing = {});
    ~DeviceSession();
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    // How long an interrupted job may go on to finish what the unit must
    // not be left in the middle of (a live run's "#MQ$") before the line is
    // given up; with the time to notice, every command ends within a second.
    static constexpr std::chrono::milliseconds kInterruptGrace{500};

    // What the session's port shows of its bytes (null for nothing), and
    // what runs while a job is waited for (a progress line). Set before
    // the first job.
    void SetWireTap(WireTap* tap) { worker.port.SetWireTap(tap); }
    void SetWhileWaiting(std::function<void()> action) { whileWaiting = std::move(action); }

    // Job 0: finds and identifies the unit and reads its settings.
    bool Connect();
    // Runs one job to its end and returns what it posted (WM_JOB_ENDED left
    // out). At Ctrl-C, or when no byte has moved on the line for the quiet
    // limit, the job is broken off (see Watch); it then returns what was
    // posted until then. Empty when the job could not start.
    std::vector<Message> Run(JobCode code);
    // Whether a job's messages include this one.
    static bool Posted(const std::vector<Message>& messages, unsigned message, std::uintptr_t wParam);

    // Starts a job and returns at once; take its messages with NextMessage.
    bool Start(JobCode code);
    bool NextMessage(Message& out, std::chrono::milliseconds timeout) { return queue.Next(out, timeout); }
    // For a caller that takes the messages itself: breaks the running job
    // off at Ctrl-C or when the line has gone quiet, as Run does. Returns
    // true once it has done so (the job then ends soon).
    bool Watch();

    // The unit's port stays this program's from the first connection to
    // Close (or the session's end), reconnections included: while the
    // session lasts no other program can open it (SerialPort::HoldPort).
    // Close lets it go once no job runs.
    void Close();
    // Takes jobs again after a job was broken off.
    void Resume();
    // The Ctrl-C seen so far has been dealt with: it breaks off no later
    // job (those are bounded by a deadline instead).
    void AcknowledgeInterrupt() { interruptAcknowledged = true; }
    // A job still running at this time is broken off.
    void SetDeadline(std::chrono::steady_clock::time_point at) { deadline = at; }
    void ClearDeadline() { deadline.reset(); }
    // When the last job was broken off.
    std::chrono::steady_clock::time_point BrokenOffAt() const { return brokenOffAt; }

    // Why Connect() failed, for the user: "no unit answered on /dev/ttyUSB0"
    // and the like, or that a unit answered but its settings were not read.
    std::string WhyNotConnected() const;
    std::string PortDescription() const;
    // Why the last job failed: "the port hung up", "the line stopped taking
    // bytes", "no byte moved on the line for 3 s", "interrupted", ...
    std::string WhyJobFailed() const;
    // The last job was broken off because the line went quiet or stopped.
    bool LineStopped() const { return wentQuiet || worker.port.LastFault() == LineFault::Stalled; }
    // The link went away (or did not answer): connecting again may help.
    bool LinkDropped() const;
    bool Interrupted() const { return interrupt && interrupt->load(); }

    CProcThread& Worker() { return worker; }

private:
    void BreakOff();

    std::string portPath;
    const std::atomic<bool>* interrupt;
    LinkTiming timing;
    MessageQueue queue;
    CProcThread worker;
    std::function<void()> whileWaiting;
    std::chrono::steady_clock::time_point jobStarted{};
    std::chrono::steady_clock::time_point brokenOffAt{};
    bool brokenOff = false;
    bool abandoned = false;
    bool wentQuiet = false;
    bool quietWhileSending = false;
    bool interruptAcknowledged = false;
    std::optional<std::chrono::steady_clock::time_point> deadline;
};

}  // namespace cli
