#include "sim/room_model.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace sim {
namespace {

// A column with its crossover and subsonic out of the way and a flat EQ,
// so that what is left is the room.
MemoryImage Flat(int column)
{
    MemoryImage m = FactoryImage();
    m[Address(column, rec::kLowPassFrequency)] = 200;
    m[Address(column, rec::kSubsonicFrequency)] = 15;
    EqBandValues bands = ReadBands(m, column);
    for (EqBandValue& b : bands) b.level = 0;
    WriteBands(m, column, bands);
    return m;
}

// Peak-to-dip spread over the part of the range the EQ can reach.
double Spread(const RoomModel& room, const MemoryImage& m, int column)
{
    double lo = 1e9, hi = -1e9;
    for (double f = 25.0; f <= 110.0; f += 0.5) {
        const double db = room.ResponseDb(m, column, f);
        lo = std::min(lo, db);
        hi = std::max(hi, db);
    }
    return hi - lo;
}

TEST(RoomModel, ValuesFollowTheProgramsLevelScale)
{
    EXPECT_NEAR(RoomModel::FrequencyAt(20), 15.0, 1e-9);
    EXPECT_NEAR(RoomModel::FrequencyAt(470), 224.0, 1e-9);
    for (int v : {1, 10, 33, 100, 128}) EXPECT_EQ(RoomModel::ValueForLevel(RoomModel::LevelForValue(v)), v);
    EXPECT_EQ(RoomModel::ValueForLevel(-200.0), 1);
    EXPECT_EQ(RoomModel::ValueForLevel(40.0), 128);  // never beyond: more reads as overload
}

TEST(RoomModel, TheColumnsEqBandsShowInTheResponse)
{
    const RoomModel room;
    const MemoryImage flat = Flat(2);
    MemoryImage boosted = flat;
    EqBandValues bands = ReadBands(boosted, 2);
    bands[3] = {50, 10, 60};  // +6.0 dB at 50 Hz
    WriteBands(boosted, 2, bands);
    EXPECT_NEAR(room.ResponseDb(boosted, 2, 50.0) - room.ResponseDb(flat, 2, 50.0), 6.0, 0.01);
    EXPECT_NEAR(room.ResponseDb(boosted, 2, 200.0) - room.ResponseDb(flat, 2, 200.0), 0.0, 0.5);
    // Another column's bands play no part.
    EXPECT_DOUBLE_EQ(room.ResponseDb(boosted, 1, 50.0), room.ResponseDb(flat, 1, 50.0));

    // The crossover cuts the top end.
    MemoryImage crossed = flat;
    crossed[Address(2, rec::kLowPassFrequency)] = 60;
    crossed[Address(2, rec::kLowPassSlope)] = 4;
    EXPECT_LT(room.ResponseDb(crossed, 2, 150.0), room.ResponseDb(flat, 2, 150.0) - 20.0);
}

TEST(RoomModel, AutoEqTargetFlattensTheRoomAndSelfEqOnlyCuts)
{
    RoomModel room;
    const MemoryImage flat = Flat(0);
    const double before = Spread(room, flat, 0);
    EXPECT_GT(before, 12.0);

    MemoryImage autoEq = flat;
    WriteBands(autoEq, 0, room.TargetBands(ReadBands(flat, 0), false));
    EXPECT_LT(Spread(room, autoEq, 0), before / 3);

    const EqBandValues self = room.TargetBands(ReadBands(flat, 0), true);
    MemoryImage selfEq = flat;
    WriteBands(selfEq, 0, self);
    for (const EqBandValue& b : self) {
        EXPECT_LE(b.level, 0);
        EXPECT_GE(b.frequency, 20);
        EXPECT_LE(b.frequency, 120);
    }
    const double selfSpread = Spread(room, selfEq, 0);
    EXPECT_LT(selfSpread, before);
    EXPECT_GT(selfSpread, Spread(room, autoEq, 0));
}

TEST(RoomModel, StepsArriveAtTheTargetAndAvoidTheEscapedLevelByte)
{
    EqBandValues from{}, to{};
    for (int k = 0; k < kBands; ++k) {
        from[k] = {20 + 10 * k, 10, 0};
        to[k] = {25 + 9 * k, 40, k % 2 ? -8 : 60 - 20 * k};  // -8 in quarters passes -2
    }
    EqBandValues now = from;
    for (int left = 4; left >= 1; --left) {
        const EqBandValues next = StepToward(now, to, left);
        for (int k = 0; k < kBands; ++k) {
            EXPECT_NE(next[k].level, -2);
            // Each step goes the same way as the whole move, never past it.
            EXPECT_LE(std::abs(to[k].level - next[k].level), std::abs(to[k].level - now[k].level) + 1);
        }
        now = next;
    }
    EXPECT_EQ(now, to);
}

TEST(RoomModel, WithoutSoundTheFrameStaysAtTheNoiseFloor)
{
    RoomModel room(7);
    const MemoryImage m = FactoryImage();
    const auto silent = room.Measure(m, 0, false);
    EXPECT_LE(*std::max_element(silent.begin(), silent.end()), 3);
    const auto heard = room.Measure(m, 0, true);
    EXPECT_GE(*std::min_element(heard.begin(), heard.end()), 1);
    EXPECT_LE(*std::max_element(heard.begin(), heard.end()), 128);
    EXPECT_GT(*std::max_element(heard.begin(), heard.end()), 20);
}

}  // namespace
}  // namespace sim
