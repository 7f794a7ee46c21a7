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

// The settings as the unit gives them back after a write and a read: they
// go through the same encoder and decoder as on the line (one byte per
// value, a byte 0xFE read as 0x24).
DeviceSettings ThroughTheLine(const DeviceSettings& settings);

// The values that would not come back unchanged after a write and a read:
// each through its byte on the line and back, compared before the record
// cuts it to 16 bits. In each entry, a is the value and b what the unit
// would give back. This is the one test of what the unit can hold: nothing
// may be saved in it that it does not give back as it was written.
std::vector<FieldDifference> UncarriedValues(const DeviceSettings& settings);

// The values the unit gives back unchanged but that lie outside what the
// window's controls offer (a is the value). A unit may hold such values, so
// they are only warned about.
std::vector<FieldDifference> ValuesOutsideWindowRanges(const DeviceSettings& settings);

// "2 - Rock, EQ band 3 Q: Q 15.0 -> Q -10.6"
std::string DescribeDifference(const FieldDifference& d, const std::string& arrow = " -> ");

}  // namespace cli
