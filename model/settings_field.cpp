#include "model/settings_field.h"

#include <type_traits>

namespace {

// Calls visit with the member at a place, const or not as the record is.
template <typename Settings, typename Visit>
decltype(auto) VisitField(Settings& s, SettingsField field, int c, int b, Visit&& visit)
{
    switch (field) {
    case SettingsField::Volume: return visit(s.volume[c]);
    case SettingsField::LowPassFrequency: return visit(s.lowPassFrequency[c]);
    case SettingsField::LowPassSlope: return visit(s.lowPassSlope[c]);
    case SettingsField::SubsonicFrequency: return visit(s.subsonicFrequency[c]);
    case SettingsField::SubsonicSlope: return visit(s.subsonicSlope[c]);
    case SettingsField::Phase: return visit(s.phase[c]);
    case SettingsField::Polarity: return visit(s.polarity[c]);
    case SettingsField::ContourFrequency: return visit(s.contourFrequency[c]);
    case SettingsField::ContourLevel: return visit(s.contourLevel[c]);
    case SettingsField::TheaterMusic: return visit(s.theaterMusic[c]);
    case SettingsField::BandFrequency: return visit(s.eq[c].frequency[b]);
    case SettingsField::BandQ: return visit(s.eq[c].q[b]);
    case SettingsField::BandLevel: return visit(s.eq[c].level[b]);
    case SettingsField::AutoOn: return visit(s.autoOn);
    case SettingsField::NightMode: return visit(s.nightMode);
    case SettingsField::CarriedValue1: return visit(s.carriedValue1);
    case SettingsField::CarriedValue2: return visit(s.carriedValue2);
    case SettingsField::FileHeaderValue: return visit(s.fileHeaderValue);
    }
    // Not a field: the first one stands in, as a switch must end somewhere.
    return visit(s.volume[c]);
}

}  // namespace

std::int64_t ReadSettingsField(const DeviceSettings& s, SettingsField field, int column, int band)
{
    return VisitField(s, field, column, band, [](const auto& member) { return std::int64_t{member}; });
}

void WriteSettingsField(DeviceSettings& s, SettingsField field, int column, int band, std::int64_t value)
{
    VisitField(s, field, column, band, [value](auto& member) {
        using Member = std::remove_reference_t<decltype(member)>;
        using Unsigned = std::make_unsigned_t<Member>;
        member = static_cast<Member>(static_cast<Unsigned>(value));
    });
}
