#pragma once
// The values of the record as people read them: the name of each place, and
// each value with the texts and units the window shows, as the field table
// gives them. The command-line tool's tables and diff, and the window's
// messages about values, all say it this way.

#include "model/device_settings.h"
#include "model/settings_field.h"

#include <cstdint>
#include <string>
#include <vector>

struct FieldValue {
    FieldPlace place;
    std::int64_t value = 0;
};

// All values, in ForEachSettingsPlace order.
std::vector<FieldValue> AllFields(const DeviceSettings& settings);

// "Low Pass Crossover Frequency", "EQ band 3 Q", "Auto On", ...
std::string FieldName(const FieldPlace& place);
// The column name and the field: "2 - Rock, EQ band 3 Q"; device-wide
// values by their name alone.
std::string PlaceName(const FieldPlace& place);
// The value as the window shows it, without a unit: "--", "18 dB/Oct", "-0.2", "1.0", "+".
std::string CellText(SettingsField field, std::int64_t value);
// The same with its unit: "80 Hz", "-0.2 dB", "Q 1.0", "45 degrees", "30 %".
std::string DisplayValue(SettingsField field, std::int64_t value);
// A value in tenths as a decimal with one place: -2 gives "-0.2".
std::string Tenths(std::int64_t value);

// The values the window's controls offer for a field, in stored units; a
// value outside them may still be one the unit holds. False for the values
// the window never edits (the carried values, the file header value).
struct FieldRange {
    std::int64_t min = 0, max = 0, step = 1;
};
bool WindowRange(SettingsField field, FieldRange& range);
// "20..120 Hz", "0..180 degrees in steps of 15", "Q 0.1..20.0".
std::string RangeText(SettingsField field, const FieldRange& range);
