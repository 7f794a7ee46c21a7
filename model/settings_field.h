#pragma once
// Every value of the settings record by name, and the one table of what each
// field is: where it sits in the unit's settings block and in a preset file,
// the values the window offers and how they are shown, how the window and
// the grid edit it, and whether the Setup column leads it.
//
// Whatever walks the record walks this table: the block codec (link/), the
// preset file reader and writer, the grid's take-back, the Setup rules, both
// dialogs' ranges and exchanges, the undo history, and the command-line
// tool's tables, JSON and diff. A field missing from the table reaches none
// of them, and a test says so. The virtual subwoofer (sim/) keeps its own
// map of the unit's memory on purpose: it is the tests' second opinion on
// this table, so it must never be derived from it.

#include "model/device_settings.h"

#include <array>
#include <cstdint>
#include <string_view>

enum class SettingsField {
    // Per column.
    Volume,
    LowPassFrequency,
    LowPassSlope,
    SubsonicFrequency,
    SubsonicSlope,
    Phase,
    Polarity,
    ContourFrequency,
    ContourLevel,
    TheaterMusic,
    // Per column and band.
    BandFrequency,
    BandQ,
    BandLevel,
    // Device-wide.
    AutoOn,
    NightMode,
    CarriedValue1,
    CarriedValue2,
    FileHeaderValue,
};
inline constexpr int kSettingsFieldCount = static_cast<int>(SettingsField::FileHeaderValue) + 1;

enum class FieldScope {
    Column,  // one value per column
    Band,    // one value per column and EQ band
    Device,  // one value for the unit (the Setup column's record carries it)
};

// How a value is shown, without its unit.
enum class FieldText {
    Integer,   // "30"
    LowPass,   // "--" for 200 (the crossover is off), else the number
    Slope,     // "18 dB/Oct"; a code outside the table as "? (9)"
    Polarity,  // "+" for 1, "-" for anything else
    Tenths,    // tenths as a decimal with one place: -24 is "-2.4"
    AutoOn,    // "Active"; a value outside the table as "? (7)"
};

// How the main window and the presets grid edit a field. Integer fields are
// the regular ones: both dialogs edit them from this table alone.
enum class FieldEdit {
    None,     // never edited (carried values, the file's header value)
    Integer,  // a whole number in an edit, with an up-down
    LowPass,  // a number in an edit that shows "--" for 200, with an up-down
    Level,    // a decimal of dB in an edit (tenths stored), with an up-down
    Slope,    // a list of the slope texts
    Invert,   // the sign and its "Invert" button
    AutoOn,   // a list of the auto-on texts
    EqBand,   // the EQ editor under the plot, band by band
};

// A field's byte in one of the 64-byte column records of the settings block.
struct BytePlace {
    int offset = -1;        // in the record; for band fields, in the band's bytes (BandByteOffset); -1: not there
    bool minus130 = false;  // the byte 0x7E reads as -130 (-13.0 dB) rather than +126
};

struct FieldInfo {
    SettingsField field = SettingsField::Volume;
    FieldScope scope = FieldScope::Column;
    std::string_view name{};   // as the record names it; the key of JSON output
    std::string_view label{};  // as people read it: row labels, the undo menu, messages

    // The settings block: one byte a value, in the Setup column's record and
    // in the presets' records. Read back zero-extended when unsignedByte,
    // else sign-extended; sent as its low 8 bits.
    BytePlace setupByte{};
    BytePlace presetByte{};
    bool unsignedByte = false;

    // The preset file: the line in the file's head (device-wide fields), in
    // a column's block (per-column fields) or among a band's three lines
    // (band fields), from 0; -1 for none. Written with its sign, or as the
    // unsigned value of its 16 bits.
    int fileLine = -1;
    bool fileSigned = false;

    // What the window's controls offer, in stored units (hasRange false for
    // the values it never edits).
    bool hasRange = false;
    int min = 0, max = 0, step = 1;
    std::string_view unit{};  // after a value: "80 Hz", "45 degrees"; before it when unitFirst: "Q 1.0"
    bool unitFirst = false;
    std::string_view heading{};  // in a row label of a table: "Phase (deg)"
    FieldText text = FieldText::Integer;

    // The up-down: position = (value - spinOrigin) / spinStep, truncated.
    int spinOrigin = 0;
    int spinStep = 1;

    int defaultValue = 0;
    bool hasDefault = true;  // ApplyDefaults sets it (band frequencies from their own list)

    FieldEdit edit = FieldEdit::None;
    bool setupLeads = false;   // a change of the Setup column's value goes to columns 1 to 5 as well
    bool presetsOnly = false;  // only presets 1 to 5 show and edit it; the Setup column keeps it hidden
    bool grid = false;         // the presets grid edits it
};

// In the order of SettingsField.
inline constexpr std::array<FieldInfo, kSettingsFieldCount> kSettingsFields = {{
    {.field = SettingsField::Volume,
     .name = "volume",
     .label = "Volume",
     .setupByte = {44},
     .presetByte = {44},
     .fileLine = 0,
     .hasRange = true,
     .min = 0,
     .max = 99,
     .defaultValue = 30,
     .edit = FieldEdit::Integer,
     .grid = true},
    {.field = SettingsField::LowPassFrequency,
     .name = "lowPassFrequency",
     .label = "Low Pass Crossover Frequency",
     .setupByte = {29},
     .presetByte = {29},
     .unsignedByte = true,
     .fileLine = 1,
     .hasRange = true,
     .min = 40,
     .max = 200,
     .unit = "Hz",
     .heading = "Hz",
     .text = FieldText::LowPass,
     .defaultValue = 80,
     .edit = FieldEdit::LowPass,
     .setupLeads = true,
     .grid = true},
    {.field = SettingsField::LowPassSlope,
     .name = "lowPassSlope",
     .label = "Low Pass Crossover Slope",
     .setupByte = {30},
     .presetByte = {30},
     .fileLine = 2,
     .hasRange = true,
     .min = 1,
     .max = 6,
     .text = FieldText::Slope,
     .defaultValue = 3,
     .edit = FieldEdit::Slope,
     .setupLeads = true,
     .grid = true},
    {.field = SettingsField::SubsonicFrequency,
     .name = "subsonicFrequency",
     .label = "Subsonic Frequency",
     .setupByte = {33},
     .presetByte = {33},
     .fileLine = 3,
     .hasRange = true,
     .min = 15,
     .max = 35,
     .unit = "Hz",
     .heading = "Hz",
     .defaultValue = 15,
     .edit = FieldEdit::Integer,
     .setupLeads = true,
     .grid = true},
    {.field = SettingsField::SubsonicSlope,
     .name = "subsonicSlope",
     .label = "Subsonic Slope",
     .setupByte = {34},
     .presetByte = {34},
     .fileLine = 4,
     .hasRange = true,
     .min = 1,
     .max = 4,
     .text = FieldText::Slope,
     .defaultValue = 3,
     .edit = FieldEdit::Slope,
     .setupLeads = true,
     .grid = true},
    {.field = SettingsField::Phase,
     .name = "phase",
     .label = "Phase",
     .setupByte = {36},
     .presetByte = {36},
     .unsignedByte = true,
     .fileLine = 5,
     .hasRange = true,
     .min = 0,
     .max = 180,
     .step = 15,
     .unit = "degrees",
     .heading = "deg",
     .spinStep = 15,
     .defaultValue = 0,
     .edit = FieldEdit::Integer,
     .setupLeads = true,
     .grid = true},
    {.field = SettingsField::Polarity,
     .name = "polarity",
     .label = "Polarity",
     .setupByte = {37},
     .presetByte = {37},
     .fileLine = 6,
     .hasRange = true,
     .min = 0,
     .max = 1,
     .text = FieldText::Polarity,
     .defaultValue = 1,
     .edit = FieldEdit::Invert,
     .setupLeads = true,
     .grid = true},
    {.field = SettingsField::ContourFrequency,
     .name = "contourFrequency",
     .label = "Contour Frequency",
     .setupByte = {61},
     .presetByte = {1},
     .fileLine = 7,
     .hasRange = true,
     .min = 15,
     .max = 200,
     .unit = "Hz",
     .heading = "Hz",
     .defaultValue = 35,
     .edit = FieldEdit::Integer,
     .presetsOnly = true,
     .grid = true},
    {.field = SettingsField::ContourLevel,
     .name = "contourLevel",
     .label = "Contour Level",
     // The Setup column's contour level has no -13.0 dB code.
     .setupByte = {63},
     .presetByte = {3, true},
     .fileLine = 8,
     .fileSigned = true,
     .hasRange = true,
     .min = -130,
     .max = 60,
     .unit = "dB",
     .heading = "dB",
     .text = FieldText::Tenths,
     // 0.2 dB a step from -13.0 dB.
     .spinOrigin = -130,
     .spinStep = 2,
     .defaultValue = 0,
     .edit = FieldEdit::Level,
     .presetsOnly = true,
     .grid = true},
    {.field = SettingsField::TheaterMusic,
     .name = "theaterMusic",
     .label = "Theater/Music",
     .setupByte = {40},
     .presetByte = {40},
     .fileLine = 9,
     .hasRange = true,
     .min = 1,
     .max = 8,
     .defaultValue = 3,
     .edit = FieldEdit::Integer,
     .presetsOnly = true,
     .grid = true},
    {.field = SettingsField::BandFrequency,
     .scope = FieldScope::Band,
     .name = "frequency",
     .label = "frequency",
     .setupByte = {0},
     .presetByte = {0},
     .fileLine = 0,
     .fileSigned = true,
     .hasRange = true,
     .min = 20,
     .max = 120,
     .unit = "Hz",
     .edit = FieldEdit::EqBand},
    {.field = SettingsField::BandQ,
     .scope = FieldScope::Band,
     .name = "q",
     .label = "Q",
     .setupByte = {1},
     .presetByte = {1},
     .fileLine = 1,
     .fileSigned = true,
     .hasRange = true,
     .min = 1,
     .max = 200,
     .unit = "Q",
     .unitFirst = true,
     .text = FieldText::Tenths,
     .defaultValue = 10,
     .edit = FieldEdit::EqBand},
    {.field = SettingsField::BandLevel,
     .scope = FieldScope::Band,
     .name = "level",
     .label = "level",
     .setupByte = {2, true},
     .presetByte = {2, true},
     .fileLine = 2,
     .fileSigned = true,
     .hasRange = true,
     .min = -130,
     .max = 60,
     .unit = "dB",
     .text = FieldText::Tenths,
     .defaultValue = 0,
     .edit = FieldEdit::EqBand},
    {.field = SettingsField::AutoOn,
     .scope = FieldScope::Device,
     .name = "autoOn",
     .label = "Auto On",
     .setupByte = {49},
     .fileLine = 1,
     .hasRange = true,
     .min = 0,
     .max = 2,
     .text = FieldText::AutoOn,
     .defaultValue = 1,
     .edit = FieldEdit::AutoOn,
     .grid = true},
    {.field = SettingsField::NightMode,
     .scope = FieldScope::Device,
     .name = "nightMode",
     .label = "Night Mode %",
     .setupByte = {48},
     .fileLine = 2,
     .hasRange = true,
     .min = 10,
     .max = 100,
     .unit = "%",
     .defaultValue = 30,
     .edit = FieldEdit::Integer,
     .grid = true},
    {.field = SettingsField::CarriedValue1,
     .scope = FieldScope::Device,
     .name = "carriedValue1",
     .label = "carried value 1",
     .setupByte = {39},
     .fileLine = 3,
     .defaultValue = 1},
    {.field = SettingsField::CarriedValue2,
     .scope = FieldScope::Device,
     .name = "carriedValue2",
     .label = "carried value 2",
     // One byte on the line, sign-extended into the record's 32 bits.
     .setupByte = {42},
     .fileLine = 4,
     .fileSigned = true,
     .defaultValue = 1},
    // Only preset files carry it; nothing else sets or reads it.
    {.field = SettingsField::FileHeaderValue,
     .scope = FieldScope::Device,
     .name = "fileHeaderValue",
     .label = "file header value",
     .fileLine = 0,
     .hasDefault = false},
}};

constexpr const FieldInfo& FieldInfoOf(SettingsField field) { return kSettingsFields[static_cast<std::size_t>(field)]; }

static_assert(
    [] {
        for (int i = 0; i < kSettingsFieldCount; ++i)
            if (static_cast<int>(kSettingsFields[std::size_t(i)].field) != i) return false;
        return true;
    }(),
    "kSettingsFields is in the order of SettingsField");

// The offset of a band's first byte (its frequency) in a column record:
// bands 1 to 6 one after another from 5, bands 7 and 8 from 53.
constexpr int BandByteOffset(int band) { return band < 6 ? 5 + 4 * band : 53 + 4 * (band - 6); }

// One value of the record: column 0..5 for per-column and band fields (-1
// for device-wide ones), band 0..7 for band fields (-1 otherwise).
struct FieldPlace {
    SettingsField field = SettingsField::Volume;
    int column = -1;
    int band = -1;
    friend bool operator==(const FieldPlace&, const FieldPlace&) = default;
};

// The value at a place: column 0..5 for per-column fields, band 0..7 as well
// for band fields; both are ignored for device-wide ones.
std::int64_t ReadSettingsField(const DeviceSettings& s, SettingsField field, int column, int band = 0);
std::int64_t ReadSettingsField(const DeviceSettings& s, const FieldPlace& place);

// Stores value at a place, keeping its low 16 bits (32 for carriedValue2)
// whatever the field's signedness, as the record holds any typed value.
void WriteSettingsField(DeviceSettings& s, SettingsField field, int column, int band, std::int64_t value);
void WriteSettingsField(DeviceSettings& s, const FieldPlace& place, std::int64_t value);

// One column's value of a per-column field, and the same in a PresetSettings.
std::int64_t ReadColumnField(const PresetSettings& p, SettingsField field);
void WriteColumnField(PresetSettings& p, SettingsField field, std::int64_t value);

// Every value of the record once, in one fixed order: for each column its
// per-column fields and then its eight bands (frequency, Q and level each),
// then the device-wide values. model and serial are no fields.
template <typename Visit> void ForEachSettingsPlace(Visit&& visit)
{
    for (int c = 0; c < kColumnCount; ++c) {
        for (const FieldInfo& f : kSettingsFields)
            if (f.scope == FieldScope::Column) visit(FieldPlace{f.field, c, -1});
        for (int b = 0; b < kBandCount; ++b) {
            for (const FieldInfo& f : kSettingsFields)
                if (f.scope == FieldScope::Band) visit(FieldPlace{f.field, c, b});
        }
    }
    for (const FieldInfo& f : kSettingsFields)
        if (f.scope == FieldScope::Device) visit(FieldPlace{f.field, -1, -1});
}

// The value a field's byte in a received block stands for. The unit sends
// a byte 0x24 ("$") as 0xFE so that it cannot be taken for a page end, so
// 0xFE is read as 0x24; then the byte is extended to the field's
// signedness, with the field's -13.0 dB code where it has one.
std::int64_t FieldValueFromByte(SettingsField field, int column, std::uint8_t byte);
// What the unit gives back for a value: its low 8 bits go out, and come back
// read as above. The one test of what the unit can hold.
std::int64_t ValueThroughByte(SettingsField field, int column, std::int64_t value);
// Whether the settings block carries the field at all (not the file's
// header value).
constexpr bool CarriedByDevice(SettingsField field)
{
    const FieldInfo& f = FieldInfoOf(field);
    return f.setupByte.offset >= 0 || f.presetByte.offset >= 0;
}

// The up-down position that shows a value, and the value of a position.
// Worked out in integers and truncated towards zero, so that the truncation
// is exact: for the contour level, (level / 10 + 13) * 5 in floating point
// puts -12.8 dB just below position 1.
constexpr int SpinPosition(const FieldInfo& f, int value) { return (value - f.spinOrigin) / f.spinStep; }
constexpr int SpinValue(const FieldInfo& f, int position) { return f.spinOrigin + position * f.spinStep; }
// The up-down's range for what the window offers.
constexpr int SpinLower(const FieldInfo& f) { return SpinPosition(f, f.min); }
constexpr int SpinUpper(const FieldInfo& f) { return SpinPosition(f, f.max); }
