#include "model/grid_fields.h"

namespace {

template <typename T> void TakeEdit(const T& original, const T& edited, T& live)
{
    if (edited != original) live = edited;
}

template <typename T>
void TakeEdits(const DeviceSettings::PerColumn<T>& original, const DeviceSettings::PerColumn<T>& edited,
               DeviceSettings::PerColumn<T>& live)
{
    for (int c = 0; c < kColumnCount; ++c) TakeEdit(original[c], edited[c], live[c]);
}

}  // namespace

void CopyGridEdits(const DeviceSettings& original, const DeviceSettings& edited, DeviceSettings& live)
{
    TakeEdits(original.volume, edited.volume, live.volume);
    TakeEdits(original.lowPassFrequency, edited.lowPassFrequency, live.lowPassFrequency);
    TakeEdits(original.lowPassSlope, edited.lowPassSlope, live.lowPassSlope);
    TakeEdits(original.subsonicFrequency, edited.subsonicFrequency, live.subsonicFrequency);
    TakeEdits(original.subsonicSlope, edited.subsonicSlope, live.subsonicSlope);
    TakeEdits(original.phase, edited.phase, live.phase);
    TakeEdits(original.polarity, edited.polarity, live.polarity);
    TakeEdits(original.contourFrequency, edited.contourFrequency, live.contourFrequency);
    TakeEdits(original.contourLevel, edited.contourLevel, live.contourLevel);
    TakeEdits(original.theaterMusic, edited.theaterMusic, live.theaterMusic);
    TakeEdit(original.autoOn, edited.autoOn, live.autoOn);
    TakeEdit(original.nightMode, edited.nightMode, live.nightMode);
}
