#include "model/grid_fields.h"

void CopyGridFields(const DeviceSettings& from, DeviceSettings& to)
{
    to.volume = from.volume;
    to.lowPassFrequency = from.lowPassFrequency;
    to.lowPassSlope = from.lowPassSlope;
    to.subsonicFrequency = from.subsonicFrequency;
    to.subsonicSlope = from.subsonicSlope;
    to.phase = from.phase;
    to.polarity = from.polarity;
    to.contourFrequency = from.contourFrequency;
    to.contourLevel = from.contourLevel;
    to.theaterMusic = from.theaterMusic;
    to.autoOn = from.autoOn;
    to.nightMode = from.nightMode;
}
