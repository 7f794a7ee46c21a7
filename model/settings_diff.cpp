#include "model/settings_diff.h"

#include <algorithm>

std::vector<FieldChange> DiffSettings(const DeviceSettings& before, const DeviceSettings& after, bool deviceOnly)
{
    std::vector<FieldChange> out;
    ForEachSettingsPlace([&](const FieldPlace& place) {
        if (deviceOnly && !CarriedByDevice(place.field)) return;
        const std::int64_t was = ReadSettingsField(before, place);
        const std::int64_t is = ReadSettingsField(after, place);
        if (was != is) out.push_back({place, was, is});
    });
    return out;
}

void ApplyChanges(DeviceSettings& s, std::span<const FieldChange> changes, bool forward)
{
    for (const FieldChange& change : changes)
        WriteSettingsField(s, change.place, forward ? change.after : change.before);
}

DeviceSettings ThroughTheLine(const DeviceSettings& settings)
{
    DeviceSettings back = settings;
    ForEachSettingsPlace([&](const FieldPlace& place) {
        if (!CarriedByDevice(place.field)) return;
        const int column = place.column < 0 ? 0 : place.column;
        WriteSettingsField(back, place, ValueThroughByte(place.field, column, ReadSettingsField(settings, place)));
    });
    return back;
}

std::vector<FieldChange> UncarriedValues(const DeviceSettings& settings)
{
    // A value holds when the record gives it back unchanged: the unit's
    // byte, read back, is stored as the record stores every value (16
    // bits, 32 for the second carried value). So a volume byte 0xC8, which
    // reads as -56, is held as 65480 and goes out as 0xC8 again: whatever
    // was read from a unit writes back to it.
    const DeviceSettings back = ThroughTheLine(settings);
    std::vector<FieldChange> out;
    ForEachSettingsPlace([&](const FieldPlace& place) {
        if (!CarriedByDevice(place.field)) return;
        const std::int64_t value = ReadSettingsField(settings, place);
        if (ReadSettingsField(back, place) == value) return;
        out.push_back({place, value, ValueThroughByte(place.field, place.column < 0 ? 0 : place.column, value)});
    });
    return out;
}

std::vector<FieldChange> ValuesOutsideWindowRanges(const DeviceSettings& settings)
{
    const std::vector<FieldChange> uncarried = UncarriedValues(settings);
    std::vector<FieldChange> out;
    for (const FieldValue& f : AllFields(settings)) {
        FieldRange range;
        if (!WindowRange(f.place.field, range)) continue;
        if (std::any_of(uncarried.begin(), uncarried.end(), [&](const FieldChange& d) { return d.place == f.place; }))
            continue;
        // Values are compared as the window shows them: signed for levels,
        // the 16-bit word for the rest.
        const std::int64_t v = f.value;
        if (v < range.min || v > range.max || (v - range.min) % range.step != 0) out.push_back({f.place, v, v});
    }
    return out;
}

std::string DescribeDifference(const FieldChange& d, const std::string& arrow)
{
    return PlaceName(d.place) + ": " + DisplayValue(d.place.field, d.before) + arrow +
           DisplayValue(d.place.field, d.after);
}
