// "Next ..." in the main window: the presets dialog edits a copy of the
// settings, "Previous" brings the grid's edits back, any other ending drops
// the copy, and what the unit reports meanwhile is kept unless the grid
// changed that very value.
#include "support/app_test_util.h"
#include "support/sim_fixture.h"

#include "presets/presets_dlg.h"
#include "resources/presets_ids.h"
#include "resources/resource_ids.h"

#include <QPushButton>

namespace {

// Opens the grid with "Next ..." and hands it to act once; act ends it.
// A grid that act leaves open is cancelled, and the test fails.
bool RunGrid(Window& w, const std::function<void(CPresetsDlg*)>& act)
{
    bool acted = false;
    bool leftOpen = false;
    AnswerModal([&] { w.click(IDC_NEXT); },
                [&](QWidget* modal) {
                    auto* grid = qobject_cast<CPresetsDlg*>(modal);
                    if (!grid) return;
                    if (!acted) {
                        acted = true;
                        act(grid);
                    } else {
                        leftOpen = true;
                        grid->reject();
                    }
                });
    return acted && !leftOpen;
}

template <typename T = QWidget> T* In(CPresetsDlg* grid, int id)
{
    T* c = FindControl<T>(grid, id);
    if (!c) qFatal("no control %d in the grid", id);
    return c;
}

void Type(CPresetsDlg* grid, int id, const QString& text)
{
    auto* edit = In<QLineEdit>(grid, id);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

void ShowColumn(Window& w, int column)
{
    auto* preset = w.control<QComboBox>(IDC_PRESET);
    preset->setCurrentIndex(column);
    emit preset->activated(column);
}

}  // namespace

class TestKorrivanDlgPresets : public QObject {
    Q_OBJECT
private slots:
    void previousBringsTheEditsBack();
    void otherEndingsDropTheCopy_data();
    void otherEndingsDropTheCopy();
    void whatTheUnitReportsMeanwhileSurvivesPrevious();
    void aSettingsReadFromTheUnitWhileOpenSurvivesPrevious();
};

void TestKorrivanDlgPresets::previousBringsTheEditsBack()
{
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    w.dlg->Worker().settings.Update([](DeviceSettings& s) { s.volume[2] = 41; });
    ShowColumn(w, 2);
    const DeviceSettings before = w.dlg->Settings();
    QString shownAtOpen;
    bool liveUntouchedWhileOpen = false;
    QVERIFY(RunGrid(w, [&](CPresetsDlg* grid) {
        shownAtOpen = In<QLineEdit>(grid, PresetsIds::kVolume[2])->text();
        Type(grid, PresetsIds::kVolume[2], "44");
        auto* slope = In<QComboBox>(grid, PresetsIds::kLowPassSlope[0]);
        slope->setCurrentIndex(4);
        emit slope->activated(4);
        In<QPushButton>(grid, PresetsIds::kInvert[2])->click();
        liveUntouchedWhileOpen = w.dlg->Settings() == before;
        QTest::keyClick(In<QLineEdit>(grid, PresetsIds::kPhase[3]), Qt::Key_Return);
    }));
    QCOMPARE(shownAtOpen, QString("41"));
    QVERIFY(liveUntouchedWhileOpen);
    const DeviceSettings after = w.dlg->Settings();
    QCOMPARE(int(after.volume[2]), 44);
    for (int c = 0; c < kColumnCount; ++c) QCOMPARE(int(after.lowPassSlope[c]), 5);
    QCOMPARE(int(after.polarity[2]), 0);
    QCOMPARE(int(after.polarity[1]), 1);
    // The main window shows the column it showed, with the new values.
    QCOMPARE(w.dlg->CurrentColumn(), 2);
    QCOMPARE(w.text(IDC_VOLUME), QString("44"));
    QCOMPARE(w.text(IDC_LOWPASS_SLOPE), QString("30 dB/Oct"));
    QCOMPARE(w.text(IDC_POLARITY_SIGN), QString("-"));
    QVERIFY(w.prompter.Messages().empty());
}

void TestKorrivanDlgPresets::otherEndingsDropTheCopy_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape") << "escape";
    QTest::newRow("close box") << "close";
}

void TestKorrivanDlgPresets::otherEndingsDropTheCopy()
{
    QFETCH(QString, how);
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    const DeviceSettings before = w.dlg->Settings();
    QVERIFY(RunGrid(w, [&](CPresetsDlg* grid) {
        Type(grid, PresetsIds::kVolume[0], "55");
        Type(grid, PresetsIds::kLowPass[0], "120");
        In<QPushButton>(grid, PresetsIds::kInvert[0])->click();
        auto* autoOn = In<QComboBox>(grid, PresetsIds::kAutoOn);
        autoOn->setCurrentIndex(2);
        emit autoOn->activated(2);
        if (how == "escape")
            QTest::keyClick(In<QLineEdit>(grid, PresetsIds::kLowPass[0]), Qt::Key_Escape);
        else
            grid->close();
    }));
    QVERIFY(w.dlg->Settings() == before);
    QCOMPARE(w.text(IDC_VOLUME), QString("30"));
    QCOMPARE(w.text(IDC_LOWPASS_FREQ), QString("80"));
    QCOMPARE(w.text(IDC_POLARITY_SIGN), QString("+"));
}

void TestKorrivanDlgPresets::whatTheUnitReportsMeanwhileSurvivesPrevious()
{
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    QVERIFY(RunGrid(w, [&](CPresetsDlg* grid) {
        Type(grid, PresetsIds::kVolume[3], "44");
        // A settings read lands in the live record while the grid is open:
        // a new EQ, the carried values and the unit's identity.
        w.dlg->Worker().settings.Update([](DeviceSettings& s) {
            s.eq[3].level[1] = -60;
            s.eq[0].frequency[7] = 110;
            s.carriedValue1 = 9;
            s.carriedValue2 = 77;
            s.model.assign("QS-KC+");
            s.serial.assign("C123");
            // A grid value that the user leaves alone, changed on the unit.
            s.volume[5] = 66;
        });
        w.deliver(WM_SETTINGS_OR_STATUS, kSettingsRead, 0);
        In<QPushButton>(grid, IDOK)->click();
    }));
    const DeviceSettings after = w.dlg->Settings();
    QCOMPARE(int(after.volume[3]), 44);
    QCOMPARE(int(after.eq[3].level[1]), -60);
    QCOMPARE(int(after.eq[0].frequency[7]), 110);
    QCOMPARE(int(after.carriedValue1), 9);
    QCOMPARE(int(after.carriedValue2), 77);
    QCOMPARE(after.model.str(), std::string("QS-KC+"));
    QCOMPARE(after.serial.str(), std::string("C123"));
    QCOMPARE(int(after.volume[5]), 66);
    // The window shows the Setup column's EQ as the read left it.
    w.control<QComboBox>(IDC_EQ_NUMBER)->setCurrentIndex(7);
    emit w.control<QComboBox>(IDC_EQ_NUMBER)->activated(7);
    QCOMPARE(w.text(IDC_EQ_FREQ), QString("110"));
}

void TestKorrivanDlgPresets::aSettingsReadFromTheUnitWhileOpenSurvivesPrevious()
{
    SimUnit sim;
    Window w(sim.Ports());
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Connected, Not Synced"), 30000);
    QVERIFY(sim.WaitFor("#PS0$", 10000));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);
    ShowColumn(w, 2);
    QVERIFY(sim.WaitFor("#PS2$", 10000));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);

    // The unit's EQ changes behind the window's back (a run on the unit
    // itself, say): band 4 of preset 2 and band 8 of the Setup column.
    sim::MemoryImage image = sim.unit->Memory();
    const auto band4 = sim::BandOffset(3);
    const auto band8 = sim::BandOffset(7);
    image[sim::Address(2, band4.level)] = sim::EncodeLevel(-45);
    image[sim::Address(2, band4.frequency)] = 57;
    image[sim::Address(0, band8.q)] = 33;
    // And two values the grid shows but the user leaves alone.
    image[sim::Address(4, sim::rec::kVolume)] = 71;
    image[sim::Address(3, sim::rec::kLowPassFrequency)] = 150;
    sim.unit->SetMemory(sim::MemoryCopy::Working, image);
    QVERIFY(w.dlg->Settings().eq[2].level[3] != -45);

    bool readArrived = false;
    QVERIFY(RunGrid(w, [&](CPresetsDlg* grid) {
        Type(grid, PresetsIds::kVolume[1], "44");
        In<QPushButton>(grid, PresetsIds::kInvert[5])->click();
        sim.unit->ClearWireLog();
        // A settings read while the grid is open; its result lands in the
        // live record and the main window's controls.
        w.control<QAbstractButton>(IDC_GET)->click();
        readArrived = QTest::qWaitFor([&] { return w.dlg->Settings().eq[2].level[3] == -45; }, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);
        QCOMPARE(sim.Find("#DP$"), 0);
        sim.unit->ClearWireLog();
        Type(grid, PresetsIds::kTheaterMusic[2], "7");
        In<QPushButton>(grid, IDOK)->click();
    }));
    QVERIFY(readArrived);
    const DeviceSettings after = w.dlg->Settings();
    // The unit's EQ as the read brought it...
    QCOMPARE(int(after.eq[2].level[3]), -45);
    QCOMPARE(int(after.eq[2].frequency[3]), 57);
    QCOMPARE(int(after.eq[0].q[7]), 33);
    QCOMPARE(int(after.volume[4]), 71);
    QCOMPARE(int(after.lowPassFrequency[3]), 150);
    // ...with the grid's edits, made before and after the read.
    QCOMPARE(int(after.volume[1]), 44);
    QCOMPARE(int(after.polarity[5]), 0);
    QCOMPARE(int(after.theaterMusic[2]), 7);
    // "Previous" selects the column shown, on the unit too.
    QVERIFY(sim.WaitFor("#PS2$", 10000));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);
    QCOMPARE(w.text(IDC_THEATER_MUSIC), QString("7"));
    w.control<QComboBox>(IDC_EQ_NUMBER)->setCurrentIndex(3);
    emit w.control<QComboBox>(IDC_EQ_NUMBER)->activated(3);
    QCOMPARE(w.text(IDC_EQ_FREQ), QString("57"));
    QCOMPARE(w.text(IDC_EQ_LEVEL), QString("-4.5"));
    QVERIFY(w.prompter.Messages().empty());
}

QTEST_MAIN(TestKorrivanDlgPresets)
#include "korrivan_dlg_presets_test.moc"
