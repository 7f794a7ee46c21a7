#pragma once
// How an edit of one column reaches the others: the Setup column leads the
// presets for the crossover, subsonic, phase and polarity settings, and a
// spin of the Setup volume moves the presets' volumes by the same amount.
// Shared by the main window and the presets grid.

#include "model/device_settings.h"
#include "model/settings_field.h"

#include <cstdint>

// The record keeps the low 16 bits of what it is given, whatever the
// field's signedness: a typed value out of range is stored as typed.
template <typename Field> void StoreWord(Field& field, std::int64_t value)
{
    static_assert(sizeof(Field) == 2);
    field = static_cast<Field>(static_cast<std::uint16_t>(value));
}

// StoreWord, telling whether the field now holds the value itself (false
// when only its low 16 bits fitted, so that what the field holds has to be
// shown in place of what was typed).
template <typename Field> bool StoreWordExact(Field& field, std::int64_t value)
{
    StoreWord(field, value);
    return static_cast<std::int64_t>(field) == value;
}

// Columns 1 to 5 take the Setup column's value of a field the Setup column
// leads (setupLeads in the field table); any other field stays as it is.
void CopySetupToPresets(DeviceSettings& s, SettingsField field);

// Adds shift to the volume of each of columns 1 to 5, each result clamped
// to 0..99 (a stored volume beyond that range comes back into it).
void ShiftPresetVolumes(DeviceSettings& s, int shift);

// Flips the column's polarity between 1 ("+") and 0 ("-"); a change of the
// Setup column gives all six columns its new polarity.
void InvertPolarity(DeviceSettings& s, int column);
