#pragma once
// A column's eight EQ bands as the filter text that room-measurement and
// system-wide equaliser tools exchange, and back. Two layouts are written:
//
//   rew: the measurement program's filter export: its header lines, then
//        numbered lines padded to its columns, the frequency at its
//        resolution, the gain in hundredths and Q to three places
//          Filter  1: ON  PK       Fc   50.00 Hz  Gain  -3.00 dB  Q  1.000
//   apo: the equaliser's configuration: a "Preamp:" line that keeps the
//        filters from clipping, then unnumbered lines
//          Preamp: -6.0 dB
//          Filter: ON PK Fc 50 Hz Gain -3.0 dB Q 1.00
//
// Reading accepts both and what either program writes: numbered or not,
// padded numbers ("Filter  1:"), blanks or tabs between the words, any
// case, decimal commas, header and comment lines, disabled and empty
// filters, "Preamp:" lines and "Channel:" sections, and names every command
// of the equaliser it does not apply; it refuses filter types other than
// peaking, more than eight filters, frequencies the unit's bands cannot
// take, and "If:" blocks unless told how to take them.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "model/device_settings.h"

namespace cli {

enum class FilterFormat { Rew, Apo };

// The formats by the names `vizo eq export --format` takes; the first is the
// default. The command's usage, help and messages are made from this table.
struct FilterFormatName {
    std::string_view name;
    FilterFormat format;
    std::string_view lines;  // what its lines look like, for the help (whole sentences)
};
inline constexpr std::array<FilterFormatName, 2> kFilterFormats = {{
    {"rew", FilterFormat::Rew,
     "the measurement program's filter export: its header\n"
     "lines (\"Filter Settings file\", \"Equaliser: Generic\", ...) and numbered lines padded\n"
     "to its columns, \"Filter  1: ON  PK       Fc   50.00 Hz  Gain  -3.00 dB  Q  1.000\"."},
    {"apo", FilterFormat::Apo,
     "the system-wide equaliser's configuration: \"Preamp: -6.0 dB\" and unnumbered lines,\n"
     "\"Filter: ON PK Fc 50 Hz Gain -3.0 dB Q 1.00\". The preamp is minus the highest gain of\n"
     "the bands' combined response (not the largest band level: boosts that overlap add\n"
     "up), rounded up to a tenth, so that the equaliser never clips; 0.0 dB when nothing\n"
     "rises above 0 dB."},
}};
// The formats' names joined: "rew|apo", "rew or apo".
std::string FilterFormatNames(std::string_view separator);
// Each format's name and lines, the first as the default, for the help.
std::string FilterFormatsHelp();

// The eight bands, one line each after the format's header, "\n" line ends.
// The text depends on the bands alone (no date, no file or column name), so
// that export, import and export again give the same bytes, whichever
// column the filters went into.
std::string FormatFilterText(const EqSet& eq, FilterFormat format);

// The highest gain (dB) of the bands' combined response at any frequency:
// the eight peaking filters in cascade as a system-wide equaliser runs them,
// each the bilinear transform of the analog peaking shape at its sample
// rate. At a rate fs a band's response is then the analog shape with its
// centre and the frequency prewarped (f -> fs/pi tan(pi f/fs)), so the peak
// is taken for the analog shapes (fs without end) and for 44.1 kHz, the
// lowest rate such equalisers run at; for bands below 200 Hz the two differ
// by less than a thousandth of a dB. Never
// below 0 dB, which the response tends to far from the bands. Bands with a Q
// or a frequency of 0 or below (and, at 44.1 kHz, above half the rate) have
// no shape and count as flat.
double CombinedPeakDb(const EqSet& eq);

// The apo "Preamp:" level in tenths of a dB: minus CombinedPeakDb rounded
// up to a tenth, so that the filters after it never rise above 0 dB; 0 when
// no band boosts. Not the largest band level: boosts that overlap add up,
// and a boost inside a cut rises less.
int PreampTenths(const EqSet& eq);

struct FilterImport {
    EqSet eq;                        // the bands after the import
    int filterCount = 0;             // peaking filters taken from the text
    std::vector<std::string> notes;  // every value changed to fit the unit, and bands left unused
    std::string error;               // "line 7: ..."; empty when the text was taken
};

// What an "If:" block of the text is taken as: refused (the default: its
// filters apply only when a condition holds, which the unit cannot check),
// its lines left out, or its first branch taken as if the condition held
// (the lines after "ElseIf:" and "Else:" left out).
enum class IfBlocks { Refuse, Skip, First };

struct FilterImportOptions {
    // Move a filter whose frequency lies outside the bands' 15..127 Hz to
    // the nearer end (saying so) instead of refusing the text.
    bool clamp = false;
    // With "Channel:" lines in the text (as system-wide equalisers write
    // them), the channel whose filters are taken; the text is refused
    // without it, naming the channels it has.
    std::string channel;
    IfBlocks ifBlocks = IfBlocks::Refuse;
};

// Reads up to eight peaking filters into bands 1.. in the order of the text.
// "Preamp:" levels (summed, as the equaliser does) are not imported: the
// unit has no preamp. When they add up to the headroom of the filters taken
// (-PreampTenths, as apo export writes it) that loses nothing and is not
// noted; any other preamp is noted, as are the equaliser's commands that
// are not applied: those that would carry more EQ (Include:, GraphicEQ:,
// IIR:, Convolution:) and those that route, delay or select (Delay:, Copy:,
// Device:, Stage:, Eval:, ...). An "If:" block is taken as options.ifBlocks
// says; without it, the text is refused.
// Frequencies are rounded to whole Hz and must lie within 15..127 Hz; Q and
// level are rounded to values the unit gives back unchanged (Q 0.1..12.7,
// -13.0..+6.0 dB in tenths, never -0.2 or -12.9 dB, which move a tenth
// towards 0). Every change is noted. OFF filters of any type are skipped.
// Bands without a filter keep their frequency and Q and get a level of
// 0 dB. `base` gives those bands. On error, eq is base unchanged.
FilterImport ParseFilterText(std::string_view text, const EqSet& base, const FilterImportOptions& options = {});

}  // namespace cli
