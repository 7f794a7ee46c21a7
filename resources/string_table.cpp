#include "resources/string_table.h"

#include "model/settings_field.h"
#include "model/value_tables.h"

#include <algorithm>
#include <array>

namespace {

constexpr const char* Label(SettingsField field) { return FieldInfoOf(field).label.data(); }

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
    // The settings' labels are the field table's own.
    StringEntry{120, Label(SettingsField::Volume)},
    StringEntry{121, Label(SettingsField::LowPassFrequency)},
    StringEntry{122, Label(SettingsField::LowPassSlope)},
    StringEntry{123, Label(SettingsField::SubsonicFrequency)},
    StringEntry{124, Label(SettingsField::SubsonicSlope)},
    StringEntry{125, Label(SettingsField::Phase)},
    StringEntry{126, Label(SettingsField::Polarity)},
    StringEntry{127, Label(SettingsField::ContourFrequency)},
    StringEntry{128, Label(SettingsField::ContourLevel)},
    StringEntry{129, Label(SettingsField::TheaterMusic)},
    StringEntry{130, Label(SettingsField::AutoOn)},
    StringEntry{131, "Next"},
    // The status texts are the device status table's own.
    StringEntry{132, kStatusCodeTexts[0].data()},
    StringEntry{133, kStatusCodeTexts[1].data()},
    StringEntry{134, kStatusCodeTexts[2].data()},
    StringEntry{135, kStatusCodeTexts[3].data()},
    StringEntry{136, kStatusCodeTexts[4].data()},
    StringEntry{137, kStatusCodeTexts[5].data()},
    StringEntry{138, kStatusCodeTexts[6].data()},
    StringEntry{139, kStatusCodeTexts[7].data()},
    StringEntry{140, kStatusCodeTexts[8].data()},
    StringEntry{141, kStatusCodeTexts[9].data()},
    StringEntry{142, kUnknownStatusText.data()},
    StringEntry{143, "Trying to auto connect ..."},
    StringEntry{144, "Connected, Not Synced"},
    StringEntry{145, "Disconnected"},
    StringEntry{146, "Settings To Load"},
    StringEntry{147, "Settings to Save"},
    StringEntry{148, "Mute"},
    StringEntry{149, "Unmute"},
    StringEntry{150, "Are you sure you want to restore Factory Defaults?"},
    StringEntry{151, kSelfEqStatusText.data()},
    StringEntry{152, "Connection Failed!"},
    StringEntry{1153, Label(SettingsField::NightMode)},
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
