#pragma once
// Backups of a unit's settings: before anything writes settings to a unit,
// the settings it was last seen to hold are kept as a preset file under the
// user's data folder, so that a write that turns out wrong can be undone:
//
//   $XDG_DATA_HOME/vizo/backups/<model>-<serial>/<date-time>.qsp
//
// ($XDG_DATA_HOME defaults to ~/.local/share; on Windows the folder is
// %LOCALAPPDATA%\vizo\backups.) The newest 100 files of a
// unit are kept. A backup that cannot be kept never stops the write; the
// caller says so instead.

#include "model/device_settings.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kBackupsKeptPerUnit = 100;

// The folder that holds every unit's folder; empty when the environment
// names no data folder (UserDataFolder in file_store.h).
std::filesystem::path BackupsRoot();

// "QS-KC+-A12345678": the unit's folder name. Characters that do not
// belong in a file name are replaced by "_"; an empty part reads "unknown".
std::string UnitFolderName(std::string_view model, std::string_view serial);

// The folder of one unit's backups (it may not exist yet).
std::filesystem::path UnitBackupFolder(std::string_view model, std::string_view serial);

struct UnitBackup {
    std::string unit;  // the unit's folder name
    std::filesystem::path file;
    std::chrono::system_clock::time_point time;  // when it was kept
};

// "2025-01-31 14:05:09 UTC".
std::string BackupTimeText(std::chrono::system_clock::time_point time);

struct BackupResult {
    bool kept = false;
    std::filesystem::path file;  // the new backup, when kept
    std::string reason;          // why it was not kept
};

// Keeps settings (whose model and serial name the unit) as a new backup
// named after `now`, then removes the oldest of that unit's backups beyond
// kBackupsKeptPerUnit. The measured response is not part of a backup.
BackupResult KeepUnitBackup(const DeviceSettings& settings,
                            std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Every backup under the root, by unit folder and then oldest first; only
// files named as this program names them are listed.
std::vector<UnitBackup> ListUnitBackups();
// One unit's backups, oldest first.
std::vector<UnitBackup> ListUnitBackups(std::string_view model, std::string_view serial);
