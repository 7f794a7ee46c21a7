#pragma once
// The one settings record of the program: six columns (Setup and five
// listening presets) of 16-bit values in device units, one eight-band EQ per
// column, and the few device-wide values. It is a flat value: copying it
// copies everything, with no pointers inside, so that a dialog can edit a
// copy and the worker thread can take a snapshot under a lock.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

inline constexpr int kColumnCount = 6;  // 0 = Setup, 1..5 = presets
inline constexpr int kBandCount = 8;    // EQ bands 1..8 at indexes 0..7

// A short text kept inside the record itself (at most N characters), so the
// record stays trivially copyable.
template <std::size_t N> struct FixedText {
    std::array<char, N + 1> chars{};

    std::string_view view() const { return std::string_view(chars.data()); }
    std::string str() const { return std::string(view()); }
    void assign(std::string_view text)
    {
        chars.fill('\0');
        const std::size_t n = std::min(text.size(), N);
        std::copy_n(text.begin(), n, chars.begin());
        // A zero byte inside ends the text, as it would in a C string.
        chars[n] = '\0';
    }
    bool empty() const { return chars[0] == '\0'; }
    friend bool operator==(const FixedText&, const FixedText&) = default;
};

struct EqBand {
    std::int16_t frequency = 0;  // Hz
    std::int16_t q = 0;          // Q x 10
    std::int16_t level = 0;      // tenths of a dB
    friend bool operator==(const EqBand&, const EqBand&) = default;
};

// Eight bands held as three arrays, frequencies first, then Q values, then
// levels, the way the device and the files think of them.
struct EqSet {
    std::array<std::int16_t, kBandCount> frequency{};
    std::array<std::int16_t, kBandCount> q{};
    std::array<std::int16_t, kBandCount> level{};

    EqBand Band(int index) const { return {frequency[index], q[index], level[index]}; }
    void SetBand(int index, const EqBand& band)
    {
        frequency[index] = band.frequency;
        q[index] = band.q;
        level[index] = band.level;
    }
    friend bool operator==(const EqSet&, const EqSet&) = default;
};

// One column's values gathered in one place; DeviceSettings keeps them field
// by field across the six columns.
// Levels (contour, EQ) are signed; every other column value is an unsigned
// 16-bit number, so that a file line of 40000 stays 40000.
struct PresetSettings {
    std::uint16_t volume = 0;
    std::uint16_t lowPassFrequency = 0;
    std::uint16_t lowPassSlope = 0;
    std::uint16_t subsonicFrequency = 0;
    std::uint16_t subsonicSlope = 0;
    std::uint16_t phase = 0;
    std::uint16_t polarity = 0;
    std::uint16_t contourFrequency = 0;
    std::int16_t contourLevel = 0;
    std::uint16_t theaterMusic = 0;
    EqSet eq{};
    friend bool operator==(const PresetSettings&, const PresetSettings&) = default;
};

struct DeviceSettings {
    template <typename T> using PerColumn = std::array<T, kColumnCount>;

    PerColumn<std::uint16_t> volume{};
    PerColumn<std::uint16_t> lowPassFrequency{};
    PerColumn<std::uint16_t> lowPassSlope{};
    PerColumn<std::uint16_t> subsonicFrequency{};
    PerColumn<std::uint16_t> subsonicSlope{};
    PerColumn<std::uint16_t> phase{};
    PerColumn<std::uint16_t> polarity{};
    PerColumn<std::uint16_t> contourFrequency{};
    PerColumn<std::int16_t> contourLevel{};
    PerColumn<std::uint16_t> theaterMusic{};
    PerColumn<EqSet> eq{};
    std::uint16_t autoOn = 0;
    std::uint16_t nightMode = 0;
    std::int32_t carriedValue2 = 0;
    std::int16_t carriedValue1 = 0;
    std::uint16_t fileHeaderValue = 0;
    FixedText<10> model{};
    FixedText<9> serial{};

    PresetSettings Column(int column) const;
    void SetColumn(int column, const PresetSettings& values);

    friend bool operator==(const DeviceSettings&, const DeviceSettings&) = default;
};

static_assert(std::is_trivially_copyable_v<DeviceSettings>);

// Start-up values of every column, the EQ bands and the device-wide values.
// fileHeaderValue, model and serial are left as they are.
void ApplyDefaults(DeviceSettings& settings);

// Default values of one column (what ApplyDefaults puts into each).
PresetSettings DefaultPresetSettings();

// The values of `values` for the unit `identity` names: its model and
// serial, which preset files do not carry, with every other value of
// `values`. What a file's values (or a backup's) become when taken.
DeviceSettings WithIdentityOf(DeviceSettings values, const DeviceSettings& identity);
// Whether two records hold the same values, whichever unit they name.
bool SameValues(const DeviceSettings& a, const DeviceSettings& b);
