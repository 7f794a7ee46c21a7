// The JSON pieces every document is made of: the settings object from the
// field table, in the window's units, and the differences that name their
// place in that very object with values in the same units.
#include "cli/json_output.h"

#include "model/settings_diff.h"
#include "model/settings_field.h"
#include "support/odd_record.h"

#include <gtest/gtest.h>

namespace {

using cli::Json;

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
    const Json settings = cli::SettingsJson(OddRecord());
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
    const Json settings = cli::SettingsJson(s);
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
    const Json a = cli::SettingsJson(before), b = cli::SettingsJson(after);
    for (const Json& change : cli::ChangesJson(changes)) {
        SCOPED_TRACE(change.dump());
        EXPECT_EQ(At(a, change), change["a"]);
        EXPECT_EQ(At(b, change), change["b"]);
    }
    // And as the window shows it.
    const Json q = cli::ChangeJson({{SettingsField::BandQ, 2, 2}, 15, 18});
    EXPECT_EQ(q.dump(), R"({"column":{"index":2,"name":"2 - Rock"},"band":3,"field":"q","label":"EQ band 3 Q",)"
                        R"("a":1.5,"b":1.8,"aText":"Q 1.5","bText":"Q 1.8"})");
    const Json off = cli::ChangeJson({{SettingsField::LowPassFrequency, 5, -1}, 80, 200});
    EXPECT_EQ(off["bText"], "-- (off)");
    EXPECT_EQ(off["band"], nullptr);
}

TEST(JsonOutput, DocumentsBeginWithTheSchemaAndTheCommand)
{
    Json doc = cli::JsonDocument("eq fit");
    doc["exit"] = 0;
    EXPECT_EQ(doc.dump(), R"({"schema":1,"command":"eq fit","exit":0})");
}

}  // namespace
