#include "cli/json_output.h"

#include <cmath>

#include "model/field_text.h"
#include "model/value_tables.h"

namespace cli {

namespace {

// The text of a coded value as its table has it; null for a code outside
// the table.
Json CodeTextJson(const FieldInfo& f, std::int64_t value)
{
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
    if (HasCodeText(f)) object[key + "Text"] = CodeTextJson(f, value);
}

}  // namespace

Json JsonDocument(std::string_view command)
{
    Json doc = Json::object();
    doc["schema"] = kJsonSchemaVersion;
    doc["command"] = command;
    return doc;
}

Json FieldValueJson(SettingsField field, std::int64_t value)
{
    if (FieldInfoOf(field).text == FieldText::Tenths) return static_cast<double>(value) / 10.0;
    return value;
}

Json ColumnJson(int column) { return Json{{"index", column}, {"name", ColumnName(column)}}; }

Json BandJson(const EqSet& eq, int band)
{
    const EqBand b = eq.Band(band);
    Json object = Json::object();
    object["band"] = band + 1;
    for (const FieldInfo& f : kSettingsFields) {
        if (f.scope != FieldScope::Band) continue;
        const std::int64_t value = f.field == SettingsField::BandFrequency ? b.frequency
                                   : f.field == SettingsField::BandQ       ? b.q
                                                                           : b.level;
        PutField(object, f, value);
    }
    return object;
}

Json BandsJson(const EqSet& eq)
{
    Json bands = Json::array();
    for (int b = 0; b < kBandCount; ++b) bands.push_back(BandJson(eq, b));
    return bands;
}

Json SettingsJson(const DeviceSettings& s)
{
    Json settings = Json::object();
    for (const FieldInfo& f : kSettingsFields)
        if (f.scope == FieldScope::Device) PutField(settings, f, ReadSettingsField(s, f.field, 0));
    Json columns = Json::array();
    for (int c = 0; c < kColumnCount; ++c) {
        Json column = ColumnJson(c);
        for (const FieldInfo& f : kSettingsFields)
            if (f.scope == FieldScope::Column) PutField(column, f, ReadSettingsField(s, f.field, c));
        column["bands"] = BandsJson(s.eq[static_cast<std::size_t>(c)]);
        columns.push_back(std::move(column));
    }
    settings["columns"] = std::move(columns);
    return settings;
}

Json PlaceJson(const FieldPlace& place)
{
    Json object = Json::object();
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
    Json list = Json::array();
    for (const FieldChange& c : changes) list.push_back(ChangeJson(c));
    return list;
}

Json UnitJson(const DeviceSettings& identity, const std::string& port)
{
    return Json{{"model", identity.model.view()}, {"serial", identity.serial.view()}, {"port", port}};
}

double Thousandths(double value) { return std::round(value * 1000.0) / 1000.0; }

}  // namespace cli
