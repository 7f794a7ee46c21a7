// The preset file commands: show, and diff of two files or of the unit and a
// file.

#include <string>
#include <vector>

#include "cli/commands/command_output.h"
#include "cli/device_session.h"
#include "cli/json_output.h"
#include "cli/preset_io.h"
#include "cli/settings_table.h"
#include "model/settings_diff.h"

namespace cli {

int RunShow(const Invocation& inv, Context& ctx)
{
    DeviceSettings settings{};
    Response response{};
    const std::string path = inv.arguments[0];
    if (const int loaded = LoadPreset(ctx, path, settings, response)) return loaded;
    if (Json* doc = Document(ctx)) {
        (*doc)["file"] = InputName(path);
        (*doc)["settings"] = SettingsJson(settings);
    } else {
        PrintSettingsTable(ctx.out, settings);
    }
    return kExitOk;
}

// Exits as diff(1) does: 0 the same, 1 different, 2 for any trouble (a
// usage error, a bad file, a unit that failed).
int RunDiff(const Invocation& inv, Context& ctx)
{
    const bool device = inv.Has("--device");
    if (device && inv.arguments.size() != 1) return UsageError(ctx, inv, "with --device, give one preset file");
    if (!device && inv.arguments.size() != 2) return UsageError(ctx, inv, "give two preset files, or --device and one");
    if (!device && !StdinOnce({inv.arguments[0], inv.arguments[1]})) return UsageError(ctx, inv, kStdinTwice);
    DeviceSettings a{}, b{};
    Response ra{}, rb{};
    std::string nameA;
    const std::string nameB = InputName(inv.arguments.back());
    Json sideA;
    if (const int loaded = LoadPreset(ctx, inv.arguments.back(), b, rb)) return loaded;
    if (device) {
        DeviceSession session(inv.Value("--port"), ctx.interrupt, ctx.timing);
        if (!ConnectTo(session, ctx)) return kExitDiffTrouble;
        a = session.Worker().settings.Get();
        const std::string port = session.Worker().port.PortPath();
        nameA = "the unit (" + a.model.str() + " " + a.serial.str() + " on " + port + ")";
        sideA = Json::Object({{"unit", UnitJson(a, port)}});
        session.Close();
    } else {
        nameA = InputName(inv.arguments[0]);
        sideA = Json::Object({{"file", nameA}});
        if (const int loaded = LoadPreset(ctx, inv.arguments[0], a, ra)) return loaded;
    }
    // A unit has no file header value and no stored response.
    const std::vector<FieldChange> diffs = DiffSettings(a, b, device);
    int responseDiffs = 0;
    if (!device) {
        for (std::size_t i = 0; i < ra.size(); ++i) responseDiffs += ra[i] != rb[i];
    }
    const bool same = diffs.empty() && responseDiffs == 0;
    if (Json* doc = Document(ctx)) {
        (*doc)["a"] = std::move(sideA);
        (*doc)["b"] = Json::Object({{"file", nameB}});
        (*doc)["same"] = same;
        (*doc)["differences"] = ChangesJson(diffs);
        (*doc)["responseDifferences"] = responseDiffs;
    } else if (!ctx.quiet && !same) {
        // With -q the exit code says it all, as cmp -s; and as diff(1),
        // inputs that do not differ print nothing.
        ctx.out << "--- " << nameA << "\n+++ " << nameB << "\n";
        for (const FieldChange& d : diffs) ctx.out << DescribeDifference(d) << "\n";
        if (responseDiffs)
            ctx.out << "measured response: " << responseDiffs << " of " << ra.size() << " values differ\n";
    }
    return same ? kExitOk : kExitUnitFailed;
}

}  // namespace cli
