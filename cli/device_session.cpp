#include "cli/device_session.h"

#include <algorithm>
#include <cstdio>

#include "link/port_names.h"

namespace cli {

using namespace std::chrono_literals;

void MessageQueue::Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    std::lock_guard lock(mutex);
    queue.push_back({message, wParam, lParam});
    changed.notify_all();
}

bool MessageQueue::Next(Message& out, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex);
    if (!changed.wait_for(lock, timeout, [&] { return !queue.empty(); })) return false;
    out = queue.front();
    queue.pop_front();
    return true;
}

namespace {

// The session ends a quiet line itself (Watch), and a live run then still
// sends "#MQ$": the worker's own bound on a frame wait would end the run
// first, without it.
LinkTiming WorkerTiming(LinkTiming timing)
{
    timing.frameQuietLimit = std::chrono::milliseconds(0);
    return timing;
}

}  // namespace

DeviceSession::DeviceSession(const std::string& portPath, const std::atomic<bool>* interrupt, LinkTiming timing)
    : portPath(portPath),
      interrupt(interrupt),
      timing(timing),
      worker(WorkerTiming(timing))
{
    worker.port.SetPortLister(portPath.empty() ? DefaultPortLister() : SinglePortLister(portPath));
    worker.port.HoldPort(true);
    worker.targetWindow = &queue;
}

DeviceSession::~DeviceSession()
{
    // Nothing may keep the program once it is done: a line that takes
    // nothing is given up at once.
    worker.Abandon();
    worker.Shutdown();
    worker.port.HoldPort(false);
    worker.port.Close();
}

bool DeviceSession::Start(JobCode code)
{
    if (worker.ThreadRunning()) worker.WaitUntilIdle(60s);
    worker.jobCode = code;
    jobStarted = std::chrono::steady_clock::now();
    brokenOff = abandoned = wentQuiet = quietWhileSending = false;
    return worker.StartJob();
}

void DeviceSession::BreakOff()
{
    // Reads and waits end now; what the unit must not be left in the middle
    // of gets the grace, then the line is given up.
    brokenOff = true;
    brokenOffAt = std::chrono::steady_clock::now();
    worker.Interrupt();
}

bool DeviceSession::Watch()
{
    if (!worker.ThreadRunning()) return brokenOff;
    const auto now = std::chrono::steady_clock::now();
    if (!brokenOff) {
        // Quiet since the job began or since the last byte moved, whichever
        // is later: the time between jobs does not count.
        const auto sinceStart = std::chrono::duration_cast<std::chrono::milliseconds>(now - jobStarted);
        const auto quiet = std::min(worker.port.QuietFor(), sinceStart);
        if ((Interrupted() && !interruptAcknowledged) || (deadline && now >= *deadline)) {
            BreakOff();
        } else if (quiet >= timing.quietLimit) {  // a closed port is never quiet
            wentQuiet = true;
            // A send under way that the line does not take is a stopped
            // line, whichever of the two limits it meets first; so is one
            // that has just given up on it (the two limits are the same
            // length, and the send may end between them).
            quietWhileSending =
                worker.LineStalledFor() > std::chrono::milliseconds(0) || worker.port.LastFault() == LineFault::Stalled;
            BreakOff();
        }
    } else if (!abandoned && now - brokenOffAt >= kInterruptGrace) {
        abandoned = true;
        worker.Abandon();
    }
    return brokenOff;
}

std::vector<Message> DeviceSession::Run(JobCode code)
{
    std::vector<Message> messages;
    if (!Start(code)) return {};
    for (;;) {
        Watch();
        if (whileWaiting) whileWaiting();
        Message m;
        if (!queue.Next(m, 20ms)) continue;
        if (m.message == WM_JOB_ENDED) break;
        messages.push_back(m);
    }
    return messages;
}

bool DeviceSession::Posted(const std::vector<Message>& messages, unsigned message, std::uintptr_t wParam)
{
    for (const Message& m : messages) {
        if (m.message == message && m.wParam == wParam) return true;
    }
    return false;
}

bool DeviceSession::Connect() { return Posted(Run(JobCode::Connect), WM_IDENTIFIED, 0); }

void DeviceSession::Close()
{
    worker.WaitUntilIdle(60s);
    worker.port.HoldPort(false);
    worker.port.Close();
}

void DeviceSession::Resume()
{
    worker.WaitUntilIdle(60s);
    worker.Resume();
    brokenOff = abandoned = wentQuiet = quietWhileSending = false;
}

std::string DeviceSession::WhyJobFailed() const
{
    if (Interrupted()) return "interrupted";
    if (wentQuiet && quietWhileSending) return DescribeLineFault(LineFault::Stalled);
    if (wentQuiet) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(timing.quietLimit.count()) / 1000.0);
        return std::string("no byte moved on the line for ") + seconds + " s";
    }
    const LineFault fault = worker.port.LastFault();
    return DescribeLineFault(fault == LineFault::None ? LineFault::NoReply : fault);
}

bool DeviceSession::LinkDropped() const
{
    if (Interrupted() || wentQuiet) return false;
    const LineFault fault = worker.port.LastFault();
    return fault == LineFault::HungUp || fault == LineFault::NoReply || fault == LineFault::None;
}

std::string DeviceSession::PortDescription() const { return portPath.empty() ? ScannedPortsText() : portPath; }

std::string DeviceSession::WhyNotConnected() const
{
    // A connection whose block read failed leaves the identified port open.
    if (worker.port.IsOpen()) {
        const DeviceSettings s = worker.settings.Get();
        std::string who(s.model.view());
        if (!s.serial.view().empty()) who += ", serial " + std::string(s.serial.view());
        return "the unit on " + worker.port.PortPath() + " (" + who + ") answered but its settings could not be read";
    }
    const PortOpenFailure& failure = worker.port.LastOpenFailure();
    std::string text = "no unit answered on " + PortDescription();
    if (failure.error != PortOpenError::None && !failure.path.empty() &&
        !(portPath.empty() && failure.error == PortOpenError::NoSuchPort))
        text += " (" + failure.Describe() + ")";
    return text;
}

}  // namespace cli
