// The main window's EQ editor: the frequency, Q and level edits and spins,
// Reset, the plot following each edit, and the rule that the device owns the
// bands during Self and Auto EQ runs. Edits reaching the unit are judged on
// the settings block the virtual subwoofer received.
#include "support/window_on_unit.h"

#include "model/value_tables.h"
#include "platform/up_down.h"
#include "plot/plot_filter.h"
#include "plot/plot_mapping.h"
#include "resources/resource_ids.h"

#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

enum Field { kFrequency, kQ, kLevel };

int EditOf(int spin)
{
    return spin == IDC_EQ_FREQ_SPIN ? IDC_EQ_FREQ : spin == IDC_EQ_Q_SPIN ? IDC_EQ_Q : IDC_EQ_LEVEL;
}

std::int16_t& WordOf(EqSet& eq, Field field, int band)
{
    return field == kFrequency ? eq.frequency[band] : field == kQ ? eq.q[band] : eq.level[band];
}

float ValueOf(const EqBandValues& v, Field field, int band)
{
    return field == kFrequency ? v.frequency[band] : field == kQ ? v.q[band] : v.level[band];
}

bool SameSection(const BiquadSection& a, const BiquadSection& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every section of the window's model is the design of its working band.
bool ModelFollowsTheBands(const CKorrivanDlg& dlg)
{
    EqFilterBank fresh;
    ResetFilterBank(fresh);
    for (int k = 0; k < kEqBandCount; ++k) {
        fresh.designFrequency = dlg.BandValues().frequency[k];
        fresh.designQ = dlg.BandValues().q[k];
        fresh.designLevel = dlg.BandValues().level[k];
        DesignPeakingSection(fresh, k);
        if (!SameSection(fresh.sections[k], dlg.FilterBank().sections[k])) return false;
    }
    return true;
}

void ChooseFromCombo(Window& w, int id, int index)
{
    auto* combo = w.control<QComboBox>(id);
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// Replaces the whole text of an edit by typing, one key at a time.
void TypeInto(Window& w, int id, const QString& text)
{
    auto* edit = w.control<QLineEdit>(id);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Where band b's diamond sits in the plot's last paint.
QPoint MarkerOf(CPlotFilter* plot, const CKorrivanDlg& dlg, int b)
{
    const int y0 = ZeroDbY(plot->height());
    const int x =
        std::clamp(FrequencyToX(dlg.BandValues().frequency[b], plot->PointsPerOctave()), 0, plot->width() - 1);
    return {x, MarkerY(plot->CurveBuffer(b)[x], DbScale(y0), y0)};
}

// A column that a drag reads as f hertz, and a row that it stores as the
// level db (whole or half dB), both found with the plot's own mapping.
int ColumnFor(CPlotFilter* plot, int f)
{
    for (int x = 0; x < plot->width(); ++x)
        if (XToFrequency(x, plot->PointsPerOctave()) == f) return x;
    qFatal("no column for %d Hz", f);
}

int RowFor(CPlotFilter* plot, float db)
{
    const int y0 = ZeroDbY(plot->height());
    for (int y = 0; y < plot->height(); ++y) {
        const float read = std::round(YToDb(y, y0, DbScale(y0)) * 10.0f) / 10.0f;
        if (std::trunc(read * 2.0f) * 0.5f == db) return y;
    }
    qFatal("no row for %g dB", double(db));
}

const QColor kMarkerBlue(0, 0, 255);

// A diamond's top corner, drawn in the marker pen, five pixels above its centre.
bool DiamondAt(const QImage& image, QPoint centre)
{
    return image.pixelColor(centre.x(), centre.y() - 5) == kMarkerBlue;
}

}  // namespace

class TestKorrivanDlgEq : public QObject {
    Q_OBJECT
private slots:
    void spinSteps_data();
    void spinSteps();
    void spinArrowsWithTheMouse();
    void typedValues_data();
    void typedValues();
    void typedBeyondAWordIsShownAsStored_data();
    void typedBeyondAWordIsShownAsStored();
    void typingBeyondAWordKeepsTheTextUntilItEnds_data();
    void typingBeyondAWordKeepsTheTextUntilItEnds();
    void windowGoesWhileTypingBeyondAWord();
    void typedFrequencyMovesTheMarker();
    void resetInPreset3LeavesTheOtherColumns();
    void bandChoiceRepaintsBothGraphsAnEditOnlyThePlot();
    void dragAndTypedEditsReachTheUnitInAManualRun();
    void noEqChangeDuringAnAutoRun();
};

void TestKorrivanDlgEq::spinSteps_data()
{
    QTest::addColumn<int>("spin");
    QTest::addColumn<int>("steps");  // up arrow presses; negative: down
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("position");
    // Band 1 starts at 20 Hz (position 0), Q 1 (10) and 0 dB (12).
    QTest::newRow("frequency, 1 up: still 20 Hz") << IDC_EQ_FREQ_SPIN << 1 << "20" << 20 << 1;
    QTest::newRow("frequency, 2 up: still 20 Hz") << IDC_EQ_FREQ_SPIN << 2 << "20" << 20 << 2;
    QTest::newRow("frequency, 3 up: 21 Hz") << IDC_EQ_FREQ_SPIN << 3 << "21" << 21 << 3;
    QTest::newRow("frequency, 10 up: 25 Hz") << IDC_EQ_FREQ_SPIN << 10 << "25" << 25 << 10;
    QTest::newRow("frequency, 30 up: 39 Hz") << IDC_EQ_FREQ_SPIN << 30 << "39" << 39 << 30;
    QTest::newRow("frequency, 60 up: 79 Hz") << IDC_EQ_FREQ_SPIN << 60 << "79" << 79 << 60;
    QTest::newRow("frequency, top: 120 Hz") << IDC_EQ_FREQ_SPIN << 78 << "120" << 120 << 78;
    QTest::newRow("frequency, past the top stays at 120 Hz") << IDC_EQ_FREQ_SPIN << 85 << "120" << 120 << 78;
    QTest::newRow("frequency, down from the bottom stays at 20 Hz") << IDC_EQ_FREQ_SPIN << -2 << "20" << 20 << 0;
    QTest::newRow("Q, 3 up: 1.3") << IDC_EQ_Q_SPIN << 3 << "1.3" << 13 << 13;
    QTest::newRow("Q, 7 down: 0.3") << IDC_EQ_Q_SPIN << -7 << "0.3" << 3 << 3;
    QTest::newRow("Q, bottom: 0.1") << IDC_EQ_Q_SPIN << -9 << "0.1" << 1 << 1;
    QTest::newRow("Q, past the bottom stays at 0.1") << IDC_EQ_Q_SPIN << -15 << "0.1" << 1 << 1;
    QTest::newRow("Q, top: 20") << IDC_EQ_Q_SPIN << 190 << "20" << 200 << 200;
    // The level spin runs backwards: its up arrow lowers the position.
    QTest::newRow("level, 1 up: +0.5 dB") << IDC_EQ_LEVEL_SPIN << 1 << "0.5" << 5 << 11;
    QTest::newRow("level, top: +6 dB") << IDC_EQ_LEVEL_SPIN << 12 << "6" << 60 << 0;
    QTest::newRow("level, past the top stays at +6 dB") << IDC_EQ_LEVEL_SPIN << 20 << "6" << 60 << 0;
    QTest::newRow("level, 5 down: -2.5 dB") << IDC_EQ_LEVEL_SPIN << -5 << "-2.5" << -25 << 17;
    QTest::newRow("level, bottom: -13 dB") << IDC_EQ_LEVEL_SPIN << -26 << "-13" << -130 << 38;
    QTest::newRow("level, past the bottom stays at -13 dB") << IDC_EQ_LEVEL_SPIN << -40 << "-13" << -130 << 38;
}

void TestKorrivanDlgEq::spinSteps()
{
    QFETCH(int, spin);
    QFETCH(int, steps);
    QFETCH(QString, shown);
    QFETCH(int, word);
    QFETCH(int, position);
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    const Field field = spin == IDC_EQ_FREQ_SPIN ? kFrequency : spin == IDC_EQ_Q_SPIN ? kQ : kLevel;
    const DeviceSettings before = w.dlg->Settings();
    // Arrow keys in the buddy edit: each press is one step.
    auto* edit = w.control<QLineEdit>(EditOf(spin));
    for (int i = 0; i < std::abs(steps); ++i) QTest::keyClick(edit, steps > 0 ? Qt::Key_Up : Qt::Key_Down);

    QCOMPARE(w.text(EditOf(spin)), shown);
    QCOMPARE(w.control<UpDown>(spin)->GetPos(), position);
    QCOMPARE(ValueOf(w.dlg->BandValues(), field, 0), shown.toFloat());
    // Band 1 of the Setup column has the new word; nothing else changed.
    DeviceSettings expected = before;
    WordOf(expected.eq[0], field, 0) = std::int16_t(word);
    QVERIFY(w.dlg->Settings() == expected);
    QVERIFY(ModelFollowsTheBands(*w.dlg));
    QVERIFY(w.prompter.Messages().empty());
}

void TestKorrivanDlgEq::spinArrowsWithTheMouse()
{
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    auto click = [&](int id, bool up) {
        auto* spin = w.control<UpDown>(id);
        const QPoint at(spin->width() / 2, up ? 2 : spin->height() - 3);
        QTest::mouseClick(spin, Qt::LeftButton, Qt::NoModifier, at);
    };
    // Clicking the frequency spin up from 20 Hz: 20, 20, then 21.
    for (const char* hz : {"20", "20", "21"}) {
        click(IDC_EQ_FREQ_SPIN, true);
        QCOMPARE(w.text(IDC_EQ_FREQ), QString(hz));
        QCOMPARE(QString::number(w.dlg->Settings().eq[0].frequency[0]), QString(hz));
    }
    QCOMPARE(w.control<UpDown>(IDC_EQ_FREQ_SPIN)->GetPos(), 3);
    // The level's up arrow raises the level.
    click(IDC_EQ_LEVEL_SPIN, true);
    QCOMPARE(w.text(IDC_EQ_LEVEL), QString("0.5"));
    QCOMPARE(int(w.dlg->Settings().eq[0].level[0]), 5);
    click(IDC_EQ_LEVEL_SPIN, false);
    click(IDC_EQ_LEVEL_SPIN, false);
    QCOMPARE(w.text(IDC_EQ_LEVEL), QString("-0.5"));
    QCOMPARE(int(w.dlg->Settings().eq[0].level[0]), -5);
    QVERIFY(ModelFollowsTheBands(*w.dlg));
}

void TestKorrivanDlgEq::typedValues_data()
{
    QTest::addColumn<int>("edit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("word");         // of band 1 in the Setup column
    QTest::addColumn<int>("asked");        // the spin position asked for
    QTest::addColumn<QString>("message");  // empty: none
    QTest::addColumn<bool>("taken");       // the band has the typed value
    QTest::newRow("frequency 57") << IDC_EQ_FREQ << "57" << 57 << 45 << "" << true;
    QTest::newRow("frequency 150, past the spin's top") << IDC_EQ_FREQ << "150" << 150 << 87 << "" << true;
    QTest::newRow("frequency 10, below the spin's bottom") << IDC_EQ_FREQ << "10" << 10 << -30 << "" << true;
    QTest::newRow("Q 1.3 gives 13") << IDC_EQ_Q << "1.3" << 13 << 13 << "" << true;
    QTest::newRow("Q 2.35 gives 23") << IDC_EQ_Q << "2.35" << 23 << 23 << "" << true;
    QTest::newRow("Q 0.05 gives 0") << IDC_EQ_Q << "0.05" << 0 << 0 << "" << true;
    QTest::newRow("Q 25, past the spin's top") << IDC_EQ_Q << "25" << 250 << 250 << "" << true;
    QTest::newRow("Q -1 reaches the model, which draws it flat") << IDC_EQ_Q << "-1" << -10 << -10 << "" << true;
    QTest::newRow("level 1.3 gives 13") << IDC_EQ_LEVEL << "1.3" << 13 << 9 << "" << true;
    QTest::newRow("level -2.35 gives -23") << IDC_EQ_LEVEL << "-2.35" << -23 << 16 << "" << true;
    QTest::newRow("level -2.5 gives -25") << IDC_EQ_LEVEL << "-2.5" << -25 << 17 << "" << true;
    QTest::newRow("level -0.05 gives 0") << IDC_EQ_LEVEL << "-0.05" << 0 << 12 << "" << true;
    QTest::newRow("level -20, below the spin's bottom") << IDC_EQ_LEVEL << "-20" << -200 << 52 << "" << true;
    // Refused: the band keeps its value.
    QTest::newRow("frequency emptied") << IDC_EQ_FREQ << "" << 20 << 0 << "Please enter an integer." << false;
    QTest::newRow("frequency 12.5 is no integer")
        << IDC_EQ_FREQ << "12.5" << 20 << 0 << "Please enter an integer." << false;
    QTest::newRow("Q not a number") << IDC_EQ_Q << "abc" << 10 << 10 << "Please enter a number." << false;
    QTest::newRow("level emptied") << IDC_EQ_LEVEL << "" << 0 << 12 << "Please enter a number." << false;
    // The first key of a negative level is not yet a number: it waits for
    // the rest without a message.
    QTest::newRow("level, a minus sign alone") << IDC_EQ_LEVEL << "-" << 0 << 12 << "" << false;
    QTest::newRow("Q, a point alone") << IDC_EQ_Q << "." << 10 << 10 << "" << false;
}

void TestKorrivanDlgEq::typedValues()
{
    QFETCH(int, edit);
    QFETCH(QString, typed);
    QFETCH(int, word);
    QFETCH(int, asked);
    QFETCH(QString, message);
    QFETCH(bool, taken);
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    const Field field = edit == IDC_EQ_FREQ ? kFrequency : edit == IDC_EQ_Q ? kQ : kLevel;
    const int spinId = edit == IDC_EQ_FREQ ? IDC_EQ_FREQ_SPIN : edit == IDC_EQ_Q ? IDC_EQ_Q_SPIN : IDC_EQ_LEVEL_SPIN;
    const DeviceSettings before = w.dlg->Settings();
    const EqBandValues bandsBefore = w.dlg->BandValues();
    // The whole text at once, as a paste does: no half-typed texts on the way.
    w.control<QLineEdit>(edit)->setText(typed);

    DeviceSettings expected = before;
    WordOf(expected.eq[0], field, 0) = std::int16_t(word);
    QVERIFY(w.dlg->Settings() == expected);
    if (message.isEmpty())
        QVERIFY(w.prompter.Messages().empty());
    else
        QCOMPARE(w.prompter.MessageTexts(), QStringList{message});
    QCOMPARE(ValueOf(w.dlg->BandValues(), field, 0), taken ? typed.toFloat() : ValueOf(bandsBefore, field, 0));
    // A position outside the spin's range: the up-down either holds it or
    // brings it to its nearer end.
    auto* spin = w.control<UpDown>(spinId);
    const int nearest =
        std::clamp(asked, std::min(spin->Lower(), spin->Upper()), std::max(spin->Lower(), spin->Upper()));
    QVERIFY2(spin->GetPos() == asked || spin->GetPos() == nearest, qPrintable(QString::number(spin->GetPos())));
    QVERIFY(ModelFollowsTheBands(*w.dlg));
}

void TestKorrivanDlgEq::typedBeyondAWordIsShownAsStored_data()
{
    QTest::addColumn<int>("edit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("word");       // the low 16 bits of the number or of its tenths
    QTest::addColumn<QString>("shown");  // what the band and the plot hold, and the edit once typing ends
    QTest::newRow("frequency 100000") << IDC_EQ_FREQ << "100000" << -31072 << "-31072";
    QTest::newRow("frequency 65556") << IDC_EQ_FREQ << "65556" << 20 << "20";
    QTest::newRow("level 70000 dB") << IDC_EQ_LEVEL << "70000" << -20896 << "-2089.6";
    QTest::newRow("level -5000 dB") << IDC_EQ_LEVEL << "-5000" << 15536 << "1553.6";
    QTest::newRow("Q 7000") << IDC_EQ_Q << "7000" << 4464 << "446.4";
}

void TestKorrivanDlgEq::typedBeyondAWordIsShownAsStored()
{
    QFETCH(int, edit);
    QFETCH(QString, typed);
    QFETCH(int, word);
    QFETCH(QString, shown);
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    const Field field = edit == IDC_EQ_FREQ ? kFrequency : edit == IDC_EQ_Q ? kQ : kLevel;
    // Band 2 of "1 - Theater".
    auto* preset = w.control<QComboBox>(IDC_PRESET);
    preset->setCurrentIndex(1);
    emit preset->activated(1);
    ChooseFromCombo(w, IDC_EQ_NUMBER, 1);
    auto* line = w.control<QLineEdit>(edit);
    line->setFocus();
    line->selectAll();
    // Pasted: the whole number in one change.
    line->insert(typed);

    QCOMPARE(int(WordOf(w.dlg->Settings().eq[1], field, 1)), word);
    QCOMPARE(ValueOf(w.dlg->BandValues(), field, 1), shown.toFloat());
    QVERIFY(ModelFollowsTheBands(*w.dlg));
    // The edit shows what was stored once its typing ends, not before.
    QCOMPARE(line->text(), typed);
    QTest::keyClick(line, Qt::Key_Return);
    QCOMPARE(line->text(), shown);
    QCOMPARE(int(WordOf(w.dlg->Settings().eq[1], field, 1)), word);
    QVERIFY(w.prompter.Messages().empty());
    // Read back from the record after another column: the same value.
    preset->setCurrentIndex(2);
    emit preset->activated(2);
    preset->setCurrentIndex(1);
    emit preset->activated(1);
    ChooseFromCombo(w, IDC_EQ_NUMBER, 1);
    QCOMPARE(line->text(), shown);
}

void TestKorrivanDlgEq::typingBeyondAWordKeepsTheTextUntilItEnds_data()
{
    QTest::addColumn<int>("edit");
    QTest::addColumn<QString>("keys");      // typed one by one, '\b' for Backspace
    QTest::addColumn<QList<int>>("words");  // band 1's word after each key
    QTest::addColumn<bool>("enter");        // the typing ends with Enter, else with Tab
    QTest::addColumn<QString>("shown");     // the edit's text once the typing ended
    QTest::addColumn<QString>("message");   // empty: none
    // 7000 dB is 70000 tenths, of which the word keeps 4464.
    QTest::newRow("level 7000, Enter") << IDC_EQ_LEVEL << "7000" << QList<int>{70, 700, 7000, 4464} << true << "446.4"
                                       << "";
    QTest::newRow("Q 7000, Tab") << IDC_EQ_Q << "7000" << QList<int>{70, 700, 7000, 4464} << false << "446.4"
                                 << "";
    QTest::newRow("frequency 100000, Tab")
        << IDC_EQ_FREQ << "100000" << QList<int>{1, 10, 100, 1000, 10000, -31072} << false << "-31072"
        << "";
    // Back within the word before the end: nothing to show anew.
    QTest::newRow("level 7000, two digits taken back")
        << IDC_EQ_LEVEL << "7000\b\b" << QList<int>{70, 700, 7000, 4464, 7000, 700} << true << "70"
        << "";
    // Not a number any more: the message, the record as it was, and the text
    // left as it is.
    QTest::newRow("level 7000 and a letter")
        << IDC_EQ_LEVEL << "7000x" << QList<int>{70, 700, 7000, 4464, 4464} << false << "7000x"
        << "Please enter a number.";
}

void TestKorrivanDlgEq::typingBeyondAWordKeepsTheTextUntilItEnds()
{
    QFETCH(int, edit);
    QFETCH(QString, keys);
    QFETCH(QList<int>, words);
    QFETCH(bool, enter);
    QFETCH(QString, shown);
    QFETCH(QString, message);
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    QTRY_VERIFY(w.dlg->isActiveWindow());
    const Field field = edit == IDC_EQ_FREQ ? kFrequency : edit == IDC_EQ_Q ? kQ : kLevel;
    const std::size_t steps = w.dlg->History().UndoCount();
    auto* line = w.control<QLineEdit>(edit);
    line->setFocus();
    QVERIFY(line->hasFocus());
    line->selectAll();
    QString typed;
    for (int i = 0; i < keys.size(); ++i) {
        if (keys[i] == '\b') {
            QTest::keyClick(line, Qt::Key_Backspace);
            typed.chop(1);
        } else {
            QTest::keyClick(line, keys[i].toLatin1());
            typed += keys[i];
        }
        // The text as typed; the record, the band and the plot as stored.
        QCOMPARE(line->text(), typed);
        const int word = words.value(i);
        QCOMPARE(int(WordOf(w.dlg->Settings().eq[0], field, 0)), word);
        QCOMPARE(ValueOf(w.dlg->BandValues(), field, 0), field == kFrequency ? float(word) : float(word / 10.0));
    }
    const DeviceSettings typedIn = w.dlg->Settings();

    QTest::keyClick(line, enter ? Qt::Key_Return : Qt::Key_Tab);
    QCOMPARE(line->hasFocus(), enter);
    QCOMPARE(line->text(), shown);
    // Showing what was stored is no edit: the record stays, and the typing
    // is one step of the history.
    QVERIFY(w.dlg->Settings() == typedIn);
    QCOMPARE(w.dlg->History().UndoCount(), steps + 1);
    QVERIFY(ModelFollowsTheBands(*w.dlg));
    QCOMPARE(w.prompter.MessageTexts(), message.isEmpty() ? QStringList() : QStringList{message});
}

void TestKorrivanDlgEq::windowGoesWhileTypingBeyondAWord()
{
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    QTRY_VERIFY(w.dlg->isActiveWindow());
    TypeInto(w, IDC_EQ_LEVEL, "7000");
    QVERIFY(w.control(IDC_EQ_LEVEL)->hasFocus());
    QCOMPARE(int(w.dlg->Settings().eq[0].level[0]), 4464);
    // Hiding the window as it is destroyed takes the focus from the edit,
    // when the window's own part is gone: nothing of it may run then (the
    // sanitizer trees see it if it does).
    w.dlg.reset();
}

void TestKorrivanDlgEq::typedFrequencyMovesTheMarker()
{
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    auto* plot = w.control<CPlotFilter>(IDC_PLOT);
    QTRY_VERIFY(plot->IsLaidOut());
    // Band 3, at 32 Hz.
    ChooseFromCombo(w, IDC_EQ_NUMBER, 2);
    QCOMPARE(w.text(IDC_EQ_FREQ), QString("32"));
    QImage image = plot->RenderOffscreen();
    const QPoint at32 = MarkerOf(plot, *w.dlg, 2);
    QVERIFY(DiamondAt(image, at32));
    const int x150 = FrequencyToX(150, plot->PointsPerOctave());
    QVERIFY(!DiamondAt(image, QPoint(x150, ZeroDbY(plot->height()))));

    TypeInto(w, IDC_EQ_FREQ, "150");
    QCOMPARE(int(w.dlg->Settings().eq[0].frequency[2]), 150);
    QCOMPARE(w.dlg->BandValues().frequency[2], 150.0f);
    image = plot->RenderOffscreen();
    const QPoint at150 = MarkerOf(plot, *w.dlg, 2);
    QCOMPARE(at150.x(), x150);
    QVERIFY(DiamondAt(image, at150));
    QVERIFY(!DiamondAt(image, at32));
    // The plot's own hit test finds band 3 there.
    ChooseFromCombo(w, IDC_EQ_NUMBER, 0);
    QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, at150);
    QCOMPARE(w.text(IDC_EQ_NUMBER), QString("3"));
    QCOMPARE(plot->DragMode(), int(CPlotFilter::kDragMove));
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, at150);
    QCOMPARE(int(w.dlg->Settings().eq[0].frequency[2]), 150);
    QVERIFY(w.prompter.Messages().empty());
}

void TestKorrivanDlgEq::resetInPreset3LeavesTheOtherColumns()
{
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    // Every column's EQ away from the bands it starts with.
    w.dlg->Worker().settings.Update([](DeviceSettings& s) {
        for (int c = 0; c < kColumnCount; ++c)
            for (int b = 0; b < kBandCount; ++b) {
                s.eq[c].frequency[b] = std::int16_t(30 + 10 * b + c);
                s.eq[c].q[b] = std::int16_t(20 + c);
                s.eq[c].level[b] = std::int16_t(-5 - 10 * c);
            }
    });
    ChooseFromCombo(w, IDC_PRESET, 3);
    QCOMPARE(w.dlg->CurrentColumn(), 3);
    ChooseFromCombo(w, IDC_EQ_NUMBER, 5);
    QCOMPARE(w.text(IDC_EQ_FREQ), QString("83"));
    const DeviceSettings before = w.dlg->Settings();

    w.click(IDC_EQ_RESET);

    DeviceSettings expected = before;
    expected.eq[3] = DefaultPresetSettings().eq;
    QVERIFY(w.dlg->Settings() == expected);
    QCOMPARE(w.dlg->SelectedBand(), 0);
    QCOMPARE(w.text(IDC_EQ_NUMBER), QString("1"));
    const struct {
        int edit;
        const char* shown;
        int spin, position;
    } shown[] = {{IDC_EQ_FREQ, "20", IDC_EQ_FREQ_SPIN, 0},
                 {IDC_EQ_Q, "1", IDC_EQ_Q_SPIN, 10},
                 {IDC_EQ_LEVEL, "0", IDC_EQ_LEVEL_SPIN, 12}};
    for (auto s : shown) {
        QCOMPARE(w.text(s.edit), QString(s.shown));
        QCOMPARE(w.control<UpDown>(s.spin)->GetPos(), s.position);
    }
    const float frequencies[] = {20, 25, 32, 40, 50, 63, 80, 100};
    for (int b = 0; b < kBandCount; ++b) {
        QCOMPARE(w.dlg->BandValues().frequency[b], frequencies[b]);
        QCOMPARE(w.dlg->BandValues().q[b], 1.0f);
        QCOMPARE(w.dlg->BandValues().level[b], 0.0f);
    }
    QVERIFY(ModelFollowsTheBands(*w.dlg));
    // The plot draws the flat EQ.
    auto* plot = w.control<CPlotFilter>(IDC_PLOT);
    plot->RenderOffscreen();
    for (float v : plot->CurveBuffer(8)) QVERIFY(std::fabs(v) < 0.05f);
    QVERIFY(w.prompter.Messages().empty());
}

void TestKorrivanDlgEq::bandChoiceRepaintsBothGraphsAnEditOnlyThePlot()
{
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint) ++paints;
            return false;
        }
    } plotPaints, graphPaints;
    w.control(IDC_PLOT)->installEventFilter(&plotPaints);
    w.control(IDC_GRAPH)->installEventFilter(&graphPaints);
    QTest::qWait(100);
    const struct {
        const char* name;
        std::function<void()> change;
        bool graphToo;
    } changes[] = {
        {"EQ Number", [&] { ChooseFromCombo(w, IDC_EQ_NUMBER, 3); }, true},
        {"typed level", [&] { w.control<QLineEdit>(IDC_EQ_LEVEL)->setText("-4"); }, false},
        {"spun Q", [&] { QTest::keyClick(w.control<QLineEdit>(IDC_EQ_Q), Qt::Key_Up); }, false},
    };
    for (const auto& c : changes) {
        plotPaints.paints = graphPaints.paints = 0;
        c.change();
        QTRY_VERIFY2(plotPaints.paints > 0, c.name);
        QTest::qWait(100);
        QVERIFY2((graphPaints.paints > 0) == c.graphToo, c.name);
    }
}

void TestKorrivanDlgEq::dragAndTypedEditsReachTheUnitInAManualRun()
{
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    w.click(IDC_START);
    QCOMPARE(w.dlg->LiveMode(), LiveMode::Manual);
    // The run is writing the settings every half-cycle.
    QVERIFY(sim.WaitFor("#<", 20000, 2));
    QTRY_VERIFY_WITH_TIMEOUT(!w.dlg->Waiting(), 5000);

    // Drag band 2's marker with the mouse to 57 Hz and -6 dB ...
    auto* plot = w.control<CPlotFilter>(IDC_PLOT);
    plot->RenderOffscreen();
    const QPoint from = MarkerOf(plot, *w.dlg, 1);
    const QPoint to(ColumnFor(plot, 57), RowFor(plot, -6.0f));
    QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, from);
    QCOMPARE(w.dlg->SelectedBand(), 1);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(plot->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(plot, &move);
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, to);
    // ... give it a typed Q, and type a level into band 5.
    TypeInto(w, IDC_EQ_Q, "2.35");
    ChooseFromCombo(w, IDC_EQ_NUMBER, 4);
    TypeInto(w, IDC_EQ_LEVEL, "-2.35");
    QVERIFY(w.prompter.Messages().empty());
    const EqSet edited = w.dlg->Settings().eq[0];
    QCOMPARE(edited.Band(1), (EqBand{57, 23, -60}));
    QCOMPARE(int(edited.level[4]), -23);

    // The next block written carries them, with the rest of the column.
    const int since = int(sim.unit->WireLog().size());
    QVERIFY(QTest::qWaitFor(
        [&] {
            DeviceSettings s;
            return sim.WrittenBlock(s, since);
        },
        20000));
    DeviceSettings written;
    QVERIFY(sim.WrittenBlock(written, since));
    QCOMPARE(written.eq[0], edited);

    QTRY_VERIFY_WITH_TIMEOUT(!w.dlg->Waiting(), 5000);
    w.click(IDC_EXIT_WITHOUT_SAVING);
    QVERIFY(sim.WaitFor("#RS$", 20000));
}

void TestKorrivanDlgEq::noEqChangeDuringAnAutoRun()
{
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    w.click(IDC_EQ_MODE_AUTO);
    w.click(IDC_START);
    QCOMPARE(w.dlg->LiveMode(), LiveMode::AutoEq);
    // The run has sent the device's bands back at least once.
    QTRY_VERIFY_WITH_TIMEOUT(w.text(IDC_SIGNAL).startsWith("Max Signal ="), 20000);
    QVERIFY(sim.WaitFor("#DP$", 20000, 2));
    for (int id :
         {IDC_EQ_FREQ, IDC_EQ_Q, IDC_EQ_LEVEL, IDC_EQ_FREQ_SPIN, IDC_EQ_Q_SPIN, IDC_EQ_LEVEL_SPIN, IDC_EQ_RESET})
        QVERIFY2(!w.enabled(id), qPrintable(QString::number(id)));

    // Whatever still reaches the handlers changes nothing: not the working
    // bands, and not the record (where the typed values would show).
    EqSet fitted = DefaultPresetSettings().eq;
    fitted.level.fill(-77);
    const struct {
        const char* name;
        std::function<void()> attempt;
    } attempts[] = {
        {"typed frequency", [&] { w.control<QLineEdit>(IDC_EQ_FREQ)->setText("119"); }},
        {"typed Q", [&] { w.control<QLineEdit>(IDC_EQ_Q)->setText("7.7"); }},
        {"typed level", [&] { w.control<QLineEdit>(IDC_EQ_LEVEL)->setText("-7.7"); }},
        {"frequency spin",
         [&] {
             w.control<UpDown>(IDC_EQ_FREQ_SPIN)->SetPos(77);
             emit w.control<UpDown>(IDC_EQ_FREQ_SPIN)->Scrolled(UpDown::SB_THUMBPOSITION);
         }},
        {"level spin",
         [&] {
             w.control<UpDown>(IDC_EQ_LEVEL_SPIN)->SetPos(27);
             emit w.control<UpDown>(IDC_EQ_LEVEL_SPIN)->Scrolled(UpDown::SB_ENDSCROLL);
         }},
        {"Reset", [&] { emit w.control<QPushButton>(IDC_EQ_RESET)->clicked(); }},
        {"marker drag", [&] { w.dlg->ApplyDragEdit(119.0f, -7.7f, kDragEditMove); }},
        {"Q handle drag", [&] { w.dlg->ApplyDragEdit(7.7f, 0.0f, kDragEditQ); }},
        {"fitted bands", [&] { w.dlg->ApplyFittedBands(fitted); }},
    };
    for (const auto& a : attempts) {
        const EqSet recordBefore = w.dlg->Settings().eq[0];
        const EqBandValues bands = w.dlg->BandValues();
        const EqFilterBank model = w.dlg->FilterBank();
        a.attempt();
        for (int b = 0; b < kBandCount; ++b) {
            QVERIFY2(w.dlg->BandValues().frequency[b] == bands.frequency[b], a.name);
            QVERIFY2(w.dlg->BandValues().q[b] == bands.q[b], a.name);
            QVERIFY2(w.dlg->BandValues().level[b] == bands.level[b], a.name);
            QVERIFY2(SameSection(w.dlg->FilterBank().sections[b], model.sections[b]), a.name);
        }
        // The run's own reads may replace the record meanwhile, but never
        // with what was typed.
        const EqSet eq = w.dlg->Settings().eq[0];
        const bool typedShows = eq.frequency[0] == 119 || eq.q[0] == 77 || eq.level[0] == -77 ||
                                eq.frequency[0] == EqFrequencyFromSpinPosition(77) || eq.level[0] == -75 ||
                                eq == fitted;
        QVERIFY2(eq == recordBefore || !typedShows, a.name);
    }
    QVERIFY(w.prompter.Messages().empty());
    // The run writes no settings to the unit.
    QCOMPARE(sim.unit->CommandCount("#<"), std::size_t(0));

    QTRY_VERIFY_WITH_TIMEOUT(!w.dlg->Waiting(), 5000);
    w.click(IDC_EXIT_WITHOUT_SAVING);
    QVERIFY(sim.WaitFor("#RS$", 20000));
}

QTEST_MAIN(TestKorrivanDlgEq)
#include "korrivan_dlg_eq_test.moc"
