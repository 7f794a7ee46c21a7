// The commands to a connected unit: read, and the single commands volume,
// preset and mute.

#include <string>
#include <vector>

#include "cli/commands/command_output.h"
#include "cli/device_session.h"
#include "cli/json_output.h"
#include "cli/preset_io.h"
#include "cli/settings_table.h"
#include "link/device_protocol.h"
#include "model/value_tables.h"

namespace cli {

namespace {

// One command to a connected unit; `done` says it, and the document adds
// `key` with `result` after the unit.
int RunSingle(const Invocation& inv, Context& ctx, JobCode code, unsigned expected, std::uintptr_t wParam,
              const std::string& done, std::string_view key, const Json& result)
{
    // An empty --port value goes to the session as it is when the option is missing. The interrupt
    // and timing come from the context, so Ctrl-C and the delays act on the session.
    DeviceSession session(inv.Value("--port"), ctx.interrupt, ctx.timing);
    // ConnectTo has already said why on stderr, so only the exit code is left to return.
    if (!ConnectTo(session, ctx)) return kExitUnitFailed;
    CProcThread& worker = session.Worker();
    // The unit's identity is copied from the read made on connecting, before the command goes out.
    // It is what the document's "unit" shows afterwards.
    const DeviceSettings identity = worker.settings.Get();
    int value = 0;
    // Only volume and preset carry a value; mute sends none. The caller has already range-checked
    // the argument, so this second parse's result is not checked again.
    if (code == JobCode::SendVolume || code == JobCode::SelectPreset) {
        const bool volume = code == JobCode::SendVolume;
        ParseIntIn(inv.arguments[0], 0, volume ? 99 : 5, value);
        (volume ? worker.volumeToSend : worker.presetToSend) = value;
    }
    ShowStep(ctx, "Sending the command");
    const std::vector<Message> messages = session.Run(code);
    // The port is closed before the replies are judged. PortPath is still read from the worker
    // afterwards, for the message and the document.
    session.Close();
    // Posted looks in the collected messages for the expected one: WM_WRITTEN with 0 for volume
    // and preset, WM_SETTINGS_OR_STATUS with kSettingsRead for mute.
    if (!DeviceSession::Posted(messages, expected, wParam))
        return UnitFailed(ctx, "the unit on " + worker.port.PortPath() + " did not take the command");
    if (Json* doc = Document(ctx)) {
        (*doc)["unit"] = UnitJson(identity, worker.port.PortPath());
        (*doc)[key] = result;
    }
    // With --json or -q, Report writes nothing, so the document is the only thing said.
    Report(ctx) << done << "\n";
    return kExitOk;
}

}  // namespace

int RunRead(const Invocation& inv, Context& ctx)
{
    DeviceSession session(inv.Value("--port"), ctx.interrupt, ctx.timing);
    if (!ConnectTo(session, ctx)) return kExitUnitFailed;
    const DeviceSettings settings = session.Worker().settings.Get();
    const std::string port = session.Worker().port.PortPath();
    // Closed as soon as the settings are copied: everything after this works on that copy, with no
    // connection open.
    session.Close();
    const std::string output = inv.Value("--output");
    if (inv.Has("--output")) {
        // As the window's Save: no measured response yet, every value -100.
        Response response;
        response.fill(-100.0f);
        // A nonzero return from SavePreset becomes the command's exit code as it is, and nothing
        // is reported.
        if (const int saved = SavePreset(ctx, output, settings, response)) return saved;
        Report(ctx) << "Saved the settings of " << settings.model.view() << " " << settings.serial.view() << " to "
                    << OutputName(output) << ".\n";
    }
    // Without --json, the table is printed only when there is no -o. With -o, and above all with
    // -o -, stdout must hold the preset file alone.
    if (Json* doc = Document(ctx)) {
        (*doc)["unit"] = UnitJson(settings, port);
        (*doc)["output"] = inv.Has("--output") ? Json(output) : Json(nullptr);
        (*doc)["settings"] = SettingsJson(settings);
    } else if (!inv.Has("--output")) {
        PrintSettingsTable(ctx.out, settings);
    }
    return kExitOk;
}

int RunVolume(const Invocation& inv, Context& ctx)
{
    int n = 0;
    // Checked before connecting, so a bad number such as "100" or "x" never opens the port.
    if (!ParseIntIn(inv.arguments[0], 0, 99, n))
        return UsageError(ctx, inv, "the volume is a whole number 0..99, not \"" + inv.arguments[0] + "\"");
    return RunSingle(inv, ctx, JobCode::SendVolume, WM_WRITTEN, 0, "Volume set to " + std::to_string(n) + ".", "volume",
                     n);
}

int RunPreset(const Invocation& inv, Context& ctx)
{
    int n = 0;
    if (!ParseIntIn(inv.arguments[0], 0, 5, n))
        return UsageError(ctx, inv, "the preset is a column number 0..5 (0 = Setup), not \"" + inv.arguments[0] + "\"");
    return RunSingle(inv, ctx, JobCode::SelectPreset, WM_WRITTEN, 0, "Selected " + std::string(ColumnName(n)) + ".",
                     "column", ColumnJson(n));
}

int RunMute(const Invocation& inv, Context& ctx)
{
    // mute has no argument, and its success is the unit's settings-or-status message rather than
    // WM_WRITTEN.
    return RunSingle(inv, ctx, JobCode::MuteToggle, WM_SETTINGS_OR_STATUS, kSettingsRead,
                     "Mute toggled (the command switches; run it again to undo).", "toggled", true);
}

}  // namespace cli
