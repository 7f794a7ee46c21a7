#include "cli/settings_diff.h"

#include "link/device_protocol.h"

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

std::vector<FieldDifference> UncarriedValues(const DeviceSettings& settings)
{
    DeviceSettings back = settings;
    DecodeParameterBlock(EncodeParameterBlock(BlockTemplate{}, settings), back);
    return DiffSettings(settings, back, true);
}

std::string DescribeDifference(const FieldDifference& d, const std::string& arrow)
{
    return PlaceName(d.place) + ": " + DisplayValue(d.place.field, d.a) + arrow + DisplayValue(d.place.field, d.b);
}

}  // namespace cli
