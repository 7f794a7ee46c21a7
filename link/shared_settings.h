#pragma once
// The program's one DeviceSettings, shared by the window and the worker
// thread. Every access takes the lock, so each side sees a whole record:
// the window edits it or takes a copy; the worker decodes a block into it or
// takes a snapshot to write.

#include <mutex>
#include <utility>

#include "model/device_settings.h"

class SharedSettings {
public:
    DeviceSettings Get() const
    {
        std::lock_guard lock(mutex);
        return settings;
    }
    void Set(const DeviceSettings& value)
    {
        std::lock_guard lock(mutex);
        settings = value;
    }
    // Runs f(DeviceSettings&) under the lock; keep it short and free of I/O.
    template <typename F> decltype(auto) Update(F&& f)
    {
        std::lock_guard lock(mutex);
        return std::forward<F>(f)(settings);
    }

private:
    mutable std::mutex mutex;
    DeviceSettings settings{};
};
