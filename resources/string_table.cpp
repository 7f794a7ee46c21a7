#include "resources/string_table.h"

#include "model/value_tables.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array kStrings = {
    StringEntry{101, "&About Korrivan..."},
    StringEntry{102, "                Save Settings?"},
    StringEntry{103, " - Korrivan QS VIZO (Connected)"},
    StringEntry{104, " - Korrivan QS VIZO (Disconnected)"},
    // The value tables' texts are the settings model's own.
    StringEntry{105, kAutoOnTexts[0].data()},
    StringEntry{106, kAutoOnTexts[1].data()},
    StringEntry{107, kAutoOnTexts[2].data()},
    StringEntry{108, kSlopeTexts[0].data()},
    StringEntry{109, kSlopeTexts[1].data()},
    StringEntry{110, kSlopeTexts[2].data()},
    StringEntry{111, kSlopeTexts[3].data()},
    StringEntry{112, kSlopeTexts[4].data()},
    StringEntry{113, kSlopeTexts[5].data()},
    StringEntry{114, kColumnNames[0].data()},
    StringEntry{115, kColumnNames[1].data()},
    StringEntry{116, kColumnNames[2].data()},
    StringEntry{117, kColumnNames[3].data()},
    StringEntry{118, kColumnNames[4].data()},
    StringEntry{119, kColumnNames[5].data()},
    StringEntry{120, "Volume"},
    StringEntry{121, "Low Pass Crossover Frequency"},
    StringEntry{122, "Low Pass Crossover Slope"},
    StringEntry{123, "Subsonic Frequency"},
    StringEntry{124, "Subsonic Slope"},
    StringEntry{125, "Phase"},
    StringEntry{126, "Polarity"},
    StringEntry{127, "Contour Frequency"},
    StringEntry{128, "Contour Level"},
    StringEntry{129, "Theater/Music"},
    StringEntry{130, "Auto On"},
    StringEntry{131, "Next"},
    StringEntry{132, "Syncing"},
    StringEntry{133, "Synced"},
    StringEntry{134, "Volume"},
    StringEntry{135, "Crossover"},
    StringEntry{136, "Slope"},
    StringEntry{137, "Phase"},
    StringEntry{138, "Auto EQ"},
    StringEntry{139, "Mic?"},
    StringEntry{140, "High Signal"},
    StringEntry{141, "Low Signal"},
    StringEntry{142, "Unknown"},
    StringEntry{143, "Trying to auto connect ..."},
    StringEntry{144, "Connected, Not Synced"},
    StringEntry{145, "Disconnected"},
    StringEntry{146, "Settings To Load"},
    StringEntry{147, "Settings to Save"},
    StringEntry{148, "Mute"},
    StringEntry{149, "Unmute"},
    StringEntry{150, "Are you sure you want to restore Factory Defaults?"},
    StringEntry{151, "Self EQ"},
    StringEntry{152, "Connection Failed!"},
    StringEntry{1153, "Night Mode %"},
    StringEntry{1154, "Invert"},
    StringEntry{1155, "Previous"},
};

static_assert(std::is_sorted(kStrings.begin(), kStrings.end(),
                             [](const StringEntry& a, const StringEntry& b) { return a.id < b.id; }));

}  // namespace

std::span<const StringEntry> StringTable() { return kStrings; }

const char* StringText(int id)
{
    auto it = std::lower_bound(kStrings.begin(), kStrings.end(), id,
                               [](const StringEntry& e, int value) { return e.id < value; });
    return it != kStrings.end() && it->id == id ? it->text : "";
}
