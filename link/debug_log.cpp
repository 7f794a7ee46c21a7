#include "link/debug_log.h"

#include <memory>
#include <mutex>

namespace {

std::mutex sinkMutex;
std::shared_ptr<const DebugLogSink> currentSink;

}  // namespace

void SetDebugLogSink(DebugLogSink sink)
{
    auto next = sink ? std::make_shared<const DebugLogSink>(std::move(sink)) : nullptr;
    std::lock_guard lock(sinkMutex);
    currentSink = std::move(next);
}

void DebugLog(std::string_view text)
{
    std::shared_ptr<const DebugLogSink> sink;
    {
        std::lock_guard lock(sinkMutex);
        sink = currentSink;
    }
    // Called outside the lock so that a sink may log or swap sinks itself.
    if (sink) (*sink)(text);
}
