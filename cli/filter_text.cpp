#include "cli/filter_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "model/field_text.h"
#include "model/settings_diff.h"

namespace cli {

namespace {

constexpr std::size_t kMaxLineLength = 4096;

struct Limits {
    int min, max;
};
// What a band of the unit holds and gives back as it was written (one
// signed byte each): the band's frequency must lie there, Q and level are
// brought within.
constexpr Limits kFrequencyRange{15, 127};
constexpr Limits kQRange{1, 127};        // tenths
constexpr Limits kLevelRange{-130, 60};  // tenths of a dB

std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::vector<std::string> Words(std::string_view text)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        const std::size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

// A finite decimal number, with a point or (as some locales write) a comma.
std::optional<double> Number(std::string word)
{
    if (word.empty() || word.size() > 64) return std::nullopt;
    std::replace(word.begin(), word.end(), ',', '.');
    for (const char c : word) {
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '+' && c != 'e' && c != 'E')
            return std::nullopt;
    }
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    if (end != word.c_str() + word.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string Show(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Rounds v * scale to a whole number of steps within the limits, noting
// what changed. `shown` turns steps back into text with its unit.
int Fit(double v, double scale, Limits limits, const std::string& what, const std::string& given,
        std::string (*shown)(int), const char* unit, std::vector<std::string>& notes)
{
    const double scaled = std::clamp(v * scale, limits.min - 1.0, limits.max + 1.0);
    const int rounded = static_cast<int>(std::lround(scaled));
    const int fitted = std::clamp(rounded, limits.min, limits.max);
    if (fitted != rounded)
        notes.push_back(what + " " + given + " is outside what the unit holds (" + Tenths(limits.min) + ".." +
                        Tenths(limits.max) + unit + "); set to " + shown(fitted));
    else if (std::fabs(v * scale - rounded) > 1e-6)
        notes.push_back(what + " " + given + " rounded to " + shown(fitted));
    return fitted;
}

// Whether the unit gives the band back as it was written.
bool ComesBack(const EqBand& band)
{
    DeviceSettings s{};
    s.eq[1].SetBand(0, band);
    return UncarriedValues(s).empty();
}

std::string ShowHz(int v) { return std::to_string(v) + " Hz"; }
std::string ShowQ(int v) { return Tenths(v); }
std::string ShowDb(int v) { return Tenths(v) + " dB"; }

struct LineResult {
    bool isFilter = false;  // a filter line that makes a band
    EqBand band;
    std::string error;
};

// The part after "Filter N:" of one line.
LineResult ParseFilterBody(const std::string& body, const std::string& where, bool clamp,
                           std::vector<std::string>& notes)
{
    LineResult r;
    std::vector<std::string> w = Words(body);
    if (w.empty()) {
        r.error = where + ": a filter line with nothing after the colon";
        return r;
    }
    const std::string state = Lower(w[0]);
    if (state != "on" && state != "off") {
        r.error = where + ": expected ON or OFF after the colon, found \"" + w[0] + "\"";
        return r;
    }
    if (w.size() < 2 || Lower(w[1]) == "none") return r;  // an empty slot
    if (state == "off") {
        // Whatever its type: it does nothing where it came from either.
        notes.push_back(where + ": the filter is OFF; not imported");
        return r;
    }
    const std::string type = Lower(w[1]);
    if (type != "pk" && type != "peq" && type != "peak") {
        r.error = where + ": filter type " + w[1] +
                  " is not a peaking filter; the unit's EQ bands are peaking filters only (PK)";
        return r;
    }

    std::optional<double> fc, gain, q, bw;
    std::string fcText, gainText, qText;
    for (std::size_t i = 2; i < w.size(); ++i) {
        const std::string key = Lower(w[i]);
        auto value = [&](std::optional<double>& out, std::string& text) {
            if (i + 1 >= w.size()) {
                r.error = where + ": " + w[i] + " without a value";
                return false;
            }
            if (out) {
                r.error = where + ": " + w[i] + " given twice";
                return false;
            }
            out = Number(w[i + 1]);
            if (!out) {
                r.error = where + ": " + w[i] + " value \"" + w[i + 1] + "\" is not a number";
                return false;
            }
            text = w[i + 1];
            ++i;
            return true;
        };
        std::string unused;
        if (key == "fc") {
            if (!value(fc, fcText)) return r;
            // Notes quote the value in the unit it was given in.
            std::string fcUnit = " Hz";
            if (i + 1 < w.size()) {
                const std::string unit = Lower(w[i + 1]);
                if (unit == "hz") {
                    ++i;
                } else if (unit == "khz") {
                    *fc *= 1000.0;
                    fcUnit = " kHz";
                    ++i;
                }
            }
            fcText += fcUnit;
        } else if (key == "gain") {
            if (!value(gain, gainText)) return r;
            if (i + 1 < w.size() && Lower(w[i + 1]) == "db") ++i;
            gainText += " dB";
        } else if (key == "q") {
            if (!value(q, qText)) return r;
        } else if (key == "bw") {
            if (i + 1 < w.size() && Lower(w[i + 1]) == "oct") ++i;
            if (!value(bw, unused)) return r;
        } else {
            r.error = where + ": unexpected \"" + w[i] + "\" (expected Fc, Gain, Q or BW Oct)";
            return r;
        }
    }
    if (!fc || !gain || (!q && !bw)) {
        r.error = where + ": a PK filter needs Fc, Gain and Q";
        return r;
    }
    if (!q) {
        // Bandwidth in octaves to Q.
        if (*bw <= 0.0 || *bw > 20.0) {
            r.error = where + ": bandwidth " + Show(*bw) + " octaves is out of range";
            return r;
        }
        const double p = std::pow(2.0, *bw);
        q = std::sqrt(p) / (p - 1.0);
        qText = Show(*q) + " (from BW " + Show(*bw) + " Oct)";
    }
    // A frequency beyond the bands is a filter for something else (a cut
    // for the main speakers, a rumble filter): moved, it would change the
    // sound where it was not meant to, so only --clamp moves it.
    const long hz = std::lround(std::clamp(*fc, -1.0e6, 1.0e6));
    if (hz < kFrequencyRange.min || hz > kFrequencyRange.max) {
        const int nearer = hz < kFrequencyRange.min ? kFrequencyRange.min : kFrequencyRange.max;
        const std::string outside = where + ": Fc " + fcText + " lies outside " + std::to_string(kFrequencyRange.min) +
                                    ".." + std::to_string(kFrequencyRange.max) + " Hz, where the unit's bands are";
        if (!clamp) {
            r.error = outside + " (--clamp moves it to " + ShowHz(nearer) + ")";
            return r;
        }
        notes.push_back(outside + "; moved to " + ShowHz(nearer));
    }
    r.isFilter = true;
    r.band.frequency = static_cast<std::int16_t>(std::clamp<long>(hz, kFrequencyRange.min, kFrequencyRange.max));
    if (hz >= kFrequencyRange.min && hz <= kFrequencyRange.max && std::fabs(*fc - static_cast<double>(hz)) > 1e-6)
        notes.push_back(where + ": Fc " + fcText + " rounded to " + ShowHz(r.band.frequency));
    r.band.q = static_cast<std::int16_t>(Fit(*q, 10.0, kQRange, where + ": Q", qText, ShowQ, "", notes));
    r.band.level =
        static_cast<std::int16_t>(Fit(*gain, 10.0, kLevelRange, where + ": Gain", gainText, ShowDb, " dB", notes));
    if (!ComesBack(r.band)) {
        // A level whose byte the line does not carry back (-0.2 dB is sent
        // as 0xFE, -12.9 dB as 0x7F): the next one towards 0 dB, as a fit
        // chooses it.
        const int level = r.band.level < 0 ? r.band.level + 1 : r.band.level - 1;
        notes.push_back(where + ": Gain " + ShowDb(r.band.level) +
                        " would not come back from the unit as it is; set to " + ShowDb(level));
        r.band.level = static_cast<std::int16_t>(level);
    }
    return r;
}

}  // namespace

std::string FormatFilterText(const EqSet& eq, FilterFormat format)
{
    std::string out;
    for (int b = 0; b < kBandCount; ++b) {
        out += format == FilterFormat::Numbered ? "Filter " + std::to_string(b + 1) + ":" : std::string("Filter:");
        out += " ON PK Fc " + std::to_string(eq.frequency[b]) + " Hz Gain " + Tenths(eq.level[b]) + " dB Q " +
               Tenths(eq.q[b]) + "0\n";
    }
    return out;
}

FilterImport ParseFilterText(std::string_view text, const EqSet& base, const FilterImportOptions& options)
{
    FilterImport result;
    result.eq = base;
    EqSet eq = base;
    std::vector<std::string> notes;
    int filters = 0;
    int lineNumber = 0;
    std::size_t pos = 0;
    auto fail = [&](std::string message) {
        result.error = std::move(message);
        result.eq = base;
        result.notes.clear();
        result.filterCount = 0;
        return result;
    };
    // "Channel:" sections: the channels named so far (in the order found,
    // "all" left out), and those the lines that follow are for (empty: all).
    std::vector<std::string> channels;
    std::vector<std::string> current;
    const std::string wanted = Lower(options.channel);
    bool wantedFound = false;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        const std::string where = "line " + std::to_string(lineNumber);
        if (line.size() > kMaxLineLength) return fail(where + ": the line is too long for a filter file");
        if (line.find('\0') != std::string_view::npos) return fail(where + ": not text (a zero byte)");
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (lineNumber == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);  // UTF-8 mark
        std::size_t i = 0;
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        const std::string lower = Lower(line.substr(i));
        if (lower.rfind("preamp", 0) == 0) {
            notes.push_back(where + ": the preamp setting is not imported (the unit has none)");
            continue;
        }
        if (lower.rfind("channel", 0) == 0) {
            std::size_t k = 7;
            while (k < lower.size() && std::isspace(static_cast<unsigned char>(lower[k]))) ++k;
            if (k >= lower.size() || lower[k] != ':') continue;  // some other word
            current.clear();
            for (const std::string& name : Words(line.substr(i + k + 1))) {
                if (Lower(name) == "all") {
                    current.clear();
                    break;
                }
                current.push_back(Lower(name));
                if (Lower(name) == wanted) wantedFound = true;
                if (std::none_of(channels.begin(), channels.end(),
                                 [&](const std::string& c) { return Lower(c) == Lower(name); }))
                    channels.push_back(name);
            }
            continue;
        }
        if (lower.rfind("filter", 0) != 0) continue;  // headers, comments, other commands
        std::size_t k = 6;
        while (k < lower.size() && std::isspace(static_cast<unsigned char>(lower[k]))) ++k;
        const std::size_t digits = k;
        while (k < lower.size() && std::isdigit(static_cast<unsigned char>(lower[k]))) ++k;
        const bool numbered = k > digits;
        while (k < lower.size() && std::isspace(static_cast<unsigned char>(lower[k]))) ++k;
        if (k >= lower.size() || lower[k] != ':') {
            if (numbered) return fail(where + ": expected \":\" after the filter number");
            continue;  // "Filter Settings file" and other headings
        }
        // A filter for other channels only is not read at all.
        if (!current.empty() && std::find(current.begin(), current.end(), wanted) == current.end()) continue;
        std::vector<std::string> lineNotes;
        LineResult r = ParseFilterBody(std::string(line.substr(i + k + 1)), where, options.clamp, lineNotes);
        if (!r.error.empty()) return fail(r.error);
        notes.insert(notes.end(), lineNotes.begin(), lineNotes.end());
        if (!r.isFilter) continue;
        if (filters == kBandCount) return fail(where + ": more than eight filters; the unit has eight EQ bands");
        eq.SetBand(filters, r.band);
        ++filters;
    }
    // Filters meant for several loudspeakers: one channel's are taken, and
    // which one must be said.
    auto channelList = [&] {
        std::string list;
        for (const std::string& c : channels) list += (list.empty() ? "" : ", ") + c;
        return list;
    };
    if (!channels.empty() && wanted.empty())
        return fail("the file has filters for the channels " + channelList() +
                    "; choose the one for the subwoofer with --channel NAME");
    if (!wanted.empty() && !channels.empty() && !wantedFound)
        return fail("no channel " + options.channel + " in the file (its channels: " + channelList() + ")");
    if (filters == 0)
        return fail("no peaking filter found (lines such as \"Filter 1: ON PK Fc 50 Hz Gain -3.0 dB Q 1.00\")");
    for (int b = filters; b < kBandCount; ++b) {
        if (eq.level[b] != 0)
            notes.push_back("band " + std::to_string(b + 1) + ": no filter for it; level set to 0.0 dB");
        eq.level[b] = 0;
    }
    result.eq = eq;
    result.filterCount = filters;
    result.notes = std::move(notes);
    return result;
}

}  // namespace cli
