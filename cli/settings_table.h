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

// A column as a command line names it besides its number: its name without
// the number, in lower case ("setup", "theater", "rock", ...).
std::string ColumnWord(int column);
// The words --column takes: "0 1 2 3 4 5 setup theater ...".
std::string ColumnChoices();
// A column given by number or by ColumnWord (any case); false for anything
// else.
bool ParseColumnWord(std::string_view text, int& column);

}  // namespace cli
