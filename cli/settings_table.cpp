/*
 * Prints a settings record as a fixed-width text table and maps the column names given on a
 * command line to column numbers. The table takes its rows from kSettingsFields by scope: the
 * column rows first, then the device-wide rows that have a range, then one row per band whose
 * cells join every band field. ColumnWord derives each column's word from ColumnName, and
 * ColumnChoices and ParseColumnWord both go through it, so the help text and the parser accept the
 * same words.
 */
#include "cli/settings_table.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "cmdline/option_parser.h"
#include "model/field_text.h"
#include "model/settings_field.h"
#include "model/value_tables.h"

namespace cli {

namespace {

constexpr std::size_t kLabelWidth = 34;
constexpr std::size_t kCellWidth = 17;

std::string Pad(std::string text, std::size_t width, bool right)
{
    // Text that is too long is returned whole, not cut, so a wide cell pushes the later cells to
    // the right.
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

}  // namespace

void PrintSettingsTable(std::ostream& out, const DeviceSettings& s)
{
    // The model line is left out only when both the model and the serial are empty.
    if (!s.model.empty() || !s.serial.empty())
        out << "Model: " << s.model.view() << "   Serial number: " << s.serial.view() << "\n\n";
    std::vector<std::string> heads;
    for (int c = 0; c < kColumnCount; ++c) heads.emplace_back(ColumnName(c));
    // The header row has an empty label and one column name per cell.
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
    // The heading lists each band field's unit in kSettingsFields order, the same order
    // JoinBandFields uses for the cells below, e.g. "EQ (Hz / Q / dB)".
    Row(out, "EQ (" + JoinBandFields(" / ", [](const FieldInfo& f) { return std::string(f.unit); }) + ")", heads);
    for (int b = 0; b < kBandCount; ++b) {
        std::vector<std::string> cells;
        for (int c = 0; c < kColumnCount; ++c)
            cells.push_back(JoinBandFields(
                " / ", [&](const FieldInfo& f) { return CellText(f.field, ReadSettingsField(s, f.field, c, b)); }));
        Row(out, "Band " + std::to_string(b + 1), cells);
    }
}

std::string ColumnWord(int column)
{
    std::string_view name = ColumnName(column);
    // "2 - Rock" becomes "Rock" and then "rock"; a name without " - " is only lowercased.
    if (const auto dash = name.find(" - "); dash != std::string_view::npos) name.remove_prefix(dash + 3);
    std::string word(name);
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

std::string ColumnChoices()
{
    std::string numbers, words;
    for (int c = 0; c < kColumnCount; ++c) {
        numbers += std::to_string(c) + " ";
        // The numbers each end with a space, so the words follow without any extra separator.
        words += (c ? " " : "") + ColumnWord(c);
    }
    return numbers + words;
}

bool ParseColumnWord(std::string_view text, int& column)
{
    // Numbers are tried first, limited to 0..kColumnCount-1; anything else falls through to the
    // word match.
    if (cmdline::ParseIntIn(text, 0, kColumnCount - 1, column)) return true;
    std::string word(text);
    // Lowercased the same way ColumnWord is, so any case matches.
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int c = 0; c < kColumnCount; ++c) {
        if (word == ColumnWord(c)) {
            column = c;
            return true;
        }
    }
    return false;
}

}  // namespace cli
