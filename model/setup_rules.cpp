#include "model/setup_rules.h"

#include <algorithm>

void CopySetupToPresets(DeviceSettings& s, SetupLed field)
{
    auto copy = [](auto& values) {
        for (int c = 1; c < kColumnCount; ++c) values[c] = values[0];
    };
    switch (field) {
    case SetupLed::LowPassFrequency: copy(s.lowPassFrequency); break;
    case SetupLed::LowPassSlope: copy(s.lowPassSlope); break;
    case SetupLed::SubsonicFrequency: copy(s.subsonicFrequency); break;
    case SetupLed::SubsonicSlope: copy(s.subsonicSlope); break;
    case SetupLed::Phase: copy(s.phase); break;
    case SetupLed::Polarity: copy(s.polarity); break;
    }
}

void ShiftPresetVolumes(DeviceSettings& s, int shift)
{
    for (int c = 1; c < kColumnCount; ++c)
        StoreWord(s.volume[c], std::clamp(static_cast<int>(s.volume[c]) + shift, 0, 99));
}

void InvertPolarity(DeviceSettings& s, int column)
{
    if (column < 0 || column >= kColumnCount) return;
    StoreWord(s.polarity[column], s.polarity[column] == 0 ? 1 : 0);
    if (column == 0) CopySetupToPresets(s, SetupLed::Polarity);
}
