#pragma once
// A MessageTarget for tests: records every posted message in order and lets
// a test wait for one with a timeout.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <vector>

#include "link/message_target.h"

struct PostedMessage {
    unsigned message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
    friend bool operator==(const PostedMessage&, const PostedMessage&) = default;
    friend std::ostream& operator<<(std::ostream& out, const PostedMessage& m)
    {
        return out << "WM_USER+" << (m.message - WM_USER) << " (" << m.wParam << ", " << m.lParam << ")";
    }
};

class RecordingTarget : public MessageTarget {
public:
    void Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override
    {
        // Notified under the lock: a test that has seen the message may
        // destroy this target at once.
        std::lock_guard lock(mutex);
        messages.push_back({message, wParam, lParam});
        changed.notify_all();
    }

    std::vector<PostedMessage> Messages() const
    {
        std::lock_guard lock(mutex);
        return messages;
    }

    // Waits until `count` messages of this kind (and wParam, when given)
    // have arrived; false on timeout.
    bool WaitFor(unsigned message, std::chrono::milliseconds timeout, std::optional<std::uintptr_t> wParam = {},
                 std::size_t count = 1) const
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] {
            std::size_t seen = 0;
            for (const PostedMessage& m : messages) seen += m.message == message && (!wParam || m.wParam == *wParam);
            return seen >= count;
        });
    }

    void Clear()
    {
        std::lock_guard lock(mutex);
        messages.clear();
    }

    // Waits until at least `count` messages of any kind have arrived.
    bool WaitForMessages(std::size_t count, std::chrono::milliseconds timeout) const
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return messages.size() >= count; });
    }

private:
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<PostedMessage> messages;
};
