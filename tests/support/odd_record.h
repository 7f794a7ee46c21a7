#pragma once
// A settings record with a value off its default in each kind of field:
// the Setup column and the presets, a slope code and a signed level, an EQ
// band, the device-wide bytes and the file's own values. Printers of the
// record are checked against it.

#include "model/device_settings.h"

inline DeviceSettings OddRecord()
{
    DeviceSettings s{};
    ApplyDefaults(s);
    s.volume[4] = 77;
    s.lowPassFrequency[3] = 200;
    s.lowPassSlope[1] = 9;
    s.phase[1] = 45;
    s.contourLevel[5] = -24;
    s.polarity[2] = 0;
    s.eq[2].SetBand(2, EqBand{36, 15, -2});
    s.autoOn = 7;
    s.nightMode = 55;
    s.carriedValue2 = -70000;
    s.fileHeaderValue = 3;
    return s;
}
