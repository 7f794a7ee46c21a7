#pragma once
// Settings as text for people: a table of the six columns (JSON for
// scripts is json_output.h's).

#include <ostream>
#include <string>
#include <string_view>

#include "model/device_settings.h"

namespace cli {

// Rows as the presets dialog lays them out, one column per preset, then the
// device-wide values and the eight bands as "Hz / Q / dB".
void PrintSettingsTable(std::ostream& out, const DeviceSettings& settings);

}  // namespace cli
