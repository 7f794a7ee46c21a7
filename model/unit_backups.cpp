#include "model/unit_backups.h"

#include "model/preset_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>

namespace fs = std::filesystem;
using std::chrono::system_clock;

namespace {

// "2025-01-31T14-05-09.123Z.qsp": sorts by time as text, holds no colon
// (which some file systems refuse), and is in UTC so that a clock change
// at the end of summer time cannot put a newer backup before an older one.
constexpr std::size_t kNameLength = 28;
constexpr const char* kNamePattern = "%04d-%02d-%02dT%02d-%02d-%02d.%03dZ.qsp";

bool IsNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '_' || c == '.';
}

std::string SafePart(std::string_view text)
{
    std::string out;
    for (char c : text) out.push_back(IsNameChar(c) ? c : '_');
    // "." and ".." would name other folders.
    if (out.empty() || out.find_first_not_of('.') == std::string::npos) return "unknown";
    return out;
}

std::string FileNameFor(system_clock::time_point time)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char name[64];
    std::snprintf(name, sizeof name, kNamePattern, utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                  utc.tm_min, utc.tm_sec, static_cast<int>(ms % 1000));
    return name;
}

// The time a backup's name gives, or false for a name this program did not make.
bool TimeOfName(const std::string& name, system_clock::time_point& time)
{
    if (name.size() != kNameLength) return false;
    int year, month, day, hour, minute, second, millis;
    char tail[8] = {};
    if (std::sscanf(name.c_str(), "%4d-%2d-%2dT%2d-%2d-%2d.%3dZ%7s", &year, &month, &day, &hour, &minute, &second,
                    &millis, tail) != 8 ||
        std::string(tail) != ".qsp")
        return false;
    std::tm utc{};
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    utc.tm_sec = second;
    const std::time_t seconds = timegm(&utc);
    if (seconds == static_cast<std::time_t>(-1)) return false;
    time = system_clock::from_time_t(seconds) + std::chrono::milliseconds(millis);
    // Only the name this time gives back is one of ours.
    return FileNameFor(time) == name;
}

std::vector<UnitBackup> BackupsIn(const fs::path& folder, const std::string& unit)
{
    std::vector<UnitBackup> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        system_clock::time_point time;
        if (!TimeOfName(it->path().filename().string(), time)) continue;
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        out.push_back({unit, it->path(), time});
    }
    std::sort(out.begin(), out.end(), [](const UnitBackup& a, const UnitBackup& b) { return a.time < b.time; });
    return out;
}

}  // namespace

fs::path BackupsRoot()
{
    fs::path data;
    // A relative XDG_DATA_HOME is to be ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) {
        data = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        data = fs::path(home) / ".local" / "share";
    } else {
        return {};
    }
    return data / "vizo" / "backups";
}

std::string UnitFolderName(std::string_view model, std::string_view serial)
{
    return SafePart(model) + "-" + SafePart(serial);
}

fs::path UnitBackupFolder(std::string_view model, std::string_view serial)
{
    const fs::path root = BackupsRoot();
    if (root.empty()) return {};
    return root / UnitFolderName(model, serial);
}

std::string BackupTimeText(system_clock::time_point time)
{
    const std::time_t seconds = system_clock::to_time_t(time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return text;
}

BackupResult KeepUnitBackup(const DeviceSettings& settings, system_clock::time_point now)
{
    BackupResult result;
    const fs::path folder = UnitBackupFolder(settings.model.view(), settings.serial.view());
    if (folder.empty()) {
        result.reason = "no home folder (neither XDG_DATA_HOME nor HOME is set)";
        return result;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        result.reason = folder.string() + ": " + ec.message();
        return result;
    }
    // A name of its own, even for two backups within one millisecond.
    fs::path file = folder / FileNameFor(now);
    for (int i = 0; i < 1000 && fs::symlink_status(file, ec).type() != fs::file_type::not_found; ++i) {
        now += std::chrono::milliseconds(1);
        file = folder / FileNameFor(now);
    }
    PresetResponse response;
    response.fill(-100.0f);  // nothing measured: a unit holds no response
    const PresetFileResult written = WritePresetFile(file, settings, response);
    if (!written) {
        result.reason = file.string() + ": " + written.reason;
        return result;
    }
    result.kept = true;
    result.file = file;
    // The oldest go; a file that cannot be removed only stays.
    const std::vector<UnitBackup> all = BackupsIn(folder, folder.filename().string());
    for (std::size_t i = 0; i + kBackupsKeptPerUnit < all.size(); ++i) fs::remove(all[i].file, ec);
    return result;
}

std::vector<UnitBackup> ListUnitBackups()
{
    std::vector<UnitBackup> out;
    const fs::path root = BackupsRoot();
    if (root.empty()) return out;
    std::vector<fs::path> units;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError)) units.push_back(it->path());
    }
    std::sort(units.begin(), units.end());
    for (const fs::path& unit : units) {
        std::vector<UnitBackup> backups = BackupsIn(unit, unit.filename().string());
        out.insert(out.end(), backups.begin(), backups.end());
    }
    return out;
}

std::vector<UnitBackup> ListUnitBackups(std::string_view model, std::string_view serial)
{
    const fs::path folder = UnitBackupFolder(model, serial);
    if (folder.empty()) return {};
    return BackupsIn(folder, folder.filename().string());
}
