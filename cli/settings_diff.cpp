#include "cli/settings_diff.h"

#include "link/device_protocol.h"

#include <algorithm>

namespace cli {

std::vector<FieldDifference> DiffSettings(const DeviceSettings& a, const DeviceSettings& b, bool deviceOnly)
{
    const std::vector<FieldValue> fa = AllFields(a);
    const std::vector<FieldValue> fb = AllFields(b);
    std::vector<FieldDifference> out;
    for (std::size_t i = 0; i < fa.size() && i < fb.size(); ++i) {
        if (deviceOnly && !CarriedByDevice(fa[i].place.field)) continue;
        if (fa[i].value != fb[i].value) out.push_back({fa[i].place, fa[i].value, fb[i].value});
    }
    return out;
}

DeviceSettings ThroughTheLine(const DeviceSettings& settings)
{
    DeviceSettings back = settings;
    DecodeParameterBlock(EncodeParameterBlock(BlockTemplate{}, settings), back);
    return back;
}

std::vector<FieldDifference> UncarriedValues(const DeviceSettings& settings)
{
    // Value by value as the unit would give it back, before it is cut to
    // the record's 16 bits: a volume of 65535 goes out as 0xFF, which comes
    // back as -1, and only looks the same once stored as 16 bits again.
    std::vector<FieldDifference> out;
    for (const FieldValue& f : AllFields(settings)) {
        if (!CarriedByDevice(f.place.field)) continue;
        const int column = f.place.column < 0 ? 0 : f.place.column;
        const std::int64_t back = DecodeFieldByte(static_cast<std::uint8_t>(f.value & 0xFF), column, f.place.field);
        if (back != f.value) out.push_back({f.place, f.value, back});
    }
    return out;
}

std::vector<FieldDifference> ValuesOutsideWindowRanges(const DeviceSettings& settings)
{
    const std::vector<FieldDifference> uncarried = UncarriedValues(settings);
    std::vector<FieldDifference> out;
    for (const FieldValue& f : AllFields(settings)) {
        FieldRange range;
        if (!WindowRange(f.place.field, range)) continue;
        if (std::any_of(uncarried.begin(), uncarried.end(),
                        [&](const FieldDifference& d) { return d.place == f.place; }))
            continue;
        // Values are compared as the window shows them: signed for levels,
        // the 16-bit word for the rest.
        const std::int64_t v = f.value;
        if (v < range.min || v > range.max || (v - range.min) % range.step != 0) out.push_back({f.place, v, v});
    }
    return out;
}

std::string DescribeDifference(const FieldDifference& d, const std::string& arrow)
{
    return PlaceName(d.place) + ": " + DisplayValue(d.place.field, d.a) + arrow + DisplayValue(d.place.field, d.b);
}

}  // namespace cli
