#pragma once
// Debug texts of the device link. Silent unless a sink is installed; the
// window routes them to its logging category. Thread-safe.

#include <functional>
#include <string_view>

using DebugLogSink = std::function<void(std::string_view text)>;

// Installs the sink (an empty function silences the log again).
void SetDebugLogSink(DebugLogSink sink);
void DebugLog(std::string_view text);
