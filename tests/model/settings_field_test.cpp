// Reading and writing the record by field name: each name reaches its own
// member and no other, and a write keeps the low 16 bits (32 for
// carriedValue2) in the member's own signedness.
#include "model/settings_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Case {
    SettingsField field;
    int column;
    int band;
    // The member the name stands for, reached directly.
    std::function<std::int64_t(const DeviceSettings&)> member;
    std::int64_t written;
    std::int64_t readBack;
};

const Case kCases[] = {
    {SettingsField::Volume, 2, 0, [](const DeviceSettings& s) { return s.volume[2]; }, 40000, 40000},
    {SettingsField::LowPassFrequency, 5, 0, [](const DeviceSettings& s) { return s.lowPassFrequency[5]; }, -1, 65535},
    {SettingsField::LowPassSlope, 1, 0, [](const DeviceSettings& s) { return s.lowPassSlope[1]; }, 0x10004, 4},
    {SettingsField::SubsonicFrequency, 0, 0, [](const DeviceSettings& s) { return s.subsonicFrequency[0]; }, 17, 17},
    {SettingsField::SubsonicSlope, 3, 0, [](const DeviceSettings& s) { return s.subsonicSlope[3]; }, 2, 2},
    {SettingsField::Phase, 4, 0, [](const DeviceSettings& s) { return s.phase[4]; }, 180, 180},
    {SettingsField::Polarity, 1, 0, [](const DeviceSettings& s) { return s.polarity[1]; }, 0, 0},
    {SettingsField::ContourFrequency, 2, 0, [](const DeviceSettings& s) { return s.contourFrequency[2]; }, 45, 45},
    {SettingsField::ContourLevel, 3, 0, [](const DeviceSettings& s) { return s.contourLevel[3]; }, 65535, -1},
    {SettingsField::TheaterMusic, 5, 0, [](const DeviceSettings& s) { return s.theaterMusic[5]; }, 7, 7},
    {SettingsField::BandFrequency, 4, 7, [](const DeviceSettings& s) { return s.eq[4].frequency[7]; }, 127, 127},
    {SettingsField::BandQ, 0, 3, [](const DeviceSettings& s) { return s.eq[0].q[3]; }, 40000, 40000 - 65536},
    {SettingsField::BandLevel, 1, 0, [](const DeviceSettings& s) { return s.eq[1].level[0]; }, -130, -130},
    {SettingsField::AutoOn, 0, 0, [](const DeviceSettings& s) { return s.autoOn; }, 2, 2},
    {SettingsField::NightMode, 3, 5, [](const DeviceSettings& s) { return s.nightMode; }, 70, 70},
    {SettingsField::CarriedValue1, 0, 0, [](const DeviceSettings& s) { return s.carriedValue1; }, 0x18000, -32768},
    {SettingsField::CarriedValue2, 0, 0, [](const DeviceSettings& s) { return s.carriedValue2; }, 0x123456789,
     0x23456789},
    {SettingsField::FileHeaderValue, 0, 0, [](const DeviceSettings& s) { return s.fileHeaderValue; }, 9, 9},
};

DeviceSettings Filled()
{
    DeviceSettings s{};
    ApplyDefaults(s);
    s.fileHeaderValue = 3;
    s.carriedValue1 = 11;
    s.carriedValue2 = -5;
    return s;
}

}  // namespace

TEST(SettingsField, EachNameReachesItsOwnMemberAndNoOther)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.field));
        DeviceSettings s = Filled();
        EXPECT_EQ(ReadSettingsField(s, c.field, c.column, c.band), c.member(s));

        WriteSettingsField(s, c.field, c.column, c.band, c.written);
        EXPECT_EQ(c.member(s), c.readBack);
        EXPECT_EQ(ReadSettingsField(s, c.field, c.column, c.band), c.readBack);

        // Putting the old value back by hand gives the untouched record.
        DeviceSettings restored = s;
        const DeviceSettings original = Filled();
        WriteSettingsField(restored, c.field, c.column, c.band, c.member(original));
        EXPECT_EQ(restored, original);
    }
}

namespace {

// Where a member lies in the record, by its bytes.
struct Span {
    std::size_t first, size;
};
template <typename Member> Span SpanOf(const DeviceSettings& s, const Member& member)
{
    return {std::size_t(reinterpret_cast<const unsigned char*>(&member) - reinterpret_cast<const unsigned char*>(&s)),
            sizeof member};
}

}  // namespace

TEST(SettingsFieldTable, EveryMemberOfTheRecordIsInTheTable)
{
    DeviceSettings s{};
    // Every member by name: a member added to the record does not compile
    // here until it is named, and then the table must reach its bytes.
    const auto& [volume, lowPassFrequency, lowPassSlope, subsonicFrequency, subsonicSlope, phase, polarity,
                 contourFrequency, contourLevel, theaterMusic, eq, autoOn, nightMode, carriedValue2, carriedValue1,
                 fileHeaderValue, model, serial] = s;
    const Span values[] = {
        SpanOf(s, volume),
        SpanOf(s, lowPassFrequency),
        SpanOf(s, lowPassSlope),
        SpanOf(s, subsonicFrequency),
        SpanOf(s, subsonicSlope),
        SpanOf(s, phase),
        SpanOf(s, polarity),
        SpanOf(s, contourFrequency),
        SpanOf(s, contourLevel),
        SpanOf(s, theaterMusic),
        SpanOf(s, eq),
        SpanOf(s, autoOn),
        SpanOf(s, nightMode),
        SpanOf(s, carriedValue2),
        SpanOf(s, carriedValue1),
        SpanOf(s, fileHeaderValue),
    };
    std::vector<bool> member(sizeof(DeviceSettings), false);
    for (const Span& v : values)
        for (std::size_t i = 0; i < v.size; ++i) member[v.first + i] = true;
    (void)model, (void)serial;

    // Each place of the table, written with all bits set on a zero record,
    // sets bytes of no other place; together they set every byte of the
    // members above and nothing else.
    std::vector<int> owner(sizeof(DeviceSettings), -1);
    int index = 0;
    int places = 0;
    ForEachSettingsPlace([&](const FieldPlace& place) {
        // Zeroed whole: braces leave the padding between members as the
        // stack had it, which would be taken for bytes the place wrote.
        DeviceSettings one;
        std::memset(static_cast<void*>(&one), 0, sizeof one);
        WriteSettingsField(one, place, -1);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&one);
        int set = 0;
        for (std::size_t i = 0; i < sizeof one; ++i) {
            if (bytes[i] == 0) continue;
            ++set;
            EXPECT_EQ(owner[i], -1) << FieldInfoOf(place.field).name << " shares byte " << i;
            EXPECT_TRUE(member[i]) << FieldInfoOf(place.field).name << " writes byte " << i;
            owner[i] = index;
        }
        EXPECT_GT(set, 0) << FieldInfoOf(place.field).name;
        ++index;
        ++places;
    });
    for (std::size_t i = 0; i < member.size(); ++i) {
        if (member[i]) {
            EXPECT_NE(owner[i], -1) << "byte " << i << " of the record is in no field of the table";
        }
    }
    EXPECT_EQ(places, kColumnCount * (10 + 3 * kBandCount) + 5);
}

TEST(SettingsFieldTable, PlacesInTheFileAndTheBlockAreWhole)
{
    // The file: each scope's lines are 0..n-1, each once; every field has one.
    for (FieldScope scope : {FieldScope::Device, FieldScope::Column, FieldScope::Band}) {
        std::vector<int> lines;
        for (const FieldInfo& f : kSettingsFields) {
            if (f.scope != scope) continue;
            EXPECT_GE(f.fileLine, 0) << f.name;
            lines.push_back(f.fileLine);
        }
        std::sort(lines.begin(), lines.end());
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], int(i)) << "scope " << int(scope);
    }
    // The block: no two fields share a byte of a record, and each per-column
    // field has a byte in every column's record; device-wide ones only in
    // the Setup column's. Only the file's header value is not carried.
    for (bool setup : {true, false}) {
        std::vector<std::string_view> byOffset(64);
        for (const FieldInfo& f : kSettingsFields) {
            const BytePlace& place = setup ? f.setupByte : f.presetByte;
            if (f.scope == FieldScope::Device) {
                EXPECT_EQ(place.offset < 0, !setup || f.field == SettingsField::FileHeaderValue) << f.name;
            } else {
                EXPECT_GE(place.offset, 0) << f.name;
            }
            if (place.offset < 0) continue;
            const int bands = f.scope == FieldScope::Band ? kBandCount : 1;
            for (int b = 0; b < bands; ++b) {
                const int offset = (f.scope == FieldScope::Band ? BandByteOffset(b) : 0) + place.offset;
                ASSERT_TRUE(offset >= 0 && offset < 64) << f.name;
                EXPECT_TRUE(byOffset[std::size_t(offset)].empty())
                    << f.name << " and " << byOffset[std::size_t(offset)] << " at " << offset;
                byOffset[std::size_t(offset)] = f.name;
            }
        }
    }
    for (const FieldInfo& f : kSettingsFields)
        EXPECT_EQ(CarriedByDevice(f.field), f.field != SettingsField::FileHeaderValue) << f.name;
}

TEST(SettingsFieldTable, DefaultsRangesAndSpinsAreTheTables)
{
    DeviceSettings s{};
    s.fileHeaderValue = 5;
    ApplyDefaults(s);
    for (const FieldInfo& f : kSettingsFields) {
        SCOPED_TRACE(std::string(f.name));
        if (f.scope == FieldScope::Band) continue;  // the bands' frequencies have a list of their own
        EXPECT_EQ(ReadSettingsField(s, f.field, kColumnCount - 1), f.hasDefault ? f.defaultValue : 5);
        if (!f.hasRange) continue;
        // The default is among the values offered, and the spin's range
        // shows the ends of the range.
        EXPECT_TRUE(f.defaultValue >= f.min && f.defaultValue <= f.max);
        EXPECT_EQ(SpinValue(f, SpinLower(f)), f.min);
        EXPECT_EQ(SpinValue(f, SpinUpper(f)), f.max);
    }
    // The spin positions the dialogs have always used.
    const FieldInfo& contour = FieldInfoOf(SettingsField::ContourLevel);
    EXPECT_EQ(SpinLower(contour), 0);
    EXPECT_EQ(SpinUpper(contour), 95);
    EXPECT_EQ(SpinValue(contour, 64), -2);
    EXPECT_EQ(SpinPosition(contour, -13), 58);
    const FieldInfo& phase = FieldInfoOf(SettingsField::Phase);
    EXPECT_EQ(SpinUpper(phase), 12);
    EXPECT_EQ(SpinPosition(phase, 45), 3);
    EXPECT_EQ(SpinValue(phase, 5), 75);
    EXPECT_EQ(SpinUpper(FieldInfoOf(SettingsField::NightMode)), 100);
}

TEST(SpinPositions, PhaseAndContour)
{
    const FieldInfo& phase = FieldInfoOf(SettingsField::Phase);
    EXPECT_EQ(SpinPosition(phase, 45), 3);
    EXPECT_EQ(SpinPosition(phase, 50), 3);
    EXPECT_EQ(SpinValue(phase, 5), 75);
    EXPECT_EQ(SpinValue(phase, 12), 180);

    const FieldInfo& contour = FieldInfoOf(SettingsField::ContourLevel);
    EXPECT_EQ(SpinValue(contour, 0), -130);
    EXPECT_EQ(SpinValue(contour, 64), -2);
    EXPECT_EQ(SpinValue(contour, 95), 60);
    // Every position of the spin comes back to itself through its value.
    for (int p = 0; p <= 95; ++p) EXPECT_EQ(SpinPosition(contour, SpinValue(contour, p)), p) << p;
    EXPECT_EQ(SpinPosition(contour, -24), 53);   // -2.4 dB
    EXPECT_EQ(SpinPosition(contour, -135), -2);  // truncated towards zero
}

TEST(SettingsFieldTable, ColumnViewReachesEveryPerColumnField)
{
    DeviceSettings s{};
    int next = 1;
    ForEachSettingsPlace([&](const FieldPlace& place) { WriteSettingsField(s, place, next++); });
    for (int c = 0; c < kColumnCount; ++c) {
        const PresetSettings p = s.Column(c);
        for (const FieldInfo& f : kSettingsFields) {
            if (f.scope != FieldScope::Column) continue;
            EXPECT_EQ(ReadColumnField(p, f.field), ReadSettingsField(s, f.field, c)) << f.name << " " << c;
        }
        DeviceSettings copy{};
        copy.SetColumn(c, p);
        EXPECT_EQ(copy.Column(c), p);
    }
}
