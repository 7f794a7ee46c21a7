#pragma once
// Preset files and other inputs for the commands: the model's reader and
// writer, with the command's messages (file and line named) and exit codes.
// "-" names stdin as an input and stdout as an output.

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

#include "cli/context.h"
#include "model/device_settings.h"
#include "model/preset_file.h"

namespace cli {

using Response = PresetResponse;

// "-" as a file name: stdin for an input, stdout for an output.
inline constexpr std::string_view kStdio = "-";
// How messages name an input or an output: "stdin" or "stdout" for "-".
std::string InputName(const std::string& path);
std::string OutputName(const std::string& path);
// stdin can be read once: more than one "-" among the inputs is a usage
// error, found before anything is read.
bool StdinOnce(std::initializer_list<std::string> inputs);
inline constexpr const char* kStdinTwice = "only one input can come from stdin (\"-\")";

// Reads an input whole, at most limit + 1 bytes (more than limit: too
// large for its purpose): a file or a stream under the name
// (ReadInputFile: a FIFO, <(...), a device), or stdin for "-" (CantOpen,
// kStdinClosed, when the program was given none). Text with a byte order
// mark comes out as UTF-8 without one (TextAsUtf8).
inline constexpr const char* kStdinClosed = "stdin is closed";
PresetFileResult ReadInput(Context& ctx, const std::string& path, std::size_t limit, std::string& text);

// Loads a preset file (stdin for "-"); on failure says why on stderr and
// returns kExitBadInput.
int LoadPreset(Context& ctx, const std::string& path, DeviceSettings& settings, Response& response);
// The same for a preset file's text already read from path (named in the
// messages).
int LoadPresetText(Context& ctx, const std::string& path, std::string_view text, DeviceSettings& settings,
                   Response& response);
// Why a preset file could not be written to path ("" when it can): the
// folder must be there and take a new file, or the file must be a regular
// file that may be written. Asked before work whose result would be lost.
// stdout ("-") and a device or a pipe under the name always can.
std::string WhyCannotCreate(const std::string& path);
// Writes text to an output: stdout for "-" (checked: CheckStdout), a device
// or a pipe under the name (/dev/null, a FIFO) written into as it is, any
// other name as the window's Save writes a file, in place only once it is
// complete (ReplaceFileText). Every write is checked up to the close; a
// failure is said on stderr with the system's reason, and the result is
// kExitOutputFailed (kExitBrokenPipe, unsaid, for stdout's closed pipe).
int WriteOutput(Context& ctx, const std::string& path, const std::string& text);
// Writes a preset file to an output as WriteOutput does.
int SavePreset(Context& ctx, const std::string& path, const DeviceSettings& settings, const Response& response);

}  // namespace cli
