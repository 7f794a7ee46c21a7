#include "model/unit_backups.h"

#include "model/file_store.h"
#include "model/preset_file.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;
using std::chrono::system_clock;

namespace {

// "2025-01-31T14-05-09.123Z.qsp": holds no colon (which some file systems
// refuse), and is in UTC so that a clock change at the end of summer time
// does not make it jump. A numbered backup puts its number in front:
// "000042-2025-01-31T14-05-09.123Z.qsp".
constexpr std::size_t kTimeNameLength = 28;
constexpr const char* kTimeNamePattern = "%04d-%02d-%02dT%02d-%02d-%02d.%03dZ.qsp";
constexpr int kNumberDigits = 6;

// ---- Folder names ---------------------------------------------------------

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One part of a folder name: what may stand in a file name as it is, every
// other byte as %XX.
std::string Escaped(std::string_view text, bool keepDash)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const bool foldCase = FileNamesIgnoreCase();
    std::string out;
    for (const char c : text) {
        if (IsUpper(c) || IsDigit(c) || c == '+' || c == '_' || (IsLower(c) && !foldCase) || (c == '-' && keepDash)) {
            out.push_back(c);
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        out.push_back('%');
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0x0F]);
    }
    return out;
}

std::optional<std::string> Unescaped(std::string_view text)
{
    const auto hex = [](char c) {
        if (IsDigit(c)) return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hex(text[i + 1]), low = hex(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

// The earlier naming: "_" for whatever did not belong in a file name,
// "unknown" for an empty part or one of dots.
bool IsOldNameChar(char c)
{
    return IsUpper(c) || IsLower(c) || IsDigit(c) || c == '+' || c == '-' || c == '_' || c == '.';
}

std::string OldSafePart(std::string_view text)
{
    std::string out;
    for (char c : text) out.push_back(IsOldNameChar(c) ? c : '_');
    if (out.empty() || out.find_first_not_of('.') == std::string::npos) return "unknown";
    return out;
}

// The one identity an earlier name can have stood for, or nothing when it
// could have been several: a "_" stood for any character, "unknown" for an
// empty part, and a "-" in a serial would move the split.
std::optional<UnitIdentity> OldNameIdentity(std::string_view name)
{
    const auto dash = name.rfind('-');
    if (dash == std::string_view::npos || name.find('_') != std::string_view::npos) return std::nullopt;
    UnitIdentity id{std::string(name.substr(0, dash)), std::string(name.substr(dash + 1))};
    for (const std::string* part : {&id.model, &id.serial}) {
        if (*part == "unknown" || OldSafePart(*part) != *part) return std::nullopt;
    }
    return id;
}

// ---- File names ----------------------------------------------------------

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

std::string TimeNameFor(system_clock::time_point time)
{
    const UtcTime utc = UtcOf(time);
    char name[64];
    std::snprintf(name, sizeof name, kTimeNamePattern, utc.year, utc.month, utc.day, utc.hour, utc.minute, utc.second,
                  utc.millisecond);
    return name;
}

std::string NumberedNameFor(std::uint64_t number, system_clock::time_point time)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%0*llu-", kNumberDigits, static_cast<unsigned long long>(number));
    return digits + TimeNameFor(time);
}

// The time a time name gives, or false for a name this program did not make.
bool TimeOfName(const std::string& name, system_clock::time_point& time)
{
    if (name.size() != kTimeNameLength) return false;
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
    return TimeNameFor(time) == name;
}

// A backup's name: its number (0 for a time name) and time.
bool ParseBackupName(const std::string& name, std::uint64_t& number, system_clock::time_point& time)
{
    if (TimeOfName(name, time)) {
        number = 0;
        return true;
    }
    const auto dash = name.find('-');
    if (dash == std::string::npos || dash < static_cast<std::size_t>(kNumberDigits) || dash > 19) return false;
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < dash; ++i) {
        if (!IsDigit(name[i])) return false;
        n = n * 10 + static_cast<std::uint64_t>(name[i] - '0');
    }
    if (n == 0 || !TimeOfName(name.substr(dash + 1), time)) return false;
    if (NumberedNameFor(n, time) != name) return false;
    number = n;
    return true;
}

// ---- Folders ---------------------------------------------------------------

std::optional<UnitIdentity> ReadIdentityFile(const fs::path& folder)
{
    std::ifstream in(folder / kUnitIdentityFile, std::ios::binary);
    if (!in) return std::nullopt;
    std::optional<std::string> model, serial;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("model=", 0) == 0) model = Unescaped(line.substr(6));
        if (line.rfind("serial=", 0) == 0) serial = Unescaped(line.substr(7));
    }
    if (!model || !serial) return std::nullopt;
    return UnitIdentity{*model, *serial};
}

bool WriteIdentityFile(const fs::path& folder, std::string_view model, std::string_view serial, std::string& why)
{
    if (ReadIdentityFile(folder) == UnitIdentity{std::string(model), std::string(serial)}) return true;
    const std::string text = "model=" + Escaped(model, true) + "\nserial=" + Escaped(serial, true) + "\n";
    const PresetFileResult written = ReplaceFileText(folder / kUnitIdentityFile, text);
    if (!written) why = (folder / kUnitIdentityFile).string() + ": " + written.reason;
    return static_cast<bool>(written);
}

// The files of one folder named as backups, oldest written first: those
// named by the time alone (when takeTimeNamed) by their times, then the
// numbered ones by their numbers.
std::vector<UnitBackup> BackupsIn(const fs::path& folder, bool takeTimeNamed, bool takeNumbered)
{
    std::vector<UnitBackup> out;
    const std::string unit = folder.filename().string();
    std::optional<UnitIdentity> numberedOwner;
    bool ownerRead = false;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        UnitBackup b;
        if (!ParseBackupName(it->path().filename().string(), b.number, b.time)) continue;
        if (b.number == 0 ? !takeTimeNamed : !takeNumbered) continue;
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        b.unit = unit;
        b.file = it->path();
        if (b.number == 0) {
            b.identity = OldNameIdentity(unit);
        } else {
            if (!ownerRead) {
                numberedOwner = ReadIdentityFile(folder);
                if (!numberedOwner) numberedOwner = IdentityOfFolderName(unit);
                ownerRead = true;
            }
            b.identity = numberedOwner;
        }
        out.push_back(std::move(b));
    }
    std::sort(out.begin(), out.end(), [](const UnitBackup& a, const UnitBackup& b) {
        if (a.number != b.number) return a.number < b.number;
        return a.time < b.time;
    });
    return out;
}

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
    return Escaped(model, true) + "-" + Escaped(serial, false);
}

std::optional<UnitIdentity> IdentityOfFolderName(std::string_view name)
{
    const auto dash = name.rfind('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::optional<std::string> model = Unescaped(name.substr(0, dash));
    const std::optional<std::string> serial = Unescaped(name.substr(dash + 1));
    if (!model || !serial) return std::nullopt;
    // Only a name that is made this way stands for its identity.
    if (UnitFolderName(*model, *serial) != name) return std::nullopt;
    return UnitIdentity{*model, *serial};
}

std::string OldUnitFolderName(std::string_view model, std::string_view serial)
{
    return OldSafePart(model) + "-" + OldSafePart(serial);
}

bool OldNameIsTheUnits(std::string_view model, std::string_view serial)
{
    return OldNameIdentity(OldUnitFolderName(model, serial)) == UnitIdentity{std::string(model), std::string(serial)};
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
    if (!WriteIdentityFile(folder, settings.model.view(), settings.serial.view(), result.reason)) return result;
    // Numbered after the last one written, whatever the clock says now.
    std::uint64_t number = 1;
    for (const UnitBackup& b : BackupsIn(folder, false, true)) number = std::max(number, b.number + 1);
    fs::path file = folder / NumberedNameFor(number, now);
    for (int i = 0; i < 1000 && fs::symlink_status(file, ec).type() != fs::file_type::not_found; ++i)
        file = folder / NumberedNameFor(++number, now);
    PresetResponse response;
    response.fill(-100.0f);  // nothing measured: a unit holds no response
    const PresetFileResult written = WritePresetFile(file, settings, response);
    if (!written) {
        result.reason = file.string() + ": " + written.reason;
        return result;
    }
    result.kept = true;
    result.file = file;
    // The oldest written go, the one just made never; a file that cannot
    // be removed only stays. Files named by the time alone are the oldest.
    const bool timeNamed = OldNameIsTheUnits(settings.model.view(), settings.serial.view()) &&
                           folder.filename() == OldUnitFolderName(settings.model.view(), settings.serial.view());
    const std::vector<UnitBackup> all = BackupsIn(folder, timeNamed, true);
    for (std::size_t i = 0; i + kBackupsKeptPerUnit < all.size(); ++i) {
        if (all[i].file != file) fs::remove(all[i].file, ec);
    }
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
        std::vector<UnitBackup> backups = BackupsIn(unit, true, true);
        out.insert(out.end(), backups.begin(), backups.end());
    }
    return out;
}

std::vector<UnitBackup> ListUnitBackups(std::string_view model, std::string_view serial)
{
    const fs::path root = BackupsRoot();
    if (root.empty()) return {};
    const std::string name = UnitFolderName(model, serial);
    const std::string oldName = OldUnitFolderName(model, serial);
    const bool oldIsTheUnits = OldNameIsTheUnits(model, serial);
    std::vector<UnitBackup> out;
    if (oldIsTheUnits && oldName != name) out = BackupsIn(root / oldName, true, false);
    std::vector<UnitBackup> own = BackupsIn(root / name, oldIsTheUnits && oldName == name, true);
    // A folder whose identity file names another unit is not this one's.
    const std::optional<UnitIdentity> named = ReadIdentityFile(root / name);
    if (named && *named != UnitIdentity{std::string(model), std::string(serial)}) own.clear();
    out.insert(out.end(), own.begin(), own.end());
    std::stable_sort(out.begin(), out.end(), [](const UnitBackup& a, const UnitBackup& b) {
        if ((a.number == 0) != (b.number == 0)) return a.number == 0;
        return a.number == 0 ? a.time < b.time : a.number < b.number;
    });
    return out;
}

std::optional<BackupOwner> OwnerOfBackup(const fs::path& file)
{
    std::error_code ec;
    const fs::path absolute = fs::weakly_canonical(fs::absolute(file, ec), ec);
    if (ec || !absolute.has_parent_path()) return std::nullopt;
    const fs::path folder = absolute.parent_path();
    const std::string name = folder.filename().string();
    const std::optional<UnitIdentity> named = ReadIdentityFile(folder);
    const fs::path root = BackupsRoot();
    std::error_code rootError;
    const bool inRoot = !root.empty() && fs::equivalent(folder.parent_path(), root, rootError);
    if (!named && !inRoot) return std::nullopt;
    BackupOwner owner{name, std::nullopt};
    std::uint64_t number = 0;
    system_clock::time_point time;
    if (ParseBackupName(absolute.filename().string(), number, time) && number == 0) {
        // Named by the time alone: kept under the earlier folder name.
        owner.identity = OldNameIdentity(name);
    } else {
        owner.identity = named ? named : IdentityOfFolderName(name);
    }
    return owner;
}
