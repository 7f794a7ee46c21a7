#include "cli/commands/verified_write.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "cli/commands/command_output.h"
#include "cli/device_session.h"
#include "cli/json_output.h"
#include "cli/preset_io.h"
#include "cli/progress_line.h"
#include "link/device_protocol.h"
#include "link/port_device.h"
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
// stayed away for the budget, another unit answered, or on Ctrl-C. With
// quietBound, also once the unit's port is there but nothing has come from
// it for the quiet limit: a unit that stopped answering, or a line that
// stopped, ends the write within seconds of its last byte; only a port that
// is gone (a pulled cable) is waited for the whole budget.
bool ConnectAgain(Context& ctx, DeviceSession& session, const DeviceSettings& unit,
                  std::chrono::steady_clock::duration budget, bool quietBound)
{
    const auto deadline = std::chrono::steady_clock::now() + budget;
    const std::string path = session.Worker().port.PortPath();
    auto heard = session.Worker().port.LastByteIn();
    bool connected = false;
    // A scan over silent ports must not outlast the budget either.
    session.SetDeadline(deadline);
    while (!Interrupted(ctx) && std::chrono::steady_clock::now() < deadline) {
        const auto tried = std::chrono::steady_clock::now();
        if (session.Connect()) {
            const DeviceSettings found = session.Worker().settings.Get();
            if (found.model == unit.model && found.serial == unit.serial) {
                connected = true;
                break;
            }
            Error(ctx) << "vizo: another unit answered on " << session.Worker().port.PortPath() << " ("
                       << found.model.view() << ", serial " << found.serial.view() << ")\n";
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        heard = std::max(heard, session.Worker().port.LastByteIn());
        if (!PortPathExists(path)) heard = now;  // gone: the quiet counts from its return
        if (quietBound && now - heard >= ctx.timing.quietLimit) break;
        const auto took = now - tried;
        if (took < kConnectPoll &&
            !Pause(ctx, std::chrono::duration_cast<std::chrono::milliseconds>(kConnectPoll - took)))
            break;
    }
    session.ClearDeadline();
    session.Resume();
    return connected;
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

// "1 value", "2 values and 1 byte outside the settings": what did not come
// back as written.
std::string UnkeptCount(const std::vector<UnkeptByte>& unkept)
{
    std::size_t values = 0;
    for (const UnkeptByte& b : unkept) values += b.place ? 1 : 0;
    const std::size_t others = unkept.size() - values;
    std::string text;
    if (values > 0) text = std::to_string(values) + (values == 1 ? " value" : " values");
    if (others > 0)
        text += (text.empty() ? "" : " and ") + std::to_string(others) +
                (others == 1 ? " byte outside the settings" : " bytes outside the settings");
    return text;
}

// What the unit was found to hold, as the document gives it: the values
// by their fields, the other bytes by their offset.
void UnkeptJson(Json& doc, const std::vector<UnkeptByte>& unkept)
{
    std::vector<FieldChange> values;
    Json others = Json::array();
    for (const UnkeptByte& b : unkept) {
        if (b.place) {
            values.push_back({*b.place, b.writtenValue, b.readBackValue});
            continue;
        }
        const int address = b.offset < kPageSize ? b.offset - 3 : b.offset - 7;
        others.push_back(
            {{"offset", b.offset}, {"address", address}, {"written", b.written}, {"readBack", b.readBack}});
    }
    doc["differences"] = ChangesJson(values);
    doc["unkeptBytes"] = std::move(others);
}

}  // namespace

WritableCheck CheckWritable(const DeviceSettings& file)
{
    return {UncarriedValues(file), ValuesOutsideWindowRanges(file)};
}

bool SayWritable(Context& ctx, const std::string& path, const WritableCheck& check, UncarriedPolicy how)
{
    const std::string name = InputName(path);
    const std::vector<FieldChange>& uncarried = check.uncarried;
    const std::vector<FieldChange>& outside = check.outside;
    const bool force = how == UncarriedPolicy::Forced;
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
        const bool one = uncarried.size() == 1;
        Error(ctx) << "vizo: " << name << ": nothing was sent: the unit cannot hold " << uncarried.size() << " value"
                   << (one ? " as written" : "s as written")
                   << (how == UncarriedPolicy::RefusedUnlessForced
                           ? (one ? " (--force sends it anyway)" : " (--force sends them anyway)")
                           : "")
                   << "\n";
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
    const std::string who = std::string(unit.model.view()) + " " + std::string(unit.serial.view());
    const BackupResult backup = KeepUnitBackup(unit);
    // Said even with -q: the person relies on it to undo the write.
    if (!backup.kept)
        Error(ctx) << "vizo: warning: the unit's settings could not be kept as a backup (" << backup.reason
                   << "); writing anyway\n";
    Json* doc = Document(ctx);
    if (doc) {
        (*doc)["unit"] = UnitJson(unit, port);
        (*doc)["backup"] = backup.kept ? Json(Utf8FromPath(backup.file)) : Json(nullptr);
        (*doc)["alreadyHeld"] = false;
        (*doc)["verified"] = false;
        (*doc)["saveCommandSent"] = false;
        (*doc)["saved"] = false;
        (*doc)["differences"] = Json::array();
        (*doc)["unkeptBytes"] = Json::array();
    }

    // The read on connecting already shows every byte of the block in the
    // unit's working memory, with nothing sent since: that read is the
    // check, and only "#XS$" is left to send (no block for the unit to take
    // in, so no 2 s either). A write that starts over after a dropped link
    // sends the block whole, as ever.
    bool held = false;
    for (int attempt = 1;; ++attempt) {
        if (doc) (*doc)["verified"] = false;  // a check of an earlier try says nothing of this one
        const DeviceSettings written =
            worker.settings.Update([&](DeviceSettings& s) { return s = WithIdentityOf(request.settings, s); });
        held = attempt == 1 && worker.CheckHeldByLastRead(written);
        if (doc) (*doc)["alreadyHeld"] = held;
        WritePhase phase = WritePhase::Block;
        bool ok = true;
        auto blockStart = std::chrono::steady_clock::now();
        if (!held) {
            ShowStep(ctx, "Writing the settings");
            blockStart = std::chrono::steady_clock::now();
            ok = DeviceSession::Posted(session.Run(JobCode::WriteSettings), WM_WRITTEN, 0);
        }
        if (ok && !held) {
            // Every byte of the block, read back from the unit's working
            // memory inside the 2 s before "#XS$".
            phase = WritePhase::Verify;
            ShowStep(ctx, "Reading them back");
            const std::vector<Message> checked = session.Run(JobCode::CheckWritten);
            ok = DeviceSession::Posted(checked, WM_WRITE_CHECKED, 1);
            const WriteCheck check = worker.LastWriteCheck();
            if (DeviceSession::Posted(checked, WM_WRITE_CHECKED, 0) && check.result == WriteCheck::Result::Unkept) {
                session.Close();
                if (doc) UnkeptJson(*doc, check.unkept);
                std::ostream& said = Report(ctx);
                said << "Wrote " << request.path << " to " << who << " on " << port
                     << ", but the unit gave back other values (written -> read back):\n";
                for (const UnkeptByte& b : check.unkept) said << "  " << DescribeUnkeptByte(b) << "\n";
                return UnitFailed(ctx, UnkeptCount(check.unkept) +
                                           " did not come back as written, so \"#XS$\" was not sent and nothing "
                                           "was saved; the unit's working memory now holds part of the new "
                                           "settings: restart the unit to bring back its saved settings");
            }
        }
        if (ok) {
            if (doc) (*doc)["verified"] = true;
            if (request.noSave) break;
            phase = WritePhase::Save;
            const auto now = std::chrono::steady_clock::now();
            if (held) {
                ShowStep(ctx, "Saving (\"#XS$\")");
            } else {
                ShowStep(ctx, "Saving (\"#XS$\" 2 s after the block)");
                if (now < blockStart + kBlockToSave &&
                    !Pause(ctx, std::chrono::ceil<std::chrono::milliseconds>(blockStart + kBlockToSave - now))) {
                    session.Close();
                    return UnitFailed(ctx, WriteFailure(request, port, phase, "interrupted"));
                }
            }
            // The worker sends it only on the connection the block was
            // checked on, with nothing sent since.
            const std::vector<Message> saved = session.Run(JobCode::SaveAndExit);
            if (DeviceSession::Posted(saved, WM_JOB_SKIPPED, static_cast<std::uintptr_t>(JobCode::SaveAndExit))) {
                session.Close();
                return UnitFailed(ctx, WriteFailure(request, port, phase, "the check no longer held"));
            }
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
        if (!ConnectAgain(ctx, session, unit, ctx.reconnectWait, true)) {
            session.Close();
            return UnitFailed(ctx,
                              WriteFailure(request, port, phase,
                                           Interrupted(ctx) ? "interrupted" : why + ", and it did not answer again"));
        }
    }

    const std::string kept =
        backup.kept ? "The unit's settings before the write are kept in " + Utf8FromPath(backup.file) + ".\n" : "";
    // What was verified, and never more: the unit does not answer "#XS$",
    // and no read sees its saved memory.
    std::string said = held ? "The unit " + who + " on " + port + " already held every byte of " + request.path +
                                  " in its working memory, as read on connecting, so no block was sent" +
                                  (request.noSave ? " (not saved)" : "")
                            : "Wrote " + request.path + " to " + who + " on " + port +
                                  (request.noSave ? " (not saved)" : "") +
                                  ": every byte of the block read back as written from the unit's working memory";
    DeviceSettings readBack = WithIdentityOf(ThroughTheLine(request.settings), unit);
    if (request.noSave) {
        said += "; \"#XS$\" was not sent.\n";
    } else {
        if (doc) (*doc)["saveCommandSent"] = true;
        ShowStep(ctx, "\"#XS$\" sent; waiting for the unit to answer again");
        if (!ConnectAgain(ctx, session, unit, ctx.afterSaveWait, false)) {
            session.Close();
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%g s", static_cast<double>(ctx.afterSaveWait.count()) / 1000.0);
            return UnitFailed(
                ctx, "\"#XS$\" (save) went to the unit on " + port +
                         (held ? " after the read on connecting showed every byte of the block in its working memory"
                               : " after every byte of the block read back as written from its working memory") +
                         ", but it did not answer again" +
                         (Interrupted(ctx) ? std::string(" (interrupted)") : " within " + std::string(seconds)) +
                         "; the unit does not confirm a save, so what it saved is not known");
        }
        readBack = worker.settings.Get();
        if (doc) (*doc)["saved"] = true;
        said += ", then \"#XS$\" (save) was sent.\nThe unit does not confirm a save, and no read shows its saved "
                "memory; after its restart ";
    }
    session.Close();
    if (ctx.progress) ctx.progress->Clear();
    // Forced values come back as the unit's byte gives them.
    const std::vector<FieldChange> diffs = DiffSettings(request.settings, readBack, true);
    if (doc) (*doc)["differences"] = ChangesJson(diffs);
    std::ostream& out = Report(ctx);
    if (diffs.empty()) {
        out << said << (request.noSave ? "" : "it gave back every value as written.\n") << kept;
        return kExitOk;
    }
    out << said << (request.noSave ? "These values come back" : "these values came back")
        << " other than written (written -> read back):\n";
    for (const FieldChange& d : diffs) out << "  " << DescribeDifference(d) << "\n";
    out << kept;
    Error(ctx) << "vizo: " << diffs.size() << " value" << (diffs.size() == 1 ? "" : "s")
               << " did not come back as written\n";
    return kExitUnitFailed;
}

}  // namespace cli
