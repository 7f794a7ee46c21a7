#pragma once
// A flag that ends the worker's waits early when the program shuts down, so
// that tearing the worker down never sits out a full device wait.

#include <chrono>
#include <condition_variable>
#include <mutex>

class StopSignal {
public:
    void Raise();
    void Reset();
    bool Raised() const;
    // Sleeps for the duration unless the signal is raised before or during
    // the sleep; returns true when the whole duration passed.
    bool SleepFor(std::chrono::milliseconds duration) const;

private:
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool raised = false;
};

// Sleeps for the duration, or until stop is raised when there is one.
bool PauseFor(std::chrono::milliseconds duration, const StopSignal* stop);
