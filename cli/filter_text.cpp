#include "cli/filter_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "model/field_text.h"
#include "model/settings_field.h"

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

// Whether the unit gives the band back as it was written (as a preset
// column's band: the model's one test, field by field).
bool ComesBack(const EqBand& band)
{
    return ValueThroughByte(SettingsField::BandFrequency, 1, band.frequency) == band.frequency &&
           ValueThroughByte(SettingsField::BandQ, 1, band.q) == band.q &&
           ValueThroughByte(SettingsField::BandLevel, 1, band.level) == band.level;
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

std::string ShowHz(int v) { return std::to_string(v) + " Hz"; }
std::string ShowQ(int v) { return Tenths(v); }
std::string ShowDb(int v) { return Tenths(v) + " dB"; }

// Where the parameters of "Command:" begin in a lowered line (blanks
// allowed before the colon); npos when the line is not that command.
std::size_t AfterCommand(const std::string& lower, std::string_view command)
{
    if (lower.rfind(command, 0) != 0) return std::string::npos;
    std::size_t k = command.size();
    while (k < lower.size() && std::isspace(static_cast<unsigned char>(lower[k]))) ++k;
    return k < lower.size() && lower[k] == ':' ? k + 1 : std::string::npos;
}

// The equaliser's commands that vizo does not apply: those that carry EQ
// of their own, which the unit's bands cannot take, and those that route,
// delay or select what the filters apply to. Skipped, but never in
// silence: the import would otherwise pass for the whole configuration.
struct OtherEqCommand {
    std::string_view lowered;  // the command's name in lower case
    std::string_view note;
};
constexpr std::array<OtherEqCommand, 11> kOtherEqCommands = {{
    {"include", "the filters of an Include: file are not imported (import that file itself)"},
    {"graphiceq", "a GraphicEQ: curve is not imported (only peaking filters are)"},
    {"iir", "an IIR: filter is not imported (only peaking filters are)"},
    {"convolution", "a Convolution: filter is not imported (only peaking filters are)"},
    {"delay", "a Delay: line is not applied (the unit's EQ takes peaking filters only)"},
    {"copy", "a Copy: line is not applied (the unit mixes no channels)"},
    {"device", "a Device: line is not applied: the filters are taken whatever device it names"},
    {"stage", "a Stage: line is not applied: the filters are taken whatever stage it names"},
    {"eval", "an Eval: line is not applied (its values are not worked out)"},
    {"loadplugin", "a LoadPlugin: line is not applied (only peaking filters are imported)"},
    {"vstplugin", "a VSTPlugin: line is not applied (only peaking filters are imported)"},
}};

// "If:" blocks: the lines between "If:" and "EndIf:" apply only when a
// condition holds ("ElseIf:" and "Else:" begin the other branches).
struct OpenBlock {
    std::string where;  // of its "If:" line
    int branch = 0;     // 0 for the lines after "If:", then one more for each "ElseIf:" and "Else:"
};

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

// A "Preamp:" level given in the text, kept until the filters are known.
struct PreampLine {
    std::size_t noteAt;  // where its note goes among the others
    std::string where;
    std::string given;  // as written, with its unit
    double db;
};

}  // namespace

std::string FilterFormatNames(std::string_view separator)
{
    std::string names;
    for (const FilterFormatName& f : kFilterFormats)
        names += (names.empty() ? "" : std::string(separator)) + std::string(f.name);
    return names;
}

std::string FilterFormatsHelp()
{
    std::string help;
    for (std::size_t i = 0; i < kFilterFormats.size(); ++i)
        help += std::string(kFilterFormats[i].name) + (i == 0 ? " (the default): " : ": ") +
                std::string(kFilterFormats[i].lines) + "\n";
    return help;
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
    // The "Preamp:" lines for the channel taken; their levels add up.
    std::vector<PreampLine> preamps;
    double preampDb = 0.0;
    std::vector<OpenBlock> blocks;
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
        // A condition decides whether the lines of a block apply, which the
        // unit cannot: the block is refused unless the options say how to
        // take it.
        if (const std::size_t k = AfterCommand(lower, "if"); k != std::string::npos) {
            const std::string condition(Trimmed(line.substr(i + k)));
            if (options.ifBlocks == IfBlocks::Refuse)
                return fail(where + ": an If: block (\"" + condition +
                            "\") makes its filters depend on a condition; --if-blocks skip leaves its lines out, "
                            "--if-blocks first takes its first branch as if the condition held");
            // Said for the blocks whose lines would have been read.
            if (options.ifBlocks == IfBlocks::Skip
                    ? blocks.empty()
                    : std::all_of(blocks.begin(), blocks.end(), [](const OpenBlock& b) { return b.branch == 0; }))
                notes.push_back(where + ": " +
                                (options.ifBlocks == IfBlocks::Skip
                                     ? std::string("the If: block's lines are left out (--if-blocks skip)")
                                     : "the If: block's first branch is taken as if \"" + condition +
                                           "\" held (--if-blocks first)"));
            blocks.push_back({where, 0});
            continue;
        }
        if (AfterCommand(lower, "elseif") != std::string::npos || AfterCommand(lower, "else") != std::string::npos) {
            if (blocks.empty()) return fail(where + ": " + std::string(Trimmed(line.substr(i))) + " without If:");
            ++blocks.back().branch;
            continue;
        }
        if (AfterCommand(lower, "endif") != std::string::npos) {
            if (blocks.empty()) return fail(where + ": EndIf: without If:");
            blocks.pop_back();
            continue;
        }
        // The lines of a block left out (all with skip, the other branches
        // with first) are not read at all.
        if (!blocks.empty() && (options.ifBlocks == IfBlocks::Skip ||
                                std::any_of(blocks.begin(), blocks.end(), [](const OpenBlock& b) { return b.branch; })))
            continue;
        // Lines before the first "Channel:" and after "Channel: all" are
        // for every channel.
        const bool forWanted = current.empty() || std::find(current.begin(), current.end(), wanted) != current.end();
        if (const std::size_t k = AfterCommand(lower, "preamp"); k != std::string::npos) {
            if (!forWanted) continue;
            const std::vector<std::string> w = Words(line.substr(i + k));
            std::optional<double> db;
            if (!w.empty() && w.size() <= 2 && (w.size() == 1 || Lower(w[1]) == "db")) db = Number(w[0]);
            if (!db) {
                notes.push_back(where + ": a Preamp line without a level in dB; not imported");
                continue;
            }
            preamps.push_back({notes.size(), where, w[0] + " dB", *db});
            preampDb += *db;
            continue;
        }
        if (const auto other = std::find_if(
                kOtherEqCommands.begin(), kOtherEqCommands.end(),
                [&](const OtherEqCommand& c) { return AfterCommand(lower, c.lowered) != std::string::npos; });
            other != kOtherEqCommands.end()) {
            if (forWanted) notes.push_back(where + ": " + std::string(other->note));
            continue;
        }
        if (const std::size_t k = AfterCommand(lower, "channel"); k != std::string::npos) {
            current.clear();
            for (const std::string& name : Words(line.substr(i + k))) {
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
        if (!forWanted) continue;
        std::vector<std::string> lineNotes;
        LineResult r = ParseFilterBody(std::string(line.substr(i + k + 1)), where, options.clamp, lineNotes);
        if (!r.error.empty()) return fail(r.error);
        notes.insert(notes.end(), lineNotes.begin(), lineNotes.end());
        if (!r.isFilter) continue;
        if (filters == kBandCount) return fail(where + ": more than eight filters; the unit has eight EQ bands");
        eq.SetBand(filters, r.band);
        ++filters;
    }
    if (!blocks.empty()) return fail(blocks.back().where + ": an If: block without EndIf:");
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
    // A preamp that only keeps these filters from clipping (as apo export
    // writes it) loses nothing when left out; any other changes the level,
    // and that is said where the line stood.
    if (!preamps.empty() && std::lround(std::clamp(preampDb, -1.0e6, 1.0e6) * 10.0) != PreampTenths(eq)) {
        for (auto p = preamps.rbegin(); p != preamps.rend(); ++p)
            notes.insert(notes.begin() + static_cast<std::ptrdiff_t>(p->noteAt),
                         p->where + ": Preamp " + p->given +
                             " is not imported (the unit has none; its volume sets the level)");
    }
    result.eq = eq;
    result.filterCount = filters;
    result.notes = std::move(notes);
    return result;
}

}  // namespace cli
