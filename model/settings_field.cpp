/*
 * Maps a field name, column and band to the member of DeviceSettings or PresetSettings that holds
 * it, so every read and write passes through one switch. VisitColumnMembers gives the two member
 * pointers of a per-column field, and VisitField picks a member by the table's scope and then by
 * the field. Read and write wrap VisitField with a lambda that either widens the member to 64 bits
 * or stores the value's low bits through Store. FieldValueFromByte decodes a received byte by the
 * table's flags, and ValueThroughByte sends a value's low byte through that same decoding.
 */
#include "model/settings_field.h"

#include <type_traits>

namespace {

// Calls visit with the record's array and the column's member of a
// per-column field: the one place that maps a name to its members.
template <typename Visit> decltype(auto) VisitColumnMembers(SettingsField field, Visit&& visit)
{
    using D = DeviceSettings;
    using P = PresetSettings;
    // Every enumerator has a case and there is no default, so a missing-case warning, where
    // enabled, points at a field added to the enum but not here.
    switch (field) {
    case SettingsField::Volume: return visit(&D::volume, &P::volume);
    case SettingsField::LowPassFrequency: return visit(&D::lowPassFrequency, &P::lowPassFrequency);
    case SettingsField::LowPassSlope: return visit(&D::lowPassSlope, &P::lowPassSlope);
    case SettingsField::SubsonicFrequency: return visit(&D::subsonicFrequency, &P::subsonicFrequency);
    case SettingsField::SubsonicSlope: return visit(&D::subsonicSlope, &P::subsonicSlope);
    case SettingsField::Phase: return visit(&D::phase, &P::phase);
    case SettingsField::Polarity: return visit(&D::polarity, &P::polarity);
    case SettingsField::ContourFrequency: return visit(&D::contourFrequency, &P::contourFrequency);
    case SettingsField::ContourLevel: return visit(&D::contourLevel, &P::contourLevel);
    case SettingsField::TheaterMusic: return visit(&D::theaterMusic, &P::theaterMusic);
    case SettingsField::BandFrequency:
    case SettingsField::BandQ:
    case SettingsField::BandLevel:
    case SettingsField::AutoOn:
    case SettingsField::NightMode:
    case SettingsField::CarriedValue1:
    case SettingsField::CarriedValue2:
    case SettingsField::FileHeaderValue: break;
    }
    // Not a per-column field: the first one stands in, as a switch must end
    // somewhere.
    return visit(&D::volume, &P::volume);
}

// Calls visit with the member at a place, const or not as the record is.
template <typename Settings, typename Visit>
decltype(auto) VisitField(Settings& s, SettingsField field, int c, int b, Visit&& visit)
{
    switch (FieldInfoOf(field).scope) {
    case FieldScope::Column:
        // The DeviceSettings member is an array indexed by column, and the PresetSettings pointer
        // is ignored; decltype(auto) keeps the reference, so a write reaches the record.
        return VisitColumnMembers(field, [&](auto record, auto) -> decltype(auto) { return visit((s.*record)[c]); });
    case FieldScope::Band:
        switch (field) {
        // Band values sit in the column's eq entry, one array per quantity indexed by band.
        case SettingsField::BandQ: return visit(s.eq[c].q[b]);
        case SettingsField::BandLevel: return visit(s.eq[c].level[b]);
        case SettingsField::BandFrequency: break;
        case SettingsField::Volume:
        case SettingsField::LowPassFrequency:
        case SettingsField::LowPassSlope:
        case SettingsField::SubsonicFrequency:
        case SettingsField::SubsonicSlope:
        case SettingsField::Phase:
        case SettingsField::Polarity:
        case SettingsField::ContourFrequency:
        case SettingsField::ContourLevel:
        case SettingsField::TheaterMusic:
        case SettingsField::AutoOn:
        case SettingsField::NightMode:
        case SettingsField::CarriedValue1:
        case SettingsField::CarriedValue2:
        case SettingsField::FileHeaderValue: break;  // not a band field: the frequency stands in
        }
        return visit(s.eq[c].frequency[b]);
    case FieldScope::Device: break;
    }
    // Only device-wide fields get here: both switches above return for column and band scopes.
    switch (field) {
    case SettingsField::AutoOn: return visit(s.autoOn);
    case SettingsField::NightMode: return visit(s.nightMode);
    case SettingsField::CarriedValue1: return visit(s.carriedValue1);
    case SettingsField::CarriedValue2: return visit(s.carriedValue2);
    case SettingsField::FileHeaderValue: break;
    case SettingsField::Volume:
    case SettingsField::LowPassFrequency:
    case SettingsField::LowPassSlope:
    case SettingsField::SubsonicFrequency:
    case SettingsField::SubsonicSlope:
    case SettingsField::Phase:
    case SettingsField::Polarity:
    case SettingsField::ContourFrequency:
    case SettingsField::ContourLevel:
    case SettingsField::TheaterMusic:
    case SettingsField::BandFrequency:
    case SettingsField::BandQ:
    case SettingsField::BandLevel: break;  // not a device-wide field: the header value stands in
    }
    return visit(s.fileHeaderValue);
}

template <typename Member> void Store(Member& member, std::int64_t value)
{
    using Unsigned = std::make_unsigned_t<Member>;
    // The cast to the unsigned type wraps modulo 2^N, so for a 16-bit member both -56 and 65480
    // leave the same bits.
    member = static_cast<Member>(static_cast<Unsigned>(value));
}

}  // namespace

std::int64_t ReadSettingsField(const DeviceSettings& s, SettingsField field, int column, int band)
{
    // Brace initialization cannot narrow: a signed member is sign-extended and an unsigned one
    // zero-extended.
    return VisitField(s, field, column, band, [](const auto& member) { return std::int64_t{member}; });
}

std::int64_t ReadSettingsField(const DeviceSettings& s, const FieldPlace& place)
{
    // The -1 of a device-wide place becomes 0, and VisitField ignores both indexes for that scope.
    return ReadSettingsField(s, place.field, place.column < 0 ? 0 : place.column, place.band < 0 ? 0 : place.band);
}

void WriteSettingsField(DeviceSettings& s, SettingsField field, int column, int band, std::int64_t value)
{
    VisitField(s, field, column, band, [value](auto& member) { Store(member, value); });
}

void WriteSettingsField(DeviceSettings& s, const FieldPlace& place, std::int64_t value)
{
    WriteSettingsField(s, place.field, place.column < 0 ? 0 : place.column, place.band < 0 ? 0 : place.band, value);
}

std::int64_t ReadColumnField(const PresetSettings& p, SettingsField field)
{
    // The DeviceSettings pointer is ignored here; the PresetSettings member is read directly.
    return VisitColumnMembers(field, [&](auto, auto member) { return std::int64_t{p.*member}; });
}

void WriteColumnField(PresetSettings& p, SettingsField field, std::int64_t value)
{
    VisitColumnMembers(field, [&](auto, auto member) { Store(p.*member, value); });
}

std::int64_t FieldValueFromByte(SettingsField field, int column, std::uint8_t byte)
{
    // This runs before any extension, so 0xFE always reads as 0x24 (36) and never as -2.
    if (byte == 0xFE) byte = 0x24;
    const FieldInfo& f = FieldInfoOf(field);
    if (f.unsignedByte) return byte;
    // Column 0 is the Setup column. For the contour level, 0x7E reads as -130 in a preset's record
    // but as 126 in the Setup record, which has no minus130 flag.
    const BytePlace& place = column == 0 ? f.setupByte : f.presetByte;
    if (place.minus130 && byte == 0x7E) return -130;
    // Sign extension: 0xC8 reads as -56.
    return static_cast<std::int8_t>(byte);
}

std::int64_t ValueThroughByte(SettingsField field, int column, std::int64_t value)
{
    // Volume 65480 sends 0xC8 and comes back as -56. An unsigned-byte low-pass frequency of 200
    // comes back as 200, and 300 comes back as 44.
    return FieldValueFromByte(field, column, static_cast<std::uint8_t>(value & 0xFF));
}
