/*
 * Turns a settings record into a flat list of named places and renders each value as the presets
 * window shows it. AllFields walks each column's rows and bands, then the device-wide values, and
 * reads each one through ReadSettingsField. Callers that compare two such lists rely on this fixed
 * order. FieldName and PlaceName give the label, CellText the bare value and DisplayValue the
 * value with its unit, while WindowRange and RangeText give the bounds the window's controls
 * offer, in stored units.
 */
#include "cli/settings_fields.h"

#include <string_view>

#include "model/value_tables.h"
#include "resources/string_table.h"

namespace cli {

namespace {

std::string Label(int id) { return StringText(id); }

std::string OrCode(std::string_view text, std::int64_t value)
{
    // When the table gives no text for a value, the number is shown in its place: 9 gives "? (9)".
    if (!text.empty()) return std::string(text);
    return "? (" + std::to_string(value) + ")";
}

}  // namespace

std::vector<FieldValue> AllFields(const DeviceSettings& settings)
{
    std::vector<FieldValue> out;
    for (int c = 0; c < kColumnCount; ++c) {
        // Column rows keep band -1, so their place never equals a band field's place.
        for (Field f : kColumnFields) out.push_back({{f, c, -1}, ReadSettingsField(settings, f, c)});
        for (int b = 0; b < kBandCount; ++b) {
            for (Field f : {Field::BandFrequency, Field::BandQ, Field::BandLevel})
                out.push_back({{f, c, b}, ReadSettingsField(settings, f, c, b)});
        }
    }
    // Device-wide values are read with column 0, but their place keeps column -1, so PlaceName
    // shows them without a column name.
    for (Field f :
         {Field::AutoOn, Field::NightMode, Field::CarriedValue1, Field::CarriedValue2, Field::FileHeaderValue})
        out.push_back({{f, -1, -1}, ReadSettingsField(settings, f, 0)});
    return out;
}

std::int64_t ValueAt(const DeviceSettings& settings, const FieldPlace& place)
{
    // A -1 column or band reads as 0, the same index AllFields used when it listed the value.
    return ReadSettingsField(settings, place.field, place.column < 0 ? 0 : place.column,
                             place.band < 0 ? 0 : place.band);
}

bool CarriedByDevice(Field field) { return field != Field::FileHeaderValue; }

std::string FieldName(const FieldPlace& place)
{
    // Built for every field but used only by the three band cases.
    const std::string band = "EQ band " + std::to_string(place.band + 1);
    switch (place.field) {
    case Field::Volume: return Label(IDS_LABEL_VOLUME);
    case Field::LowPassFrequency: return Label(IDS_LABEL_LOWPASS_FREQ);
    case Field::LowPassSlope: return Label(IDS_LABEL_LOWPASS_SLOPE);
    case Field::SubsonicFrequency: return Label(IDS_LABEL_SUBSONIC_FREQ);
    case Field::SubsonicSlope: return Label(IDS_LABEL_SUBSONIC_SLOPE);
    case Field::Phase: return Label(IDS_LABEL_PHASE);
    case Field::Polarity: return Label(IDS_LABEL_POLARITY);
    case Field::ContourFrequency: return Label(IDS_LABEL_CONTOUR_FREQ);
    case Field::ContourLevel: return Label(IDS_LABEL_CONTOUR_LEVEL);
    case Field::TheaterMusic: return Label(IDS_LABEL_THEATER_MUSIC);
    case Field::BandFrequency: return band + " frequency";
    case Field::BandQ: return band + " Q";
    case Field::BandLevel: return band + " level";
    case Field::AutoOn: return Label(IDS_LABEL_AUTO_ON);
    case Field::NightMode: return Label(IDS_LABEL_NIGHT_MODE);
    case Field::CarriedValue1: return "carried value 1";
    case Field::CarriedValue2: return "carried value 2";
    case Field::FileHeaderValue: return "file header value";
    }
    // Reached only by a value outside the enum's cases, which gets an empty name.
    return {};
}

std::string PlaceName(const FieldPlace& place)
{
    if (place.column < 0) return FieldName(place);
    return std::string(ColumnName(place.column)) + ", " + FieldName(place);
}

std::string Tenths(std::int64_t value)
{
    const bool negative = value < 0;
    // Negating as unsigned keeps the most negative int64 from overflowing, since its magnitude
    // fits in uint64.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    // -2 gives magnitude 2 and "-0.2"; 135 gives "13.5".
    return (negative ? "-" : "") + std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10);
}

std::string CellText(Field field, std::int64_t value)
{
    // The value tables take an int.
    const int v = static_cast<int>(value);
    switch (field) {
    case Field::LowPassFrequency: return LowPassFrequencyText(v);
    case Field::LowPassSlope:
    case Field::SubsonicSlope: return OrCode(SlopeText(v), value);
    case Field::Polarity: return std::string(PolarityText(v));
    case Field::ContourLevel:
    case Field::BandQ:
    case Field::BandLevel: return Tenths(value);
    case Field::AutoOn: return OrCode(AutoOnText(v), value);
    default: return std::to_string(value);
    }
}

std::string DisplayValue(Field field, std::int64_t value)
{
    const std::string cell = CellText(field, value);
    switch (field) {
    // A "--" cell gets "(off)" in place of a unit.
    case Field::LowPassFrequency: return cell == "--" ? "-- (off)" : cell + " Hz";
    case Field::SubsonicFrequency:
    case Field::ContourFrequency:
    case Field::BandFrequency: return cell + " Hz";
    case Field::ContourLevel:
    case Field::BandLevel: return cell + " dB";
    case Field::BandQ: return "Q " + cell;
    case Field::Phase: return cell + " degrees";
    case Field::NightMode: return cell + " %";
    default: return cell;
    }
}

bool WindowRange(Field field, FieldRange& range)
{
    switch (field) {
    // Ranges are in stored units: levels and Q are in tenths, so {-130, 60} reads as -13.0..6.0 dB
    // and BandQ {1, 200} as Q 0.1..20.0. Step defaults to 1; only Phase takes 15.
    case Field::Volume: range = {0, 99}; return true;
    case Field::LowPassFrequency: range = {40, 200}; return true;
    case Field::LowPassSlope: range = {1, 6}; return true;
    case Field::SubsonicFrequency: range = {15, 35}; return true;
    case Field::SubsonicSlope: range = {1, 4}; return true;
    case Field::Phase: range = {0, 180, 15}; return true;
    case Field::Polarity: range = {0, 1}; return true;
    case Field::ContourFrequency: range = {15, 200}; return true;
    case Field::ContourLevel:
    case Field::BandLevel: range = {-130, 60}; return true;
    case Field::TheaterMusic: range = {1, 8}; return true;
    case Field::BandFrequency: range = {20, 120}; return true;
    case Field::BandQ: range = {1, 200}; return true;
    case Field::AutoOn: range = {0, 2}; return true;
    case Field::NightMode: range = {10, 100}; return true;
    // The carried values and the file header value have no window range, so callers skip them.
    default: return false;
    }
}

std::string RangeText(Field field, const FieldRange& range)
{
    std::string text;
    switch (field) {
    case Field::LowPassFrequency: text = std::to_string(range.min) + ".." + std::to_string(range.max) + " Hz"; break;
    case Field::LowPassSlope:
    case Field::SubsonicSlope:
    case Field::Polarity:
    // These fields have named values, so both ends are shown as their texts rather than as
    // numbers.
    case Field::AutoOn: text = CellText(field, range.min) + " to " + CellText(field, range.max); break;
    default: {
        // The unit's name once, after the upper end: "-13.0..6.0 dB", "Q 0.1..20.0".
        const std::string low = CellText(field, range.min);
        const std::string high = DisplayValue(field, range.max);
        // BandQ's unit comes before the number, so "Q " goes at the front once and the upper end
        // takes CellText rather than a second "Q".
        text = field == Field::BandQ ? "Q " + low + ".." + CellText(field, range.max) : low + ".." + high;
        break;
    }
    }
    // Phase {0, 180, 15} gives "0..180 degrees in steps of 15".
    if (range.step > 1) text += " in steps of " + std::to_string(range.step);
    return text;
}

}  // namespace cli
