#include "link/stop_signal.h"

#include <thread>

void StopSignal::Raise()
{
    {
        std::lock_guard lock(mutex);
        raised = true;
    }
    changed.notify_all();
}

void StopSignal::Reset()
{
    std::lock_guard lock(mutex);
    raised = false;
}

bool StopSignal::Raised() const
{
    std::lock_guard lock(mutex);
    return raised;
}

bool StopSignal::SleepFor(std::chrono::milliseconds duration) const
{
    std::unique_lock lock(mutex);
    return !changed.wait_for(lock, duration, [this] { return raised; });
}

bool PauseFor(std::chrono::milliseconds duration, const StopSignal* stop)
{
    if (stop) return stop->SleepFor(duration);
    std::this_thread::sleep_for(duration);
    return true;
}
