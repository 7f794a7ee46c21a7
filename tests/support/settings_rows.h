#pragma once
// The rows of per-column values that the window and the grid edit, read out
// of a settings record by row, so that a table of test cases can name the
// row it checks.

#include "model/device_settings.h"
#include "model/settings_field.h"

enum SettingsRow {
    Volume,
    LowPass,
    LowPassSlope,
    Subsonic,
    SubsonicSlope,
    Phase,
    Polarity,
    ContourFrequency,
    ContourLevel,
    TheaterMusic,
    NightMode  // device-wide: the same value in every column
};

inline int RowValue(const DeviceSettings& s, SettingsRow row, int column)
{
    static constexpr SettingsField kFields[] = {
        SettingsField::Volume,        SettingsField::LowPassFrequency,
        SettingsField::LowPassSlope,  SettingsField::SubsonicFrequency,
        SettingsField::SubsonicSlope, SettingsField::Phase,
        SettingsField::Polarity,      SettingsField::ContourFrequency,
        SettingsField::ContourLevel,  SettingsField::TheaterMusic,
        SettingsField::NightMode,
    };
    return static_cast<int>(ReadSettingsField(s, kFields[row], column));
}
