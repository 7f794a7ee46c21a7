#pragma once
// Field-by-field comparison of two settings records, and the check of which
// values the unit cannot carry (one byte per value on the line).

#include "model/device_settings.h"
#include "model/field_text.h"
#include "model/settings_field.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// One value that differs between two records (or, for the unit's check,
// the value and what the unit would give back for it).
struct FieldChange {
    FieldPlace place;
    std::int64_t before = 0;
    std::int64_t after = 0;
    friend bool operator==(const FieldChange&, const FieldChange&) = default;
};

// Every value that differs from before to after, in ForEachSettingsPlace
// order (model and serial are no values). With deviceOnly, only the values
// that the unit's settings block carries (not the file's header value).
std::vector<FieldChange> DiffSettings(const DeviceSettings& before, const DeviceSettings& after,
                                      bool deviceOnly = false);
// Puts the changes' after values (forward) or before values into s.
void ApplyChanges(DeviceSettings& s, std::span<const FieldChange> changes, bool forward);

// The settings as the unit gives them back after a write and a read: every
// value the block carries through its byte and back, as ValueThroughByte
// has it (the file's header value, model and serial stay).
DeviceSettings ThroughTheLine(const DeviceSettings& settings);

// The values that would not come back unchanged after a write and a read:
// each through its byte on the line and back into the record, which keeps
// 16 bits of it (32 for carriedValue2); a value holds when those bits come
// back unchanged (a volume of 65480 goes out as 0xC8, which reads as -56,
// held as 65480 again). In each entry, before is the value and after what
// the unit gives back for it. Nothing may be saved in the
// unit that it does not give back as it was written.
std::vector<FieldChange> UncarriedValues(const DeviceSettings& settings);

// The values the unit gives back unchanged but that lie outside what the
// window's controls offer (before and after are the value). A unit may hold
// such values, so they are only warned about.
std::vector<FieldChange> ValuesOutsideWindowRanges(const DeviceSettings& settings);

// "2 - Rock, EQ band 3 Q: Q 15.0 -> Q -10.6"
std::string DescribeDifference(const FieldChange& d, const std::string& arrow = " -> ");
