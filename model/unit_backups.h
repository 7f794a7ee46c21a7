#pragma once
// Backups of a unit's settings: before anything writes settings to a unit,
// the settings it was last seen to hold are kept as a preset file under the
// user's data folder, so that a write that turns out wrong can be undone:
//
//   $XDG_DATA_HOME/vizo/backups/<model>-<serial>/<n>-<date-time>.qsp
//
// ($XDG_DATA_HOME defaults to ~/.local/share; on Windows the folder is
// %LOCALAPPDATA%\vizo\backups.) Each unit has a folder of its own: the
// folder's name gives the unit's identity back (UnitFolderName), and a file
// in it (kUnitIdentityFile) names the unit too. Backups are numbered in the
// order they were written, so that the newest is the last one written
// whatever the clock said; the newest 100 of a unit are kept. A backup that
// cannot be kept never stops the write; the caller says so instead.
//
// Folders named as earlier versions named them ("QS-KC+-A12345678", with
// "_" for what does not belong in a file name and "unknown" for an empty
// part; files named by the time alone) are read where that name can only
// be this unit's: a unit's backups are those of its folder and of its
// earlier folder when OldNameIsTheUnits. Those older files count as written
// before any numbered one, in the order of their times.

#include "model/device_settings.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kBackupsKeptPerUnit = 100;
// The file in a unit's folder that names the unit: "model=..." and
// "serial=..." lines, each value written as in the folder's name.
inline constexpr const char* kUnitIdentityFile = "unit.txt";

// The folder that holds every unit's folder; empty when the environment
// names no data folder (UserDataFolder in file_store.h).
std::filesystem::path BackupsRoot();

// The unit's folder name: model and serial joined by "-", each with every
// byte outside A-Z, a-z, 0-9, "+" and "_" written as %XX (hex, upper case),
// but the model's "-" as it is; on a system whose file names ignore case,
// lower-case letters as %XX too. So the name holds no separator, dot or
// control character, and no two units share it: "QS-KC+-A12345678",
// "QS-KC+-a%2Fb".
std::string UnitFolderName(std::string_view model, std::string_view serial);
// The identity a folder name gives back; nothing for a name UnitFolderName
// does not make.
struct UnitIdentity {
    std::string model;
    std::string serial;
    friend bool operator==(const UnitIdentity&, const UnitIdentity&) = default;
};
std::optional<UnitIdentity> IdentityOfFolderName(std::string_view name);
// The name earlier versions gave the unit's folder, and whether that name
// can only have been this unit's: every character of both parts was kept
// as it is ("_" stood for any other character), neither part was empty or
// "unknown", and the serial holds no "-".
std::string OldUnitFolderName(std::string_view model, std::string_view serial);
bool OldNameIsTheUnits(std::string_view model, std::string_view serial);

// The folder of one unit's backups (it may not exist yet).
std::filesystem::path UnitBackupFolder(std::string_view model, std::string_view serial);

struct UnitBackup {
    std::string unit;  // the unit's folder name
    // The unit whose backup it is, when its folder says so (its identity
    // file, or a name UnitFolderName makes).
    std::optional<UnitIdentity> identity;
    std::filesystem::path file;
    std::chrono::system_clock::time_point time;  // when it was kept, by the clock then
    // Its place in the order of writing within its folder: 0 for files
    // named by the time alone, which come first.
    std::uint64_t number = 0;
};

// "2025-01-31 14:05:09 UTC".
std::string BackupTimeText(std::chrono::system_clock::time_point time);

struct BackupResult {
    bool kept = false;
    std::filesystem::path file;  // the new backup, when kept
    std::string reason;          // why it was not kept
};

// Keeps settings (whose model and serial name the unit) as a new backup,
// numbered after the last one of the unit's folder and named after `now`,
// then removes the oldest of that folder beyond kBackupsKeptPerUnit (never
// the new one). The measured response is not part of a backup.
BackupResult KeepUnitBackup(const DeviceSettings& settings,
                            std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Every backup under the root, by unit folder and then oldest written
// first; only files named as this program names them are listed.
std::vector<UnitBackup> ListUnitBackups();
// One unit's backups, oldest written first: its folder's, after those of
// its earlier folder where OldNameIsTheUnits.
std::vector<UnitBackup> ListUnitBackups(std::string_view model, std::string_view serial);

// The unit whose backup a file is, by the folder it is in. A numbered
// backup (and any other file) is its folder's unit: the one the identity
// file names, or the one the folder's name gives back. A backup named by
// the time alone is the unit the folder's earlier name can only have been
// (none when it could have been several). Nothing for a file in no unit's
// folder (a folder with an identity file, or one directly in the root).
struct BackupOwner {
    std::string folder;                    // the folder's name
    std::optional<UnitIdentity> identity;  // whose it is, when that can be told
};
std::optional<BackupOwner> OwnerOfBackup(const std::filesystem::path& file);
