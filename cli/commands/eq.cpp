// The EQ commands: a column's bands exported as filter text, filter text
// imported into a column, and the bands fitted to a target.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

#include "cli/commands/command_output.h"
#include "cli/filter_text.h"
#include "cli/json_output.h"
#include "cli/preset_io.h"
#include "cli/settings_table.h"
#include "model/field_text.h"
#include "model/value_tables.h"
#include "plot/eq_fit.h"

namespace cli {

namespace {

bool ParseColumn(const Invocation& inv, int& column) { return ParseColumnWord(inv.Value("--column"), column); }

constexpr const char* kColumnNeeded =
    "--column C is needed, a column 0..5 (0 = Setup) or its name (setup, theater, rock, jazz, custom, games)";

// A small text file (filters, a target curve), read whole from one open
// descriptor, or stdin for "-"; false with a message on failure. `what`
// names the kind of file for the message.
bool ReadTextFile(Context& ctx, const std::string& path, std::string& text, std::size_t limit = 1u << 20,
                  const char* what = "a filter file")
{
    const PresetFileResult read = ReadInput(ctx, path, limit, text);
    const std::string name = InputName(path);
    if (read.status == PresetFileStatus::CantOpen) {
        const bool notAFile =
            read.reason == "Not a regular file" || read.reason == std::generic_category().message(EISDIR);
        Error(ctx) << "vizo: " << name << ": can't open file (" << (notAFile ? "not a regular file" : read.reason)
                   << ")\n";
        return false;
    }
    if (!read) {
        Error(ctx) << "vizo: " << name << ": can't read the file\n";
        return false;
    }
    if (text.size() > limit) {
        Error(ctx) << "vizo: " << name << ": too large for " << what << "\n";
        return false;
    }
    return true;
}

// Target files are short text; anything far larger is not one (as the window).
constexpr std::size_t kTargetFileLimit = 4u << 20;

// "20-120": whole Hz on the measured graph's span, the lower first (as the
// window's fit dialog offers them).
bool ParseRange(std::string_view text, int& low, int& high)
{
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos) return false;
    int l = 0, h = 0;
    if (!ParseIntIn(text.substr(0, dash), 15, 200, l) || !ParseIntIn(text.substr(dash + 1), 15, 200, h) || l >= h)
        return false;
    low = l;
    high = h;
    return true;
}

// A plain decimal number within [min, max] ("3", "+2.5", "0.5").
bool ParseNumberIn(std::string_view text, double min, double max, double& value)
{
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double v = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v, std::chars_format::fixed);
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(v) || v < min || v > max) return false;
    value = v;
    return true;
}

std::string Decimals(double v, int places)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", places, v);
    return text;
}

}  // namespace

int RunEqExport(const Invocation& inv, Context& ctx)
{
    int column = 0;
    if (!ParseColumn(inv, column)) return UsageError(ctx, inv, kColumnNeeded);
    const std::string name = inv.Value("--format", std::string(kFilterFormats[0].name));
    const auto format = std::find_if(kFilterFormats.begin(), kFilterFormats.end(),
                                     [&](const FilterFormatName& f) { return f.name == name; });
    if (format == kFilterFormats.end())
        return UsageError(ctx, inv, "--format is " + FilterFormatNames(" or ") + ", not \"" + name + "\"");
    DeviceSettings settings{};
    Response response{};
    const std::string path = inv.arguments[0];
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
        return output.empty() ? kExitOk : WriteText(ctx, output, text);
    }
    return WriteText(ctx, output, text);
}

int RunEqImport(const Invocation& inv, Context& ctx)
{
    int column = 0;
    if (!ParseColumn(inv, column)) return UsageError(ctx, inv, kColumnNeeded);
    const std::string filters = inv.arguments[0];
    const std::string path = inv.arguments[1];
    if (!StdinOnce({filters, path})) return UsageError(ctx, inv, kStdinTwice);
    // In place by default; a file from stdin goes to stdout.
    const std::string output = inv.Value("--output", path);
    if (ctx.document && output == kStdio)
        return UsageError(ctx, inv, "--json and the preset file on stdout would share it: give -o OUT.qsp");
    if (output == kStdio) ctx.stdoutTaken = true;
    FilterImportOptions options;
    options.clamp = inv.Has("--clamp");
    options.channel = inv.Value("--channel");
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
    const FilterImport imported = ParseFilterText(text, eq, options);
    if (!imported.error.empty()) {
        Error(ctx) << "vizo: " << InputName(filters) << ": " << imported.error << "\n";
        return kExitBadInput;
    }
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
        (*doc)["notes"] = imported.notes;
        (*doc)["bands"] = BandsJson(eq);
    }
    Report(ctx) << "Imported " << imported.filterCount << " filter" << (imported.filterCount == 1 ? "" : "s")
                << " into " << ColumnName(column) << " of " << InputName(path)
                << (output == path && path != kStdio ? std::string() : ", written to " + OutputName(output)) << ".\n";
    return kExitOk;
}

// A figure to thousandths, as the text exports give them: the document

int RunEqFit(const Invocation& inv, Context& ctx)
{
    int column = 0;
    if (!ParseColumn(inv, column)) return UsageError(ctx, inv, kColumnNeeded);
    const std::string output = inv.Value("--output");
    if (output.empty()) return UsageError(ctx, inv, "-o OUT.qsp is needed: the file to write the fitted bands to");
    EqFitOptions options;
    int low = 20, high = 120;
    if (inv.Has("--range") && !ParseRange(inv.Value("--range"), low, high))
        return UsageError(ctx, inv,
                          "--range is LOW-HIGH in whole Hz within 15..200, the lower first (e.g. 20-120), not \"" +
                              inv.Value("--range") + "\"");
    if (low > 127) return UsageError(ctx, inv, "--range must begin at 127 Hz or lower, where the bands can lie");
    options.lowHz = low;
    options.highHz = high;
    if (inv.Has("--bands") && !ParseIntIn(inv.Value("--bands"), 1, kBandCount, options.bands))
        return UsageError(ctx, inv, "--bands is a whole number 1..8, not \"" + inv.Value("--bands") + "\"");
    if (inv.Has("--max-boost") && !ParseNumberIn(inv.Value("--max-boost"), 0.0, 6.0, options.maxBoostDb))
        return UsageError(ctx, inv,
                          "--max-boost is a number of dB from 0 to 6, not \"" + inv.Value("--max-boost") + "\"");
    // With --cut-only a --max-boost has nothing to limit.
    options.cutOnly = inv.Has("--cut-only");

    const std::string path = inv.arguments[0];
    const std::string target = inv.Value("--target", "flat");
    if (!StdinOnce({path, target})) return UsageError(ctx, inv, kStdinTwice);
    DeviceSettings settings{};
    Response response{};
    if (const int loaded = LoadPreset(ctx, path, settings, response)) return loaded;
    if (target != "flat") {
        std::string text;
        if (!ReadTextFile(ctx, target, text, kTargetFileLimit, "a target curve")) return kExitBadInput;
        std::string error;
        if (!ParseTargetCurve(text, options.target, error)) {
            Error(ctx) << "vizo: " << InputName(target) << ": " << error << "\n";
            return kExitBadInput;
        }
    }
    EqFitResult fit;
    std::string error;
    if (!FitEqToTarget(response, options, fit, error)) {
        Error(ctx) << "vizo: " << InputName(path) << ": " << error << " (" << low << "-" << high << " Hz)\n";
        return kExitBadInput;
    }
    settings.eq[static_cast<std::size_t>(column)] = fit.eq;
    if (const int saved = SavePreset(ctx, output, settings, response)) return saved;

    if (Json* doc = Document(ctx)) {
        (*doc)["file"] = InputName(path);
        (*doc)["output"] = output;
        (*doc)["column"] = ColumnJson(column);
        (*doc)["target"] = target == "flat" ? target : InputName(target);
        (*doc)["range"] = {{"low", low}, {"high", high}};
        (*doc)["bandsAllowed"] = options.bands;
        (*doc)["maxBoost"] = options.cutOnly ? Json(nullptr) : Json(options.maxBoostDb);
        (*doc)["cutOnly"] = options.cutOnly;
        (*doc)["usedBands"] = fit.usedBands;
        Json bands = BandsJson(fit.eq);
        for (Json& band : bands) band["used"] = band["level"] != 0.0;
        (*doc)["bands"] = std::move(bands);
        (*doc)["rmsBefore"] = Thousandths(fit.rmsBefore);
        (*doc)["rmsAfter"] = Thousandths(fit.rmsAfter);
        return kExitOk;
    }
    std::ostream& said = ctx.quiet ? Nowhere() : ctx.stdoutTaken ? ctx.err : ctx.out;
    said << "Fitted " << ColumnName(column) << " of " << InputName(path) << " to "
         << (target == "flat" ? std::string("a flat target") : "the target in " + InputName(target)) << " over " << low
         << "-" << high << " Hz, " << fit.usedBands << " of " << options.bands << " band"
         << (options.bands == 1 ? "" : "s") << " used, "
         << (options.cutOnly ? std::string("cuts only") : "boost at most +" + Decimals(options.maxBoostDb, 1) + " dB")
         << ":\n";
    char line[96];
    for (int b = 0; b < kBandCount; ++b) {
        const EqBand band = fit.eq.Band(b);
        std::snprintf(line, sizeof line, "  Band %d  %3d Hz  Q %4s  %5s dB%s\n", b + 1, band.frequency,
                      Tenths(band.q).c_str(), Tenths(band.level).c_str(), band.level == 0 ? "  (not used)" : "");
        said << line;
    }
    said << "RMS deviation from the target over " << low << "-" << high << " Hz: " << Decimals(fit.rmsBefore, 2)
         << " dB before, " << Decimals(fit.rmsAfter, 2) << " dB after.\n";
    Report(ctx) << "Saved to " << OutputName(output) << ".\n";
    return kExitOk;
}

}  // namespace cli
