#include "model/value_tables.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

template <typename Table> std::string_view Lookup(const Table& table, int index)
{
    if (index < 0 || index >= static_cast<int>(table.size())) return {};
    return table[static_cast<std::size_t>(index)];
}

// Up-down positions are signed 16-bit. A computed position outside that
// range (or not a number, as log10 gives for a frequency of 0 or below)
// would make the conversion to int undefined, so it is pinned first.
int TruncToPosition(double value)
{
    if (std::isnan(value)) return std::numeric_limits<std::int16_t>::min();
    value = std::clamp(value, double(std::numeric_limits<std::int16_t>::min()),
                       double(std::numeric_limits<std::int16_t>::max()));
    return static_cast<int>(value);
}

// Nothing above the space is blank, which one comparison settles for
// almost every character (the fuzz build pays for each comparison).
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' ' && (c == ' ' || (c >= '\t' && c <= '\r')); }

}  // namespace

int SlopeComboItemCount(bool subsonic) { return subsonic ? 4 : 6; }

int SlopeComboSelection(int code, bool subsonic)
{
    const int item = (code >= 1 && code <= 6) ? code - 1 : 0;
    return item < SlopeComboItemCount(subsonic) ? item : -1;
}

int SlopeCodeFromComboItem(int itemData) { return itemData + 1; }

std::string LowPassFrequencyText(int value)
{
    if (value == 200) return "--";
    return std::to_string(value);
}

int ParseLowPassFrequencyText(std::string_view text)
{
    if (text == "--") return 200;
    const std::int64_t v = ParseLeadingInteger(text);
    return static_cast<int>(
        std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::int64_t ParseLeadingInteger(std::string_view text)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end && IsBlank(*p)) ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // Accumulate as a negative number so that the most negative value fits.
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (; p != end && static_cast<unsigned>(*p - '0') < 10u; ++p) {
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_sub_overflow(value, *p - '0', &value))
            return negative ? kMin : std::numeric_limits<std::int64_t>::max();
    }
    if (negative) return value;
    return value == kMin ? std::numeric_limits<std::int64_t>::max() : -value;
}

std::string_view PolarityText(int polarity) { return polarity == 1 ? "+" : "-"; }

int EqFrequencyFromSpinPosition(int position)
{
    return static_cast<int>(20.0 * std::pow(10.0, std::clamp(position, -1000, 800) / 100.0));
}

int EqFrequencySpinPosition(double frequency)
{
    if (!(frequency > 0.0)) return std::numeric_limits<std::int16_t>::min();
    return TruncToPosition(100.0 * std::log10(frequency / 20.0));
}

float EqQFromSpinPosition(int position) { return static_cast<float>(position / 10.0); }

float EqLevelFromSpinPosition(int position) { return static_cast<float>(6.0 - position * 0.5); }

int EqLevelSpinPosition(float levelDb) { return TruncToPosition((6.0 - levelDb) * 2.0); }

std::string_view SlopeText(int code) { return Lookup(kSlopeTexts, code - 1); }

std::string_view AutoOnText(int value) { return Lookup(kAutoOnTexts, value); }

std::string_view ColumnName(int column) { return Lookup(kColumnNames, column); }
