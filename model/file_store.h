#pragma once
// The file system under the preset files and the backups: reading a regular
// file, putting a file's new text in place so that it is either complete or
// as it was, and the user's data folder. One backend per platform, chosen by
// the build: file_store_posix.cpp and file_store_win32.cpp; what they do is
// told at ReadRegularFile and WritePresetFile (preset_file.h).

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "model/preset_file.h"

// Opens path once and reads it in chunks until the end or until feed
// returns false. Whatever is not a regular file is refused as CantOpen
// before anything is read from it.
PresetFileResult ReadRegularFileChunks(const std::filesystem::path& path,
                                       const std::function<bool(std::string_view)>& feed);

// Puts text under path as WritePresetFile says.
PresetFileResult ReplaceFileText(const std::filesystem::path& path, const std::string& text);

// Why no file could be created or written at path, in the system's words;
// empty when it looks as if one could.
std::string WhyCannotCreateFile(const std::filesystem::path& path);

// Whether the system takes two file names that differ only in the case of
// their letters for one (Windows) or for two (Linux).
bool FileNamesIgnoreCase();

// The system's words for one of its error codes: an errno value on Linux,
// a GetLastError value on Windows.
std::string SystemErrorText(int code);

// The user's data folder: $XDG_DATA_HOME (absolute) or ~/.local/share on
// Linux, %LOCALAPPDATA% on Windows. Empty, with the reason in why, when the
// environment names none.
std::filesystem::path UserDataFolder(std::string& why);
