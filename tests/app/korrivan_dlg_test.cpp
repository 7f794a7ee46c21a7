// The main window without a subwoofer: start-up, layout states, status
// texts, measurement frames, the exit prompt and the keys it ignores.
#include "support/app_test_util.h"

#include "platform/up_down.h"
#include "plot/plot_filter.h"
#include "plot/plot_mapping.h"
#include "resources/resource_ids.h"

#include <QElapsedTimer>
#include <QMenuBar>

#include <cmath>
#include <functional>

class TestKorrivanDlg : public QObject {
    Q_OBJECT
private slots:
    void startUpWithoutDevice();
    void startUpShowsTheSetupColumn();
    void idleControlStates();
    void slopeCombosShowTheColumnsCode_data();
    void slopeCombosShowTheColumnsCode();
    void statusTextByCode_data();
    void statusTextByCode();
    void waitsLastTheirFullTime_data();
    void waitsLastTheirFullTime();
    void enterAndEscapeDoNothing();
    void exitPrompt_data();
    void exitPrompt();
    void aboutBox();
    void dragEdits_data();
    void dragEdits();
    void plotPicksABand();
    void markerDraggedWithTheMouse();
};

void TestKorrivanDlg::startUpWithoutDevice()
{
    Window w;
    // The failed first connection disables the device commands and is not retried.
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    QCOMPARE(w.text(IDC_STATUS), QString("Disconnected"));
    QVERIFY(!w.enabled(IDC_START));
    QVERIFY(!w.enabled(IDC_SAVE_TO_DEVICE));
    QVERIFY(!w.commandEnabled(ID_QSPLUS_SAVE_TO_DEVICE));
    QVERIFY(!w.commandEnabled(ID_QSPLUS_RESTORE_DEFAULTS));
    QVERIFY(!w.dlg->Connected());
    QCOMPARE(w.dlg->ReconnectCount(), -1);
    QVERIFY(!w.dlg->Waiting());  // no reconnection timer runs
    QVERIFY(w.prompter.Messages().empty());
}

void TestKorrivanDlg::startUpShowsTheSetupColumn()
{
    Window w;
    const struct {
        int id;
        const char* text;
    } shown[] = {{IDC_PRESET, "Setup"},     {IDC_VOLUME, "30"},
                 {IDC_LOWPASS_FREQ, "80"},  {IDC_LOWPASS_SLOPE, "18 dB/Oct"},
                 {IDC_SUBSONIC_FREQ, "15"}, {IDC_SUBSONIC_SLOPE, "18 dB/Oct"},
                 {IDC_PHASE, "0"},          {IDC_POLARITY_SIGN, "+"},
                 {IDC_NEXT, "Next"},        {IDC_EQ_NUMBER, "1"},
                 {IDC_EQ_FREQ, "20"},       {IDC_EQ_Q, "1"},
                 {IDC_EQ_LEVEL, "0"},       {IDC_LABEL_LOWPASS_FREQ, "Low Pass Crossover Frequency"},
                 {IDC_INVERT, "Invert"},    {IDC_MUTE, "Mute"},
                 {IDC_START, "Start"}};
    for (auto s : shown) QCOMPARE(w.text(s.id), QString(s.text));
    for (int id : {IDC_THEATER_MUSIC, IDC_THEATER_MUSIC_SPIN, IDC_CONTOUR_FREQ, IDC_CONTOUR_FREQ_SPIN,
                   IDC_CONTOUR_LEVEL, IDC_CONTOUR_LEVEL_SPIN, IDC_LABEL_CONTOUR_FREQ, IDC_LABEL_CONTOUR_LEVEL,
                   IDC_LABEL_THEATER_MUSIC, IDC_VALID_DATA, IDC_SIGNAL, IDC_CONNECT, IDC_GET})
        QVERIFY2(!w.control(id)->isVisible(), qPrintable(QString::number(id)));
    QVERIFY(w.control<QAbstractButton>(IDC_EQ_MODE_MANUAL)->isChecked());
    // Spin ranges and positions, the level spin running backwards.
    const struct {
        int id, lower, upper, pos;
    } spins[] = {{IDC_EQ_FREQ_SPIN, 0, 78, 0},         {IDC_EQ_Q_SPIN, 1, 200, 10},
                 {IDC_EQ_LEVEL_SPIN, 38, 0, 12},       {IDC_VOLUME_SPIN, 0, 99, 30},
                 {IDC_LOWPASS_FREQ_SPIN, 40, 200, 80}, {IDC_SUBSONIC_FREQ_SPIN, 15, 35, 15},
                 {IDC_PHASE_SPIN, 0, 12, 0},           {IDC_CONTOUR_FREQ_SPIN, 15, 200, 35},
                 {IDC_CONTOUR_LEVEL_SPIN, 0, 95, 65},  {IDC_THEATER_MUSIC_SPIN, 1, 8, 3}};
    for (auto s : spins) {
        auto* spin = w.control<UpDown>(s.id);
        QCOMPARE(spin->Lower(), s.lower);
        QCOMPARE(spin->Upper(), s.upper);
        QCOMPARE(spin->GetPos(), s.pos);
    }
    auto* preset = w.control<QComboBox>(IDC_PRESET);
    QCOMPARE(preset->count(), 6);
    QCOMPARE(preset->itemText(5), QString("5 - Games"));
    QCOMPARE(preset->itemData(5).toInt(), 5);
}

void TestKorrivanDlg::idleControlStates()
{
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    // liveMode 0: settings locked, EQ and the idle commands open.
    for (int id : {IDC_LOWPASS_FREQ, IDC_LOWPASS_FREQ_SPIN, IDC_LOWPASS_SLOPE, IDC_SUBSONIC_SLOPE, IDC_PHASE,
                   IDC_INVERT, IDC_POLARITY_SIGN, IDC_SAVE_AND_EXIT, IDC_EXIT_WITHOUT_SAVING})
        QVERIFY2(!w.enabled(id), qPrintable(QString::number(id)));
    for (int id : {IDC_NEXT, IDC_PRESET, IDC_EQ_RESET, IDC_EQ_FREQ, IDC_EQ_Q_SPIN, IDC_EQ_NUMBER, IDC_MUTE,
                   IDC_SAVE_TO_FILE, IDC_EQ_MODE_MANUAL, IDC_EQ_MODE_SELF, IDC_VOLUME, IDC_VOLUME_SPIN})
        QVERIFY2(w.enabled(id), qPrintable(QString::number(id)));
}

void TestKorrivanDlg::slopeCombosShowTheColumnsCode_data()
{
    QTest::addColumn<int>("lowPass");
    QTest::addColumn<int>("subsonic");
    QTest::addColumn<int>("lowPassItem");  // -1: no selection
    QTest::addColumn<int>("subsonicItem");
    QTest::addColumn<bool>("bySelecting");  // SelectColumn, else ShowCurrentColumn
    QTest::newRow("codes of both lists, read anew") << 4 << 2 << 3 << 1 << false;
    QTest::newRow("codes of both lists, chosen") << 6 << 4 << 5 << 3 << true;
    QTest::newRow("30 and 36 are not subsonic slopes") << 1 << 6 << 0 << -1 << false;
    QTest::newRow("0 is no slope, read anew") << 0 << 0 << -1 << -1 << false;
    QTest::newRow("0 is no slope, chosen") << 0 << 0 << -1 << -1 << true;
    QTest::newRow("past 36, chosen") << 7 << 5 << -1 << -1 << true;
}

void TestKorrivanDlg::slopeCombosShowTheColumnsCode()
{
    QFETCH(int, lowPass);
    QFETCH(int, subsonic);
    QFETCH(int, lowPassItem);
    QFETCH(int, subsonicItem);
    QFETCH(bool, bySelecting);
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    const int column = bySelecting ? 2 : 0;
    // Codes the device or a file may hold, not only those the lists offer.
    w.dlg->Worker().settings.Update([&](DeviceSettings& s) {
        s.lowPassSlope[column] = std::int16_t(lowPass);
        s.subsonicSlope[column] = std::int16_t(subsonic);
    });
    if (bySelecting) {
        auto* preset = w.control<QComboBox>(IDC_PRESET);
        preset->setCurrentIndex(column);
        emit preset->activated(column);
    } else {
        w.deliver(WM_SETTINGS_OR_STATUS, kSettingsRead, 0);
    }
    QCOMPARE(w.dlg->CurrentColumn(), column);
    QCOMPARE(w.control<QComboBox>(IDC_LOWPASS_SLOPE)->currentIndex(), lowPassItem);
    QCOMPARE(w.control<QComboBox>(IDC_SUBSONIC_SLOPE)->currentIndex(), subsonicItem);
    // Showing the column stores nothing.
    QCOMPARE(int(w.dlg->Settings().lowPassSlope[column]), lowPass);
    QCOMPARE(int(w.dlg->Settings().subsonicSlope[column]), subsonic);
}

void TestKorrivanDlg::statusTextByCode_data()
{
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("status");
    QTest::newRow("0") << qint64(0) << "Syncing";
    QTest::newRow("2") << qint64(2) << "Volume";
    QTest::newRow("5") << qint64(5) << "Phase";
    QTest::newRow("6 outside an Auto EQ run") << qint64(6) << "Self EQ";
    QTest::newRow("7") << qint64(7) << "Mic?";
    QTest::newRow("9") << qint64(9) << "Low Signal";
    QTest::newRow("12") << qint64(12) << "Unknown";
    QTest::newRow("-1") << qint64(-1) << "Unknown";
    QTest::newRow("-10") << qint64(-10) << "Unknown";
}

void TestKorrivanDlg::statusTextByCode()
{
    QFETCH(qint64, code);
    QFETCH(QString, status);
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    w.deliver(WM_SETTINGS_OR_STATUS, kStatusReply, static_cast<std::intptr_t>(code));
    QCOMPARE(w.text(IDC_STATUS), status);
    QCOMPARE(w.text(IDC_START), QString("Start"));
    // Code 1 also names the Start button.
    w.deliver(WM_SETTINGS_OR_STATUS, kStatusReply, 1);
    QCOMPARE(w.text(IDC_STATUS), QString("Synced"));
    QCOMPARE(w.text(IDC_START), QString("Synced"));
}

void TestKorrivanDlg::waitsLastTheirFullTime_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("ms");
    QTest::newRow("after a synchronisation") << "synchronised" << 100;
    QTest::newRow("before a Manual run") << "manual" << 500;
    QTest::newRow("between the write and the save of Save to QS+") << "save" << 2000;
    QTest::newRow("before an automatic reconnection") << "reconnect" << 4000;
}

void TestKorrivanDlg::waitsLastTheirFullTime()
{
    QFETCH(QString, step);
    QFETCH(int, ms);
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    QTRY_VERIFY(w.workerIdle());
    if (step == "reconnect") {
        w.deliver(WM_SETTINGS_OR_STATUS, kSettingsRead, 0);  // arms the reconnection
        QTRY_VERIFY(!w.dlg->Waiting());
    }
    // Started before the wait is, so it can only measure it longer.
    QElapsedTimer elapsed;
    elapsed.start();
    std::function<bool()> over;  // true once the step after the wait has run
    if (step == "synchronised") {
        w.deliver(WM_SETTINGS_OR_STATUS, kSettingsRead, 0);
        over = [&] { return !w.dlg->Waiting(); };
    } else if (step == "manual") {
        w.dlg->OnStart();
        over = [&] { return w.dlg->Worker().ThreadRunning(); };
    } else if (step == "save") {
        w.dlg->OnSaveToDevice();
        over = [&] { return !w.dlg->Waiting(); };
    } else {
        w.deliver(WM_COMM_LOST, kLostExchangeFailed, 0);
        over = [&] { return w.dlg->Worker().ThreadRunning(); };
    }
    QVERIFY(w.dlg->Waiting());
    QVERIFY(QTest::qWaitFor(over, ms + 30000));
    QVERIFY2(elapsed.elapsed() >= ms, qPrintable(QString::number(elapsed.elapsed())));
}

void TestKorrivanDlg::enterAndEscapeDoNothing()
{
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    for (int id : {IDC_VOLUME, IDC_EQ_FREQ}) {
        auto* edit = w.control<QLineEdit>(id);
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        for (auto key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) QTest::keyClick(edit, key);
    }
    auto* next = w.control<QAbstractButton>(IDC_NEXT);
    next->setFocus();
    QTest::keyClick(next, Qt::Key_Escape);
    QTest::keyClick(w.dlg.get(), Qt::Key_Escape);
    QTest::keyClick(w.dlg.get(), Qt::Key_Return);
    QVERIFY(w.dlg->isVisible());
    QCOMPARE(w.dlg->result(), 0);
    QVERIFY(w.prompter.Messages().empty());
}

void TestKorrivanDlg::exitPrompt_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("viaMenu");
    QTest::addColumn<bool>("stillOpen");
    QTest::newRow("close box, Cancel") << int(Prompter::AnswerCancel) << false << true;
    QTest::newRow("close box, No") << int(Prompter::AnswerNo) << false << false;
    QTest::newRow("File > Exit, Cancel") << int(Prompter::AnswerCancel) << true << true;
    // Yes saves first; with the save dialog cancelled the window stays.
    QTest::newRow("File > Exit, Yes, the save dialog cancelled") << int(Prompter::AnswerYes) << true << true;
}

void TestKorrivanDlg::exitPrompt()
{
    QFETCH(int, answer);
    QFETCH(bool, viaMenu);
    QFETCH(bool, stillOpen);
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    w.prompter.QueueAnswer(Prompter::Answer(answer));
    if (viaMenu)
        FindAction(w.dlg.get(), ID_FILE_EXIT)->trigger();
    else
        w.dlg->close();
    QCOMPARE(w.prompter.MessageTexts(), QStringList{"                Save Settings?"});
    QCOMPARE(w.prompter.Messages()[0].buttons, Prompter::YesNoCancel);
    QCOMPARE(w.prompter.Messages()[0].icon, Prompter::Exclamation);
    QCOMPARE(w.dlg->isVisible(), stillOpen);
}

void TestKorrivanDlg::aboutBox()
{
    Window w;
    QString title;
    QStringList texts;
    AnswerModal([&] { FindAction(w.dlg.get(), ID_HELP_ABOUT)->trigger(); },
                [&](QWidget* modal) {
                    title = modal->windowTitle();
                    for (QLabel* l : modal->findChildren<QLabel*>()) texts << l->text();
                    if (auto* ok = FindControl<QAbstractButton>(modal, IDOK)) ok->click();
                });
    QCOMPARE(title, QString("About Korrivan QS+ Setup"));
    QVERIFY(texts.contains("Version 1.01"));
}

void TestKorrivanDlg::dragEdits_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<float>("value");
    QTest::addColumn<float>("level");
    QTest::addColumn<int>("frequencyWord");
    QTest::addColumn<int>("qWord");
    QTest::addColumn<int>("levelWord");
    QTest::addColumn<QString>("shown");  // the edit of the changed value
    QTest::newRow("right edge stops at 120 Hz") << 0 << 199.0f << 0.0f << 120 << 10 << 0 << "120";
    QTest::newRow("left edge stops at 15 Hz") << 0 << 3.0f << 0.0f << 15 << 10 << 0 << "15";
    QTest::newRow("top stops at +6 dB") << 0 << 20.0f << 8.73f << 20 << 10 << 60 << "6";
    QTest::newRow("bottom stops at -13 dB") << 0 << 20.0f << -14.51f << 20 << 10 << -130 << "-13";
    QTest::newRow("half-dB steps towards zero") << 0 << 57.0f << -2.3f << 57 << 10 << -20 << "-2";
    QTest::newRow("Q in tenths towards zero") << 1 << 2.37f << 0.0f << 20 << 23 << 0 << "2.3";
    QTest::newRow("Q at most 20") << 1 << 62.5f << 0.0f << 20 << 200 << 0 << "20";
    QTest::newRow("Q at least 0.1") << 1 << 0.04f << 0.0f << 20 << 1 << 0 << "0.1";
}

void TestKorrivanDlg::dragEdits()
{
    QFETCH(int, mode);
    QFETCH(float, value);
    QFETCH(float, level);
    QFETCH(int, frequencyWord);
    QFETCH(int, qWord);
    QFETCH(int, levelWord);
    QFETCH(QString, shown);
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    // The words a drag does not edit keep what the record holds, even when
    // the window's copy of the band is older, as just after a device read.
    w.dlg->Worker().settings.Update([&](DeviceSettings& s) {
        if (mode == 1) {
            s.eq[0].frequency[0] = 33;
            s.eq[0].level[0] = -7;
        } else {
            s.eq[0].q[0] = 44;
        }
    });
    if (mode == 1) {
        frequencyWord = 33;
        levelWord = -7;
    } else {
        qWord = 44;
    }
    const DeviceSettings before = w.dlg->Settings();
    w.dlg->ApplyDragEdit(value, level, mode);
    const EqSet eq = w.dlg->Settings().eq[0];
    QCOMPARE(int(eq.frequency[0]), frequencyWord);
    QCOMPARE(int(eq.q[0]), qWord);
    QCOMPARE(int(eq.level[0]), levelWord);
    const int edit = mode == 1 ? IDC_EQ_Q : (level != 0.0f ? IDC_EQ_LEVEL : IDC_EQ_FREQ);
    QCOMPARE(w.text(edit), shown);
    // Only band 1 of the Setup column changed.
    DeviceSettings expected = before;
    expected.eq[0].frequency[0] = eq.frequency[0];
    expected.eq[0].q[0] = eq.q[0];
    expected.eq[0].level[0] = eq.level[0];
    QVERIFY(w.dlg->Settings() == expected);
    if (mode == 0) QCOMPARE(w.dlg->BandValues().frequency[0], float(frequencyWord));
}

void TestKorrivanDlg::plotPicksABand()
{
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    w.dlg->SelectBandFromPlot(4);
    QCOMPARE(w.dlg->SelectedBand(), 4);
    QCOMPARE(w.text(IDC_EQ_NUMBER), QString("5"));
    QCOMPARE(w.text(IDC_EQ_FREQ), QString("50"));
}

namespace {
double RoundedDb(float db) { return std::round(db * 10.0) / 10.0; }
}  // namespace

void TestKorrivanDlg::markerDraggedWithTheMouse()
{
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    auto* plot = w.control<CPlotFilter>(IDC_PLOT);
    QTRY_VERIFY(plot->IsLaidOut());
    const float ppo = plot->PointsPerOctave();
    const int y0 = ZeroDbY(plot->height());
    const float k = DbScale(y0);
    // Band 2 sits at 25 Hz on the 0 dB line; band 1 is selected.
    const QPoint band2(FrequencyToX(25, ppo), y0);
    QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, band2);
    QCOMPARE(w.text(IDC_EQ_NUMBER), QString("2"));
    QCOMPARE(w.text(IDC_EQ_FREQ), QString("25"));
    // Drag it to 57 Hz and -6 dB, then let go.
    const QPoint to(300, CurveY(-6.0f, k, y0));
    QCOMPARE(RoundedDb(YToDb(to.y(), y0, k)), -6.0);
    QCOMPARE(XToFrequency(to.x(), ppo), 57);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(plot->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(plot, &move);
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, to);
    QCOMPARE(plot->DragMode(), 0);

    const EqSet eq = w.dlg->Settings().eq[0];
    QCOMPARE(int(eq.frequency[1]), 57);
    QCOMPARE(int(eq.level[1]), -60);
    QCOMPARE(int(eq.q[1]), 10);
    QCOMPARE(w.text(IDC_EQ_FREQ), QString("57"));
    QCOMPARE(w.text(IDC_EQ_LEVEL), QString("-6"));
    // The other bands stay where they were.
    QCOMPARE(int(eq.frequency[0]), 20);
    QCOMPARE(int(eq.level[0]), 0);
    // The plot now draws band 2's curve with its dip at 57 Hz.
    QTRY_VERIFY(plot->CurveBuffer(1)[FrequencyToX(57, ppo)] < -5.9f);
}

QTEST_MAIN(TestKorrivanDlg)
#include "korrivan_dlg_test.moc"
