#pragma once
// The part of the settings record that the six-column grid edits: the
// fields the field table marks as the grid's (every per-column value of its
// rows, not the EQ sets, and the device-wide auto-on and night mode).

#include "model/device_settings.h"

// Takes the grid's edits back into the live record: each value of the grid's
// fields that differs between `original` (the record as the grid opened on
// it) and `edited` (as the grid left it) is written into `live`. Every other
// value of `live` stays as it is, so that what the unit reported while the
// grid was open (a settings read after a reconnection, an EQ that a run
// changed, a volume set on the unit itself) survives, unless the grid
// changed that very value.
void CopyGridEdits(const DeviceSettings& original, const DeviceSettings& edited, DeviceSettings& live);
