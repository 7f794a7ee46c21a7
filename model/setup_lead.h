#pragma once
// The Setup column leads the five presets: its crossover, subsonic and phase
// values are copied into them, its polarity decides theirs, and its volume
// spin moves their volumes by the same amount. These are the record's side
// of those rules, the same for every view that edits a column; when each
// one applies is the view's business.

#include "model/device_settings.h"

#include <array>

// Writes the Setup value of one per-column row into columns 1 to 5.
template <typename T>
void CopySetupToPresets(std::array<T, kColumnCount>& row)
{
    for (int c = 1; c < kColumnCount; ++c) row[c] = row[0];
}

// Adds shift to the volume of columns 1 to 5, each result held to 0..99,
// so that the presets keep their levels relative to the Setup volume as far
// as the unit's range allows.
void ShiftPresetVolumes(DeviceSettings& settings, int shift);

// Inverts one column's polarity: 0 becomes 1 and any other value 0.
// Inverting the Setup column gives all five presets its new polarity.
void InvertPolarity(DeviceSettings& settings, int column);
