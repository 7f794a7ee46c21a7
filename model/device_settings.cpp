#include "model/device_settings.h"

namespace {

constexpr std::array<std::int16_t, kBandCount> kDefaultBandFrequencies = {20, 25, 32, 40, 50, 63, 80, 100};

}  // namespace

PresetSettings DeviceSettings::Column(int column) const
{
    PresetSettings p;
    p.volume = volume[column];
    p.lowPassFrequency = lowPassFrequency[column];
    p.lowPassSlope = lowPassSlope[column];
    p.subsonicFrequency = subsonicFrequency[column];
    p.subsonicSlope = subsonicSlope[column];
    p.phase = phase[column];
    p.polarity = polarity[column];
    p.contourFrequency = contourFrequency[column];
    p.contourLevel = contourLevel[column];
    p.theaterMusic = theaterMusic[column];
    p.eq = eq[column];
    return p;
}

void DeviceSettings::SetColumn(int column, const PresetSettings& p)
{
    volume[column] = p.volume;
    lowPassFrequency[column] = p.lowPassFrequency;
    lowPassSlope[column] = p.lowPassSlope;
    subsonicFrequency[column] = p.subsonicFrequency;
    subsonicSlope[column] = p.subsonicSlope;
    phase[column] = p.phase;
    polarity[column] = p.polarity;
    contourFrequency[column] = p.contourFrequency;
    contourLevel[column] = p.contourLevel;
    theaterMusic[column] = p.theaterMusic;
    eq[column] = p.eq;
}

PresetSettings DefaultPresetSettings()
{
    PresetSettings p;
    p.volume = 30;
    p.lowPassFrequency = 80;
    p.lowPassSlope = 3;
    p.subsonicFrequency = 15;
    p.subsonicSlope = 3;
    p.phase = 0;
    p.polarity = 1;
    p.contourFrequency = 35;
    p.contourLevel = 0;
    p.theaterMusic = 3;
    for (int b = 0; b < kBandCount; ++b) p.eq.SetBand(b, EqBand{kDefaultBandFrequencies[b], 10, 0});
    return p;
}

void ApplyDefaults(DeviceSettings& settings)
{
    const PresetSettings defaults = DefaultPresetSettings();
    for (int c = 0; c < kColumnCount; ++c) settings.SetColumn(c, defaults);
    settings.autoOn = 1;
    settings.nightMode = 30;
    settings.carriedValue1 = 1;
    settings.carriedValue2 = 1;
}
