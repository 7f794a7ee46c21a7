// vizo eq fit: a column's bands fitted to a target from the file's measured
// response.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

#include "cli/commands/command_input.h"
#include "cli/commands/command_output.h"
#include "cli/json_output.h"
#include "cli/preset_io.h"
#include "model/field_text.h"
#include "model/value_tables.h"
#include "plot/eq_fit.h"

namespace cli {

namespace {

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
