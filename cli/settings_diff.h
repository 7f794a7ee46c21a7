#pragma once
// Field-by-field comparison of two settings records, and the check of which
// values the unit cannot carry (one byte per value on the line).

#include <cstdint>
#include <string>
#include <vector>

#include "cli/settings_fields.h"
#include "model/device_settings.h"

namespace cli {

struct FieldDifference {
    FieldPlace place;
    std::int64_t a = 0;
    std::int64_t b = 0;
};

// Every field whose value differs, in AllFields order. With deviceOnly, only
// the fields that the unit's settings block carries are compared (not the
// file's header value, nor the model and serial texts).
std::vector<FieldDifference> DiffSettings(const DeviceSettings& a, const DeviceSettings& b, bool deviceOnly);

// The values that would not come back unchanged after a write and a read:
// the settings go through the same encoder and decoder as on the line.
// In each entry, a is the value and b what the unit would give back.
std::vector<FieldDifference> UncarriedValues(const DeviceSettings& settings);

// "2 - Rock, EQ band 3 Q: Q 15.0 -> Q -10.6"
std::string DescribeDifference(const FieldDifference& d, const std::string& arrow = " -> ");

}  // namespace cli
