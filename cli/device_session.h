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

    // Job 0: finds and identifies the unit and reads its settings.
    bool Connect();
    // Runs one job to its end and returns what it posted (WM_JOB_ENDED left
    // out). Empty when the job could not start or was interrupted.
    std::vector<Message> Run(JobCode code);
    // Whether a job's messages include this one.
    static bool Posted(const std::vector<Message>& messages, unsigned message, std::uintptr_t wParam);

    // Starts a job and returns at once; take its messages with NextMessage.
    bool Start(JobCode code);
    bool NextMessage(Message& out, std::chrono::milliseconds timeout) { return queue.Next(out, timeout); }

    // Ends a running job at once (the worker's waits give up) and closes the port.
    void Abort();
    // Closes the port once no job runs.
    void Close();

    // Why Connect() failed, for the user: "no unit answered on /dev/ttyUSB0"
    // and the like, or that a unit answered but its settings were not read.
    std::string WhyNotConnected() const;
    std::string PortDescription() const;

    CProcThread& Worker() { return worker; }

private:
    bool Interrupted() const { return interrupt && interrupt->load(); }

    std::string portPath;
    const std::atomic<bool>* interrupt;
    MessageQueue queue;
    CProcThread worker;
};

}  // namespace cli
