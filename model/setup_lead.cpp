#include "model/setup_lead.h"

#include <algorithm>

void ShiftPresetVolumes(DeviceSettings& settings, int shift)
{
    for (int c = 1; c < kColumnCount; ++c)
        settings.volume[c] = static_cast<std::uint16_t>(std::clamp(int(settings.volume[c]) + shift, 0, 99));
}

void InvertPolarity(DeviceSettings& settings, int column)
{
    if (column < 0 || column >= kColumnCount) return;
    settings.polarity[column] = settings.polarity[column] == 0 ? 1 : 0;
    if (column == 0) CopySetupToPresets(settings.polarity);
}
