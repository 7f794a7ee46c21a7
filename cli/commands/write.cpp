// The commands that write settings to the unit (write, restore), on the
// verified write, and the list of the backups kept before every write.

#include <optional>
#include <string>
#include <vector>

#include "cli/commands/command_output.h"
#include "cli/commands/verified_write.h"
#include "cli/device_session.h"
#include "cli/json_output.h"
#include "cli/preset_io.h"
#include "model/path_utf8.h"
#include "model/unit_backups.h"

namespace cli {

namespace {

// A backup goes back onto its own unit; one from another unit's folder
// only with --force, and it is said whose it is either way. False (exit 2,
// nothing sent) when it is refused.
bool CheckBackupOwner(Context& ctx, DeviceSession& session, const std::string& path, bool force)
{
    // A file read from standard input has no folder to say whose it is, so it always passes.
    if (path == kStdio) return true;
    const std::optional<BackupOwner> owner = OwnerOfBackup(path);
    // A path for which OwnerOfBackup finds no owner passes as any other preset file does.
    if (!owner) return true;
    const DeviceSettings unit = session.Worker().settings.Get();
    const UnitIdentity connected{unit.model.str(), unit.serial.str()};
    // The owner's identity is optional: a folder whose name tells no unit never equals the
    // connected unit, so it is warned about or refused like another unit's backup.
    if (owner->identity == connected) return true;
    const std::string whose = owner->identity ? "a backup of " + owner->identity->model + " " + owner->identity->serial
                                              : "a backup of the unit of folder " + owner->folder +
                                                    " (its name does not tell which unit that was)";
    const std::string what = path + " is " + whose + ", not of the unit on " + session.Worker().port.PortPath() + " (" +
                             connected.model + " " + connected.serial + ")";
    // With --json, backupOf is null when the folder's name tells no unit.
    if (Json* doc = Document(ctx))
        (*doc)["backupOf"] =
            owner->identity ? Json::Object({{"model", owner->identity->model}, {"serial", owner->identity->serial}})
                            : Json(nullptr);
    if (force) {
        Notice(ctx) << "vizo: warning: " << what << "; writing it anyway (--force)\n";
        return true;
    }
    // Only the connecting read has happened so far, so the port is let go and "nothing was sent"
    // holds.
    session.Close();
    Error(ctx) << "vizo: " << what << "; nothing was sent (--force writes it anyway)\n";
    return false;
}

// write's and restore's check of a file, in their words: both have --force.
bool Writable(Context& ctx, const Invocation& inv, const std::string& path, const DeviceSettings& file)
{
    return SayWritable(ctx, path, CheckWritable(file),
                       inv.Has("--force") ? UncarriedPolicy::Forced : UncarriedPolicy::RefusedUnlessForced);
}

}  // namespace

int RunWrite(const Invocation& inv, Context& ctx)
{
    // The settings are empty until LoadPreset fills them; "-" is named "stdin" in messages.
    WriteRequest request{"write", InputName(inv.arguments[0]), {}, inv.Has("--no-save")};
    Response response{};
    // A nonzero result is already the exit code to return; zero means the file was loaded.
    if (const int loaded = LoadPreset(ctx, inv.arguments[0], request.settings, response)) return loaded;
    // The file is checked before any port is opened, so a refused file never reaches the unit.
    if (!Writable(ctx, inv, inv.arguments[0], request.settings)) return kExitBadInput;
    DeviceSession session(inv.Value("--port"), ctx.interrupt, ctx.timing);
    if (!ConnectTo(session, ctx)) return kExitUnitFailed;
    // The owner check compares against the connected unit's model and serial, so it can only come
    // after ConnectTo.
    if (!CheckBackupOwner(ctx, session, inv.arguments[0], inv.Has("--force"))) return kExitBadInput;
    return WriteToUnit(ctx, session, request);
}

int RunRestore(const Invocation& inv, Context& ctx)
{
    const bool latest = inv.Has("--latest");
    // Exactly one of a file or --latest: true with an argument, or false without one, is a usage
    // error.
    if (latest == !inv.arguments.empty())
        return UsageError(ctx, inv, "give the backup file to restore, or --latest for the unit's newest backup");
    // Restore has no --no-save, so a restore always ends with "#XS$" unless it fails first.
    WriteRequest request{"restore", latest ? std::string() : InputName(inv.arguments[0]), {}, false};
    Response response{};
    if (Json* doc = Document(ctx)) (*doc)["latest"] = latest;
    if (!latest) {
        if (const int loaded = LoadPreset(ctx, inv.arguments[0], request.settings, response)) return loaded;
        if (!Writable(ctx, inv, inv.arguments[0], request.settings)) return kExitBadInput;
    }
    DeviceSession session(inv.Value("--port"), ctx.interrupt, ctx.timing);
    if (!ConnectTo(session, ctx)) return kExitUnitFailed;
    if (!latest && !CheckBackupOwner(ctx, session, inv.arguments[0], inv.Has("--force"))) return kExitBadInput;
    // With --latest the file is known only after connecting, since the unit's model and serial
    // choose the backup folder; so it is loaded and checked on the open session.
    if (latest) {
        // The newest before this restore keeps a backup of its own.
        const DeviceSettings unit = session.Worker().settings.Get();
        const std::vector<UnitBackup> backups = ListUnitBackups(unit.model.view(), unit.serial.view());
        // No backups: the port is let go and the command fails with exit 1, naming the folder that
        // was searched.
        if (backups.empty()) {
            session.Close();
            return UnitFailed(ctx, "no backup of " + unit.model.str() + " " + unit.serial.str() + " in " +
                                       Utf8FromPath(UnitBackupFolder(unit.model.view(), unit.serial.view())));
        }
        // The list's last entry is taken as the newest backup.
        request.path = Utf8FromPath(backups.back().file);
        if (const int loaded = LoadPreset(ctx, request.path, request.settings, response)) return loaded;
        if (!Writable(ctx, inv, request.path, request.settings)) return kExitBadInput;
    }
    return WriteToUnit(ctx, session, request);
}

int RunBackups(const Invocation&, Context& ctx)
{
    const std::vector<UnitBackup> backups = ListUnitBackups();
    // With --json, nothing is printed: the document is filled even when the list is empty (an
    // empty "backups" array, exit 0), and model and serial are null where a folder's name tells no
    // unit.
    if (Json* doc = Document(ctx)) {
        (*doc)["folder"] = Utf8FromPath(BackupsRoot());
        Json list = Json::Array();
        for (const UnitBackup& b : backups)
            list.Push(Json::Object({{"unit", b.unit},
                                    {"model", b.identity ? Json(b.identity->model) : Json(nullptr)},
                                    {"serial", b.identity ? Json(b.identity->serial) : Json(nullptr)},
                                    {"time", BackupTimeText(b.time)},
                                    {"file", Utf8FromPath(b.file)}}));
        (*doc)["backups"] = std::move(list);
        return kExitOk;
    }
    if (backups.empty()) {
        Report(ctx) << "No backups in " << Utf8FromPath(BackupsRoot()) << ".\n";
        return kExitOk;
    }
    // One line per backup: the unit, the time and the file, two spaces apart.
    for (const UnitBackup& b : backups)
        ctx.out << b.unit << "  " << BackupTimeText(b.time) << "  " << Utf8FromPath(b.file) << "\n";
    return kExitOk;
}

}  // namespace cli
