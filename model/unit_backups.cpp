#include "model/unit_backups.h"

#include "model/file_store.h"
#include "model/preset_file.h"

#include <algorithm>
#include <cstdio>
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

// A time as a UTC calendar date and time of day, to the millisecond.
struct UtcTime {
    int year, month, day, hour, minute, second, millisecond;
};

UtcTime UtcOf(system_clock::time_point time)
{
    using namespace std::chrono;
    const auto ms = floor<milliseconds>(time);
    const sys_days day = floor<days>(ms);
    const year_month_day date{day};
    const hh_mm_ss clock{ms - day};
    return {static_cast<int>(date.year()),
            static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())),
            static_cast<int>(clock.hours().count()),
            static_cast<int>(clock.minutes().count()),
            static_cast<int>(clock.seconds().count()),
            static_cast<int>(clock.subseconds().count())};
}

std::string FileNameFor(system_clock::time_point time)
{
    const UtcTime utc = UtcOf(time);
    char name[64];
    std::snprintf(name, sizeof name, kNamePattern, utc.year, utc.month, utc.day, utc.hour, utc.minute, utc.second,
                  utc.millisecond);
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
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                              std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok()) return false;
    time = sys_days(date) + hours(hour) + minutes(minute) + seconds(second) + milliseconds(millis);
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

namespace {

// BackupsRoot, or empty with the reason in why.
fs::path BackupsRootOr(std::string& why)
{
    const fs::path data = UserDataFolder(why);
    return data.empty() ? fs::path() : data / "vizo" / "backups";
}

}  // namespace

fs::path BackupsRoot()
{
    std::string why;
    return BackupsRootOr(why);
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
    const UtcTime utc = UtcOf(time);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d UTC", utc.year, utc.month, utc.day, utc.hour,
                  utc.minute, utc.second);
    return text;
}

BackupResult KeepUnitBackup(const DeviceSettings& settings, system_clock::time_point now)
{
    BackupResult result;
    const fs::path root = BackupsRootOr(result.reason);
    if (root.empty()) return result;
    const fs::path folder = root / UnitFolderName(settings.model.view(), settings.serial.view());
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
