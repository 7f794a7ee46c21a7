#pragma once
// The rows of per-column values that the window and the grid edit, read out
// of a settings record by row, so that a table of test cases can name the
// row it checks.

#include "model/device_settings.h"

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
    switch (row) {
    case Volume: return s.volume[column];
    case LowPass: return s.lowPassFrequency[column];
    case LowPassSlope: return s.lowPassSlope[column];
    case Subsonic: return s.subsonicFrequency[column];
    case SubsonicSlope: return s.subsonicSlope[column];
    case Phase: return s.phase[column];
    case Polarity: return s.polarity[column];
    case ContourFrequency: return s.contourFrequency[column];
    case ContourLevel: return s.contourLevel[column];
    case TheaterMusic: return s.theaterMusic[column];
    case NightMode: return s.nightMode;
    }
    return 0;
}
