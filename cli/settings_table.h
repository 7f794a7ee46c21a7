#pragma once
// Settings as text for people (a table of the six columns) and as JSON for
// scripts.

#include <ostream>
#include <string>
#include <string_view>

#include "model/device_settings.h"

namespace cli {

// Rows as the presets dialog lays them out, one column per preset, then the
// device-wide values and the eight bands as "Hz / Q / dB".
void PrintSettingsTable(std::ostream& out, const DeviceSettings& settings);

// One JSON object with the identity (when known), the device-wide values
// and a "columns" array; values in the units the window shows (Hz, Q, dB,
// degrees), slopes as their codes and texts.
void PrintSettingsJson(std::ostream& out, const DeviceSettings& settings);

// A JSON string literal.
std::string JsonString(std::string_view text);

}  // namespace cli
