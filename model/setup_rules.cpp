#include "model/setup_rules.h"

#include <algorithm>

void CopySetupToPresets(DeviceSettings& s, SettingsField field)
{
    if (!FieldInfoOf(field).setupLeads) return;
    const std::int64_t setup = ReadSettingsField(s, field, 0);
    for (int c = 1; c < kColumnCount; ++c) WriteSettingsField(s, field, c, 0, setup);
}

void ShiftPresetVolumes(DeviceSettings& s, int shift)
{
    const FieldInfo& volume = FieldInfoOf(SettingsField::Volume);
    for (int c = 1; c < kColumnCount; ++c)
        StoreWord(s.volume[c], std::clamp(static_cast<int>(s.volume[c]) + shift, volume.min, volume.max));
}

void InvertPolarity(DeviceSettings& s, int column)
{
    if (column < 0 || column >= kColumnCount) return;
    StoreWord(s.polarity[column], s.polarity[column] == 0 ? 1 : 0);
    if (column == 0) CopySetupToPresets(s, SettingsField::Polarity);
}
