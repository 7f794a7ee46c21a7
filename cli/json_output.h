#pragma once
// The one JSON schema of `vizo --json` (docs/json.md, docs/vizo.schema.json):
// every command prints one document {"schema": 1, "command": ..., ...}, with
// the same names and units everywhere. Settings values are keyed by the
// field table's names and given in the units the window shows them in: Hz,
// Q and dB as numbers, degrees, percent, volume 0..99; coded values (slopes,
// auto-on) as their code and their text. Built with nlohmann::json, never
// by hand.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "model/device_settings.h"
#include "model/settings_diff.h"
#include "model/settings_field.h"

namespace cli {

// Keys keep the order in which they were set, so that "schema" and
// "command" lead every document.
using Json = nlohmann::ordered_json;

inline constexpr int kJsonSchemaVersion = 1;

// {"schema": 1, "command": "eq fit"}
Json JsonDocument(std::string_view command);
// The document as printed: indented by two, keys in the order set. Bytes
// that are not UTF-8 (in a path, or from a unit) become U+FFFD rather than
// breaking the document.
std::string DocumentText(const Json& document);

// A stored value in the units the window shows: tenths (Q, dB) as a
// decimal number, everything else as the stored number.
Json FieldValueJson(SettingsField field, std::int64_t value);
// {"index": 2, "name": "2 - Rock"}
Json ColumnJson(int column);
// The settings object that read, show and diff share: the device-wide
// values and the six columns, each with its eight bands.
Json SettingsJson(const DeviceSettings& settings);
// One band: {"band": 3, "frequency": 36, "q": 1.5, "level": -0.2}.
Json BandJson(const EqSet& eq, int band);
Json BandsJson(const EqSet& eq);
// Where a value sits: {"column": {...} | null, "band": 1..8 | null,
// "field": "q", "label": "EQ band 3 Q"}.
Json PlaceJson(const FieldPlace& place);
// A value that differs: the place with "a" and "b" in window units and as
// the window shows them ("aText", "bText").
Json ChangeJson(const FieldChange& change);
Json ChangesJson(std::span<const FieldChange> changes);
// {"model": ..., "serial": ..., "port": ...}
Json UnitJson(const DeviceSettings& identity, const std::string& port);
// A figure to thousandths, as the text exports give them: the document
// shows what was measured or computed, not the binary fraction behind it.
double Thousandths(double value);

}  // namespace cli
