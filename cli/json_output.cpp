/*
 * Builds the JSON documents that `vizo --json` prints, from device settings, bands and changes, as
 * Json values for DocumentText to turn into text. A Json object keeps its keys and values in two
 * parallel vectors, so the value of keys[i] is items[i], and first-set order is print order.
 * operator[] and Push turn a null value into an object or a list on first use. The settings
 * helpers walk kSettingsFields and pick the fields of each scope (device, column, band), so which
 * members appear and in what order follows that table.
 */
#include "cli/json_output.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "model/field_text.h"
#include "model/value_tables.h"

namespace cli {

Json::Json() = default;
Json::Json(std::nullptr_t) {}
Json::Json(bool value) : kind(Kind::Bool), boolean(value) {}
Json::Json(int value) : kind(Kind::Integer), integer(value) {}
Json::Json(long value) : kind(Kind::Integer), integer(value) {}
Json::Json(long long value) : kind(Kind::Integer), integer(value) {}
// Unsigned values keep their own kind and member, so a value above the int64 range is printed as
// stored rather than wrapped.
Json::Json(unsigned value) : kind(Kind::Unsigned), whole(value) {}
Json::Json(unsigned long value) : kind(Kind::Unsigned), whole(value) {}
Json::Json(unsigned long long value) : kind(Kind::Unsigned), whole(value) {}
Json::Json(double value) : kind(Kind::Real), real(value) {}
Json::Json(const char* value) : kind(Kind::String), text(value) {}
Json::Json(std::string_view value) : kind(Kind::String), text(value) {}
Json::Json(std::string value) : kind(Kind::String), text(std::move(value)) {}
Json::Json(const Json& other) = default;
Json::Json(Json&& other) noexcept = default;
Json& Json::operator=(const Json& other) = default;
Json& Json::operator=(Json&& other) noexcept = default;
Json::~Json() = default;

Json Json::Object()
{
    Json object;
    object.kind = Kind::Object;
    return object;
}

Json Json::Object(std::initializer_list<JsonMember> members)
{
    Json object = Object();
    // A key given twice takes its last value but keeps the place of its first.
    for (const JsonMember& m : members) object[m.key] = m.value;
    return object;
}

Json Json::Array()
{
    Json list;
    list.kind = Kind::Array;
    return list;
}

Json Json::Strings(const std::vector<std::string>& texts)
{
    Json list = Array();
    for (const std::string& t : texts) list.Push(t);
    return list;
}

Json& Json::operator[](std::string_view key)
{
    // A default-constructed Json can thus be filled by key with no call to Object() first.
    if (kind == Kind::Null) kind = Kind::Object;
    if (kind != Kind::Object)
        throw std::logic_error("a JSON value that is not an object has no \"" + std::string(key) + "\"");
    // A linear search: the key's position in keys is its value's position in items.
    const auto at = std::find(keys.begin(), keys.end(), key);
    if (at != keys.end()) return items[static_cast<std::size_t>(at - keys.begin())];
    keys.emplace_back(key);
    // The new member starts null; the returned reference lasts only until the next member is
    // added, since items may reallocate.
    return items.emplace_back();
}

void Json::Push(Json value)
{
    if (kind == Kind::Null) kind = Kind::Array;
    if (kind != Kind::Array) throw std::logic_error("a JSON value that is not a list cannot take an item");
    items.push_back(std::move(value));
}

namespace {

// The text of a coded value as its table has it; null for a code outside
// the table.
Json CodeTextJson(const FieldInfo& f, std::int64_t value)
{
    // The value is cut to int for the table lookup; the lookup's empty text for an unknown code
    // becomes null rather than "".
    const int v = static_cast<int>(value);
    const std::string_view text = f.text == FieldText::Slope ? SlopeText(v) : AutoOnText(v);
    return text.empty() ? Json(nullptr) : Json(text);
}

bool HasCodeText(const FieldInfo& f) { return f.text == FieldText::Slope || f.text == FieldText::AutoOn; }

// A field's value and, for coded fields, "<name>Text" beside it.
void PutField(Json& object, const FieldInfo& f, std::int64_t value)
{
    const std::string key(f.name);
    object[key] = FieldValueJson(f.field, value);
    // Only coded fields get the extra member, placed right after the value: a field named "x" gets
    // "x" and then "xText".
    if (HasCodeText(f)) object[key + "Text"] = CodeTextJson(f, value);
}

}  // namespace

Json JsonDocument(std::string_view command)
{
    Json doc = Json::Object();
    doc["schema"] = kJsonSchemaVersion;
    doc["command"] = command;
    return doc;
}

Json FieldValueJson(SettingsField field, std::int64_t value)
{
    // Tenths are stored ten times over: a stored 15 becomes 1.5, and a stored -2 becomes -0.2.
    if (FieldInfoOf(field).text == FieldText::Tenths) return static_cast<double>(value) / 10.0;
    return value;
}

Json ColumnJson(int column) { return Json::Object({{"index", column}, {"name", ColumnName(column)}}); }

Json BandJson(const EqSet& eq, int band)
{
    const EqBand b = eq.Band(band);
    Json object = Json::Object();
    // Bands are counted from 1 in the document and from 0 in EqSet.
    object["band"] = band + 1;
    for (const FieldInfo& f : kSettingsFields) {
        if (f.scope != FieldScope::Band) continue;
        // Any band-scope field that is neither frequency nor Q takes the band's level.
        const std::int64_t value = f.field == SettingsField::BandFrequency ? b.frequency
                                   : f.field == SettingsField::BandQ       ? b.q
                                                                           : b.level;
        PutField(object, f, value);
    }
    return object;
}

Json BandsJson(const EqSet& eq)
{
    Json bands = Json::Array();
    for (int b = 0; b < kBandCount; ++b) bands.Push(BandJson(eq, b));
    return bands;
}

Json SettingsJson(const DeviceSettings& s)
{
    Json settings = Json::Object();
    for (const FieldInfo& f : kSettingsFields)
        if (f.scope == FieldScope::Device) PutField(settings, f, ReadSettingsField(s, f.field, 0));
    Json columns = Json::Array();
    for (int c = 0; c < kColumnCount; ++c) {
        Json column = ColumnJson(c);
        for (const FieldInfo& f : kSettingsFields)
            if (f.scope == FieldScope::Column) PutField(column, f, ReadSettingsField(s, f.field, c));
        // One EqSet per column, indexed by the same c.
        column["bands"] = BandsJson(s.eq[static_cast<std::size_t>(c)]);
        columns.Push(std::move(column));
    }
    settings["columns"] = std::move(columns);
    return settings;
}

Json PlaceJson(const FieldPlace& place)
{
    Json object = Json::Object();
    // A negative column or band marks a device-wide or column-wide value, and comes out as null.
    object["column"] = place.column < 0 ? Json(nullptr) : ColumnJson(place.column);
    object["band"] = place.band < 0 ? Json(nullptr) : Json(place.band + 1);
    object["field"] = FieldInfoOf(place.field).name;
    object["label"] = FieldName(place);
    return object;
}

Json ChangeJson(const FieldChange& change)
{
    Json object = PlaceJson(change.place);
    object["a"] = FieldValueJson(change.place.field, change.before);
    object["b"] = FieldValueJson(change.place.field, change.after);
    object["aText"] = DisplayValue(change.place.field, change.before);
    object["bText"] = DisplayValue(change.place.field, change.after);
    return object;
}

Json ChangesJson(std::span<const FieldChange> changes)
{
    Json list = Json::Array();
    for (const FieldChange& c : changes) list.Push(ChangeJson(c));
    return list;
}

Json UnitJson(const DeviceSettings& identity, const std::string& port)
{
    return Json::Object({{"model", identity.model.view()}, {"serial", identity.serial.view()}, {"port", port}});
}

// Rounds to three places: 1.23456 becomes 1234.56, rounds to 1235, and gives 1.235; halves round
// away from zero.
double Thousandths(double value) { return std::round(value * 1000.0) / 1000.0; }

}  // namespace cli
