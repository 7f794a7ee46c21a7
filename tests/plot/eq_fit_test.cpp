#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace
