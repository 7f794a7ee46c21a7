// The JSON pieces every document is made of: the settings object from the
// field table, in the window's units, and the differences that name their
// place in that very object with values in the same units.
#include "cli/json_output.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "model/settings_diff.h"
#include "model/settings_field.h"
#include "support/odd_record.h"

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::ordered_json;

// A value as the documents print it, read back.
Json Printed(const cli::Json& value) { return Json::parse(cli::DocumentText(value)); }

// The value a difference's place names in a settings object.
const Json& At(const Json& settings, const Json& change)
{
    const std::string field = change["field"];
    if (change["column"].is_null()) return settings[field];
    const Json& column = settings["columns"][change["column"]["index"].get<std::size_t>()];
    if (change["band"].is_null()) return column[field];
    return column["bands"][change["band"].get<std::size_t>() - 1][field];
}

TEST(JsonOutput, TheSettingsObjectInTheWindowsUnits)
{
    const Json settings = Printed(cli::SettingsJson(OddRecord()));
    EXPECT_EQ(settings.dump().substr(0, settings.dump().find(",\"columns\"")),
              R"({"autoOn":7,"autoOnText":null,"nightMode":55,"carriedValue1":1,"carriedValue2":-70000,)"
              R"("fileHeaderValue":3)");
    Json column = settings["columns"][1];
    column.erase("bands");
    EXPECT_EQ(column.dump(),
              R"({"index":1,"name":"1 - Theater","volume":30,"lowPassFrequency":80,"lowPassSlope":9,)"
              R"("lowPassSlopeText":null,"subsonicFrequency":15,"subsonicSlope":3,"subsonicSlopeText":"18 dB/Oct",)"
              R"("phase":45,"polarity":1,"contourFrequency":35,"contourLevel":0.0,"theaterMusic":3})");
    EXPECT_EQ(settings["columns"][2]["bands"][2].dump(), R"({"band":3,"frequency":36,"q":1.5,"level":-0.2})");
    EXPECT_EQ(settings["columns"][5]["contourLevel"], -2.4);
    EXPECT_EQ(settings["columns"][3]["lowPassFrequency"], 200);
    EXPECT_EQ(settings["columns"].size(), 6u);
    for (const Json& c : settings["columns"]) EXPECT_EQ(c["bands"].size(), 8u);
}

TEST(JsonOutput, EveryFieldOfTheTableIsKeyedByItsName)
{
    DeviceSettings s{};
    ApplyDefaults(s);
    const Json settings = Printed(cli::SettingsJson(s));
    for (const FieldInfo& f : kSettingsFields) {
        SCOPED_TRACE(std::string(f.name));
        const std::string key(f.name);
        std::size_t count = 0;
        if (f.scope == FieldScope::Device) count += settings.contains(key);
        for (const Json& column : settings["columns"]) {
            if (f.scope == FieldScope::Column) count += column.contains(key);
            for (const Json& band : column["bands"]) count += f.scope == FieldScope::Band && band.contains(key);
        }
        EXPECT_EQ(count, f.scope == FieldScope::Device ? 1u : f.scope == FieldScope::Column ? 6u : 48u);
    }
}

TEST(JsonOutput, ADifferenceNamesItsPlaceInTheSettingsObjectWithItsValues)
{
    // Every value of the record changed: each change's a and b are what the
    // two settings objects hold at the place it names.
    const DeviceSettings before = OddRecord();
    DeviceSettings after = before;
    ForEachSettingsPlace(
        [&](const FieldPlace& place) { WriteSettingsField(after, place, ReadSettingsField(before, place) + 3); });
    const std::vector<FieldChange> changes = DiffSettings(before, after);
    ASSERT_EQ(changes.size(), std::size_t(kColumnCount * (10 + 3 * kBandCount) + 5));
    const Json a = Printed(cli::SettingsJson(before)), b = Printed(cli::SettingsJson(after));
    for (const Json& change : Printed(cli::ChangesJson(changes))) {
        SCOPED_TRACE(change.dump());
        EXPECT_EQ(At(a, change), change["a"]);
        EXPECT_EQ(At(b, change), change["b"]);
    }
    // And as the window shows it.
    const Json q = Printed(cli::ChangeJson({{SettingsField::BandQ, 2, 2}, 15, 18}));
    EXPECT_EQ(q.dump(), R"({"column":{"index":2,"name":"2 - Rock"},"band":3,"field":"q","label":"EQ band 3 Q",)"
                        R"("a":1.5,"b":1.8,"aText":"Q 1.5","bText":"Q 1.8"})");
    const Json off = Printed(cli::ChangeJson({{SettingsField::LowPassFrequency, 5, -1}, 80, 200}));
    EXPECT_EQ(off["bText"], "-- (off)");
    EXPECT_EQ(off["band"], nullptr);
}

TEST(JsonOutput, DocumentsBeginWithTheSchemaAndTheCommand)
{
    cli::Json doc = cli::JsonDocument("eq fit");
    doc["exit"] = 0;
    EXPECT_EQ(Printed(doc).dump(), R"({"schema":1,"command":"eq fit","exit":0})");
}

TEST(JsonOutput, ValuesPrintAsTheirKind)
{
    // A number with a fraction stays one when it is whole, and a whole
    // number never gains a fraction, whatever integer type it came from.
    cli::Json doc = cli::Json::Object();
    doc["real"] = 36.0;
    doc["tenth"] = -0.2;
    doc["int"] = -7;
    doc["long"] = -70000L;
    doc["size"] = std::size_t{18446744073709551615u};
    doc["unsigned"] = 3u;
    doc["true"] = true;
    doc["null"] = nullptr;
    doc["literal"] = "a \"quoted\"\tline";
    doc["view"] = std::string_view("view");
    doc["text"] = std::string("text");
    doc["nothing"] = cli::Json();
    doc["empty list"] = cli::Json::Array();
    doc["empty object"] = cli::Json::Object();
    doc["strings"] = cli::Json::Strings({"a", "b"});
    EXPECT_EQ(cli::DocumentText(doc), R"({
  "real": 36.0,
  "tenth": -0.2,
  "int": -7,
  "long": -70000,
  "size": 18446744073709551615,
  "unsigned": 3,
  "true": true,
  "null": null,
  "literal": "a \"quoted\"\tline",
  "view": "view",
  "text": "text",
  "nothing": null,
  "empty list": [],
  "empty object": {},
  "strings": [
    "a",
    "b"
  ]
})");
}

TEST(JsonOutput, KeysKeepThePlaceTheyWereFirstSetIn)
{
    cli::Json doc = cli::JsonDocument("write");
    doc["verified"] = false;
    doc["differences"] = cli::Json::Array();
    doc["saved"] = false;
    // Set again, as a write sets them when it learns more: in place.
    doc["verified"] = true;
    cli::Json change = cli::Json::Object({{"field", "q"}, {"band", 3}});
    doc["differences"].Push(change);
    doc["differences"].Push(cli::Json::Object({{"band", 4}, {"field", "level"}}));
    EXPECT_EQ(Printed(doc).dump(), R"({"schema":1,"command":"write","verified":true,)"
                                   R"("differences":[{"field":"q","band":3},{"band":4,"field":"level"}],)"
                                   R"("saved":false})");
    // A copy is a value of its own.
    change["band"] = 5;
    EXPECT_EQ(Printed(doc)["differences"][0]["band"], 3);
    // Null becomes what it is used as.
    cli::Json list, object;
    list.Push(1);
    object["a"] = 1;
    EXPECT_EQ(cli::DocumentText(list), "[\n  1\n]");
    EXPECT_EQ(cli::DocumentText(object), "{\n  \"a\": 1\n}");
}

TEST(JsonOutput, AValueUsedAsWhatItIsNotIsRefused)
{
    cli::Json list = cli::Json::Array();
    EXPECT_THROW(list["key"], std::logic_error);
    cli::Json object = cli::Json::Object();
    EXPECT_THROW(object.Push(1), std::logic_error);
    cli::Json number = 1;
    EXPECT_THROW(number["key"], std::logic_error);
    EXPECT_THROW(number.Push(1), std::logic_error);
    EXPECT_EQ(cli::DocumentText(number), "1");
}

TEST(JsonOutput, BytesThatAreNotUtf8BecomeReplacementCharacters)
{
    // A path with a Latin-1 byte still gives a document that parses.
    const cli::Json path = std::string("caf\xe9.qsp");
    EXPECT_EQ(cli::DocumentText(path), "\"caf\xef\xbf\xbd.qsp\"");
}

}  // namespace
