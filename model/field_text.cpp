#include "model/field_text.h"

#include "model/value_tables.h"

#include <string_view>

namespace {

std::string OrCode(std::string_view text, std::int64_t value)
{
    if (!text.empty()) return std::string(text);
    return "? (" + std::to_string(value) + ")";
}

}  // namespace

std::vector<FieldValue> AllFields(const DeviceSettings& settings)
{
    std::vector<FieldValue> out;
    ForEachSettingsPlace([&](const FieldPlace& place) { out.push_back({place, ReadSettingsField(settings, place)}); });
    return out;
}

std::string FieldName(const FieldPlace& place)
{
    const FieldInfo& f = FieldInfoOf(place.field);
    if (f.scope == FieldScope::Band) return "EQ band " + std::to_string(place.band + 1) + " " + std::string(f.label);
    return std::string(f.label);
}

std::string PlaceName(const FieldPlace& place)
{
    if (place.column < 0) return FieldName(place);
    return std::string(ColumnName(place.column)) + ", " + FieldName(place);
}

std::string Tenths(std::int64_t value)
{
    const bool negative = value < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    return (negative ? "-" : "") + std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10);
}

std::string CellText(SettingsField field, std::int64_t value)
{
    const int v = static_cast<int>(value);
    switch (FieldInfoOf(field).text) {
    case FieldText::LowPass: return LowPassFrequencyText(v);
    case FieldText::Slope: return OrCode(SlopeText(v), value);
    case FieldText::Polarity: return std::string(PolarityText(v));
    case FieldText::Tenths: return Tenths(value);
    case FieldText::AutoOn: return OrCode(AutoOnText(v), value);
    case FieldText::Integer: break;
    }
    return std::to_string(value);
}

std::string DisplayValue(SettingsField field, std::int64_t value)
{
    const FieldInfo& f = FieldInfoOf(field);
    const std::string cell = CellText(field, value);
    if (f.text == FieldText::LowPass && cell == "--") return "-- (off)";
    if (f.unit.empty()) return cell;
    if (f.unitFirst) return std::string(f.unit) + " " + cell;
    return cell + " " + std::string(f.unit);
}

bool WindowRange(SettingsField field, FieldRange& range)
{
    const FieldInfo& f = FieldInfoOf(field);
    if (!f.hasRange) return false;
    range = {f.min, f.max, f.step};
    return true;
}

std::string RangeText(SettingsField field, const FieldRange& range)
{
    const FieldInfo& f = FieldInfoOf(field);
    std::string text;
    switch (f.text) {
    case FieldText::LowPass:
        // Its upper end is a number here, not the "--" it shows as.
        text = std::to_string(range.min) + ".." + std::to_string(range.max) + " " + std::string(f.unit);
        break;
    case FieldText::Slope:
    case FieldText::Polarity:
    case FieldText::AutoOn: text = CellText(field, range.min) + " to " + CellText(field, range.max); break;
    case FieldText::Integer:
    case FieldText::Tenths:
        // The unit's name once: "-13.0..6.0 dB", "Q 0.1..20.0".
        if (f.unitFirst)
            text = std::string(f.unit) + " " + CellText(field, range.min) + ".." + CellText(field, range.max);
        else
            text = CellText(field, range.min) + ".." + DisplayValue(field, range.max);
        break;
    }
    if (range.step > 1) text += " in steps of " + std::to_string(range.step);
    return text;
}
