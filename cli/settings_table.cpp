#include "cli/settings_table.h"

#include <algorithm>
#include <vector>

#include "cli/settings_fields.h"
#include "model/value_tables.h"
#include "resources/string_table.h"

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

std::string RowLabel(Field field)
{
    std::string label = FieldName({field, 0, -1});
    switch (field) {
    case Field::LowPassFrequency:
    case Field::SubsonicFrequency:
    case Field::ContourFrequency: return label + " (Hz)";
    case Field::Phase: return label + " (deg)";
    case Field::ContourLevel: return label + " (dB)";
    default: return label;
    }
}

void Row(std::ostream& out, const std::string& label, const std::vector<std::string>& cells)
{
    out << Pad(label, kLabelWidth, false);
    // A space before every cell, so that even a long cell stays apart.
    for (const std::string& cell : cells) out << " " << Pad(cell, kCellWidth, true);
    out << "\n";
}

std::string BandCell(const EqSet& eq, int b)
{
    return std::to_string(eq.frequency[b]) + " / " + Tenths(eq.q[b]) + " / " + Tenths(eq.level[b]);
}

}  // namespace

void PrintSettingsTable(std::ostream& out, const DeviceSettings& s)
{
    if (!s.model.empty() || !s.serial.empty())
        out << "Model: " << s.model.view() << "   Serial number: " << s.serial.view() << "\n\n";
    std::vector<std::string> heads;
    for (int c = 0; c < kColumnCount; ++c) heads.emplace_back(ColumnName(c));
    Row(out, "", heads);
    for (Field f : kColumnFields) {
        std::vector<std::string> cells;
        for (int c = 0; c < kColumnCount; ++c) cells.push_back(CellText(f, ValueAt(s, {f, c, -1})));
        Row(out, RowLabel(f), cells);
    }
    Row(out, StringText(IDS_LABEL_AUTO_ON), {CellText(Field::AutoOn, s.autoOn)});
    Row(out, StringText(IDS_LABEL_NIGHT_MODE), {CellText(Field::NightMode, s.nightMode)});
    out << "\n";
    Row(out, "EQ (Hz / Q / dB)", heads);
    for (int b = 0; b < kBandCount; ++b) {
        std::vector<std::string> cells;
        for (int c = 0; c < kColumnCount; ++c) cells.push_back(BandCell(s.eq[c], b));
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
    out << "  \"autoOn\": " << s.autoOn << ",\n  \"autoOnText\": " << JsonString(AutoOnText(s.autoOn)) << ",\n"
        << "  \"nightMode\": " << s.nightMode << ",\n"
        << "  \"carriedValue1\": " << s.carriedValue1 << ",\n  \"carriedValue2\": " << s.carriedValue2 << ",\n"
        << "  \"fileHeaderValue\": " << s.fileHeaderValue << ",\n  \"columns\": [\n";
    for (int c = 0; c < kColumnCount; ++c) {
        out << "    {\"index\": " << c << ", \"name\": " << JsonString(ColumnName(c)) << ", \"volume\": " << s.volume[c]
            << ", \"lowPassFrequency\": " << s.lowPassFrequency[c] << ", \"lowPassSlope\": " << s.lowPassSlope[c]
            << ", \"lowPassSlopeText\": " << JsonString(SlopeText(s.lowPassSlope[c]))
            << ", \"subsonicFrequency\": " << s.subsonicFrequency[c] << ", \"subsonicSlope\": " << s.subsonicSlope[c]
            << ", \"subsonicSlopeText\": " << JsonString(SlopeText(s.subsonicSlope[c])) << ", \"phase\": " << s.phase[c]
            << ", \"polarity\": " << s.polarity[c] << ", \"contourFrequency\": " << s.contourFrequency[c]
            << ", \"contourLevelDb\": " << Tenths(s.contourLevel[c]) << ", \"theaterMusic\": " << s.theaterMusic[c]
            << ",\n     \"bands\": [";
        for (int b = 0; b < kBandCount; ++b) {
            out << (b ? ", " : "") << "{\"frequency\": " << s.eq[c].frequency[b] << ", \"q\": " << Tenths(s.eq[c].q[b])
                << ", \"levelDb\": " << Tenths(s.eq[c].level[b]) << "}";
        }
        out << "]}" << (c + 1 < kColumnCount ? "," : "") << "\n";
    }
    out << "  ]\n}\n";
}

}  // namespace cli
