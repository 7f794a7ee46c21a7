#include "cli/settings_table.h"

#include <algorithm>
#include <vector>

#include "model/field_text.h"
#include "model/settings_field.h"
#include "model/value_tables.h"

namespace cli {

namespace {

constexpr std::size_t kLabelWidth = 34;
constexpr std::size_t kCellWidth = 17;

std::string Pad(std::string text, std::size_t width, bool right)
{
    if (text.size() >= width) return text;
    const std::string fill(width - text.size(), ' ');
    return right ? fill + text : text + fill;
}

std::string RowLabel(const FieldInfo& f)
{
    const std::string label(f.label);
    return f.heading.empty() ? label : label + " (" + std::string(f.heading) + ")";
}

void Row(std::ostream& out, const std::string& label, const std::vector<std::string>& cells)
{
    out << Pad(label, kLabelWidth, false);
    // A space before every cell, so that even a long cell stays apart.
    for (const std::string& cell : cells) out << " " << Pad(cell, kCellWidth, true);
    out << "\n";
}

// Something of each band field, side by side: "Hz / Q / dB" for the
// heading, "50 / 1.0 / -3.0" for a cell.
template <typename Part> std::string JoinBandFields(std::string_view separator, Part part)
{
    std::string joined;
    for (const FieldInfo& f : kSettingsFields) {
        if (f.scope != FieldScope::Band) continue;
        if (!joined.empty()) joined += separator;
        joined += part(f);
    }
    return joined;
}

// The text of a coded value as its table has it, empty for a value outside
// the table; the number itself for any other field.
bool HasCodeText(const FieldInfo& f) { return f.text == FieldText::Slope || f.text == FieldText::AutoOn; }
std::string_view CodeText(const FieldInfo& f, std::int64_t value)
{
    return f.text == FieldText::Slope ? SlopeText(int(value)) : AutoOnText(int(value));
}

// A value as JSON: tenths as a decimal of dB or Q, everything else as the
// stored number.
std::string JsonValue(const FieldInfo& f, std::int64_t value)
{
    return f.text == FieldText::Tenths ? Tenths(value) : std::to_string(value);
}

std::string JsonKey(const FieldInfo& f) { return std::string(f.jsonKey.empty() ? f.name : f.jsonKey); }

}  // namespace

void PrintSettingsTable(std::ostream& out, const DeviceSettings& s)
{
    if (!s.model.empty() || !s.serial.empty())
        out << "Model: " << s.model.view() << "   Serial number: " << s.serial.view() << "\n\n";
    std::vector<std::string> heads;
    for (int c = 0; c < kColumnCount; ++c) heads.emplace_back(ColumnName(c));
    Row(out, "", heads);
    for (const FieldInfo& f : kSettingsFields) {
        if (f.scope != FieldScope::Column) continue;
        std::vector<std::string> cells;
        for (int c = 0; c < kColumnCount; ++c) cells.push_back(CellText(f.field, ReadSettingsField(s, f.field, c)));
        Row(out, RowLabel(f), cells);
    }
    // The device-wide values the window shows.
    for (const FieldInfo& f : kSettingsFields) {
        if (f.scope == FieldScope::Device && f.hasRange)
            Row(out, std::string(f.label), {CellText(f.field, ReadSettingsField(s, f.field, 0))});
    }
    out << "\n";
    Row(out, "EQ (" + JoinBandFields(" / ", [](const FieldInfo& f) { return std::string(f.unit); }) + ")", heads);
    for (int b = 0; b < kBandCount; ++b) {
        std::vector<std::string> cells;
        for (int c = 0; c < kColumnCount; ++c)
            cells.push_back(JoinBandFields(
                " / ", [&](const FieldInfo& f) { return CellText(f.field, ReadSettingsField(s, f.field, c, b)); }));
        Row(out, "Band " + std::to_string(b + 1), cells);
    }
}

std::string JsonString(std::string_view text)
{
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c >= 0x7F) {
            static const char* hex = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

void PrintSettingsJson(std::ostream& out, const DeviceSettings& s)
{
    out << "{\n";
    if (!s.model.empty() || !s.serial.empty())
        out << "  \"model\": " << JsonString(s.model.view()) << ",\n  \"serial\": " << JsonString(s.serial.view())
            << ",\n";
    for (const FieldInfo& f : kSettingsFields) {
        if (f.scope != FieldScope::Device) continue;
        const std::int64_t value = ReadSettingsField(s, f.field, 0);
        out << "  \"" << JsonKey(f) << "\": " << JsonValue(f, value) << ",\n";
        if (HasCodeText(f)) out << "  \"" << f.name << "Text\": " << JsonString(CodeText(f, value)) << ",\n";
    }
    out << "  \"columns\": [\n";
    for (int c = 0; c < kColumnCount; ++c) {
        out << "    {\"index\": " << c << ", \"name\": " << JsonString(ColumnName(c));
        for (const FieldInfo& f : kSettingsFields) {
            if (f.scope != FieldScope::Column) continue;
            const std::int64_t value = ReadSettingsField(s, f.field, c);
            out << ", \"" << JsonKey(f) << "\": " << JsonValue(f, value);
            if (HasCodeText(f)) out << ", \"" << f.name << "Text\": " << JsonString(CodeText(f, value));
        }
        out << ",\n     \"bands\": [";
        for (int b = 0; b < kBandCount; ++b) {
            out << (b ? ", " : "") << "{" << JoinBandFields(", ", [&](const FieldInfo& f) {
                return "\"" + JsonKey(f) + "\": " + JsonValue(f, ReadSettingsField(s, f.field, c, b));
            }) << "}";
        }
        out << "]}" << (c + 1 < kColumnCount ? "," : "") << "\n";
    }
    out << "  ]\n}\n";
}

}  // namespace cli
