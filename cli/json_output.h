#pragma once
// The one JSON schema of `vizo --json` (docs/json.md, docs/vizo.schema.json):
// every command prints one document {"schema": 1, "command": ..., ...}, with
// the same names and units everywhere. Settings values are keyed by the
// field table's names and given in the units the window shows them in: Hz,
// Q and dB as numbers, degrees, percent, volume 0..99; coded values (slopes,
// auto-on) as their code and their text. Documents are built as Json
// values and printed by nlohmann-json, never by hand; only json_output*.cpp
// include it, so that a command costs its own code to compile and not the
// library's templates.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/device_settings.h"
#include "model/settings_diff.h"
#include "model/settings_field.h"

namespace cli {

struct JsonMember;

// One JSON value: null, true or false, a whole number, a number with a
// fraction (printed as such: 36.0 stays 36.0), text, a list, or an object
// whose keys keep the order in which they were first set, so that "schema"
// and "command" lead every document.
class Json {
public:
    Json();  // null
    Json(std::nullptr_t);
    Json(bool value);
    Json(int value);
    Json(long value);
    Json(long long value);
    Json(unsigned value);
    Json(unsigned long value);
    Json(unsigned long long value);
    Json(double value);
    Json(const char* value);
    Json(std::string_view value);
    Json(std::string value);
    Json(const Json& other);
    Json(Json&& other) noexcept;
    Json& operator=(const Json& other);
    Json& operator=(Json&& other) noexcept;
    ~Json();

    static Json Object();
    // The members in the order given: {{"volume", 7}, {"column", ...}}.
    static Json Object(std::initializer_list<JsonMember> members);
    static Json Array();
    // A list of texts.
    static Json Strings(const std::vector<std::string>& texts);

    // An object's member, added (null) after the others when it is not
    // there yet; setting it again keeps its place. Null becomes an empty
    // object first; any other value than an object throws std::logic_error.
    Json& operator[](std::string_view key);
    // Adds to the end of a list (null becomes an empty list first); any
    // other value throws std::logic_error.
    void Push(Json value);

    // What DocumentText needs to print it.
    enum class Kind : unsigned char { Null, Bool, Integer, Unsigned, Real, String, Array, Object };
    Kind Type() const { return kind; }
    bool BoolValue() const { return boolean; }
    std::int64_t IntegerValue() const { return integer; }
    std::uint64_t UnsignedValue() const { return whole; }
    double RealValue() const { return real; }
    const std::string& TextValue() const { return text; }
    // A list's items, or an object's values in the order of Keys.
    const std::vector<Json>& Items() const { return items; }
    const std::vector<std::string>& Keys() const { return keys; }

private:
    Kind kind = Kind::Null;
    bool boolean = false;
    std::int64_t integer = 0;
    std::uint64_t whole = 0;
    double real = 0.0;
    std::string text;
    std::vector<Json> items;
    std::vector<std::string> keys;
};

struct JsonMember {
    std::string_view key;
    Json value;
};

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
