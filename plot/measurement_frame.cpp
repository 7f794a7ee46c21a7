#include "plot/measurement_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

float ConvertMeasurementFrame(std::span<std::int32_t> frame, int n, std::span<float> response, std::span<float> work)
{
    n = std::clamp(n, 0, static_cast<int>(std::min({frame.size(), response.size(), work.size()})));
    float maximum = -100.0f;
    const bool overloaded = std::any_of(frame.begin(), frame.begin() + n, [](std::int32_t v) { return v > 128; });
    if (overloaded) std::fill(frame.begin(), frame.begin() + n, 1);
    for (int i = 0; i < n; ++i) {
        if (frame[i] < 1) frame[i] = 1;
        // Single precision throughout: 22 log10(v) - 50.309 + 3.01 + 2.
        const float lg = std::log10(static_cast<float>(frame[i]));
        const float level = 22.0f * lg - 50.309f + 3.01f + 2.0f;
        work[i] = level;
        response[i] = level;
        if (level > maximum) maximum = level;
    }
    return maximum;
}

int MaxSignalNumber(float maximum) { return static_cast<int>(maximum) + 90; }

std::string MaxSignalText(float maximum)
{
    char text[32];
    std::snprintf(text, sizeof text, "Max Signal =%d", MaxSignalNumber(maximum));
    return text;
}
