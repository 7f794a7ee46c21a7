#pragma once
// Every number of the settings record by name, so that code that walks the
// record (the device block's layout, the command-line tool's tables and
// comparisons) reads and writes it through one place.

#include "model/device_settings.h"

#include <cstdint>

enum class SettingsField {
    // Per column.
    Volume,
    LowPassFrequency,
    LowPassSlope,
    SubsonicFrequency,
    SubsonicSlope,
    Phase,
    Polarity,
    ContourFrequency,
    ContourLevel,
    TheaterMusic,
    // Per column and band.
    BandFrequency,
    BandQ,
    BandLevel,
    // Device-wide.
    AutoOn,
    NightMode,
    CarriedValue1,
    CarriedValue2,
    FileHeaderValue,
};

// The value at a place: column 0..5 for per-column fields, band 0..7 as well
// for band fields; both are ignored for device-wide ones.
std::int64_t ReadSettingsField(const DeviceSettings& s, SettingsField field, int column, int band = 0);

// Stores value at a place, keeping its low 16 bits (32 for carriedValue2)
// whatever the field's signedness, as the record holds any typed value.
void WriteSettingsField(DeviceSettings& s, SettingsField field, int column, int band, std::int64_t value);
