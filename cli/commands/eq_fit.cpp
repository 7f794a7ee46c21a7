// vizo eq fit: a column's bands fitted to a target from the measured
// response of one file, or of several seats at once.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/commands/command_input.h"
#include "cli/commands/command_output.h"
#include "cli/json_output.h"
#include "cli/preset_io.h"
#include "cli/settings_table.h"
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
    // The text is split at its first dash: "20-120" gives 20 and 120. "-5-10" leaves an empty low
    // end and fails. Both ends must be within 15..200 with the low end below the high one, so
    // "120-20" and "50-50" are refused.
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
    // std::from_chars does not accept a leading '+', so it is dropped first. "+" alone then
    // becomes empty and is refused.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double v = 0.0;
    const char* end = text.data() + text.size();
    // With chars_format::fixed there is no exponent: "1e3" stops after "1", ptr falls short of
    // end, and the text is refused.
    const auto [ptr, ec] = std::from_chars(text.data(), end, v, std::chars_format::fixed);
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(v) || v < min || v > max) return false;
    value = v;
    return true;
}

// As the number was typed, without trailing zeros: 2, 1.5.
std::string Shortest(double v)
{
    char text[64];
    // to_chars with no format writes the shortest text that reads back as the same double: 2.0
    // gives "2", 1.5 gives "1.5".
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    return std::string(text, end);
}

std::string Decimals(double v, int places)
{
    char text[64];
    // A fixed number of places, rounded: Decimals(3, 1) is "3.0" and Decimals(0.456, 2) is "0.46".
    std::snprintf(text, sizeof text, "%.*f", places, v);
    return text;
}

// "2,1,1": one weight a seat, each a number above 0.
bool ParseWeights(std::string_view text, std::size_t count, std::vector<double>& weights)
{
    std::vector<double> read;
    // Each piece up to the next comma must be a number above 0 and at most 1e6. "2,,1" and a
    // trailing comma ("2,") make an empty piece and fail.
    while (true) {
        const std::size_t comma = text.find(',');
        double w = 0.0;
        if (!ParseNumberIn(text.substr(0, comma), 0.0, 1e6, w) || !(w > 0.0)) return false;
        read.push_back(w);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    // One weight per seat exactly. "2,1" for three seats fails, and weights is left as it was.
    if (read.size() != count) return false;
    weights = std::move(read);
    return true;
}

// A seat's measured response, from a preset file or a frequency/level text;
// a preset file's settings too. False after the message.
struct SeatFile {
    std::string path;
    // True only for a file read as a preset file. settings stays zeroed for a frequency/level
    // seat.
    bool presetFile = false;
    DeviceSettings settings{};
    Response response{};
};

bool LoadSeat(Context& ctx, SeatFile& seat)
{
    std::string text;
    // Both kinds of seat are read under the preset file's size limit.
    if (!ReadTextFile(ctx, seat.path, text, kPresetReadByteLimit, "a measurement")) return false;
    // Any text that is not level lines is taken for a preset file, so its errors come from the
    // preset parser.
    if (!IsLevelText(text)) {
        seat.presetFile = true;
        return LoadPresetText(ctx, seat.path, text, seat.settings, seat.response) == kExitOk;
    }
    TargetCurve points;
    std::string error;
    if (!ParseTargetCurve(text, points, error)) {
        Error(ctx) << "vizo: " << InputName(seat.path) << ": " << error << "\n";
        return false;
    }
    // The points are turned into the measured graph's own points, so a text seat and a preset seat
    // compare point for point.
    const std::vector<float> levels = MeasuredResponseFromPoints(points);
    std::copy(levels.begin(), levels.end(), seat.response.begin());
    return true;
}

// "room-1.qsp", "room-1.qsp and room-2.qsp", "room-1.qsp, room-2.qsp and
// room-3.qsp".
std::string Listed(const std::vector<SeatFile>& seats)
{
    std::string list;
    for (std::size_t s = 0; s < seats.size(); ++s) {
        // Commas between names, " and " before the last: three seats give "a, b and c", two give
        // "a and b", one gives "a".
        if (s > 0) list += s + 1 == seats.size() ? " and " : ", ";
        list += InputName(seats[s].path);
    }
    return list;
}

}  // namespace

int RunEqFit(const Invocation& inv, Context& ctx)
{
    int column = 0;
    if (!ParseColumn(inv, column)) return UsageError(ctx, inv, kColumnNeeded);
    const std::string output = inv.Value("--output");
    // There is no default output, so the fit never overwrites one of its inputs unless -o names
    // it.
    if (output.empty()) return UsageError(ctx, inv, "-o OUT.qsp is needed: the file to write the fitted bands to");
    EqFitOptions options;
    int low = 20, high = 120;
    // Without --range, the defaults 20 and 120 stay and go into the options.
    if (inv.Has("--range") && !ParseRange(inv.Value("--range"), low, high))
        return UsageError(ctx, inv,
                          "--range is LOW-HIGH in whole Hz within 15..200, the lower first (e.g. 20-120), not \"" +
                              inv.Value("--range") + "\"");
    // A range may end above 127 Hz but must start where a band can be placed: "130-180" is
    // refused, "100-180" is not.
    if (low > 127) return UsageError(ctx, inv, "--range must begin at 127 Hz or lower, where the bands can lie");
    options.lowHz = low;
    options.highHz = high;
    if (inv.Has("--bands") && !ParseIntIn(inv.Value("--bands"), 1, kBandCount, options.bands))
        return UsageError(ctx, inv, "--bands is a whole number 1..8, not \"" + inv.Value("--bands") + "\"");
    // Without --max-boost, whatever EqFitOptions holds stays the limit.
    if (inv.Has("--max-boost") && !ParseNumberIn(inv.Value("--max-boost"), 0.0, 6.0, options.maxBoostDb))
        return UsageError(ctx, inv,
                          "--max-boost is a number of dB from 0 to 6, not \"" + inv.Value("--max-boost") + "\"");
    // With --cut-only a --max-boost has nothing to limit.
    options.cutOnly = inv.Has("--cut-only");

    std::vector<SeatFile> seats;
    // One seat per argument, in the order given, each weighted 1 unless --weights says otherwise.
    for (const std::string& path : inv.arguments) seats.push_back({path});
    std::vector<double> weights(seats.size(), 1.0);
    if (inv.Has("--weights") && !ParseWeights(inv.Value("--weights"), seats.size(), weights))
        return UsageError(ctx, inv,
                          "--weights needs " + std::to_string(seats.size()) + " number" +
                              (seats.size() == 1 ? "" : "s") +
                              " above 0, one a seat, separated by commas (e.g. 2,1,1 for three seats), not \"" +
                              inv.Value("--weights") + "\"");
    const std::string into = inv.Value("--into");
    const std::string target = inv.Value("--target", "flat");
    // Seats, --into and --target count together: a seat "-" and --target - make two, which is
    // refused.
    std::size_t fromStdin = std::count(inv.arguments.begin(), inv.arguments.end(), std::string(kStdio));
    fromStdin += (into == kStdio) + (target == kStdio);
    if (fromStdin > 1) return UsageError(ctx, inv, kStdinTwice);
    // Every seat is loaded before --into, and the first bad seat ends the command; its error has
    // already been said.
    for (SeatFile& seat : seats)
        if (!LoadSeat(ctx, seat)) return kExitBadInput;
    // The preset file the bands go into, with its settings and response.
    DeviceSettings settings{};
    Response response{};
    // base is the file the bands are said to go into, either --into or the first seat.
    std::string base = into;
    if (!into.empty()) {
        if (const int loaded = LoadPreset(ctx, into, settings, response)) return loaded;
    } else if (seats[0].presetFile) {
        base = seats[0].path;
        settings = seats[0].settings;
        response = seats[0].response;
    } else {
        return UsageError(ctx, inv,
                          InputName(seats[0].path) +
                              " holds frequency/level lines, not a preset file: --into FILE.qsp names the preset file "
                              "to put the bands into");
    }
    // "flat" is a word, not a file; with it, options.target stays as EqFitOptions holds it.
    if (target != "flat") {
        std::string text;
        if (!ReadTextFile(ctx, target, text, kTargetFileLimit, "a target curve")) return kExitBadInput;
        std::string error;
        if (!ParseTargetCurve(text, options.target, error)) {
            Error(ctx) << "vizo: " << InputName(target) << ": " << error << "\n";
            return kExitBadInput;
        }
    }
    std::vector<EqFitSeat> fitSeats;
    for (std::size_t s = 0; s < seats.size(); ++s) fitSeats.push_back({seats[s].response, weights[s]});
    EqFitResult fit;
    std::string error;
    int failed = -1;
    // failed names the seat that could not be fitted. When it stays -1 it is clamped to 0, so the
    // first seat is named.
    if (!FitEqToSeats(fitSeats, options, fit, error, &failed)) {
        Error(ctx) << "vizo: " << InputName(seats[static_cast<std::size_t>(std::max(failed, 0))].path) << ": " << error
                   << " (" << low << "-" << high << " Hz)\n";
        return kExitBadInput;
    }
    // Only the chosen column's bands are replaced; the rest of the base file's settings and its
    // response are saved unchanged.
    settings.eq[static_cast<std::size_t>(column)] = fit.eq;
    if (const int saved = SavePreset(ctx, output, settings, response)) return saved;

    if (Json* doc = Document(ctx)) {
        (*doc)["file"] = InputName(base);
        (*doc)["output"] = output;
        (*doc)["column"] = ColumnJson(column);
        (*doc)["target"] = target == "flat" ? target : InputName(target);
        (*doc)["range"] = Json::Object({{"low", low}, {"high", high}});
        (*doc)["bandsAllowed"] = options.bands;
        (*doc)["maxBoost"] = options.cutOnly ? Json(nullptr) : Json(options.maxBoostDb);
        (*doc)["cutOnly"] = options.cutOnly;
        (*doc)["usedBands"] = fit.usedBands;
        Json bands = Json::Array();
        for (int b = 0; b < kBandCount; ++b) {
            Json band = BandJson(fit.eq, b);
            // A band at 0 dB counts as unused, the same test the text's "(not used)" uses.
            band["used"] = fit.eq.Band(b).level != 0;
            bands.Push(std::move(band));
        }
        (*doc)["bands"] = std::move(bands);
        Json seatList = Json::Array();
        for (std::size_t s = 0; s < seats.size(); ++s)
            seatList.Push(Json::Object({{"file", InputName(seats[s].path)},
                                        {"weight", weights[s]},
                                        {"points", fit.seats[s].points},
                                        {"rmsBefore", Thousandths(fit.seats[s].rmsBefore)},
                                        {"rmsAfter", Thousandths(fit.seats[s].rmsAfter)}}));
        (*doc)["seats"] = std::move(seatList);
        (*doc)["rmsBefore"] = Thousandths(fit.rmsBefore);
        (*doc)["rmsAfter"] = Thousandths(fit.rmsAfter);
        // With --json the document is everything said: no table and no "Saved to" line.
        return kExitOk;
    }
    // Chosen as Report chooses: nothing with -q, stderr when stdout carries the preset file,
    // stdout otherwise.
    std::ostream& said = ctx.quiet ? Nowhere() : ctx.stdoutTaken ? ctx.err : ctx.out;
    // One seat in its own file is said as a fit of that file; otherwise the
    // file the bands go into, and the seats it was fitted for.
    const bool oneFile = seats.size() == 1 && into.empty();
    said << "Fitted " << ColumnName(column) << " of " << InputName(base)
         << (oneFile ? std::string() : " for " + Listed(seats)) << " to "
         << (target == "flat" ? std::string("a flat target") : "the target in " + InputName(target)) << " over " << low
         << "-" << high << " Hz, " << fit.usedBands << " of " << options.bands << " band"
         << (options.bands == 1 ? "" : "s") << " used, "
         << (options.cutOnly ? std::string("cuts only") : "boost at most +" + Decimals(options.maxBoostDb, 1) + " dB")
         << ":\n";
    char line[96];
    for (int b = 0; b < kBandCount; ++b) {
        const EqBand band = fit.eq.Band(b);
        // Each band is one aligned line: the frequency in whole Hz, and Q and level in tenths.
        std::snprintf(line, sizeof line, "  Band %d  %3d Hz  Q %4s  %5s dB%s\n", b + 1, band.frequency,
                      Tenths(band.q).c_str(), Tenths(band.level).c_str(), band.level == 0 ? "  (not used)" : "");
        said << line;
    }
    if (seats.size() == 1) {
        said << "RMS deviation from the target over " << low << "-" << high << " Hz: " << Decimals(fit.rmsBefore, 2)
             << " dB before, " << Decimals(fit.rmsAfter, 2) << " dB after.\n";
    } else {
        // A table: each seat's figures, then their mean (by weight).
        const bool weighed = std::any_of(weights.begin(), weights.end(), [&](double w) { return w != weights[0]; });
        const std::string meanName = weighed ? "weighted mean" : "mean";
        // The name column is as wide as the longest seat name or the mean's name, so every row
        // lines up.
        std::size_t width = meanName.size();
        for (const SeatFile& seat : seats) width = std::max(width, InputName(seat.path).size());
        said << "RMS deviation from the target over " << low << "-" << high << " Hz, before and after:\n";
        auto row = [&](const std::string& name, double before, double after, const std::string& note) {
            said << "  " << name << std::string(width - name.size(), ' ') << "  " << std::setw(6) << Decimals(before, 2)
                 << " dB  " << std::setw(6) << Decimals(after, 2) << " dB" << note << "\n";
        };
        for (std::size_t s = 0; s < seats.size(); ++s)
            row(InputName(seats[s].path), fit.seats[s].rmsBefore, fit.seats[s].rmsAfter,
                weighed ? "  (weight " + Shortest(weights[s]) + ")" : std::string());
        // The last row is the mean over the seats, by weight.
        row(meanName, fit.rmsBefore, fit.rmsAfter, "");
    }
    // Report, not said: this line follows Report's rules.
    Report(ctx) << "Saved to " << OutputName(output) << ".\n";
    return kExitOk;
}

}  // namespace cli
