#include "model/device_settings.h"

#include "model/settings_field.h"

namespace {

constexpr std::array<std::int16_t, kBandCount> kDefaultBandFrequencies = {20, 25, 32, 40, 50, 63, 80, 100};

}  // namespace

PresetSettings DeviceSettings::Column(int column) const
{
    PresetSettings p;
    for (const FieldInfo& f : kSettingsFields)
        if (f.scope == FieldScope::Column) WriteColumnField(p, f.field, ReadSettingsField(*this, f.field, column));
    p.eq = eq[column];
    return p;
}

void DeviceSettings::SetColumn(int column, const PresetSettings& p)
{
    for (const FieldInfo& f : kSettingsFields)
        if (f.scope == FieldScope::Column) WriteSettingsField(*this, f.field, column, 0, ReadColumnField(p, f.field));
    eq[column] = p.eq;
}

PresetSettings DefaultPresetSettings()
{
    PresetSettings p;
    for (const FieldInfo& f : kSettingsFields)
        if (f.scope == FieldScope::Column) WriteColumnField(p, f.field, f.defaultValue);
    const EqBand band{0, static_cast<std::int16_t>(FieldInfoOf(SettingsField::BandQ).defaultValue),
                      static_cast<std::int16_t>(FieldInfoOf(SettingsField::BandLevel).defaultValue)};
    for (int b = 0; b < kBandCount; ++b) {
        p.eq.SetBand(b, band);
        p.eq.frequency[b] = kDefaultBandFrequencies[b];
    }
    return p;
}

void ApplyDefaults(DeviceSettings& settings)
{
    const PresetSettings defaults = DefaultPresetSettings();
    for (int c = 0; c < kColumnCount; ++c) settings.SetColumn(c, defaults);
    for (const FieldInfo& f : kSettingsFields)
        if (f.scope == FieldScope::Device && f.hasDefault) WriteSettingsField(settings, f.field, 0, 0, f.defaultValue);
}

DeviceSettings WithIdentityOf(DeviceSettings values, const DeviceSettings& identity)
{
    values.model = identity.model;
    values.serial = identity.serial;
    return values;
}

bool SameValues(const DeviceSettings& a, const DeviceSettings& b) { return WithIdentityOf(a, b) == b; }
