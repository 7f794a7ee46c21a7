#include "cli/commands/verified_write.h"

#include <chrono>
#include <vector>

#include "cli/commands/command_output.h"
#include "cli/device_session.h"
#include "cli/json_output.h"
#include "cli/preset_io.h"
#include "cli/progress_line.h"
#include "model/field_text.h"
#include "model/path_utf8.h"
#include "model/settings_diff.h"
#include "model/unit_backups.h"

namespace cli {

namespace {

using namespace std::chrono_literals;

// How often a write starts again from the block after the link dropped.
constexpr int kWriteAttempts = 3;
// Between connection attempts that fail at once (a port that is not there).
constexpr auto kConnectPoll = 100ms;
// From the block's start to "#XS$", as the window keeps it, so the unit has
// taken the block before it saves.
constexpr auto kBlockToSave = 2000ms;

// Connects again to the unit the write began with, polling: a port that is
// not there is tried again after a moment, a unit that does not answer at
// once (restarting) as soon as its read window has passed. False when it
// stayed away for the budget, another unit answered, or on Ctrl-C.
bool ConnectAgain(Context& ctx, DeviceSession& session, const DeviceSettings& unit,
                  std::chrono::steady_clock::duration budget)
{
    const auto deadline = std::chrono::steady_clock::now() + budget;
    while (!Interrupted(ctx) && std::chrono::steady_clock::now() < deadline) {
        const auto tried = std::chrono::steady_clock::now();
        if (session.Connect()) {
            const DeviceSettings found = session.Worker().settings.Get();
            if (found.model == unit.model && found.serial == unit.serial) return true;
            Error(ctx) << "vizo: another unit answered on " << session.Worker().port.PortPath() << " ("
                       << found.model.view() << ", serial " << found.serial.view() << ")\n";
            return false;
        }
        const auto took = std::chrono::steady_clock::now() - tried;
        if (took < kConnectPoll &&
            !Pause(ctx, std::chrono::duration_cast<std::chrono::milliseconds>(kConnectPoll - took)))
            return false;
    }
    return false;
}

enum class WritePhase { Block, Verify, Save };

// What went wrong in which phase, and what the unit may hold now.
std::string WriteFailure(const WriteRequest& request, const std::string& port, WritePhase phase, const std::string& why)
{
    const std::string putRight =
        "write again with \"vizo " + request.command + "\", or restart the unit to bring back its saved settings";
    switch (phase) {
    case WritePhase::Block:
        return "the write to the unit on " + port + " failed (" + why +
               "); nothing was saved, but the unit may now hold part of the new settings in its working memory: " +
               putRight;
    case WritePhase::Verify:
        return "the unit on " + port + " did not give the settings back after the write (" + why +
               "); nothing was saved, but its working memory may hold the new settings: " + putRight;
    case WritePhase::Save:
        return "\"#XS$\" did not reach the unit on " + port + " (" + why +
               "); nothing was saved, but its working memory holds the new settings: " + putRight;
    }
    return {};
}

const char* PhaseWords(WritePhase phase)
{
    switch (phase) {
    case WritePhase::Block: return "sending the settings";
    case WritePhase::Verify: return "reading them back";
    case WritePhase::Save: return "sending \"#XS$\"";
    }
    return "";
}

}  // namespace

bool CheckWritable(Context& ctx, const std::string& path, const DeviceSettings& file, bool force)
{
    const std::string name = InputName(path);
    const std::vector<FieldChange> uncarried = UncarriedValues(file);
    const std::vector<FieldChange> outside = ValuesOutsideWindowRanges(file);
    if (Json* doc = Document(ctx)) {
        (*doc)["file"] = name;
        (*doc)["notCarried"] = ChangesJson(uncarried);
        Json list = Json::array();
        for (const FieldChange& d : outside) {
            FieldRange range;
            WindowRange(d.place.field, range);
            Json item = PlaceJson(d.place);
            item["value"] = FieldValueJson(d.place.field, d.before);
            item["text"] = DisplayValue(d.place.field, d.before);
            item["range"] = {{"min", FieldValueJson(d.place.field, range.min)},
                             {"max", FieldValueJson(d.place.field, range.max)},
                             {"text", RangeText(d.place.field, range)}};
            list.push_back(std::move(item));
        }
        (*doc)["outsideWindowRanges"] = std::move(list);
    }
    std::ostream& said = force ? Notice(ctx) : Error(ctx);
    for (const FieldChange& d : uncarried)
        said << "vizo: " << (force ? "warning: " : "") << name << ": " << PlaceName(d.place) << ": "
             << DisplayValue(d.place.field, d.before) << " does not fit the unit's byte; it would come back as "
             << DisplayValue(d.place.field, d.after) << "\n";
    if (!uncarried.empty() && !force) {
        Error(ctx) << "vizo: " << name << ": nothing was sent: the unit cannot hold " << uncarried.size() << " value"
                   << (uncarried.size() == 1 ? " as written (--force sends it anyway)\n"
                                             : "s as written (--force sends them anyway)\n");
        return false;
    }
    for (const FieldChange& d : outside) {
        FieldRange range;
        WindowRange(d.place.field, range);
        Notice(ctx) << "vizo: warning: " << name << ": " << PlaceName(d.place) << ": "
                    << DisplayValue(d.place.field, d.before) << " lies outside " << RangeText(d.place.field, range)
                    << ", what the window offers; the unit holds it as it is\n";
    }
    return true;
}

int WriteToUnit(Context& ctx, DeviceSession& session, const WriteRequest& request)
{
    CProcThread& worker = session.Worker();
    const std::string port = worker.port.PortPath();
    const DeviceSettings unit = worker.settings.Get();  // as read on connecting
    const BackupResult backup = KeepUnitBackup(unit);
    if (!backup.kept)
        Notice(ctx) << "vizo: warning: the unit's settings could not be kept as a backup (" << backup.reason
                    << "); writing anyway\n";
    Json* doc = Document(ctx);
    if (doc) {
        (*doc)["unit"] = UnitJson(unit, port);
        (*doc)["backup"] = backup.kept ? Json(Utf8FromPath(backup.file)) : Json(nullptr);
        (*doc)["saved"] = false;
        (*doc)["differences"] = Json::array();
    }
    // What the read-back must give: the file, and where --force sends what
    // the unit cannot hold, what it gives back for that.
    const DeviceSettings expected = ThroughTheLine(request.settings);

    for (int attempt = 1;; ++attempt) {
        worker.settings.Update([&](DeviceSettings& s) { s = WithIdentityOf(request.settings, s); });
        ShowStep(ctx, "Writing the settings");
        const auto blockStart = std::chrono::steady_clock::now();
        WritePhase phase = WritePhase::Block;
        bool ok = DeviceSession::Posted(session.Run(JobCode::WriteSettings), WM_WRITTEN, 0);
        if (ok) {
            phase = WritePhase::Verify;
            ShowStep(ctx, "Reading them back");
            ok = DeviceSession::Posted(session.Run(JobCode::ReadSettings), WM_SETTINGS_OR_STATUS, kSettingsRead);
        }
        if (ok) {
            const DeviceSettings readBack = worker.settings.Get();
            const std::vector<FieldChange> diffs = DiffSettings(expected, readBack, true);
            if (!diffs.empty()) {
                session.Close();
                if (doc) (*doc)["differences"] = ChangesJson(diffs);
                std::ostream& said = Report(ctx);
                said << "Wrote " << request.path << " to " << readBack.model.view() << " " << readBack.serial.view()
                     << " on " << port << ", but the unit gave back other values (written -> read back):\n";
                for (const FieldChange& d : diffs) said << "  " << DescribeDifference(d) << "\n";
                return UnitFailed(ctx, std::to_string(diffs.size()) + " value" + (diffs.size() == 1 ? "" : "s") +
                                           " did not come back as written, so \"#XS$\" was not sent and nothing "
                                           "was saved; the unit's working memory now holds part of the new "
                                           "settings: restart the unit to bring back its saved settings");
            }
            if (request.noSave) break;
            phase = WritePhase::Save;
            ShowStep(ctx, "Saving (\"#XS$\" 2 s after the block)");
            const auto now = std::chrono::steady_clock::now();
            if (now < blockStart + kBlockToSave &&
                !Pause(ctx, std::chrono::ceil<std::chrono::milliseconds>(blockStart + kBlockToSave - now))) {
                session.Close();
                return UnitFailed(ctx, WriteFailure(request, port, phase, "interrupted"));
            }
            session.Run(JobCode::SaveAndExit);
            // Sent whole on the connection the block and the read-back
            // went over: the port is opened only by a connection, and a
            // failure closes it.
            ok = worker.RestartCommandLeft();
        }
        if (ok) break;
        const std::string why = session.WhyJobFailed();
        if (!session.LinkDropped() || attempt == kWriteAttempts) {
            session.Close();
            return UnitFailed(ctx, WriteFailure(request, port, phase, why));
        }
        Notice(ctx) << "vizo: the link to the unit on " << port << " was lost while " << PhaseWords(phase) << " ("
                    << why << "); connecting again (attempt " << attempt + 1 << " of " << kWriteAttempts << ") ...\n";
        ShowStep(ctx, "Connecting again");
        if (!ConnectAgain(ctx, session, unit, ctx.reconnectWait)) {
            session.Close();
            return UnitFailed(ctx,
                              WriteFailure(request, port, phase,
                                           Interrupted(ctx) ? "interrupted" : why + ", and it did not answer again"));
        }
    }

    DeviceSettings readBack = worker.settings.Get();
    if (!request.noSave) {
        ShowStep(ctx, "Saved (\"#XS$\"); waiting for the unit to answer again");
        if (!ConnectAgain(ctx, session, unit, ctx.afterSaveWait)) {
            session.Close();
            return UnitFailed(ctx, "\"#XS$\" went to the unit on " + port +
                                       " after it gave every value back as written, but it did not answer again "
                                       "to show what it saved" +
                                       (Interrupted(ctx) ? " (interrupted)" : ""));
        }
        readBack = worker.settings.Get();
    }
    session.Close();
    if (ctx.progress) ctx.progress->Clear();
    const std::string kept =
        backup.kept ? "The unit's settings before the write are kept in " + Utf8FromPath(backup.file) + ".\n" : "";
    const std::vector<FieldChange> diffs = DiffSettings(request.settings, readBack, true);
    if (doc) {
        (*doc)["saved"] = !request.noSave;
        (*doc)["differences"] = ChangesJson(diffs);
    }
    std::ostream& said = Report(ctx);
    if (diffs.empty()) {
        said << "Wrote " << request.path << " to " << readBack.model.view() << " " << readBack.serial.view() << " on "
             << port << (request.noSave ? " (not saved)" : " and saved") << "; every value read back as written.\n"
             << kept;
        return kExitOk;
    }
    said << "Wrote " << request.path << " to " << readBack.model.view() << " " << readBack.serial.view() << " on "
         << port << (request.noSave ? " (not saved)" : " and saved")
         << "; these values did not come back as written (written -> read back):\n";
    for (const FieldChange& d : diffs) said << "  " << DescribeDifference(d) << "\n";
    said << kept;
    Error(ctx) << "vizo: " << diffs.size() << " value" << (diffs.size() == 1 ? "" : "s")
               << " did not come back as written\n";
    return kExitUnitFailed;
}

}  // namespace cli
