// The main window for assistive technology and the keyboard alone: every
// control named through Qt's accessibility interface, the graphs described,
// a tab order that follows the layout, the EQ band chosen and edited by keys.
#include "support/app_test_util.h"

#include "model/preset_file.h"
#include "platform/up_down.h"
#include "plot/graph.h"
#include "plot/plot_filter.h"
#include "resources/resource_ids.h"

#include <QAbstractSlider>
#include <QAccessible>
#include <QTemporaryDir>

namespace {

QString Accessible(QWidget* w, QAccessible::Text kind)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(kind) : QString();
}

// Whatever a person can operate: buttons, edits, lists, sliders, spins, and
// whatever else takes the focus.
bool Operable(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
           qobject_cast<const UpDown*>(w) || w->focusPolicy() != Qt::NoFocus;
}

// The controls a Manual run opens for editing; without a unit the window
// keeps them disabled.
void EnableSettings(Window& w)
{
    for (int id : {IDC_LOWPASS_FREQ, IDC_LOWPASS_FREQ_SPIN, IDC_LOWPASS_SLOPE, IDC_SUBSONIC_FREQ,
                   IDC_SUBSONIC_FREQ_SPIN, IDC_SUBSONIC_SLOPE, IDC_PHASE, IDC_PHASE_SPIN, IDC_INVERT, IDC_CONTOUR_FREQ,
                   IDC_CONTOUR_FREQ_SPIN, IDC_CONTOUR_LEVEL, IDC_CONTOUR_LEVEL_SPIN, IDC_THEATER_MUSIC,
                   IDC_THEATER_MUSIC_SPIN, IDC_START, IDC_SAVE_AND_EXIT, IDC_EXIT_WITHOUT_SAVING, IDC_SAVE_TO_DEVICE})
        w.control(id)->setEnabled(true);
}

// The control a focused widget belongs to: an editable list's own field
// counts as the list.
int OwnId(QWidget* w)
{
    while (w && ControlId(w) == -1) w = w->parentWidget();
    return w ? ControlId(w) : -1;
}

}  // namespace

class TestKorrivanDlgAccess : public QObject {
    Q_OBJECT
private slots:
    void everyControlIsNamedAfterItsLabel();
    void theGraphsSayWhatTheyShow();
    void tabWalkFollowsTheLayout();
    void theBandIsChosenAndEditedByKeys();
};

void TestKorrivanDlgAccess::everyControlIsNamedAfterItsLabel()
{
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    EnableSettings(w);
    auto* preset = w.control<QComboBox>(IDC_PRESET);
    preset->setCurrentIndex(2);
    emit preset->activated(2);

    int checked = 0;
    for (QWidget* c : w.dlg->findChildren<QWidget*>()) {
        if (!Operable(c) || !c->isEnabled() || !c->isVisible() || c->window() != w.dlg.get()) continue;
        QVERIFY2(!Accessible(c, QAccessible::Name).isEmpty(),
                 qPrintable(QString("control %1 (%2) has no name").arg(OwnId(c)).arg(c->metaObject()->className())));
        ++checked;
    }
    QVERIFY2(checked > 30, qPrintable(QString::number(checked)));

    const struct {
        int id;
        const char* name;
    } names[] = {
        {IDC_PRESET, "Preset"},
        {IDC_VOLUME, "Volume"},
        {IDC_VOLUME_SPIN, "Volume up-down"},
        {IDC_LOWPASS_FREQ, "Low Pass Crossover Frequency"},
        {IDC_LOWPASS_SLOPE, "Low Pass Crossover Slope"},
        {IDC_SUBSONIC_FREQ, "Subsonic Frequency"},
        {IDC_PHASE_SPIN, "Phase up-down"},
        {IDC_INVERT, "Invert Polarity"},
        {IDC_CONTOUR_LEVEL, "Contour Level"},
        {IDC_THEATER_MUSIC, "Theater/Music"},
        {IDC_EQ_NUMBER, "EQ Number"},
        {IDC_EQ_FREQ, "EQ Frequency"},
        {IDC_EQ_Q_SPIN, "EQ Q up-down"},
        {IDC_EQ_LEVEL, "EQ Level"},
        {IDC_EQ_RESET, "Reset EQ"},
        {IDC_START, "Start"},
        {IDC_SAVE_TO_FILE, "Save To File"},
        {IDC_EQ_MODE_AUTO, "Auto"},
        {IDC_GRAPH, "Measured Response"},
        {IDC_PLOT, "EQ Response"},
    };
    for (const auto& n : names) QCOMPARE(Accessible(w.control(n.id), QAccessible::Name), QString(n.name));
}

void TestKorrivanDlgAccess::theGraphsSayWhatTheyShow()
{
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    QWidget* plot = w.control(IDC_PLOT);
    QWidget* graph = w.control(IDC_GRAPH);
    QCOMPARE(Accessible(plot, QAccessible::Description),
             QString("EQ response of Setup. Band 1 of 8 selected: 20 Hz, Q 1, level 0 dB."));
    QCOMPARE(Accessible(graph, QAccessible::Description), QString("Measured response: nothing measured yet."));

    // Another column, another band, a typed level: the words follow.
    auto* preset = w.control<QComboBox>(IDC_PRESET);
    preset->setCurrentIndex(2);
    emit preset->activated(2);
    auto* band = w.control<QComboBox>(IDC_EQ_NUMBER);
    band->setCurrentIndex(2);
    emit band->activated(2);
    auto* level = w.control<QLineEdit>(IDC_EQ_LEVEL);
    level->setFocus();
    level->selectAll();
    QTest::keyClicks(level, "-4.5");
    QCOMPARE(Accessible(plot, QAccessible::Description),
             QString("EQ response of 2 - Rock. Band 3 of 8 selected: 32 Hz, Q 1, level -4.5 dB."));

    // A measurement, from a file: its highest and lowest levels.
    QTemporaryDir dir;
    DeviceSettings s{};
    ApplyDefaults(s);
    PresetResponse response;
    response.fill(-100.0f);
    for (int i = 20; i < 450; ++i) response[i] = -12.0f;
    response[100] = -3.0f;  // 84 dB on the graph's scale
    response[300] = -20.0f;
    const QString path = QDir(dir.path()).filePath("measured.qsp");
    QVERIFY(WritePresetFile(path.toStdString(), s, response));
    QVERIFY(w.dlg->LoadPresetFile(path));
    const QString said = Accessible(graph, QAccessible::Description);
    QVERIFY2(said.startsWith("Measured response from 15 to 200 Hz: highest 84.0 dB at ") &&
                 said.contains(", lowest 67.0 dB at "),
             qPrintable(said));
}

void TestKorrivanDlgAccess::tabWalkFollowsTheLayout()
{
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    QTRY_VERIFY(w.dlg->isActiveWindow());
    EnableSettings(w);
    // A preset column shows its contour and theater/music controls too.
    auto* preset = w.control<QComboBox>(IDC_PRESET);
    preset->setCurrentIndex(1);
    emit preset->activated(1);

    w.control(IDC_NEXT)->setFocus();
    QTRY_VERIFY(w.control(IDC_NEXT)->hasFocus());
    QList<int> visited;
    for (int i = 0; i < 60; ++i) {
        const int id = OwnId(QApplication::focusWidget());
        if (!visited.isEmpty() && id == visited.first()) break;
        visited << id;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // The right-hand column from the top, the EQ band under the plot, the
    // run and the saves at the bottom; the checked EQ mode stands for its
    // group.
    const QList<int> expected = {
        IDC_NEXT,           IDC_PRESET,
        IDC_VOLUME,         IDC_LOWPASS_FREQ,
        IDC_LOWPASS_SLOPE,  IDC_SUBSONIC_FREQ,
        IDC_SUBSONIC_SLOPE, IDC_PHASE,
        IDC_INVERT,         IDC_CONTOUR_FREQ,
        IDC_CONTOUR_LEVEL,  IDC_THEATER_MUSIC,
        IDC_EQ_NUMBER,      IDC_EQ_FREQ,
        IDC_EQ_Q,           IDC_EQ_LEVEL,
        IDC_EQ_RESET,       IDC_MUTE,
        IDC_EQ_MODE_MANUAL, IDC_START,
        IDC_SAVE_AND_EXIT,  IDC_EXIT_WITHOUT_SAVING,
        IDC_SAVE_TO_FILE,   IDC_SAVE_TO_DEVICE,
    };
    QCOMPARE(visited, expected);
}

void TestKorrivanDlgAccess::theBandIsChosenAndEditedByKeys()
{
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    QTRY_VERIFY(w.dlg->isActiveWindow());
    auto* band = w.control<QComboBox>(IDC_EQ_NUMBER);
    band->setFocus();
    QTRY_VERIFY(band->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(w.dlg->SelectedBand(), 2);
    QCOMPARE(w.text(IDC_EQ_FREQ), QString("32"));
    // On to the level by Tab, a new value typed, a step down by the arrow.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(OwnId(QApplication::focusWidget()), IDC_EQ_LEVEL);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), "3");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(w.text(IDC_EQ_LEVEL), QString("2.5"));
    QCOMPARE(int(w.dlg->Settings().eq[0].level[2]), 25);
    QVERIFY(w.prompter.Messages().empty());
}

QTEST_MAIN(TestKorrivanDlgAccess)
#include "korrivan_dlg_access_test.moc"
