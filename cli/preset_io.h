#pragma once
// Preset files for the commands: the model's reader and writer, with the
// command's messages (file and line named) and exit codes.

#include <array>
#include <string>

#include "cli/commands.h"
#include "model/device_settings.h"
#include "model/preset_file.h"

namespace cli {

using Response = PresetResponse;

// Loads a preset file; on failure says why on stderr and returns kExitBadInput.
int LoadPreset(Context& ctx, const std::string& path, DeviceSettings& settings, Response& response);
// Why a preset file could not be written to path ("" when it can): the
// folder must be there and take a new file, or the file must be a regular
// file that may be written. Asked before work whose result would be lost.
std::string WhyCannotCreate(const std::string& path);
// Writes a preset file as the window's Save does; kExitBadInput when it cannot.
int SavePreset(Context& ctx, const std::string& path, const DeviceSettings& settings, const Response& response);

}  // namespace cli
