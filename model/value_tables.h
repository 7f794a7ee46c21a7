#pragma once
// The value tables of the settings (texts the dialogs offer) and the
// conversions between stored values, what the user sees and the positions
// of the up-down controls. Where a conversion is the identity (volume,
// frequencies, Q, theater/music: position = value) there is no function.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Slope codes 1..6 are the texts of index code - 1.
inline constexpr std::array<std::string_view, 6> kSlopeTexts = {"6 dB/Oct",  "12 dB/Oct", "18 dB/Oct",
                                                                "24 dB/Oct", "30 dB/Oct", "36 dB/Oct"};
// Auto-on values 0..2.
inline constexpr std::array<std::string_view, 3> kAutoOnTexts = {"Inactive", "Active", "12V Trigger"};
// Column indexes 0..5.
inline constexpr std::array<std::string_view, 6> kColumnNames = {"Setup",    "1 - Theater", "2 - Rock",
                                                                 "3 - Jazz", "4 - Custom",  "5 - Games"};
// EQ band combo items, item data 0..7.
inline constexpr std::array<std::string_view, 8> kEqBandNumbers = {"1", "2", "3", "4", "5", "6", "7", "8"};
// The window's EQ mode choice for "Start", values 0..2 (not a device setting).
inline constexpr std::array<std::string_view, 3> kEqModeNames = {"Manual", "Auto", "Self"};
// The unit's status codes 0..9 as they are shown; code 6 is the EQ at work,
// shown as "Auto EQ" in an Auto EQ run and as kSelfEqStatusText otherwise.
inline constexpr std::array<std::string_view, 10> kStatusCodeTexts = {
    "Syncing", "Synced", "Volume", "Crossover", "Slope", "Phase", "Auto EQ", "Mic?", "High Signal", "Low Signal"};
inline constexpr std::string_view kSelfEqStatusText = "Self EQ";
// Any other status code.
inline constexpr std::string_view kUnknownStatusText = "Unknown";

// Slope combos: the low-pass combo offers all six texts, the subsonic combo
// only the first four.
int SlopeComboItemCount(bool subsonic);
// The item a slope code selects: code - 1 for codes 1..6, item 0 for any
// other code. The result may name an item the combo does not have (a
// subsonic combo and code 5 or 6); then the combo is left without a
// selection, and this returns -1 to say so.
int SlopeComboSelection(int code, bool subsonic);
// The code a selected item stands for (item data + 1).
int SlopeCodeFromComboItem(int itemData);

// "--" for 200 Hz (the crossover is off), else the number.
std::string LowPassFrequencyText(int value);
// 200 for exactly "--", else the leading integer of the text (0 if none).
int ParseLowPassFrequencyText(std::string_view text);

// The leading decimal integer of a text: blanks first, then an optional sign
// and digits; 0 when the text does not start with a number. Values beyond
// the 64-bit range saturate; callers keep the low bits they store.
std::int64_t ParseLeadingInteger(std::string_view text);

// Polarity 1 is normal ("+"), anything else inverted ("-").
std::string_view PolarityText(int polarity);

// The settings' up-downs (phase in steps of 15 degrees, the contour level
// in steps of 0.2 dB from -13.0 dB, ...) are the field table's: SpinPosition
// and SpinValue in model/settings_field.h.

// EQ band up-downs. Positions are signed 16-bit: a result beyond that range
// is pinned to it, and a frequency of 0 or below gives the lowest position.
int EqFrequencyFromSpinPosition(int position);  // trunc(20 * 10^(p / 100)) Hz
int EqFrequencySpinPosition(double frequency);  // trunc(100 * log10(f / 20))
float EqQFromSpinPosition(int position);        // single(p / 10)
float EqLevelFromSpinPosition(int position);    // single(6 - p * 0.5) dB
int EqLevelSpinPosition(float levelDb);         // trunc((6 - L) * 2)

// Table lookups that stay safe for any stored value: an empty text for a
// value outside the table.
std::string_view SlopeText(int code);
std::string_view AutoOnText(int value);
std::string_view ColumnName(int column);
