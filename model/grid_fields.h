#pragma once
// The part of the settings record that the six-column grid edits: every
// per-column value of its rows (not the EQ sets) and the two device-wide
// values auto-on and night mode.

#include "model/device_settings.h"

// Copies the grid's fields of `from` into `to` and leaves every other field
// of `to` (EQ sets, carried values, identification texts) as it is, so that
// what the unit reported meanwhile survives taking the grid's edits back.
void CopyGridFields(const DeviceSettings& from, DeviceSettings& to);
