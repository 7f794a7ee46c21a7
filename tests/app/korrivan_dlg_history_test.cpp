// Undo and redo in the main window: each kind of change taken back and made
// again gives back the record and what the window shows; the Edit menu
// names the step; the unit's values are no steps; the volume reaches the
// unit again; a Self or Auto run locks the history.
#include "support/window_on_unit.h"

#include "model/preset_file.h"
#include "platform/up_down.h"
#include "plot/plot_filter.h"
#include "plot/plot_mapping.h"
#include "presets/presets_dlg.h"
#include "resources/presets_ids.h"
#include "resources/resource_ids.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <functional>

namespace {

using Change = std::function<void(Window&)>;

// The controls a Manual run opens for editing; without a unit the window
// keeps them disabled.
void EnableSettings(Window& w)
{
    for (int id :
         {IDC_LOWPASS_FREQ, IDC_LOWPASS_FREQ_SPIN, IDC_LOWPASS_SLOPE, IDC_SUBSONIC_FREQ, IDC_SUBSONIC_FREQ_SPIN,
          IDC_SUBSONIC_SLOPE, IDC_PHASE, IDC_PHASE_SPIN, IDC_INVERT, IDC_CONTOUR_FREQ, IDC_CONTOUR_FREQ_SPIN,
          IDC_CONTOUR_LEVEL, IDC_CONTOUR_LEVEL_SPIN, IDC_THEATER_MUSIC, IDC_THEATER_MUSIC_SPIN})
        w.control(id)->setEnabled(true);
}

void Choose(Window& w, int id, int index)
{
    auto* combo = w.control<QComboBox>(id);
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// Replaces the edit's text key by key, as a user does.
void Type(Window& w, int id, const QString& text)
{
    auto* edit = w.control<QLineEdit>(id);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

void ClickSpin(Window& w, int id, bool up)
{
    auto* spin = w.control<UpDown>(id);
    QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(spin->width() / 2, up ? 2 : spin->height() - 3));
}

// The undo and redo keys, sent where the focus is (an edit, mostly).
void Keys(Window& w, Qt::KeyboardModifiers modifiers, Qt::Key key)
{
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : w.dlg.get();
    QTest::keyClick(target, key, modifiers);
}
void UndoKey(Window& w) { Keys(w, Qt::ControlModifier, Qt::Key_Z); }
void RedoKey(Window& w, bool withY)
{
    if (withY)
        Keys(w, Qt::ControlModifier, Qt::Key_Y);
    else
        Keys(w, Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z);
}

QAction* UndoAction(Window& w) { return FindAction(w.dlg.get(), ID_EDIT_UNDO); }
QAction* RedoAction(Window& w) { return FindAction(w.dlg.get(), ID_EDIT_REDO); }

// Everything the window shows of the record: each edit's text, each list's
// choice, the sign, each spin's position and which controls show, the
// column and the band chosen, the EQ plot's picture, the measured response
// and the title.
struct Shown {
    QStringList texts;
    QList<int> positions;
    QList<bool> visible;
    QImage plot;
    std::vector<float> response;
    QString title;
    bool operator==(const Shown&) const = default;
};

Shown Look(Window& w)
{
    Shown s;
    for (int id : {IDC_VOLUME, IDC_LOWPASS_FREQ, IDC_SUBSONIC_FREQ, IDC_PHASE, IDC_CONTOUR_FREQ, IDC_CONTOUR_LEVEL,
                   IDC_THEATER_MUSIC, IDC_EQ_FREQ, IDC_EQ_Q, IDC_EQ_LEVEL, IDC_PRESET, IDC_LOWPASS_SLOPE,
                   IDC_SUBSONIC_SLOPE, IDC_EQ_NUMBER, IDC_POLARITY_SIGN})
        s.texts << w.text(id);
    for (int id :
         {IDC_VOLUME_SPIN, IDC_LOWPASS_FREQ_SPIN, IDC_SUBSONIC_FREQ_SPIN, IDC_PHASE_SPIN, IDC_CONTOUR_FREQ_SPIN,
          IDC_CONTOUR_LEVEL_SPIN, IDC_THEATER_MUSIC_SPIN, IDC_EQ_FREQ_SPIN, IDC_EQ_Q_SPIN, IDC_EQ_LEVEL_SPIN})
        s.positions << w.control<UpDown>(id)->GetPos();
    s.positions << w.dlg->CurrentColumn() << w.dlg->SelectedBand();
    for (int id : {IDC_CONTOUR_FREQ, IDC_CONTOUR_LEVEL, IDC_THEATER_MUSIC}) s.visible << w.control(id)->isVisible();
    s.plot = w.control<CPlotFilter>(IDC_PLOT)->RenderOffscreen();
    const auto response = w.dlg->MeasuredResponse();
    s.response.assign(response.begin(), response.end());
    s.title = w.dlg->windowTitle();
    return s;
}

void DragMarker(Window& w, int band, int toHz, float toDb)
{
    auto* plot = w.control<CPlotFilter>(IDC_PLOT);
    plot->RenderOffscreen();
    const int y0 = ZeroDbY(plot->height());
    const int xb =
        std::clamp(FrequencyToX(w.dlg->BandValues().frequency[band], plot->PointsPerOctave()), 0, plot->width() - 1);
    const QPoint from(xb, MarkerY(plot->CurveBuffer(band)[xb], DbScale(y0), y0));
    int x = 0;
    while (x < plot->width() && XToFrequency(x, plot->PointsPerOctave()) != toHz) ++x;
    int y = 0;
    while (y < plot->height() &&
           std::trunc(std::round(YToDb(y, y0, DbScale(y0)) * 10.0f) / 10.0f * 2.0f) * 0.5f != toDb)
        ++y;
    QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, from);
    // Several moves: still one drag.
    for (const QPoint to : {QPoint((from.x() + x) / 2, (from.y() + y) / 2), QPoint(x, y)}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(plot->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(plot, &move);
    }
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
}

// "Next ...", a few edits in the grid, then "Previous".
void EditInTheGrid(Window& w)
{
    bool done = false;
    AnswerModal([&] { w.dlg->OnNext(); },
                [&](QWidget* modal) {
                    auto* grid = qobject_cast<CPresetsDlg*>(modal);
                    if (!grid || done || !grid->isVisible()) return;
                    done = true;
                    for (auto [id, text] :
                         {std::pair{PresetsIds::kContourLevel[2], "-3"}, std::pair{PresetsIds::kVolume[4], "50"},
                          std::pair{PresetsIds::kPhase[0], "45"}}) {
                        auto* edit = FindControl<QLineEdit>(grid, id);
                        edit->setFocus();
                        edit->selectAll();
                        QTest::keyClicks(edit, text);
                    }
                    QTest::mouseClick(FindControl<QAbstractButton>(grid, IDOK), Qt::LeftButton);
                });
    QVERIFY(done);
    w.dlg->activateWindow();
}

// "Next ...", the edits typed into the grid (none: only a look), then
// "Previous".
void InTheGrid(Window& w, const std::vector<std::pair<int, QString>>& edits)
{
    bool done = false;
    AnswerModal([&] { w.dlg->OnNext(); },
                [&](QWidget* modal) {
                    auto* grid = qobject_cast<CPresetsDlg*>(modal);
                    if (!grid || done || !grid->isVisible()) return;
                    done = true;
                    for (const auto& [id, text] : edits) {
                        auto* edit = FindControl<QLineEdit>(grid, id);
                        edit->setFocus();
                        edit->selectAll();
                        QTest::keyClicks(edit, text);
                    }
                    QTest::mouseClick(FindControl<QAbstractButton>(grid, IDOK), Qt::LeftButton);
                });
    QVERIFY(done);
    w.dlg->activateWindow();
}

// An arrow key held down in an edit as the window system may report it:
// each repeat a release and a press of the same time, neither marked as a
// repeat, then the release.
void HoldKey(QWidget* edit, Qt::Key key, int repeats)
{
    quint64 time = 1000;
    const auto send = [&](QEvent::Type type) {
        QKeyEvent event(type, key, Qt::NoModifier);
        event.setTimestamp(time);
        QApplication::sendEvent(edit, &event);
    };
    send(QEvent::KeyPress);
    time += 500;
    for (int i = 0; i < repeats; ++i, time += 33) {
        send(QEvent::KeyRelease);
        send(QEvent::KeyPress);
    }
    send(QEvent::KeyRelease);
}

// The commands the unit received, in order.
QStringList Commands(const SimUnit& sim)
{
    QStringList commands;
    for (const auto& entry : sim.unit->WireLog()) commands << QString::fromStdString(entry.bytes);
    return commands;
}

QString VolumeCommand(int volume) { return QString::asprintf("#VO%02d$", volume); }

}  // namespace

Q_DECLARE_METATYPE(Change)

class TestKorrivanDlgHistory : public QObject {
    Q_OBJECT
private slots:
    void init() { dir = std::make_unique<QTemporaryDir>(); }
    void editMenuNamesTheStepAndIsGrayedWhenEmpty();
    void eachChangeUndoneAndRedone_data();
    void eachChangeUndoneAndRedone();
    void stepsAreTakenBackInTurnAndANewEditEndsRedo();
    void theUnitsValuesAreNoStepsAndTheVolumeIsSentAgain();
    void aHeldArrowKeyIsOneStepAndOneSend();
    void thePresetsDialogKeepsTheHistoryAndTheUnitInStep();
    void undoingAFileSendsTheVolumeItShows();

private:
    QString Path(const QString& name) const { return QDir(dir->path()).filePath(name); }
    std::unique_ptr<QTemporaryDir> dir;
};

void TestKorrivanDlgHistory::editMenuNamesTheStepAndIsGrayedWhenEmpty()
{
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    // "Edit" comes right after "File".
    auto* bar = w.dlg->findChild<QMenuBar*>();
    QVERIFY(bar);
    QCOMPARE(bar->actions().value(0)->text(), QString("&File"));
    QCOMPARE(bar->actions().value(1)->text(), QString("&Edit"));
    QCOMPARE(bar->actions().value(1)->menu()->actions(), (QList<QAction*>{UndoAction(w), RedoAction(w)}));
    QCOMPARE(UndoAction(w)->shortcuts(), QList<QKeySequence>{QKeySequence("Ctrl+Z")});
    QCOMPARE(RedoAction(w)->shortcuts(), (QList<QKeySequence>{QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")}));
    QCOMPARE(UndoAction(w)->text(), QString("&Undo"));
    QCOMPARE(RedoAction(w)->text(), QString("&Redo"));
    QVERIFY(!UndoAction(w)->isEnabled());
    QVERIFY(!RedoAction(w)->isEnabled());

    Type(w, IDC_VOLUME, "44");
    QCOMPARE(UndoAction(w)->text(), QString("&Undo Volume"));
    QVERIFY(UndoAction(w)->isEnabled());
    QVERIFY(!RedoAction(w)->isEnabled());
    UndoAction(w)->trigger();
    QCOMPARE(UndoAction(w)->text(), QString("&Undo"));
    QVERIFY(!UndoAction(w)->isEnabled());
    QCOMPARE(RedoAction(w)->text(), QString("&Redo Volume"));
    QVERIFY(RedoAction(w)->isEnabled());
    // With nothing to undo, the key does nothing.
    UndoKey(w);
    QCOMPARE(w.text(IDC_VOLUME), QString("30"));
    QCOMPARE(int(w.dlg->Settings().volume[0]), 30);
}

void TestKorrivanDlgHistory::eachChangeUndoneAndRedone_data()
{
    QTest::addColumn<Change>("prepare");  // steps before, not looked at
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("redoWithY");  // Ctrl+Y, else Ctrl+Shift+Z
    const Change none = [](Window&) {};
    QTest::newRow("typed volume") << none << Change([](Window& w) { Type(w, IDC_VOLUME, "44"); }) << "Volume" << false;
    QTest::newRow("typed Setup low-pass, copied to the presets")
        << none << Change([](Window& w) { Type(w, IDC_LOWPASS_FREQ, "100"); }) << "Low Pass Crossover Frequency"
        << true;
    QTest::newRow("negative contour level typed key by key")
        << Change([](Window& w) { Choose(w, IDC_PRESET, 2); })
        << Change([](Window& w) { Type(w, IDC_CONTOUR_LEVEL, "-3"); }) << "Contour Level" << false;
    QTest::newRow("phase key held: one gesture, copied at its end") << none << Change([](Window& w) {
        QWidget* edit = w.control(IDC_PHASE);
        edit->setFocus();
        for (int i = 0; i < 3; ++i) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QString(), i > 0);
            QApplication::sendEvent(edit, &press);
        }
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier);
        QApplication::sendEvent(edit, &release);
        QCOMPARE(int(w.dlg->Settings().phase[3]), 45);
    }) << "Phase" << true;
    QTest::newRow("volume spin clicked") << none << Change([](Window& w) { ClickSpin(w, IDC_VOLUME_SPIN, true); })
                                         << "Volume" << false;
    QTest::newRow("Setup low-pass slope chosen")
        << none << Change([](Window& w) { Choose(w, IDC_LOWPASS_SLOPE, 4); }) << "Low Pass Crossover Slope" << true;
    QTest::newRow("Invert in Setup") << none << Change([](Window& w) { w.click(IDC_INVERT); }) << "Invert" << false;
    QTest::newRow("typed EQ level of band 3")
        << Change([](Window& w) { Choose(w, IDC_EQ_NUMBER, 2); })
        << Change([](Window& w) { Type(w, IDC_EQ_LEVEL, "-3.5"); }) << "EQ Band 3 Level" << true;
    // The edit shows what was stored only once the typing ends, which is
    // no step of its own.
    QTest::newRow("typed EQ level beyond its word, Enter at the end") << none << Change([](Window& w) {
        Type(w, IDC_EQ_LEVEL, "7000");
        QCOMPARE(w.text(IDC_EQ_LEVEL), QString("7000"));
        QTest::keyClick(w.control(IDC_EQ_LEVEL), Qt::Key_Return);
        QCOMPARE(w.text(IDC_EQ_LEVEL), QString("446.4"));
    }) << "EQ Band 1 Level" << false;
    QTest::newRow("EQ Q spin clicked") << none << Change([](Window& w) { ClickSpin(w, IDC_EQ_Q_SPIN, true); })
                                       << "EQ Band 1 Q" << false;
    QTest::newRow("Reset in 3 - Jazz, band 5 chosen") << Change([](Window& w) {
        Choose(w, IDC_PRESET, 3);
        Choose(w, IDC_EQ_NUMBER, 4);
        Type(w, IDC_EQ_FREQ, "57");
        Type(w, IDC_EQ_LEVEL, "4");
    }) << Change([](Window& w) { w.click(IDC_EQ_RESET); })
                                                      << "EQ Reset" << true;
    QTest::newRow("marker dragged") << Change([](Window& w) { Choose(w, IDC_EQ_NUMBER, 1); })
                                    << Change([](Window& w) { DragMarker(w, 1, 57, -6.0f); }) << "EQ Band 2" << false;
    QTest::newRow("fit applied") << Change([](Window& w) { Choose(w, IDC_EQ_NUMBER, 6); }) << Change([](Window& w) {
        EqSet fitted = w.dlg->Settings().eq[0];
        fitted.SetBand(3, EqBand{44, 23, -45});
        fitted.SetBand(6, EqBand{90, 7, 30});
        w.dlg->ApplyFittedBands(fitted);
    }) << "Fit to Target" << true;
    QTest::newRow("presets dialog left with Previous") << none << Change(EditInTheGrid) << "Presets" << false;
}

void TestKorrivanDlgHistory::eachChangeUndoneAndRedone()
{
    QFETCH(Change, prepare);
    QFETCH(Change, change);
    QFETCH(QString, what);
    QFETCH(bool, redoWithY);
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    QTRY_VERIFY(w.dlg->isActiveWindow());
    EnableSettings(w);
    prepare(w);
    const std::size_t steps = w.dlg->History().UndoCount();
    const DeviceSettings before = w.dlg->Settings();
    const Shown shownBefore = Look(w);

    change(w);
    QTRY_VERIFY(w.dlg->isActiveWindow());
    const DeviceSettings after = w.dlg->Settings();
    const Shown shownAfter = Look(w);
    QVERIFY(after != before);
    QCOMPARE(w.dlg->History().UndoCount(), steps + 1);
    QCOMPARE(UndoAction(w)->text(), "&Undo " + what);

    UndoKey(w);
    QVERIFY(w.dlg->Settings() == before);
    QVERIFY(Look(w) == shownBefore);
    QCOMPARE(RedoAction(w)->text(), "&Redo " + what);

    RedoKey(w, redoWithY);
    QVERIFY(w.dlg->Settings() == after);
    QVERIFY(Look(w) == shownAfter);
    QCOMPARE(UndoAction(w)->text(), "&Undo " + what);
    QVERIFY(!RedoAction(w)->isEnabled());
    QVERIFY(w.prompter.Messages().empty());
}

void TestKorrivanDlgHistory::stepsAreTakenBackInTurnAndANewEditEndsRedo()
{
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    QTRY_VERIFY(w.dlg->isActiveWindow());
    // A loaded file is one step with its response and its name.
    DeviceSettings file{};
    ApplyDefaults(file);
    for (int c = 0; c < kColumnCount; ++c) file.volume[c] = std::uint16_t(60 + c), file.eq[c].level[2] = -40;
    PresetResponse response;
    response.fill(-20.5f);
    QVERIFY(WritePresetFile(Path("studio.qsp").toStdString(), file, response));

    const Shown start = Look(w);
    const DeviceSettings startRecord = w.dlg->Settings();
    Type(w, IDC_VOLUME, "44");
    const Shown typed = Look(w);
    QVERIFY(w.dlg->LoadPresetFile(Path("studio.qsp")));
    const Shown loaded = Look(w);
    const DeviceSettings loadedRecord = w.dlg->Settings();
    QCOMPARE(UndoAction(w)->text(), QString("&Undo Open studio.qsp"));
    QCOMPARE(loaded.title, QString("studio.qsp - Korrivan QS VIZO (Disconnected)"));

    UndoKey(w);
    QVERIFY(Look(w) == typed);  // the title and the response too
    UndoKey(w);
    QVERIFY(Look(w) == start);
    QVERIFY(w.dlg->Settings() == startRecord);
    // The file is no longer the window's: Save asks for a name.
    w.prompter.Clear();
    FindAction(w.dlg.get(), ID_FILE_SAVE)->trigger();
    QCOMPARE(int(w.prompter.FileRequests().size()), 1);

    RedoKey(w, true);
    RedoKey(w, false);
    QVERIFY(Look(w) == loaded);
    QVERIFY(w.dlg->Settings() == loadedRecord);
    w.prompter.Clear();
    FindAction(w.dlg.get(), ID_FILE_SAVE)->trigger();
    QVERIFY(w.prompter.FileRequests().empty());  // to studio.qsp again

    // Undone once, then a new edit: nothing is left to redo.
    UndoKey(w);
    QVERIFY(RedoAction(w)->isEnabled());
    Type(w, IDC_EQ_LEVEL, "2");
    QVERIFY(!RedoAction(w)->isEnabled());
    QCOMPARE(RedoAction(w)->text(), QString("&Redo"));
    QCOMPARE(w.dlg->History().UndoCount(), 2u);

    // A typing that goes on in another column is a step of its own there.
    Type(w, IDC_VOLUME, "4");
    Choose(w, IDC_PRESET, 2);
    QVERIFY(w.control(IDC_VOLUME)->hasFocus());
    QTest::keyClicks(w.control(IDC_VOLUME), "5");
    QCOMPARE(w.dlg->History().UndoCount(), 4u);
    UndoKey(w);
    QCOMPARE(w.dlg->CurrentColumn(), 2);
    QCOMPARE(int(w.dlg->Settings().volume[0]), 4);
}

void TestKorrivanDlgHistory::theUnitsValuesAreNoStepsAndTheVolumeIsSentAgain()
{
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    QTRY_VERIFY(w.dlg->isActiveWindow());
    QVERIFY2(!UndoAction(w)->isEnabled(), "the connection's read is no step");

    // The volume goes to the unit when its edit loses the focus.
    const int unitVolume = w.dlg->Settings().volume[0];
    const QString unitText = QString::number(unitVolume);
    const std::string unitCommand = QString::asprintf("#VO%02d$", unitVolume).toStdString();
    const std::size_t sentBefore = sim.unit->CommandCount(unitCommand);
    QVERIFY(unitVolume != 44);
    Type(w, IDC_VOLUME, "44");
    w.control(IDC_EQ_LEVEL)->setFocus();
    QVERIFY(sim.WaitFor("#VO44$", 10000));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle(), 10000);
    // Undone and redone, it goes again each time.
    UndoKey(w);
    QCOMPARE(w.text(IDC_VOLUME), unitText);
    QVERIFY(sim.WaitFor(unitCommand, 10000, sentBefore + 1));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle(), 10000);
    RedoKey(w, true);
    QCOMPARE(w.text(IDC_VOLUME), QString("44"));
    QVERIFY(sim.WaitFor("#VO44$", 10000, 2));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle(), 10000);

    // An EQ edit the unit does not have, undone: it could be redone ...
    Type(w, IDC_EQ_LEVEL, "-3");
    UndoKey(w);
    QVERIFY(RedoAction(w)->isEnabled());
    // ... until the unit reports its values.
    const std::size_t reads = sim.unit->CommandCount("#DP$");
    w.click(IDC_GET);
    QVERIFY(sim.WaitFor("#DP$", 10000, reads + 1));
    QTRY_VERIFY_WITH_TIMEOUT(!RedoAction(w)->isEnabled(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);
    QCOMPARE(RedoAction(w)->text(), QString("&Redo"));
    // The read is not undone: the step before it is, and its volume is sent.
    QCOMPARE(UndoAction(w)->text(), QString("&Undo Volume"));
    sim.unit->ClearWireLog();
    UndoKey(w);
    QCOMPARE(int(w.dlg->Settings().volume[0]), unitVolume);
    QVERIFY(sim.WaitFor(unitCommand, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle(), 10000);

    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);

    // The history survives a reconnection.
    Type(w, IDC_VOLUME, "35");
    w.control(IDC_EQ_LEVEL)->setFocus();
    QVERIFY(sim.WaitFor("#VO35$", 10000));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);
    sim.unit->Unplug();
    w.click(IDC_GET);
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Trying to auto connect ..."), 10000);
    QVERIFY(sim.unit->Plug());
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Connected, Not Synced"), kConnectTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);
    QCOMPARE(UndoAction(w)->text(), QString("&Undo Volume"));
    const std::size_t sent = sim.unit->CommandCount(unitCommand);
    UndoKey(w);
    QCOMPARE(w.text(IDC_VOLUME), unitText);
    QVERIFY(sim.WaitFor(unitCommand, 10000, sent + 1));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);

    // In an Auto EQ run the unit holds the settings: no undo, no redo.
    Type(w, IDC_EQ_LEVEL, "2");
    w.click(IDC_EQ_MODE_AUTO);
    w.click(IDC_START);
    QCOMPARE(w.dlg->LiveMode(), LiveMode::AutoEq);
    QVERIFY(!UndoAction(w)->isEnabled());
    const std::size_t steps = w.dlg->History().UndoCount();
    QTRY_VERIFY(w.dlg->isActiveWindow());
    UndoKey(w);
    QCOMPARE(w.dlg->History().UndoCount(), steps);
    QCOMPARE(w.dlg->History().RedoCount(), 0u);
}

void TestKorrivanDlgHistory::aHeldArrowKeyIsOneStepAndOneSend()
{
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    QTRY_VERIFY(w.dlg->isActiveWindow());
    const int unitVolume = w.dlg->Settings().volume[0];
    QVERIFY(unitVolume + 21 <= 99);
    sim.unit->ClearWireLog();

    // Up held in the volume box: one step, and the unit gets the volume
    // once, when the key is let go.
    auto* volume = w.control<QLineEdit>(IDC_VOLUME);
    volume->setFocus();
    QTRY_VERIFY(volume->hasFocus());
    HoldKey(volume, Qt::Key_Up, 20);
    QCOMPARE(w.text(IDC_VOLUME), QString::number(unitVolume + 21));
    QVERIFY(sim.WaitFor(VolumeCommand(unitVolume + 21).toStdString(), 10000));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle(), 10000);
    QCOMPARE(w.dlg->History().UndoCount(), 1u);
    QCOMPARE(UndoAction(w)->text(), QString("&Undo Volume"));

    // The same in the EQ's Q box: one step for the whole burst.
    auto* q = w.control<QLineEdit>(IDC_EQ_Q);
    q->setFocus();
    QTRY_VERIFY(q->hasFocus());
    HoldKey(q, Qt::Key_Up, 20);
    QCOMPARE(int(w.dlg->Settings().eq[0].q[0]), 31);
    QCOMPARE(w.dlg->History().UndoCount(), 2u);
    UndoKey(w);
    QCOMPARE(int(w.dlg->Settings().eq[0].q[0]), 10);
    QCOMPARE(w.text(IDC_EQ_Q), QString("1"));
    UndoKey(w);
    QCOMPARE(w.text(IDC_VOLUME), QString::number(unitVolume));
    QVERIFY(!UndoAction(w)->isEnabled());
    QVERIFY(sim.WaitFor(VolumeCommand(unitVolume).toStdString(), 10000));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle(), 10000);
    // On the wire: the burst's volume, then the undo's; no step between.
    QCOMPARE(Commands(sim), (QStringList{VolumeCommand(unitVolume + 21), VolumeCommand(unitVolume)}));
}

void TestKorrivanDlgHistory::thePresetsDialogKeepsTheHistoryAndTheUnitInStep()
{
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    QTRY_VERIFY(w.dlg->isActiveWindow());
    const int unitVolume = w.dlg->Settings().volume[0];
    QVERIFY(unitVolume != 52);
    Type(w, IDC_VOLUME, "44");
    w.control(IDC_EQ_LEVEL)->setFocus();
    QVERIFY(sim.WaitFor("#VO44$", 10000));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle(), 10000);
    UndoKey(w);
    QVERIFY(sim.WaitFor(VolumeCommand(unitVolume).toStdString(), 10000));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle(), 10000);
    sim.unit->ClearWireLog();

    // Looked at and left with "Previous", nothing changed: Undo and Redo
    // stay as they were; the unit is told the column, as after every visit.
    InTheGrid(w, {});
    QVERIFY(!UndoAction(w)->isEnabled());
    QVERIFY(RedoAction(w)->isEnabled());
    QCOMPARE(RedoAction(w)->text(), QString("&Redo Volume"));
    QVERIFY(sim.WaitFor("#PS0$", 10000));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);

    // The shown column's volume changed in the grid goes on "Previous",
    // and again with its undo and its redo; another column's does not.
    const int jazzVolume = w.dlg->Settings().volume[3];
    QVERIFY(jazzVolume != 20);
    InTheGrid(w, {{PresetsIds::kVolume[0], "52"}, {PresetsIds::kVolume[3], "20"}});
    QCOMPARE(w.text(IDC_VOLUME), QString("52"));
    QCOMPARE(UndoAction(w)->text(), QString("&Undo Presets"));
    QVERIFY(sim.WaitFor("#VO52$", 10000));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle(), 10000);
    UndoKey(w);
    QCOMPARE(w.text(IDC_VOLUME), QString::number(unitVolume));
    QCOMPARE(int(w.dlg->Settings().volume[3]), jazzVolume);
    QVERIFY(sim.WaitFor(VolumeCommand(unitVolume).toStdString(), 10000));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle(), 10000);
    RedoKey(w, true);
    QCOMPARE(w.text(IDC_VOLUME), QString("52"));
    QVERIFY(sim.WaitFor("#VO52$", 10000, 2));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle(), 10000);

    // Passing through the volume box sends nothing: the next command the
    // unit gets is the column chosen after it.
    auto* volume = w.control<QLineEdit>(IDC_VOLUME);
    volume->setFocus();
    QTRY_VERIFY(volume->hasFocus());
    QTest::keyClick(volume, Qt::Key_Tab);
    QVERIFY(!volume->hasFocus());
    Choose(w, IDC_PRESET, 2);
    QVERIFY(sim.WaitFor("#PS2$", 10000));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle(), 10000);
    QCOMPARE(Commands(sim), (QStringList{"#PS0$", "#PS0$", "#VO52$", VolumeCommand(unitVolume), "#VO52$", "#PS2$"}));
}

void TestKorrivanDlgHistory::undoingAFileSendsTheVolumeItShows()
{
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    QTRY_VERIFY(w.dlg->isActiveWindow());
    const int unitVolume = w.dlg->Settings().volume[0];
    DeviceSettings file{};
    ApplyDefaults(file);
    file.volume.fill(61);
    PresetResponse response;
    response.fill(-100.0f);
    QVERIFY(WritePresetFile(Path("b.qsp").toStdString(), file, response));
    sim.unit->ClearWireLog();
    // Opened, the file's values wait for "Save to QS+"; taken back and made
    // again, the volume the window then shows goes to the unit at once.
    QVERIFY(w.dlg->LoadPresetFile(Path("b.qsp")));
    QCOMPARE(w.text(IDC_VOLUME), QString("61"));
    UndoKey(w);
    QCOMPARE(w.text(IDC_VOLUME), QString::number(unitVolume));
    QVERIFY(sim.WaitFor(VolumeCommand(unitVolume).toStdString(), 10000));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle(), 10000);
    RedoKey(w, false);
    QCOMPARE(w.text(IDC_VOLUME), QString("61"));
    QVERIFY(sim.WaitFor("#VO61$", 10000));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle(), 10000);
    QCOMPARE(Commands(sim), (QStringList{VolumeCommand(unitVolume), "#VO61$"}));
    QCOMPARE(sim.unit->Volume(), 61);
}

QTEST_MAIN(TestKorrivanDlgHistory)
#include "korrivan_dlg_history_test.moc"
