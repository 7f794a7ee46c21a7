// The edit history: steps of changed values, undone and redone field for
// field, joined while one gesture lasts, bounded, and leaving the unit's
// values alone.
#include "model/edit_history.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

DeviceSettings Defaults()
{
    DeviceSettings s{};
    ApplyDefaults(s);
    return s;
}

EditStep Step(const char* what, const DeviceSettings& before, const DeviceSettings& after, int column = 0)
{
    EditStep step;
    step.what = what;
    step.column = column;
    step.changes = DiffSettings(before, after);
    return step;
}

// Applies an edit to the record and records it.
void Edit(EditHistory& h, DeviceSettings& s, const char* what, const std::function<void(DeviceSettings&)>& change,
          const char* key = "")
{
    const DeviceSettings before = s;
    change(s);
    h.Record(Step(what, before, s), key);
}

}  // namespace

TEST(EditHistory, EveryKindOfValueComesBackExactly)
{
    // One edit per kind of field, from the start-up record.
    const std::function<void(DeviceSettings&)> edits[] = {
        [](DeviceSettings& s) { s.volume[3] = 77; },
        [](DeviceSettings& s) { s.lowPassFrequency.fill(200); },
        [](DeviceSettings& s) { s.contourLevel[5] = -130; },
        [](DeviceSettings& s) {
            s.eq[2].SetBand(7, EqBand{-32768, 32767, -1});
        },
        [](DeviceSettings& s) { s.carriedValue2 = -100000; },
        [](DeviceSettings& s) {
            s.autoOn = 65535;
            s.nightMode = 10;
            s.fileHeaderValue = 4;
            s.carriedValue1 = -7;
        },
        [](DeviceSettings& s) { ApplyDefaults(s), s.polarity.fill(0), s.theaterMusic[1] = 8; },
    };
    EditHistory h;
    DeviceSettings s = Defaults();
    std::vector<DeviceSettings> states{s};
    for (const auto& edit : edits) {
        Edit(h, s, "edit", edit);
        states.push_back(s);
    }
    ASSERT_EQ(h.UndoCount(), std::size(edits));
    for (std::size_t i = states.size() - 1; i > 0; --i) {
        ASSERT_NE(h.Undo(s, {}), nullptr);
        EXPECT_EQ(s, states[i - 1]) << "after undoing step " << i;
    }
    EXPECT_EQ(h.Undo(s, {}), nullptr);
    for (std::size_t i = 1; i < states.size(); ++i) {
        ASSERT_NE(h.Redo(s, {}), nullptr);
        EXPECT_EQ(s, states[i]) << "after redoing step " << i;
    }
    EXPECT_FALSE(h.CanRedo());
}

TEST(EditHistory, UndoTouchesOnlyTheStepsValuesAndANewEditEndsRedo)
{
    EditHistory h;
    DeviceSettings s = Defaults();
    Edit(h, s, "Volume", [](DeviceSettings& r) { r.volume[0] = 40; });
    // The unit reports other values meanwhile (a read): they stay.
    s.lowPassFrequency[2] = 120;
    s.model.assign("QS-KC+");
    const EditStep* undone = h.Undo(s, {});
    ASSERT_NE(undone, nullptr);
    EXPECT_EQ(undone->what, "Volume");
    EXPECT_EQ(s.volume[0], 30);
    EXPECT_EQ(s.lowPassFrequency[2], 120);
    EXPECT_EQ(s.model.str(), "QS-KC+");
    ASSERT_TRUE(h.CanRedo());
    EXPECT_EQ(h.NextRedo()->what, "Volume");

    Edit(h, s, "Phase", [](DeviceSettings& r) { r.phase[1] = 45; });
    EXPECT_FALSE(h.CanRedo());
    EXPECT_EQ(h.NextUndo()->what, "Phase");

    h.Undo(s, {});
    h.ClearRedo();
    EXPECT_FALSE(h.CanRedo());
    EXPECT_FALSE(h.CanUndo());
}

TEST(EditHistory, OneGestureIsOneStep)
{
    EditHistory h;
    DeviceSettings s = Defaults();
    // Three keystrokes into one edit, then a spin gesture of two clicks.
    Edit(
        h, s, "Low Pass", [](DeviceSettings& r) { r.lowPassFrequency[1] = 1; }, "typed 1005");
    Edit(
        h, s, "Low Pass", [](DeviceSettings& r) { r.lowPassFrequency[1] = 10; }, "typed 1005");
    Edit(
        h, s, "Low Pass", [](DeviceSettings& r) { r.lowPassFrequency[1] = 100; }, "typed 1005");
    h.CloseMerge();
    Edit(
        h, s, "Volume", [](DeviceSettings& r) { r.volume[0] = 31; }, "spin 1165");
    Edit(
        h, s, "Volume", [](DeviceSettings& r) { r.volume[0] = 32, r.volume[1] = 32; }, "spin 1165");
    h.CloseMerge();
    // The same key again after the close starts a new step.
    Edit(
        h, s, "Volume", [](DeviceSettings& r) { r.volume[0] = 33; }, "spin 1165");
    ASSERT_EQ(h.UndoCount(), 3u);

    h.Undo(s, {});
    EXPECT_EQ(s.volume[0], 32);
    h.Undo(s, {});
    EXPECT_EQ(s.volume[0], 30);
    EXPECT_EQ(s.volume[1], 30);
    h.Undo(s, {});
    EXPECT_EQ(s.lowPassFrequency[1], 80);
    EXPECT_FALSE(h.CanUndo());

    // A gesture that ends where it began leaves no step, and what follows
    // under the same key is a step of its own.
    Edit(
        h, s, "Volume", [](DeviceSettings& r) { r.volume[0] = 31; }, "spin 1165");
    Edit(
        h, s, "Volume", [](DeviceSettings& r) { r.volume[0] = 30; }, "spin 1165");
    EXPECT_FALSE(h.CanUndo());
    Edit(
        h, s, "Volume", [](DeviceSettings& r) { r.volume[0] = 29; }, "spin 1165");
    EXPECT_EQ(h.UndoCount(), 1u);
    // A change of nothing is no step.
    Edit(h, s, "Nothing", [](DeviceSettings&) {});
    EXPECT_EQ(h.UndoCount(), 1u);
}

TEST(EditHistory, AChangeOfNothingLeavesRedoAsItWas)
{
    EditHistory h;
    DeviceSettings s = Defaults();
    Edit(h, s, "Volume", [](DeviceSettings& r) { r.volume[0] = 40; });
    Edit(h, s, "Phase", [](DeviceSettings& r) { r.phase[2] = 45; });
    h.Undo(s, {});
    ASSERT_TRUE(h.CanRedo());
    // Looked at and left as it was, alone or as a gesture that changed nothing.
    Edit(h, s, "Presets", [](DeviceSettings&) {});
    Edit(
        h, s, "Volume", [](DeviceSettings&) {}, "spin 1165");
    ASSERT_TRUE(h.CanRedo());
    EXPECT_EQ(h.NextRedo()->what, "Phase");
    EXPECT_EQ(h.NextUndo()->what, "Volume");
    ASSERT_NE(h.Redo(s, {}), nullptr);
    EXPECT_EQ(s.phase[2], 45);
    // A change does end it, also when it opens a gesture.
    h.Undo(s, {});
    Edit(
        h, s, "Volume", [](DeviceSettings& r) { r.volume[0] = 41; }, "spin 1165");
    EXPECT_FALSE(h.CanRedo());
}

TEST(EditHistory, KeepsTheNewestStepsWithinItsBound)
{
    EditHistory h;
    DeviceSettings s = Defaults();
    const int edits = int(EditHistory::kMaxSteps) + 50;
    for (int i = 1; i <= edits; ++i) Edit(h, s, "Volume", [i](DeviceSettings& r) { r.volume[0] = std::uint16_t(i); });
    EXPECT_EQ(h.UndoCount(), EditHistory::kMaxSteps);
    EXPECT_GE(EditHistory::kMaxSteps, 200u);
    while (h.CanUndo()) h.Undo(s, {});
    EXPECT_EQ(s.volume[0], edits - int(EditHistory::kMaxSteps));
}

TEST(EditHistory, TheResponseGoesBackOnlyWhileItIsWhatTheStepLeft)
{
    EditHistory h;
    DeviceSettings s = Defaults();
    std::vector<float> response(4, -100.0f);
    const std::vector<float> loaded = {1, 2, 3, 4};

    EditStep load = Step("Open a.qsp", s, s);
    load.fileAfter = "a.qsp";
    load.responseBefore = response;
    load.responseAfter = loaded;
    response = loaded;
    h.Record(load);
    ASSERT_TRUE(h.CanUndo()) << "a step of the response and file alone is a step";

    const EditStep* undone = h.Undo(s, response);
    ASSERT_NE(undone, nullptr);
    EXPECT_EQ(response, std::vector<float>(4, -100.0f));
    EXPECT_EQ(undone->fileBefore, "");
    h.Redo(s, response);
    EXPECT_EQ(response, loaded);

    // A measurement since the load is the unit's: undoing the load keeps it.
    const std::vector<float> measured = {9, 9, 9, 9};
    response = measured;
    h.Undo(s, response);
    EXPECT_EQ(response, measured);
}

TEST(EditHistory, DiffCoversEveryValueButTheIdentity)
{
    DeviceSettings a = Defaults();
    DeviceSettings b = a;
    b.model.assign("QS-KA+");
    b.serial.assign("A1");
    EXPECT_TRUE(DiffSettings(a, b).empty());
    // Every byte of the values part differs: every value is found.
    DeviceSettings c{};
    DeviceSettings d{};
    ApplyDefaults(d);
    d.carriedValue1 = 5;
    d.fileHeaderValue = 9;
    for (int col = 0; col < kColumnCount; ++col) {
        d.lowPassSlope[col] = 9, d.subsonicSlope[col] = 9, d.contourLevel[col] = -1, d.phase[col] = 1;
        for (int band = 0; band < kBandCount; ++band) d.eq[col].level[band] = 1;
    }
    d.carriedValue2 = 2;
    const auto changes = DiffSettings(c, d);
    EXPECT_EQ(changes.size(), std::size_t(kColumnCount * (10 + 3 * kBandCount) + 5));
    ApplyChanges(c, changes, true);
    EXPECT_EQ(c, d);
}
