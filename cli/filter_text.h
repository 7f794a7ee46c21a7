#pragma once
// A column's eight EQ bands as the filter text that room-measurement and
// system-wide equaliser tools exchange, and back:
//
//   Filter 1: ON PK Fc 50 Hz Gain -3.0 dB Q 1.00     (numbered form)
//   Filter: ON PK Fc 50 Hz Gain -3.0 dB Q 1.00       (unnumbered form)
//
// Reading accepts both forms, padded numbers ("Filter  1:"), blanks or tabs
// between the words, header and comment lines, disabled and empty filters
// and "Channel:" sections; it refuses filter types other than peaking, more
// than eight filters and frequencies the unit's bands cannot take.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "model/device_settings.h"

namespace cli {

enum class FilterFormat { Numbered, Unnumbered };

// The formats by the names `vizo eq export --format` takes; the first is the
// default. The command's usage, help and messages are made from this table.
struct FilterFormatName {
    std::string_view name;
    FilterFormat format;
    std::string_view lines;  // what its lines look like, for the help
};
inline constexpr std::array<FilterFormatName, 2> kFilterFormats = {{
    {"rew", FilterFormat::Numbered, "numbered lines, \"Filter 1: ON PK Fc 50 Hz Gain -3.0 dB Q 1.00\""},
    {"apo", FilterFormat::Unnumbered, "unnumbered lines, \"Filter: ON PK Fc 50 Hz Gain -3.0 dB Q 1.00\""},
}};

// The eight bands, one line each, "\n" line ends.
std::string FormatFilterText(const EqSet& eq, FilterFormat format);

struct FilterImport {
    EqSet eq;                        // the bands after the import
    int filterCount = 0;             // peaking filters taken from the text
    std::vector<std::string> notes;  // every value changed to fit the unit, and bands left unused
    std::string error;               // "line 7: ..."; empty when the text was taken
};

struct FilterImportOptions {
    // Move a filter whose frequency lies outside the bands' 15..127 Hz to
    // the nearer end (saying so) instead of refusing the text.
    bool clamp = false;
    // With "Channel:" lines in the text (as system-wide equalisers write
    // them), the channel whose filters are taken; the text is refused
    // without it, naming the channels it has.
    std::string channel;
};

// Reads up to eight peaking filters into bands 1.. in the order of the text.
// Frequencies are rounded to whole Hz and must lie within 15..127 Hz; Q and
// level are rounded to values the unit gives back unchanged (Q 0.1..12.7,
// -13.0..+6.0 dB in tenths, never -0.2 or -12.9 dB, which move a tenth
// towards 0). Every change is noted. OFF filters of any type are skipped.
// Bands without a filter keep their frequency and Q and get a level of
// 0 dB. `base` gives those bands. On error, eq is base unchanged.
FilterImport ParseFilterText(std::string_view text, const EqSet& base, const FilterImportOptions& options = {});

}  // namespace cli
