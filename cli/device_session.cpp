#include "cli/device_session.h"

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

DeviceSession::DeviceSession(const std::string& portPath, const std::atomic<bool>* interrupt, LinkTiming timing)
    : portPath(portPath),
      interrupt(interrupt),
      worker(timing)
{
    worker.port.SetPortLister(portPath.empty() ? DefaultPortLister() : SinglePortLister(portPath));
    worker.targetWindow = &queue;
}

DeviceSession::~DeviceSession()
{
    worker.Shutdown();
    worker.port.Close();
}

bool DeviceSession::Start(JobCode code)
{
    if (worker.ThreadRunning()) worker.WaitUntilIdle(60s);
    worker.jobCode = code;
    return worker.StartJob();
}

std::vector<Message> DeviceSession::Run(JobCode code)
{
    std::vector<Message> messages;
    if (Interrupted() || !Start(code)) return {};
    for (;;) {
        if (Interrupted()) {
            Abort();
            return {};
        }
        Message m;
        if (!queue.Next(m, 100ms)) continue;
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

void DeviceSession::Abort()
{
    worker.Shutdown();
    worker.port.Close();
}

void DeviceSession::Close()
{
    worker.WaitUntilIdle(60s);
    worker.port.Close();
}

std::string DeviceSession::PortDescription() const { return portPath.empty() ? "ports 0 to 49" : portPath; }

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
    std::string text = portPath.empty() ? "no unit answered on ports 0 to 49" : "no unit answered on " + portPath;
    if (failure.error != PortOpenError::None && !failure.path.empty() &&
        !(portPath.empty() && failure.error == PortOpenError::NoSuchPort))
        text += " (" + failure.Describe() + ")";
    return text;
}

}  // namespace cli
