#pragma once
// Preset files (*.qsp): the whole settings record and the measured response
// as 704 lines of text, one decimal number a line. Where each value goes is
// the field table's (fileLine, fileSigned):
//
//   1..5      fileHeaderValue, autoOn, nightMode, carriedValue1, carriedValue2
//   6..209    six column blocks of 34 lines (Setup first): volume,
//             lowPassFrequency, lowPassSlope, subsonicFrequency,
//             subsonicSlope, phase, polarity, contourFrequency, contourLevel,
//             theaterMusic, then the eight bands as frequency, q, level each
//   210..704  the 495 response values with six decimals
//
// Unsigned fields (and carriedValue1) are written as the unsigned value of
// their 16 bits; contourLevel and the band values with a sign; carriedValue2
// as a signed 32-bit number. Lines end in CR LF when written; LF alone or
// CR LF are read alike, and a file with a byte order mark (UTF-8, or UTF-16
// as Windows tools write text) as the same text without one
// (text_encoding.h). A line gives its leading number (0 when it has
// none), of which the low 16 bits are kept (32 for carriedValue2); a
// missing line reads as 0. model and serial are not in the file.
//
// Nothing here knows about windows: the program and the command-line tool
// share these functions.

#include "model/device_settings.h"
#include "model/settings_field.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

// The lines the field table gives the file's head, a column's block and a band.
constexpr int PresetFileLines(FieldScope scope)
{
    int lines = 0;
    for (const FieldInfo& f : kSettingsFields)
        if (f.scope == scope && f.fileLine >= 0) ++lines;
    return lines;
}

inline constexpr int kPresetResponseCount = 495;
inline constexpr int kPresetHeadLines = PresetFileLines(FieldScope::Device);  // 5
inline constexpr int kPresetColumnBlockLines =
    PresetFileLines(FieldScope::Column) + kBandCount * PresetFileLines(FieldScope::Band);                   // 34
inline constexpr int kPresetSettingsLineCount = kPresetHeadLines + kColumnCount * kPresetColumnBlockLines;  // 209
inline constexpr int kPresetFileLineCount = kPresetSettingsLineCount + kPresetResponseCount;                // 704

// A reader looks at no more than this many bytes, so that a huge file or an
// endless stream cannot hold it up; what lies beyond counts as missing.
inline constexpr std::size_t kPresetReadByteLimit = 16u << 20;

using PresetResponse = std::array<float, kPresetResponseCount>;

enum class PresetFileStatus {
    Ok,
    CantOpen,     // the file could not be opened for reading (or is no file)
    ReadFailed,   // an error while reading an opened file
    CantCreate,   // the new file could not be created
    WriteFailed,  // an error while writing, syncing or putting it in place
    // An error while rewriting the file in place, and the old content could
    // not be put back either: the file may be incomplete.
    NotRestored,
};

struct PresetFileResult {
    PresetFileStatus status = PresetFileStatus::Ok;
    // The system's words for a failure ("No such file or directory"), empty
    // on success.
    std::string reason;

    bool Ok() const { return status == PresetFileStatus::Ok; }
    explicit operator bool() const { return Ok(); }
};

// The exact bytes of a preset file for these values.
std::string FormatPresetFile(const DeviceSettings& settings, std::span<const float, kPresetResponseCount> response);

// Takes the values of a file's text into settings (all but model and
// serial, which stay) and response. Any text is accepted.
void ParsePresetText(std::string_view text, DeviceSettings& settings, std::span<float, kPresetResponseCount> response);

// Reads a preset file from a stream (at most 704 lines and
// kPresetReadByteLimit bytes). On failure settings and response are left
// as they were.
PresetFileResult ReadPresetStream(std::istream& in, DeviceSettings& settings,
                                  std::span<float, kPresetResponseCount> response);

// Reads a preset file. Only a regular file is read: a folder, a device or a
// pipe is refused as CantOpen, so that nothing can block the reader. On
// failure settings and response are left as they were.
PresetFileResult ReadPresetFile(const std::filesystem::path& path, DeviceSettings& settings,
                                std::span<float, kPresetResponseCount> response);

// Reads the bytes of a regular file, at most limit + 1 of them (more than
// limit means the file is too large for its purpose). The file is opened
// once and checked on that descriptor: a folder, a device or a pipe put
// under the name is refused as CantOpen and cannot block the read.
PresetFileResult ReadRegularFile(const std::filesystem::path& path, std::size_t limit, std::string& text);

// Writes a preset file so that it is either complete or as it was: the text
// goes into a new file in the same folder, is synced, and only then takes
// the target's name; a new file gets the mode a plain create gives, a
// replaced one keeps its mode and group.
//
// An existing file is rewritten in place instead (its start overwritten,
// cut to length, synced) where replacing it would change what it is or
// cannot be done: it has other hard links, another owner or a group the
// new file cannot be given, or the folder cannot take the new file (no
// permission to create in it, no room, the rename refused). In place, the
// old content is kept in memory and put back if the write fails; only when
// that fails as well is the result NotRestored.
//
// A symbolic link is followed and the file it points to is written. Only a
// regular file the user may write is written. On any other failure the old
// file is left exactly as it was and the new one is removed.
PresetFileResult WritePresetFile(const std::filesystem::path& path, const DeviceSettings& settings,
                                 std::span<const float, kPresetResponseCount> response);
