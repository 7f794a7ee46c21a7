// The EQ commands on filter text: a column's bands exported as filter
// text, and filter text imported into a column.

#include <algorithm>
#include <string>

#include "cli/commands/command_input.h"
#include "cli/commands/command_output.h"
#include "cli/filter_text.h"
#include "cli/json_output.h"
#include "cli/preset_io.h"
#include "model/value_tables.h"

namespace cli {

int RunEqExport(const Invocation& inv, Context& ctx)
{
    int column = 0;
    // The column is checked first, before the format or the file, so a missing --column is a usage
    // error even when the file is bad.
    if (!ParseColumn(inv, column)) return UsageError(ctx, inv, kColumnNeeded);
    // With no --format, the first entry of kFilterFormats is used.
    const std::string name = inv.Value("--format", std::string(kFilterFormats[0].name));
    // The name must match a table entry exactly, letter for letter.
    const auto format = std::find_if(kFilterFormats.begin(), kFilterFormats.end(),
                                     [&](const FilterFormatName& f) { return f.name == name; });
    if (format == kFilterFormats.end())
        return UsageError(ctx, inv, "--format is " + FilterFormatNames(" or ") + ", not \"" + name + "\"");
    DeviceSettings settings{};
    Response response{};
    const std::string path = inv.arguments[0];
    // LoadPreset has already said what went wrong; its nonzero code is returned as it is.
    if (const int loaded = LoadPreset(ctx, path, settings, response)) return loaded;
    const EqSet& eq = settings.eq[static_cast<std::size_t>(column)];
    const std::string text = FormatFilterText(eq, format->format);
    const std::string output = inv.Value("--output");
    if (Json* doc = Document(ctx)) {
        (*doc)["file"] = InputName(path);
        (*doc)["column"] = ColumnJson(column);
        (*doc)["format"] = name;
        (*doc)["output"] = output.empty() ? Json(nullptr) : Json(output);
        (*doc)["bands"] = BandsJson(eq);
        // Without -o the text has nowhere to go but the document.
        if (output.empty()) (*doc)["text"] = text;
        // With --json and no -o, the text goes only into the document. With -o, it is also written
        // to that file.
        return output.empty() ? kExitOk : WriteText(ctx, output, text);
    }
    // An empty output makes WriteText write to stdout.
    return WriteText(ctx, output, text);
}

int RunEqImport(const Invocation& inv, Context& ctx)
{
    int column = 0;
    if (!ParseColumn(inv, column)) return UsageError(ctx, inv, kColumnNeeded);
    const std::string filters = inv.arguments[0];
    const std::string path = inv.arguments[1];
    // Only one of the two inputs may be "-", since stdin can be read once.
    if (!StdinOnce({filters, path})) return UsageError(ctx, inv, kStdinTwice);
    // In place by default; a file from stdin goes to stdout.
    const std::string output = inv.Value("--output", path);
    // Refused before anything is read, so a file never gets written onto a stdout that the
    // document needs.
    if (ctx.document && output == kStdio)
        return UsageError(ctx, inv, "--json and the preset file on stdout would share it: give -o OUT.qsp");
    // Marking stdout as taken sends Report's closing line to stderr, leaving stdout to the preset
    // file.
    if (output == kStdio) ctx.stdoutTaken = true;
    FilterImportOptions options;
    options.clamp = inv.Has("--clamp");
    options.channel = inv.Value("--channel");
    // "--channel" with an empty value is refused here, before it could mean "no channel".
    if (inv.Has("--channel") && options.channel.empty())
        return UsageError(ctx, inv, "--channel needs the name of a channel, as the file's \"Channel:\" lines give it");
    if (inv.Has("--if-blocks")) {
        const std::string ifBlocks = inv.Value("--if-blocks");
        if (ifBlocks != "skip" && ifBlocks != "first")
            return UsageError(ctx, inv, "--if-blocks is skip or first, not \"" + ifBlocks + "\"");
        options.ifBlocks = ifBlocks == "skip" ? IfBlocks::Skip : IfBlocks::First;
    }
    DeviceSettings settings{};
    Response response{};
    if (const int loaded = LoadPreset(ctx, path, settings, response)) return loaded;
    std::string text;
    if (!ReadTextFile(ctx, filters, text)) return kExitBadInput;
    EqSet& eq = settings.eq[static_cast<std::size_t>(column)];
    // The column's bands are only changed at eq = imported.eq, after the error check. A parse that
    // fails returns before saving, so no file is written.
    const FilterImport imported = ParseFilterText(text, eq, options);
    if (!imported.error.empty()) {
        Error(ctx) << "vizo: " << InputName(filters) << ": " << imported.error << "\n";
        return kExitBadInput;
    }
    // The notes go through Notice: -q hides them, but they stay in the document's "notes".
    for (const std::string& note : imported.notes)
        Notice(ctx) << "vizo: " << InputName(filters) << ": " << note << "\n";
    eq = imported.eq;
    if (const int saved = SavePreset(ctx, output, settings, response)) return saved;
    if (Json* doc = Document(ctx)) {
        (*doc)["filters"] = InputName(filters);
        (*doc)["file"] = InputName(path);
        (*doc)["output"] = output;
        (*doc)["column"] = ColumnJson(column);
        (*doc)["imported"] = imported.filterCount;
        (*doc)["notes"] = Json::Strings(imported.notes);
        (*doc)["bands"] = BandsJson(eq);
    }
    // "written to" is added only when the result did not go back into the file it came from. A
    // file read from stdin always names its output.
    Report(ctx) << "Imported " << imported.filterCount << " filter" << (imported.filterCount == 1 ? "" : "s")
                << " into " << ColumnName(column) << " of " << InputName(path)
                << (output == path && path != kStdio ? std::string() : ", written to " + OutputName(output)) << ".\n";
    return kExitOk;
}

}  // namespace cli
