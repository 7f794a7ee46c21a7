#pragma once
// Every value of a settings record as a list of named places, in the order
// the presets dialog lays them out, with the texts and units the window
// shows. The table printer, the diff and the write check all walk this list.

#include <cstdint>
#include <string>
#include <vector>

#include "model/device_settings.h"
#include "model/settings_field.h"

namespace cli {

// The record's fields as the model names them.
using Field = SettingsField;

struct FieldPlace {
    Field field = Field::Volume;
    int column = -1;  // 0..5; -1 for a device-wide value
    int band = -1;    // 0..7 for band fields
    friend bool operator==(const FieldPlace&, const FieldPlace&) = default;
};

struct FieldValue {
    FieldPlace place;
    std::int64_t value = 0;
};

// The per-column rows in the presets dialog's order.
inline constexpr Field kColumnFields[] = {
    Field::Volume, Field::LowPassFrequency, Field::LowPassSlope,     Field::SubsonicFrequency, Field::SubsonicSlope,
    Field::Phase,  Field::Polarity,         Field::ContourFrequency, Field::ContourLevel,      Field::TheaterMusic,
};

// All values: for each column its rows and then its eight bands (frequency,
// Q, level), then the device-wide values. File-only fileHeaderValue last.
std::vector<FieldValue> AllFields(const DeviceSettings& settings);
std::int64_t ValueAt(const DeviceSettings& settings, const FieldPlace& place);
// False only for fileHeaderValue, which the device block does not carry.
bool CarriedByDevice(Field field);

// "Low Pass Crossover Frequency", "EQ band 3 Q", "Auto On", ...
std::string FieldName(const FieldPlace& place);
// The column name and the field: "2 - Rock, EQ band 3 Q"; device-wide
// values by their name alone.
std::string PlaceName(const FieldPlace& place);
// The value as the window shows it, without a unit: "--", "18 dB/Oct", "-0.2", "1.0", "+".
std::string CellText(Field field, std::int64_t value);
// The same with its unit: "80 Hz", "-0.2 dB", "Q 1.0", "45 degrees", "30 %".
std::string DisplayValue(Field field, std::int64_t value);
// A value in tenths as a decimal with one place: -2 gives "-0.2".
std::string Tenths(std::int64_t value);

// The values the window's controls offer for a field, in stored units; a
// value outside them may still be one the unit holds. False for the values
// the window never edits (the carried values, the file header value).
struct FieldRange {
    std::int64_t min = 0, max = 0, step = 1;
};
bool WindowRange(Field field, FieldRange& range);
// "20..120 Hz", "0..180 degrees in steps of 15", "Q 0.1..20.0".
std::string RangeText(Field field, const FieldRange& range);

}  // namespace cli
