#pragma once
// A column's eight EQ bands as the filter text that room-measurement and
// system-wide equaliser tools exchange, and back:
//
//   Filter 1: ON PK Fc 50 Hz Gain -3.0 dB Q 1.00     (numbered form)
//   Filter: ON PK Fc 50 Hz Gain -3.0 dB Q 1.00       (unnumbered form)
//
// Reading accepts both forms, padded numbers ("Filter  1:"), header and
// comment lines, disabled and empty filters; it refuses filter types other
// than peaking and more than eight filters.

#include <string>
#include <string_view>
#include <vector>

#include "model/device_settings.h"

namespace cli {

enum class FilterFormat { Numbered, Unnumbered };

// The eight bands, one line each, "\n" line ends.
std::string FormatFilterText(const EqSet& eq, FilterFormat format);

struct FilterImport {
    EqSet eq;                        // the bands after the import
    int filterCount = 0;             // peaking filters taken from the text
    std::vector<std::string> notes;  // every value changed to fit the unit, and bands left unused
    std::string error;               // "line 7: ..."; empty when the text was taken
};

// Reads up to eight peaking filters into bands 1.. in the order of the text,
// rounded to the unit's steps (whole Hz, Q in tenths, level in tenths of a
// dB) and limited to the bands' ranges (20..120 Hz, Q 0.1..20.0,
// -13.0..+6.0 dB). Bands without a filter keep their frequency and Q and get
// a level of 0 dB. `base` gives those bands. On error, eq is base unchanged.
FilterImport ParseFilterText(std::string_view text, const EqSet& base);

}  // namespace cli
