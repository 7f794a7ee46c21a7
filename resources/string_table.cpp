#include "resources/string_table.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array kStrings = {
    StringEntry{101, "&About Korrivan..."},
    StringEntry{102, "                Save Settings?"},
    StringEntry{103, " - Korrivan QS VIZO (Connected)"},
    StringEntry{104, " - Korrivan QS VIZO (Disconnected)"},
    StringEntry{105, "Inactive"},
    StringEntry{106, "Active"},
    StringEntry{107, "12V Trigger"},
    StringEntry{108, "6 dB/Oct"},
    StringEntry{109, "12 dB/Oct"},
    StringEntry{110, "18 dB/Oct"},
    StringEntry{111, "24 dB/Oct"},
    StringEntry{112, "30 dB/Oct"},
    StringEntry{113, "36 dB/Oct"},
    StringEntry{114, "Setup"},
    StringEntry{115, "1 - Theater"},
    StringEntry{116, "2 - Rock"},
    StringEntry{117, "3 - Jazz"},
    StringEntry{118, "4 - Custom"},
    StringEntry{119, "5 - Games"},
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

const char* StringText(int id) {
    auto it = std::lower_bound(kStrings.begin(), kStrings.end(), id,
                               [](const StringEntry& e, int value) { return e.id < value; });
    return it != kStrings.end() && it->id == id ? it->text : "";
}
