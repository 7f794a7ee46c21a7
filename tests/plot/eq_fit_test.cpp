#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "link/device_protocol.h"
#include "plot/eq_fit.h"
#include "plot/plot_mapping.h"
#include "support/synthetic_room.h"

namespace {

// ThreadSanitizer's build is unoptimised and watches every access: a strong
// search takes minutes there and tells nothing about threads (the fit has
// none). It runs in the other builds.
#if defined(__SANITIZE_THREAD__)
constexpr bool kUnderThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kUnderThreadSanitizer = true;
#else
constexpr bool kUnderThreadSanitizer = false;
#endif
#else
constexpr bool kUnderThreadSanitizer = false;
#endif

EqFitResult Fit(const std::vector<float>& measured, EqFitOptions options = {})
{
    EqFitResult result;
    std::string error;
    EXPECT_TRUE(FitEqToTarget(measured, options, result, error)) << error;
    return result;
}

std::vector<EqBand> UsedBands(const EqFitResult& r)
{
    std::vector<EqBand> used;
    for (int b = 0; b < kBandCount; ++b)
        if (r.eq.level[b] != 0) used.push_back(r.eq.Band(b));
    return used;
}

// The EQ's gain at the shown points inside lo..hi.
std::vector<float> GainIn(const EqSet& eq, double lo, double hi)
{
    const std::vector<float> gain = EqGainAtMeasuredPoints(eq);
    const auto table = MeasuredFrequencyTable();
    std::vector<float> in;
    for (int j = 0; j < kMeasuredShownCount; ++j)
        if (table[j] >= lo && table[j] <= hi) in.push_back(gain[j]);
    return in;
}

// What the unit gives back for a column EQ: the words encoded into a
// settings block and decoded from it as the device link does.
EqSet ThroughTheLine(const EqSet& eq)
{
    DeviceSettings settings{};
    ApplyDefaults(settings);
    settings.eq[3] = eq;
    const ParameterBlock block = EncodeParameterBlock(BlockTemplate{}, settings);
    DeviceSettings back{};
    DecodeParameterBlock(block, back);
    return back.eq[3];
}

TEST(EqFitTest, ResponseThatMatchesTheTargetGetsEightZeroBands)
{
    TargetCurve tilt;
    ASSERT_TRUE([&] {
        std::string e;
        return ParseTargetCurve("20 3\n50 0\n120 -4\n", tilt, e);
    }());
    // Flat against flat, and a response that follows the target curve at
    // another level (the level is free).
    std::vector<float> follows(kMeasuredValueCount, -100.0f);
    const auto table = MeasuredFrequencyTable();
    for (int j = 0; j < kMeasuredShownCount; ++j)
        follows[kMeasuredFirstShown + j] = static_cast<float>(-9.0 + tilt.LevelAt(table[j]));
    EqFitOptions withTilt;
    withTilt.target = tilt;
    const struct {
        const char* name;
        std::vector<float> measured;
        EqFitOptions options;
    } cases[] = {{"flat", SyntheticRoom({}), {}}, {"follows the curve", follows, withTilt}};
    const EqSet defaults = DefaultPresetSettings().eq;
    for (const auto& c : cases) {
        const EqFitResult r = Fit(c.measured, c.options);
        EXPECT_EQ(r.eq, defaults) << c.name;
        EXPECT_EQ(r.usedBands, 0) << c.name;
        EXPECT_NEAR(r.rmsBefore, 0.0, 1e-3) << c.name;
        EXPECT_NEAR(r.rmsAfter, r.rmsBefore, 1e-9) << c.name;
    }
}

TEST(EqFitTest, SingleModeGetsACutOfItsDepthAtItsFrequency)
{
    const EqFitResult r = Fit(SyntheticRoom({{45.0, 8.0, 5.0}}));
    const std::vector<EqBand> used = UsedBands(r);
    ASSERT_FALSE(used.empty());
    // The deepest band sits on the mode and cuts about as deep as it rises.
    const EqBand deepest =
        *std::min_element(used.begin(), used.end(), [](const EqBand& a, const EqBand& b) { return a.level < b.level; });
    EXPECT_NEAR(deepest.frequency, 45, 2);
    EXPECT_NEAR(deepest.level, -80, 10);
    EXPECT_NEAR(deepest.q / 10.0, 5.0, 1.5);
    EXPECT_LT(r.rmsAfter, 0.1 * r.rmsBefore);
    EXPECT_GT(r.rmsBefore, 1.0);
}

TEST(EqFitTest, DeepNullIsNotFilledPastTheMaximumBoost)
{
    const struct {
        const char* name;
        std::vector<RoomMode> modes;
        double maxBoost;
    } cases[] = {{"null at 60 Hz, +3", {{60.0, -15.0, 4.0}}, 3.0},
                 {"null at 60 Hz, +1.5", {{60.0, -15.0, 4.0}}, 1.5},
                 {"null and a peak, +3", {{38.0, -12.0, 3.0}, {85.0, 6.0, 5.0}}, 3.0},
                 {"wide null, no boost", {{50.0, -10.0, 1.0}}, 0.0}};
    for (const auto& c : cases) {
        EqFitOptions options;
        options.maxBoostDb = c.maxBoost;
        const EqFitResult r = Fit(SyntheticRoom(c.modes), options);
        for (const EqBand& b : UsedBands(r)) EXPECT_LE(b.level, c.maxBoost * 10.0) << c.name;
        // No point of the whole EQ rises above the limit, also where two
        // boosts overlap ...
        for (float g : EqGainAtMeasuredPoints(r.eq)) ASSERT_LE(g, c.maxBoost + 0.05) << c.name;
        // ... and the null is not lifted by lowering everything around it
        // either: relative to the typical gain it rises at most the limit.
        std::vector<float> in = GainIn(r.eq, 20.0, 120.0);
        std::nth_element(in.begin(), in.begin() + in.size() / 2, in.end());
        const float typical = in[in.size() / 2];
        const float atNull = GainIn(r.eq, c.modes[0].frequency - 0.5, c.modes[0].frequency + 0.5).front();
        EXPECT_LE(atNull - typical, c.maxBoost + 0.5) << c.name;
        EXPECT_LE(r.rmsAfter, r.rmsBefore) << c.name;
    }
}

TEST(EqFitTest, CutOnlyNeverBoosts)
{
    EqFitOptions options;
    options.cutOnly = true;
    options.maxBoostDb = 6.0;
    const EqFitResult r =
        Fit(SyntheticRoom({{30.0, -6.0, 3.0}, {47.0, 7.0, 4.0}, {70.0, -5.0, 5.0}, {100.0, 6.0, 3.0}}, 1.0), options);
    EXPECT_GT(r.usedBands, 0);
    for (int b = 0; b < kBandCount; ++b) EXPECT_LE(r.eq.level[b], 0) << b;
    for (float g : EqGainAtMeasuredPoints(r.eq)) ASSERT_LE(g, 0.001f);
    EXPECT_LT(r.rmsAfter, r.rmsBefore);
}

// Both limits, worked out apart from the fitter (the reference search's own
// model of the bands) at every point where they hold.
void ExpectWithinLimits(const std::vector<float>& measured, const EqFitOptions& options, const EqSet& eq,
                        const std::string& name)
{
    const StrongEqSearch model(measured, options);
    for (int b = 0; b < kBandCount; ++b) EXPECT_LE(eq.level[b], model.MaxBoost() * 10.0 + 1e-9) << name;
    EXPECT_LE(model.PeakGain(eq), model.MaxBoost() + 1e-9) << name;
    EXPECT_LE(model.BelowFloor(eq), 1e-9) << name;
    for (int b = 0; b < kBandCount; ++b) EXPECT_TRUE(BandFitsDevice(eq.Band(b))) << name << " band " << b;
}

TEST(EqFitTest, BoostLimitHoldsAtEveryPointAlsoWhereBoostsOverlap)
{
    // The limit holds at the measured points and on a grid of 192 points an
    // octave from 10 to 300 Hz.
    const std::vector<double> hz = BoostCheckFrequencies();
    ASSERT_TRUE(std::is_sorted(hz.begin(), hz.end()));
    EXPECT_DOUBLE_EQ(hz.front(), 10.0);
    EXPECT_DOUBLE_EQ(hz.back(), 300.0);
    for (std::size_t i = 1; i < hz.size(); ++i) EXPECT_LE(std::log2(hz[i] / hz[i - 1]), 1.0 / 192 + 1e-12) << hz[i];
    const auto table = MeasuredFrequencyTable();
    for (int j = 0; j < kMeasuredShownCount; ++j)
        EXPECT_TRUE(std::binary_search(hz.begin(), hz.end(), double(table[j]))) << table[j] << " Hz";

    // Nulls side by side and wide ones take boosts that overlap, so that the
    // EQ peaks between the bands; at the ends of what the bands reach its
    // peak lies outside the measured points.
    const struct {
        const char* name;
        std::vector<RoomMode> modes;
        double maxBoost;
        bool cutOnly;
        double lo, hi;
    } cases[] = {
        {"two close nulls, +3", {{50, -12, 4}, {62, -12, 4}}, 3.0, false, 20, 120},
        {"wide null, +3", {{45, -10, 1}}, 3.0, false, 20, 120},
        {"three nulls, +1.5", {{35, -10, 3}, {42, -9, 3}, {90, -12, 5}}, 1.5, false, 20, 120},
        {"three nulls, +6", {{35, -10, 3}, {42, -9, 3}, {90, -12, 5}}, 6.0, false, 20, 120},
        {"nulls at the ends, +3", {{16, -10, 2}, {125, -10, 2}}, 3.0, false, 15, 197},
        {"nulls and peaks, cut only", {{35, -10, 3}, {55, 8, 6}, {90, -12, 5}, {110, 6, 4}}, 6.0, true, 20, 120},
    };
    for (const auto& c : cases) {
        EqFitOptions options;
        options.maxBoostDb = c.maxBoost;
        options.cutOnly = c.cutOnly;
        options.lowHz = c.lo;
        options.highHz = c.hi;
        const std::vector<float> measured = SyntheticRoom(c.modes);
        const EqFitResult r = Fit(measured, options);
        EXPECT_GT(r.usedBands, 0) << c.name;
        EXPECT_LT(r.rmsAfter, r.rmsBefore) << c.name;
        ExpectWithinLimits(measured, options, r.eq, c.name);
    }
}

TEST(EqFitTest, PeaksComeDownToTheBulkWhileTheBulkKeepsItsLevel)
{
    // Most of the range at -14 dB, a fifth of it 4 dB above, a fifth 6 dB
    // below, against a target that is 1 dB higher above 60 Hz: the median is
    // the bulk's level, and only the peak's points may be cut further than
    // 0.4 dB.
    TargetCurve target;
    target.points = {{59.9, 0.0}, {60.1, 1.0}};
    std::vector<float> measured(kMeasuredValueCount, -100.0f);
    const auto table = MeasuredFrequencyTable();
    std::vector<double> expected;
    for (int j = 0; j < kMeasuredShownCount; ++j) {
        const double f = table[j];
        const double bulk = -14.0 + target.LevelAt(f);
        const double level = f >= 30 && f < 42 ? bulk + 4.0 : f >= 80 && f < 100 ? bulk - 6.0 : bulk;
        measured[kMeasuredFirstShown + j] = static_cast<float>(level);
        if (f >= 20 && f <= 120) expected.push_back(level > bulk + 1.0 ? 4.4 : 0.4);
    }
    const std::vector<EqFitCutLimit> limits = EqFitCutLimits(measured, target, 20, 120);
    ASSERT_EQ(limits.size(), expected.size());
    for (std::size_t k = 0; k < limits.size(); ++k)
        EXPECT_NEAR(limits[k].mostCutDb, expected[k], 1e-5) << limits[k].frequency << " Hz";
    EXPECT_TRUE(EqFitCutLimits(std::vector<float>(kMeasuredValueCount, -100.0f), {}, 20, 120).empty());

    // The fit takes the peak down to the bulk and lifts the dip by the most
    // it may, and does not lower the bulk to meet the dip.
    EqFitOptions options;
    options.target = target;
    const EqFitResult r = Fit(measured, options);
    ExpectWithinLimits(measured, options, r.eq, "peak and dip");
    const std::vector<float> gain = EqGainAtMeasuredPoints(r.eq);
    std::vector<float> bulk, peak, dip;
    for (std::size_t k = 0, j = 0; j < static_cast<std::size_t>(kMeasuredShownCount); ++j) {
        const double f = table[j];
        if (f < 20 || f > 120) continue;
        if (expected[k++] == 0.4) bulk.push_back(gain[j]);
        if (f >= 30 && f < 42) peak.push_back(gain[j]);
        if (f >= 80 && f < 100) dip.push_back(gain[j]);
    }
    auto mean = [](const std::vector<float>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / v.size(); };
    EXPECT_LT(mean(peak), -2.0);
    EXPECT_GT(mean(dip), 1.5);
    std::sort(bulk.begin(), bulk.end());
    EXPECT_GE(bulk[bulk.size() / 2], -0.4f);
    EXPECT_LT(r.rmsAfter, 0.6 * r.rmsBefore);
}

TEST(EqFitTest, FitComesWithinFivePercentOfAStrongSearch)
{
    // The hardest rooms of the benchmark (where its strong search gains most
    // on the fitter) against a search of the same problem written apart from
    // the fitter (StrongEqSearch), here with much less effort than in the
    // benchmark, which reports the full comparison over all rooms.
    if (kUnderThreadSanitizer) GTEST_SKIP() << "a strong search takes minutes under ThreadSanitizer";
    const StrongSearchEffort effort{2, 6, 1, 4};
    double sum = 0.0;
    int rooms = 0;
    for (const char* name : {"modes and a null", "deep nulls", "many modes", "broad hump and crossover"}) {
        const auto& table = SyntheticRoomTable();
        const auto room = std::find_if(table.begin(), table.end(), [&](const RoomSpec& r) { return r.name == name; });
        ASSERT_NE(room, table.end()) << name;
        const std::vector<float> measured = RoomResponse(*room);
        const EqFitOptions options;
        const EqFitResult r = Fit(measured, options);
        ExpectWithinLimits(measured, options, r.eq, name);
        const EqSet strong = StrongEqSearch(measured, options).Run(effort);
        ExpectWithinLimits(measured, options, strong, std::string(name) + " (strong search)");
        const double best = ResponseDeviation(measured, strong, {}, 20, 120);
        // A search that finds anything: at least a third off the deviation.
        EXPECT_LT(best, 0.67 * r.rmsBefore) << name;
        const double ratio = r.rmsAfter / best;
        EXPECT_LE(ratio, 1.15) << name << ": " << r.rmsAfter << " dB against " << best << " dB";
        sum += ratio;
        ++rooms;
    }
    EXPECT_LE(sum / rooms, 1.05);
}

TEST(EqFitTest, ReportedDeviationIsTheOneMinimised)
{
    // No step of one word of one band that keeps both limits lowers the
    // figure the fit reports, and every band earns its place: without it the
    // squared deviation would rise by at least kEqFitBandWorth of where it
    // started.
    for (int r : {1, 3, 6}) {
        const RoomSpec& room = SyntheticRoomTable()[r];
        const std::vector<float> measured = RoomResponse(room);
        const EqFitOptions options;
        const EqFitResult fit = Fit(measured, options);
        const StrongEqSearch model(measured, options);
        auto within = [&](const EqSet& eq) {
            for (int k = 0; k < kBandCount; ++k)
                if (eq.level[k] > model.MaxBoost() * 10.0 + 1e-9) return false;
            return model.PeakGain(eq) <= model.MaxBoost() + 1e-9 && model.BelowFloor(eq) <= 1e-9;
        };
        ASSERT_TRUE(within(fit.eq)) << room.name;
        EXPECT_DOUBLE_EQ(fit.rmsAfter, ResponseDeviation(measured, fit.eq, {}, 20, 120)) << room.name;
        for (int b = 0; b < fit.usedBands; ++b) {
            for (int field = 0; field < 3; ++field)
                for (int dir : {-1, 1}) {
                    EqSet moved = fit.eq;
                    EqBand band = moved.Band(b);
                    if (field == 0) band.frequency = static_cast<std::int16_t>(band.frequency + dir);
                    if (field == 1) band.q = static_cast<std::int16_t>(band.q + dir);
                    if (field == 2) {
                        band.level = static_cast<std::int16_t>(band.level + dir);
                        if (!BandFitsDevice(band)) band.level = static_cast<std::int16_t>(band.level + dir);
                    }
                    moved.SetBand(b, band);
                    if (!BandFitsDevice(band) || band.level == 0 || !within(moved)) continue;
                    EXPECT_GE(ResponseDeviation(measured, moved, {}, 20, 120), fit.rmsAfter - 1e-9)
                        << room.name << ", band " << b << " field " << field << " by " << dir;
                }
            EqSet without = fit.eq;
            without.level[b] = 0;
            if (!within(without)) continue;
            const double lost =
                std::pow(ResponseDeviation(measured, without, {}, 20, 120), 2.0) - std::pow(fit.rmsAfter, 2.0);
            EXPECT_GE(lost, kEqFitBandWorth * std::pow(fit.rmsBefore, 2.0) - 1e-6) << room.name << ", band " << b;
        }
    }
}

TEST(EqFitTest, EveryBandFitsTheUnitAndComesBackUnchangedFromTheLine)
{
    // Rooms that push the bands to their limits: deep and narrow modes,
    // modes at the ends of the range and beyond, a steep slope, a range
    // wider than the bands can reach.
    const struct {
        const char* name;
        std::vector<RoomMode> modes;
        double slope;
        double lo, hi;
        int bands;
        bool cutOnly;
    } cases[] = {
        {"narrow +15", {{33.0, 15.0, 14.0}}, 0.0, 20, 120, 8, false},
        {"many modes",
         {{22, 6, 3},
          {31, -5, 4},
          {40, 8, 6},
          {52, -4, 3},
          {64, 9, 8},
          {77, 5, 2},
          {96, -6, 5},
          {115, 7, 4},
          {140, 6, 3}},
         0.0,
         20,
         120,
         8,
         false},
        {"slope", {}, 3.0, 20, 120, 8, false},
        {"wide range", {{16.0, 8.0, 2.0}, {150.0, 8.0, 2.0}}, 0.0, 10, 200, 8, false},
        {"small cuts", {{44.0, 0.25, 2.0}, {88.0, -0.3, 2.0}}, 0.0, 20, 120, 8, false},
        {"three bands", {{25, 6, 3}, {40, 8, 6}, {64, 9, 8}, {96, 7, 5}}, 0.0, 20, 120, 3, false},
        {"cut only", {{25, 6, 3}, {40, -8, 6}, {64, 12, 8}}, -2.0, 30, 90, 8, true},
    };
    for (const auto& c : cases) {
        EqFitOptions options;
        options.lowHz = c.lo;
        options.highHz = c.hi;
        options.bands = c.bands;
        options.cutOnly = c.cutOnly;
        const std::vector<float> measured = SyntheticRoom(c.modes, c.slope);
        const EqFitResult r = Fit(measured, options);
        EXPECT_LE(r.usedBands, c.bands) << c.name;
        EXPECT_EQ(static_cast<int>(UsedBands(r).size()), r.usedBands) << c.name;
        for (int b = 0; b < kBandCount; ++b) {
            const EqBand band = r.eq.Band(b);
            EXPECT_TRUE(BandFitsDevice(band))
                << c.name << " band " << b << ": " << band.frequency << " Hz, q " << band.q << ", level " << band.level;
        }
        EXPECT_EQ(ThroughTheLine(r.eq), r.eq) << c.name;
        EXPECT_LE(r.rmsAfter, r.rmsBefore) << c.name;
        // The figures are those of the bands returned.
        EXPECT_DOUBLE_EQ(r.rmsAfter, ResponseDeviation(measured, r.eq, {}, c.lo, c.hi)) << c.name;
        // The same input gives the same bands.
        EXPECT_EQ(Fit(measured, options).eq, r.eq) << c.name;
    }
}

TEST(EqFitTest, BandFitsDeviceExactlyWhenTheLineCarriesItBack)
{
    // Every word of each field against a real trip through the block.
    auto comesBack = [](const EqBand& band) {
        EqSet eq = DefaultPresetSettings().eq;
        eq.SetBand(5, band);
        return ThroughTheLine(eq) == eq;
    };
    for (int level = -200; level <= 200; ++level) {
        const EqBand band{50, 10, static_cast<std::int16_t>(level)};
        const bool inRange = level >= -130 && level <= 60;
        EXPECT_EQ(BandFitsDevice(band), inRange && comesBack(band)) << "level " << level;
    }
    EXPECT_FALSE(BandFitsDevice({50, 10, -2}));    // 0xFE comes back as +3.6 dB
    EXPECT_FALSE(BandFitsDevice({50, 10, -129}));  // 0x7F comes back as +12.7 dB
    for (int f = 0; f <= 300; ++f)
        EXPECT_EQ(BandFitsDevice({static_cast<std::int16_t>(f), 10, 0}), f >= 15 && f <= 127) << f << " Hz";
    for (int q = -5; q <= 300; ++q)
        EXPECT_EQ(BandFitsDevice({50, static_cast<std::int16_t>(q), 0}), q >= 1 && q <= 127) << "q " << q;
    EXPECT_TRUE(comesBack({127, 127, -130}));
}

TEST(EqFitTest, FitFollowsATargetCurveAndHonoursTheBandCount)
{
    TargetCurve target;
    std::string error;
    ASSERT_TRUE(ParseTargetCurve("15 6\n40 3\n80 0\n200 -2\n", target, error)) << error;
    EqFitOptions options;
    options.target = target;
    const std::vector<float> flat = SyntheticRoom({});
    const EqFitResult r = Fit(flat, options);
    EXPECT_GT(r.rmsBefore, 1.0);
    EXPECT_LT(r.rmsAfter, 0.4 * r.rmsBefore);
    // The fitted response rises towards the low end as the target does.
    const std::vector<float> gain = EqGainAtMeasuredPoints(r.eq);
    const auto table = MeasuredFrequencyTable();
    auto at = [&](double f) {
        int j = 0;
        while (table[j] < f) ++j;
        return gain[j];
    };
    EXPECT_GT(at(25.0) - at(100.0), 3.0);

    EqFitOptions two;
    two.bands = 2;
    const EqFitResult r2 = Fit(SyntheticRoom({{25, 6, 3}, {40, 8, 6}, {64, 9, 8}, {96, 7, 5}}), two);
    EXPECT_EQ(r2.usedBands, 2);
    EXPECT_LT(r2.rmsAfter, r2.rmsBefore);
}

TEST(EqFitTest, OnlyMeasuredPointsInsideTheRangeCount)
{
    // A huge peak outside the range, and points on the -100 floor inside it
    // (no measurement there), change nothing.
    std::vector<float> measured = SyntheticRoom({{45.0, 8.0, 5.0}});
    const EqFitResult plain = Fit(measured);
    const std::vector<float> withPeak = SyntheticRoom({{45.0, 8.0, 5.0}, {180.0, 20.0, 8.0}});
    EqFitOptions narrow;
    narrow.highHz = 100.0;
    EXPECT_NEAR(Fit(withPeak, narrow).rmsBefore, Fit(measured, narrow).rmsBefore, 0.05);
    const auto table = MeasuredFrequencyTable();
    for (int j = 0; j < kMeasuredShownCount; ++j)
        if (table[j] > 100.0 && table[j] < 110.0) measured[kMeasuredFirstShown + j] = -100.0f;
    EXPECT_LT(Fit(measured).points, plain.points);
}

TEST(EqFitTest, BadOptionsAndMissingMeasurementAreRefused)
{
    const std::vector<float> room = SyntheticRoom({{45.0, 8.0, 5.0}});
    auto options = [](auto change) {
        EqFitOptions o;
        change(o);
        return o;
    };
    const struct {
        const char* name;
        std::vector<float> measured;
        EqFitOptions options;
        const char* message;
    } cases[] = {
        {"reversed range", room, options([](EqFitOptions& o) { o.lowHz = 120, o.highHz = 20; }), "range"},
        {"range above the bands", room, options([](EqFitOptions& o) { o.lowHz = 130, o.highHz = 190; }), "15..127"},
        {"no bands", room, options([](EqFitOptions& o) { o.bands = 0; }), "bands"},
        {"nine bands", room, options([](EqFitOptions& o) { o.bands = 9; }), "bands"},
        {"negative boost", room, options([](EqFitOptions& o) { o.maxBoostDb = -1; }), "boost"},
        {"NaN boost", room, options([](EqFitOptions& o) { o.maxBoostDb = NAN; }), "boost"},
        {"never measured", std::vector<float>(kMeasuredValueCount, -100.0f), {}, "no measured"},
        {"too short", std::vector<float>(15, -10.0f), {}, "no measured"},
    };
    for (const auto& c : cases) {
        EqFitResult result;
        result.usedBands = 77;
        std::string error;
        EXPECT_FALSE(FitEqToTarget(c.measured, c.options, result, error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(result.usedBands, 77) << c.name;
    }
}

TEST(EqFitTest, TargetFilesOfMeasurementProgramsAreRead)
{
    const struct {
        const char* name;
        const char* text;
        std::vector<TargetPoint> points;
    } good[] = {
        {"blanks", "20 1.5\n40 -2\n", {{20, 1.5}, {40, -2}}},
        {"header, comment, CRLF, tabs",
         "* exported curve\r\nFreq(Hz)\tSPL(dB)\r\n20\t+1\r\n\r\n30\t2\r\n",
         {{20, 1}, {30, 2}}},
        {"commas, a phase column", "20,1,-45\n25, 2, 10\n", {{20, 1}, {25, 2}}},
        {"semicolons with decimal commas", "20,5;1,25\n31;-0,5\n", {{20.5, 1.25}, {31, -0.5}}},
        {"unsorted", "80 1\n20 3\n40 2\n", {{20, 3}, {40, 2}, {80, 1}}},
        {"no final line end", "  50 4", {{50, 4}}},
    };
    for (const auto& c : good) {
        TargetCurve curve;
        std::string error;
        ASSERT_TRUE(ParseTargetCurve(c.text, curve, error)) << c.name << ": " << error;
        ASSERT_EQ(curve.points.size(), c.points.size()) << c.name;
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_DOUBLE_EQ(curve.points[i].frequency, c.points[i].frequency) << c.name;
            EXPECT_DOUBLE_EQ(curve.points[i].level, c.points[i].level) << c.name;
        }
    }
    const struct {
        const char* name;
        const char* text;
        const char* message;
    } bad[] = {
        {"empty", "", "no frequency/level"},         {"only a header", "Freq SPL\n", "no frequency/level"},
        {"no level", "20 1\n30\n", "line 2"},        {"text level", "20 loud\n", "line 1"},
        {"zero frequency", "20 1\n0 3\n", "line 2"}, {"negative frequency", "-20 1\n", "line 1"},
    };
    for (const auto& c : bad) {
        TargetCurve curve;
        curve.points = {{1, 1}};
        std::string error;
        EXPECT_FALSE(ParseTargetCurve(c.text, curve, error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(curve.points.size(), 1u) << c.name;
    }
}

TEST(EqFitTest, TargetLevelIsInterpolatedOverLogFrequency)
{
    TargetCurve curve;
    curve.points = {{20, 0}, {80, 6}, {160, 6}};
    const struct {
        double f, level;
    } cases[] = {{10, 0}, {20, 0}, {40, 3}, {80, 6}, {120, 6}, {500, 6}};
    for (const auto& c : cases) EXPECT_NEAR(curve.LevelAt(c.f), c.level, 1e-9) << c.f;
    EXPECT_EQ(TargetCurve{}.LevelAt(55), 0.0);
}

// --- several seats ------------------------------------------------------------

struct Room {
    std::vector<std::vector<float>> measured;
    std::vector<EqFitSeat> Seats(std::vector<double> weights = {}) const
    {
        std::vector<EqFitSeat> seats;
        for (std::size_t s = 0; s < measured.size(); ++s)
            seats.push_back({measured[s], weights.empty() ? 1.0 : weights[s]});
        return seats;
    }
    // The mean over the seats of their RMS deviations with eq, worked out
    // seat by seat as for one seat.
    double MeanDeviation(const EqSet& eq, const EqFitOptions& options = {}) const
    {
        double sum = 0.0;
        for (const auto& m : measured) sum += ResponseDeviation(m, eq, options.target, options.lowHz, options.highHz);
        return sum / static_cast<double>(measured.size());
    }
};

Room SeatsRoom()
{
    Room room;
    for (const RoomSpec& seat : SyntheticSeatsTable()) room.measured.push_back(RoomResponse(seat));
    return room;
}

EqFitResult FitSeats(const std::vector<EqFitSeat>& seats, const EqFitOptions& options = {})
{
    EqFitResult result;
    std::string error;
    EXPECT_TRUE(FitEqToSeats(seats, options, result, error)) << error;
    return result;
}

// The bands and figures the one-measurement fit gave before it learnt of
// seats, for the synthetic rooms and the limits' variants: taken as one
// seat, of any weight, a room gets exactly these. The last bits of the
// figures come from the C library's mathematics, which another platform's
// may round otherwise (and then take the search elsewhere).
struct Golden {
    const char* name;
    int bands[8][3];  // Hz, Q x 10, dB x 10
    double rmsBefore, rmsAfter;
};
const Golden kOneSeatGolden[] = {
    {"one mode",
     {{45, 50, -80}, {25, 10, 0}, {32, 10, 0}, {40, 10, 0}, {50, 10, 0}, {63, 10, 0}, {80, 10, 0}, {100, 10, 0}},
     0x1.f5ef66b922191p+0,
     0x1.e4cb8e4ffeeeap-13},
    {"tall narrow mode",
     {{20, 11, 19},
      {34, 30, -48},
      {58, 5, 26},
      {65, 110, -121},
      {95, 41, -40},
      {116, 16, 12},
      {80, 10, 0},
      {100, 10, 0}},
     0x1.1100036b66947p+1,
     0x1.3cbe013c70243p-4},
    {"modes and a null",
     {{25, 10, 17}, {28, 43, -57}, {44, 55, -72}, {53, 52, 14}, {63, 14, 30}, {72, 60, 8}, {90, 44, -34}, {100, 10, 0}},
     0x1.d8894712d247bp+1,
     0x1.e45fad8c53af8p+0},
    {"crossover 80 Hz",
     {{25, 5, -8}, {35, 39, -50}, {37, 81, -20}, {52, 70, 26}, {71, 84, -41}, {100, 8, 29}, {120, 4, 4}, {100, 10, 0}},
     0x1.51c1bf0f366b4p+2,
     0x1.8e6fab9eba20cp+1},
    {"subsonic and slope",
     {{20, 25, 18}, {30, 37, -46}, {57, 96, -87}, {87, 119, 2}, {91, 51, 3}, {104, 10, 29}, {120, 64, 3}, {100, 10, 0}},
     0x1.bcfbfc72e6137p+1,
     0x1.5507340da117bp+0},
    {"deep nulls",
     {{22, 17, -23},
      {35, 25, 11},
      {40, 18, 30},
      {55, 74, -102},
      {82, 58, 30},
      {89, 97, 23},
      {106, 48, -49},
      {100, 10, 0}},
     0x1.1bb77dc48687cp+2,
     0x1.0bc69e2f32a7ep+1},
    {"many modes",
     {{22, 61, -37},
      {31, 31, 30},
      {40, 93, -62},
      {51, 24, 30},
      {63, 105, -34},
      {66, 69, -60},
      {96, 90, 30},
      {116, 80, -48}},
     0x1.9cc7503d02a2p+1,
     0x1.0b7ede03d03cp+0},
    {"broad hump and crossover",
     {{20, 58, 27},
      {22, 36, 5},
      {37, 26, -24},
      {47, 127, 19},
      {47, 127, 19},
      {74, 60, -38},
      {94, 49, 13},
      {112, 19, 28}},
     0x1.8d539b81d7acp+1,
     0x1.99a55cf60b258p+0},
    {"modes and a null, cut only",
     {{28, 102, -41}, {43, 122, -37}, {32, 10, 0}, {40, 10, 0}, {50, 10, 0}, {63, 10, 0}, {80, 10, 0}, {100, 10, 0}},
     0x1.d8894712d247bp+1,
     0x1.9e1c9d99dd118p+1},
    {"modes and a null, +6 dB",
     {{20, 41, 13},
      {28, 73, -43},
      {44, 70, -66},
      {57, 94, 16},
      {63, 24, 55},
      {69, 86, 18},
      {90, 42, -32},
      {119, 78, 10}},
     0x1.d8894712d247bp+1,
     0x1.1a847da873d66p+0},
    {"many modes, cut only",
     {{22, 98, -24},
      {40, 127, -16},
      {67, 126, -47},
      {120, 113, -38},
      {50, 10, 0},
      {63, 10, 0},
      {80, 10, 0},
      {100, 10, 0}},
     0x1.9cc7503d02a2p+1,
     0x1.4e91ac3c43187p+1},
    {"many modes, +6 dB",
     {{22, 45, -39},
      {31, 36, 60},
      {40, 68, -70},
      {52, 27, 54},
      {64, 81, -89},
      {76, 24, -28},
      {96, 59, 57},
      {115, 56, -50}},
     0x1.9cc7503d02a2p+1,
     0x1.63d742b1c338bp-3},
    {"many modes, +1.5 dB, 3 bands",
     {{40, 127, -57}, {41, 8, 15}, {66, 84, -73}, {40, 10, 0}, {50, 10, 0}, {63, 10, 0}, {80, 10, 0}, {100, 10, 0}},
     0x1.9cc7503d02a2p+1,
     0x1.2f47a1aeb83bap+1},
    {"broad hump, 15-197 Hz",
     {{15, 90, 19},
      {19, 22, -19},
      {29, 25, -43},
      {37, 37, -58},
      {57, 49, -48},
      {67, 2, 30},
      {74, 39, -81},
      {122, 1, 7}},
     0x1.bbae5b6478cfcp+2,
     0x1.3669bf42e5948p+2},
    {"tall narrow mode, target curve",
     {{22, 9, 30}, {27, 48, 8}, {34, 44, -31}, {50, 33, 11}, {65, 120, -116}, {96, 38, -41}, {80, 10, 0}, {100, 10, 0}},
     0x1.984db6122a38ap+1,
     0x1.2a0668166e7dap-1},
};

// The measurement and options of each row of kOneSeatGolden, in its order.
std::vector<std::pair<std::vector<float>, EqFitOptions>> OneSeatCases()
{
    const auto& rooms = SyntheticRoomTable();
    auto options = [](auto change) {
        EqFitOptions o;
        change(o);
        return o;
    };
    TargetCurve target;
    std::string error;
    EXPECT_TRUE(ParseTargetCurve("15 6\n40 3\n80 0\n200 -2\n", target, error)) << error;
    std::vector<std::pair<std::vector<float>, EqFitOptions>> cases;
    for (const RoomSpec& room : rooms) cases.push_back({RoomResponse(room), {}});
    for (int r : {2, 6}) {
        cases.push_back({RoomResponse(rooms[r]), options([](EqFitOptions& o) { o.cutOnly = true; })});
        cases.push_back({RoomResponse(rooms[r]), options([](EqFitOptions& o) { o.maxBoostDb = 6.0; })});
    }
    cases.push_back({RoomResponse(rooms[6]), options([](EqFitOptions& o) { o.bands = 3, o.maxBoostDb = 1.5; })});
    cases.push_back({RoomResponse(rooms[7]), options([](EqFitOptions& o) { o.lowHz = 15, o.highHz = 197; })});
    cases.push_back({RoomResponse(rooms[1]), options([&](EqFitOptions& o) { o.target = target; })});
    return cases;
}

// One row a test, so that each has its own time and they run side by side.
class OneSeatFit : public ::testing::TestWithParam<std::size_t> {};

TEST(EqFitTest, EveryOneSeatCaseHasItsGoldenRow) { EXPECT_EQ(OneSeatCases().size(), std::size(kOneSeatGolden)); }

TEST_P(OneSeatFit, GivesTheBandsOfTheOneSeatFitBitForBit)
{
#ifdef _WIN32
    GTEST_SKIP() << "the figures were recorded with glibc's mathematics";
#endif
    const auto cases = OneSeatCases();
    const std::size_t c = GetParam();
    ASSERT_LT(c, cases.size());
    const Golden& g = kOneSeatGolden[c];
    EqSet expected{};
    for (int b = 0; b < kBandCount; ++b)
        expected.SetBand(b, {static_cast<std::int16_t>(g.bands[b][0]), static_cast<std::int16_t>(g.bands[b][1]),
                             static_cast<std::int16_t>(g.bands[b][2])});
    for (double weight : {1.0, 0.3, 7.0}) {
        const EqFitResult r = FitSeats({{cases[c].first, weight}}, cases[c].second);
        EXPECT_EQ(r.eq, expected) << g.name << ", weight " << weight;
        // Bit for bit, not nearly.
        EXPECT_EQ(r.rmsBefore, g.rmsBefore) << g.name;
        EXPECT_EQ(r.rmsAfter, g.rmsAfter) << g.name;
        ASSERT_EQ(r.seats.size(), 1u) << g.name;
        EXPECT_EQ(r.seats[0].rmsBefore, g.rmsBefore) << g.name;
        EXPECT_EQ(r.seats[0].rmsAfter, g.rmsAfter) << g.name;
        EXPECT_EQ(r.seats[0].points, r.points) << g.name;
    }
    EXPECT_EQ(Fit(cases[c].first, cases[c].second).eq, expected) << g.name;
}

INSTANTIATE_TEST_SUITE_P(EqFitTest, OneSeatFit, ::testing::Range(std::size_t{0}, std::size(kOneSeatGolden)));

TEST(EqFitTest, SeatsShareOneEqThatServesThemBetterThanAnySeatsOwnOrTheAverages)
{
    // Three seats of one room: the same modes, other strengths, a null at
    // one. What each seat's own fit does for all three, what the fit of
    // their dB average does, and the joint fit, each by the mean of the
    // seats' deviations, against a strong search of the joint problem
    // written apart from the fitter.
    const Room room = SeatsRoom();
    const EqFitOptions options;
    const EqFitResult joint = FitSeats(room.Seats(), options);
    const double jointMean = room.MeanDeviation(joint.eq);
    EXPECT_NEAR(joint.rmsAfter, jointMean, 1e-12);
    EXPECT_NEAR(joint.rmsBefore, room.MeanDeviation(DefaultPresetSettings().eq), 1e-12);
    ASSERT_EQ(joint.seats.size(), 3u);
    for (std::size_t s = 0; s < 3; ++s) {
        const EqFitSeatResult& seat = joint.seats[s];
        EXPECT_EQ(seat.rmsAfter, ResponseDeviation(room.measured[s], joint.eq, {}, 20, 120)) << s;
        EXPECT_EQ(seat.rmsBefore, ResponseDeviation(room.measured[s], DefaultPresetSettings().eq, {}, 20, 120)) << s;
    }
    // The front seat's null is beyond any EQ and its peaks are the others'
    // dips: it stays about where it was while the others gain.
    EXPECT_LT(joint.seats[0].rmsAfter, 1.02 * joint.seats[0].rmsBefore);
    EXPECT_LT(joint.seats[1].rmsAfter, 0.85 * joint.seats[1].rmsBefore);
    EXPECT_LT(joint.seats[2].rmsAfter, 0.75 * joint.seats[2].rmsBefore);

    double bestOwn = 1e9;
    for (std::size_t s = 0; s < 3; ++s) {
        const double mean = room.MeanDeviation(Fit(room.measured[s], options).eq);
        bestOwn = std::min(bestOwn, mean);
    }
    std::vector<float> average(kMeasuredValueCount, 0.0f);
    for (const auto& m : room.measured)
        for (int i = 0; i < kMeasuredValueCount; ++i) average[i] += m[i] / 3.0f;
    const double ofAverage = room.MeanDeviation(Fit(average, options).eq);
    // Measurably better than either: by 3 % at least.
    EXPECT_LT(jointMean, 0.97 * bestOwn) << jointMean << " dB against the best seat's own fit's " << bestOwn;
    EXPECT_LT(jointMean, 0.97 * ofAverage) << jointMean << " dB against the average's fit's " << ofAverage;

    const std::vector<EqFitSeat> seats = room.Seats();
    StrongEqSearch strong(seats, options);
    // The fitter's figure is the one the search's own model gives.
    EXPECT_NEAR(strong.Deviation(joint.eq), jointMean, 1e-9);
    EXPECT_LE(strong.PeakGain(joint.eq), strong.MaxBoost() + 1e-9);
    EXPECT_LE(strong.BelowFloor(joint.eq), 1e-9);
    for (int b = 0; b < kBandCount; ++b) EXPECT_TRUE(BandFitsDevice(joint.eq.Band(b))) << b;
    if (kUnderThreadSanitizer) return;
    const EqSet best = strong.Run({3, 10, 2, 6});
    EXPECT_LE(strong.PeakGain(best), strong.MaxBoost() + 1e-9);
    EXPECT_LE(strong.BelowFloor(best), 1e-9);
    EXPECT_LE(jointMean, 1.05 * strong.Deviation(best))
        << jointMean << " dB against the strong search's " << strong.Deviation(best);
    // The search finds something too: not a search that stops at once.
    EXPECT_LT(strong.Deviation(best), 0.9 * joint.rmsBefore);
}

TEST(EqFitTest, TheLevelRuleOfSeatsIsTheirMeanResponses)
{
    // Two seats, the second 6 dB louder than the first (its mean does not
    // count) and measured only up to 80 Hz. Where both were measured the
    // rule's level is their weighted mean, elsewhere the one seat's; the
    // median of those levels is the bulk.
    std::vector<float> a(kMeasuredValueCount, -100.0f), b(kMeasuredValueCount, -100.0f);
    const auto table = MeasuredFrequencyTable();
    std::vector<double> la, lb;
    for (int j = 0; j < kMeasuredShownCount; ++j) {
        const double f = table[j];
        const double va = f > 40 && f < 50 ? 6.0 : 0.0;  // a peak at seat 1
        const double vb = f > 60 && f < 70 ? 9.0 : 0.0;  // another at seat 2
        a[kMeasuredFirstShown + j] = static_cast<float>(-20.0 + va);
        if (f <= 80) b[kMeasuredFirstShown + j] = static_cast<float>(-14.0 + vb);
        if (f >= 20 && f <= 120) {
            la.push_back(-20.0 + va);
            if (f <= 80) lb.push_back(-14.0 + vb);
        }
    }
    auto mean = [](const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / v.size(); };
    const double ma = mean(la), mb = mean(lb);
    const double wa = 1.0 / 3.0, wb = 2.0 / 3.0;
    std::vector<double> level;
    for (std::size_t k = 0; k < la.size(); ++k)
        level.push_back(k < lb.size() ? (wa * (la[k] - ma) + wb * (lb[k] - mb)) / (wa + wb) : la[k] - ma);
    std::vector<double> sorted = level;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted.size() % 2 ? sorted[sorted.size() / 2]
                                            : 0.5 * (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]);
    const std::vector<EqFitSeat> seats = {{a, 1.0}, {b, 2.0}};
    const std::vector<EqFitCutLimit> limits = EqFitCutLimits(seats, {}, 20, 120);
    ASSERT_EQ(limits.size(), level.size());
    for (std::size_t k = 0; k < limits.size(); ++k)
        EXPECT_NEAR(limits[k].mostCutDb, std::max(0.0, level[k] - median) + 0.4, 1e-9) << limits[k].frequency;
    // Both peaks may come down, each as far as the mean hears it.
    auto mostCutNear = [&](double f) {
        double most = 0.0;
        for (const EqFitCutLimit& l : limits)
            if (std::abs(l.frequency - f) < 2.0) most = std::max(most, l.mostCutDb);
        return most;
    };
    EXPECT_NEAR(mostCutNear(45), 0.4 + wa * 6.0, 0.2);
    EXPECT_NEAR(mostCutNear(65), 0.4 + wb * 9.0, 0.2);
    // One seat: its own limits.
    const std::vector<EqFitCutLimit> one = EqFitCutLimits(std::vector<EqFitSeat>{{a, 5.0}}, {}, 20, 120);
    const std::vector<EqFitCutLimit> own = EqFitCutLimits(a, {}, 20, 120);
    ASSERT_EQ(one.size(), own.size());
    for (std::size_t k = 0; k < one.size(); ++k) EXPECT_EQ(one[k].mostCutDb, own[k].mostCutDb);

    // The fit takes the peak that counts most down, keeps within the rule,
    // and lowers the weighted mean; the first seat pays for the second's
    // peak, which counts twice as much.
    const EqFitResult r = FitSeats(seats);
    StrongEqSearch model(seats, {});
    EXPECT_LE(model.BelowFloor(r.eq), 1e-9);
    EXPECT_EQ(r.seats.at(1).points, static_cast<int>(lb.size()));
    EXPECT_EQ(r.points, static_cast<int>(la.size()));
    const std::vector<float> gain = EqGainAtMeasuredPoints(r.eq);
    std::vector<float> inRange;
    for (int j = 0; j < kMeasuredShownCount; ++j)
        if (table[j] >= 20 && table[j] <= 120) inRange.push_back(gain[j]);
    std::nth_element(inRange.begin(), inRange.begin() + inRange.size() / 2, inRange.end());
    int at65 = 0;
    while (table[at65] < 65) ++at65;
    EXPECT_LT(gain[at65] - inRange[inRange.size() / 2], -3.0);
    EXPECT_LT(r.seats[1].rmsAfter, 0.5 * r.seats[1].rmsBefore);
    EXPECT_LT(r.rmsAfter, 0.75 * r.rmsBefore);
}

TEST(EqFitTest, SeatWeightsCountByTheirShare)
{
    const Room room = SeatsRoom();
    const EqFitResult even = FitSeats(room.Seats());
    // Only the shares count: weights twice as large give the same bits.
    const EqFitResult doubled = FitSeats(room.Seats({2.0, 2.0, 2.0}));
    EXPECT_EQ(doubled.eq, even.eq);
    EXPECT_EQ(doubled.rmsAfter, even.rmsAfter);
    // A seat that counts more is served better, and the figure is the
    // weighted mean.
    const EqFitResult front = FitSeats(room.Seats({4.0, 1.0, 1.0}));
    EXPECT_LT(front.seats[0].rmsAfter, even.seats[0].rmsAfter);
    double weighted = 0.0;
    for (std::size_t s = 0; s < 3; ++s) weighted += (s == 0 ? 4.0 : 1.0) / 6.0 * front.seats[s].rmsAfter;
    EXPECT_NEAR(front.rmsAfter, weighted, 1e-12);
    // The same seats always give the same bands.
    EXPECT_EQ(FitSeats(room.Seats({4.0, 1.0, 1.0})).eq, front.eq);
}

TEST(EqFitTest, BadSeatsAreRefusedNamingTheSeat)
{
    const Room room = SeatsRoom();
    const std::vector<float> never(kMeasuredValueCount, -100.0f);
    const struct {
        const char* name;
        std::vector<EqFitSeat> seats;
        const char* message;
        int seat;
    } cases[] = {
        {"no seat", {}, "no seat", -1},
        {"weight 0", {{room.measured[0], 1.0}, {room.measured[1], 0.0}}, "weight", 1},
        {"negative weight", {{room.measured[0], -1.0}}, "weight", 0},
        {"NaN weight", {{room.measured[0], 1.0}, {room.measured[1], 1.0}, {room.measured[2], NAN}}, "weight", 2},
        {"infinite weight", {{room.measured[0], INFINITY}}, "weight", 0},
        {"a seat never measured", {{room.measured[0], 1.0}, {never, 1.0}}, "no measured response", 1},
    };
    for (const auto& c : cases) {
        EqFitResult result;
        result.usedBands = 77;
        std::string error;
        int seat = -1;
        EXPECT_FALSE(FitEqToSeats(c.seats, {}, result, error, &seat)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(seat, c.seat) << c.name;
        EXPECT_EQ(result.usedBands, 77) << c.name;
    }
}

}  // namespace
