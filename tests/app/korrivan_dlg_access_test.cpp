// The main window for assistive technology and the keyboard alone: every
// control named through Qt's accessibility interface and tied to its label,
// the lists' entries, the polarity and the status as a reader finds them,
// the graphs as described charts in a tab order that follows the layout,
// the EQ band chosen and edited by keys, the menus opened by their letters.
#include "support/app_test_util.h"

#include "link/proc_thread.h"
#include "model/preset_file.h"
#include "platform/up_down.h"
#include "plot/graph.h"
#include "plot/plot_filter.h"
#include "resources/resource_ids.h"

#include <QAbstractSlider>
#include <QAccessible>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QTemporaryDir>

namespace {

QString Accessible(QWidget* w, QAccessible::Text kind)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(kind) : QString();
}

QAccessibleInterface* Iface(QWidget* w)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    if (!a) qFatal("no accessible interface");
    return a;
}

// The widgets assistive technology is told label the control.
QList<QObject*> Labels(QWidget* control)
{
    QList<QObject*> labels;
    for (const auto& [other, relation] : Iface(control)->relations(QAccessible::Label)) labels << other->object();
    return labels;
}

QLabel* LabelWithText(Window& w, const QString& text)
{
    for (QLabel* l : w.dlg->findChildren<QLabel*>())
        if (l->text() == text) return l;
    qFatal("no label %s", qPrintable(text));
}

// The entries of a list as a reader finds them in the list it drops down:
// the texts of those selected.
QStringList SelectedEntries(QWidget* list)
{
    QAccessibleInterface* popup = Iface(list)->child(0);
    if (!popup) qFatal("a list without its entries");
    QStringList selected;
    for (int i = 0; i < popup->childCount(); ++i) {
        QAccessibleInterface* entry = popup->child(i);
        if (entry && entry->state().selected) selected << entry->text(QAccessible::Name);
    }
    return selected;
}

// What a list says: its name, its value, its text, and its selected entry.
void ExpectList(QWidget* list, const QString& name, const QString& entry)
{
    QAccessibleInterface* a = Iface(list);
    QCOMPARE(a->role(), QAccessible::ComboBox);
    QCOMPARE(a->text(QAccessible::Name), name);
    QCOMPARE(a->text(QAccessible::Value), entry);
    QVERIFY(a->textInterface());
    QCOMPARE(a->textInterface()->text(0, a->textInterface()->characterCount()), entry);
    QCOMPARE(SelectedEntries(list), entry.isEmpty() ? QStringList() : QStringList{entry});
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
    void listsSayTheirEntryAndTheirLabel();
    void thePolarityIsOnItsButton();
    void theStatusLineIsAStatusBar();
    void theGraphsAreChartsAndTheEqGraphChoosesTheBand();
    void theEqModeRadiosAreInTheirGroup();
    void menusOpenByTheirLettersAndFileHasItsKeys();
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
    // The right-hand column from the top, the two graphs on the left and
    // the EQ band under them, the run and the saves at the bottom; the
    // checked EQ mode stands for its group.
    const QList<int> expected = {
        IDC_NEXT,           IDC_PRESET,         IDC_VOLUME,         IDC_LOWPASS_FREQ,
        IDC_LOWPASS_SLOPE,  IDC_SUBSONIC_FREQ,  IDC_SUBSONIC_SLOPE, IDC_PHASE,
        IDC_INVERT,         IDC_CONTOUR_FREQ,   IDC_CONTOUR_LEVEL,  IDC_THEATER_MUSIC,
        IDC_GRAPH,          IDC_PLOT,           IDC_EQ_NUMBER,      IDC_EQ_FREQ,
        IDC_EQ_Q,           IDC_EQ_LEVEL,       IDC_EQ_RESET,       IDC_MUTE,
        IDC_EQ_MODE_MANUAL, IDC_START,          IDC_SAVE_AND_EXIT,  IDC_EXIT_WITHOUT_SAVING,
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

void TestKorrivanDlgAccess::listsSayTheirEntryAndTheirLabel()
{
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    QTRY_VERIFY(w.dlg->isActiveWindow());
    EnableSettings(w);
    // From the start each list says its entry, and its label is tied to it.
    const struct {
        int list, label;
        const char* name;
        const char* entry;
    } lists[] = {
        {IDC_PRESET, IDC_LABEL_PRESET, "Preset", "Setup"},
        {IDC_LOWPASS_SLOPE, IDC_LABEL_LOWPASS_SLOPE, "Low Pass Crossover Slope", "18 dB/Oct"},
        {IDC_SUBSONIC_SLOPE, IDC_LABEL_SUBSONIC_SLOPE, "Subsonic Slope", "18 dB/Oct"},
    };
    for (const auto& l : lists) {
        ExpectList(w.control(l.list), l.name, l.entry);
        QCOMPARE(Labels(w.control(l.list)), QList<QObject*>{w.control(l.label)});
    }
    ExpectList(w.control(IDC_EQ_NUMBER), "EQ Number", "1");
    QCOMPARE(Labels(w.control(IDC_EQ_NUMBER)), QList<QObject*>{LabelWithText(w, "EQ Number")});

    // Chosen by the keyboard, the new entry is the value, the text and the
    // selection; the list it drops down is closed all the while.
    auto* preset = w.control<QComboBox>(IDC_PRESET);
    preset->setFocus();
    QTRY_VERIFY(preset->hasFocus());
    QTest::keyClick(preset, Qt::Key_Down);
    QTest::keyClick(preset, Qt::Key_Down);
    QCOMPARE(w.dlg->CurrentColumn(), 2);
    ExpectList(preset, "Preset", "2 - Rock");
    QVERIFY(!Iface(preset)->state().expanded);
    auto* slope = w.control<QComboBox>(IDC_LOWPASS_SLOPE);
    slope->setFocus();
    QTest::keyClick(slope, Qt::Key_Up);
    ExpectList(slope, "Low Pass Crossover Slope", "12 dB/Oct");
    QCOMPARE(int(w.dlg->Settings().lowPassSlope[2]), 2);
    // A stored slope the list has no entry for: no entry, none selected.
    auto* subsonic = w.control<QComboBox>(IDC_SUBSONIC_SLOPE);
    subsonic->setCurrentIndex(-1);
    ExpectList(subsonic, "Subsonic Slope", "");
}

void TestKorrivanDlgAccess::thePolarityIsOnItsButton()
{
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    EnableSettings(w);
    auto* invert = w.control<QPushButton>(IDC_INVERT);
    QAccessibleInterface* a = Iface(invert);
    QCOMPARE(a->role(), QAccessible::Button);
    QCOMPARE(a->text(QAccessible::Name), QString("Invert Polarity"));
    QCOMPARE(a->text(QAccessible::Description), QString("now +"));
    QCOMPARE(Labels(invert), QList<QObject*>{w.control(IDC_LABEL_POLARITY)});
    invert->click();
    QCOMPARE(w.text(IDC_POLARITY_SIGN), QString("-"));
    QCOMPARE(a->text(QAccessible::Description), QString("now -"));
    // Another column says its own; undone, the first says "+" again.
    auto* preset = w.control<QComboBox>(IDC_PRESET);
    preset->setCurrentIndex(4);
    emit preset->activated(4);
    QCOMPARE(a->text(QAccessible::Description), QString("now -"));  // Setup leads the presets
    invert->click();
    QCOMPARE(a->text(QAccessible::Description), QString("now +"));
    w.dlg->OnUndo();
    QCOMPARE(a->text(QAccessible::Description), QString("now -"));
    w.dlg->OnUndo();
    QCOMPARE(w.dlg->CurrentColumn(), 0);
    QCOMPARE(a->text(QAccessible::Description), QString("now +"));
}

void TestKorrivanDlgAccess::theStatusLineIsAStatusBar()
{
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    QWidget* status = w.control(IDC_STATUS);
    QAccessibleInterface* a = Iface(status);
    QCOMPARE(a->role(), QAccessible::StatusBar);
    QCOMPARE(a->text(QAccessible::Name), QString("Disconnected"));
    QCOMPARE(a->text(QAccessible::Description), QString("Status"));
    QVERIFY(a->state().readOnly);
    QVERIFY(a->textInterface());
    QCOMPARE(a->textInterface()->text(0, -1), QString("Disconnected"));
    QCOMPARE(Labels(status), QList<QObject*>{LabelWithText(w, "Status :")});
    // The unit's status, as a run reports it.
    w.deliver(WM_SETTINGS_OR_STATUS, kStatusReply, 1);
    QCOMPARE(w.text(IDC_STATUS), QString("Synced"));
    QCOMPARE(a->text(QAccessible::Name), QString("Synced"));
    QCOMPARE(a->textInterface()->text(0, -1), QString("Synced"));
}

void TestKorrivanDlgAccess::theGraphsAreChartsAndTheEqGraphChoosesTheBand()
{
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    QTRY_VERIFY(w.dlg->isActiveWindow());
    for (int id : {IDC_GRAPH, IDC_PLOT}) {
        QAccessibleInterface* a = Iface(w.control(id));
        QCOMPARE(a->role(), QAccessible::Chart);
        QVERIFY(a->state().focusable);
        QVERIFY(!a->text(QAccessible::Description).isEmpty());
    }
    auto* plot = w.control<CPlotFilter>(IDC_PLOT);
    // Reached from the measured graph by Tab, as the tab order has it.
    w.control(IDC_GRAPH)->setFocus();
    QTRY_VERIFY(w.control(IDC_GRAPH)->hasFocus());
    QVERIFY(Iface(w.control(IDC_GRAPH))->state().focused);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(plot->hasFocus());
    QAccessibleInterface* a = Iface(plot);
    // The arrows go from band to band as in "EQ Number", and stop at the ends.
    const struct {
        Qt::Key key;
        int band;
    } steps[] = {{Qt::Key_Right, 1}, {Qt::Key_Down, 2},  {Qt::Key_Left, 1}, {Qt::Key_Up, 0},   {Qt::Key_Up, 0},
                 {Qt::Key_End, 7},   {Qt::Key_Right, 7}, {Qt::Key_Home, 0}, {Qt::Key_Right, 1}};
    for (const auto& step : steps) {
        QTest::keyClick(plot, step.key);
        QCOMPARE(w.dlg->SelectedBand(), step.band);
        QCOMPARE(w.text(IDC_EQ_NUMBER), QString::number(step.band + 1));
    }
    QCOMPARE(w.text(IDC_EQ_FREQ), QString("25"));
    QCOMPARE(a->text(QAccessible::Description),
             QString("EQ response of Setup. Band 2 of 8 selected: 25 Hz, Q 1, level 0 dB."));
    // Choosing a band changes nothing that could be undone.
    QVERIFY(!w.dlg->History().CanUndo());
    // Escape leaves the plot in the window.
    QTest::keyClick(plot, Qt::Key_Escape);
    QVERIFY(plot->isVisible());
    QVERIFY(w.dlg->isVisible());
}

void TestKorrivanDlgAccess::theEqModeRadiosAreInTheirGroup()
{
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    auto* group = qobject_cast<QGroupBox*>(w.control(IDC_EQ_MODE_MANUAL)->parentWidget());
    QVERIFY(group);
    QAccessibleInterface* box = Iface(group);
    QCOMPARE(box->role(), QAccessible::Grouping);
    QCOMPARE(box->text(QAccessible::Name), QString("EQ Mode"));
    QList<QObject*> radios;
    for (int i = 0; i < box->childCount(); ++i) radios << box->child(i)->object();
    QCOMPARE(radios, (QList<QObject*>{w.control(IDC_EQ_MODE_MANUAL), w.control(IDC_EQ_MODE_AUTO),
                                      w.control(IDC_EQ_MODE_SELF)}));
    for (QObject* radio : radios) {
        QAccessibleInterface* a = Iface(static_cast<QWidget*>(radio));
        QCOMPARE(a->role(), QAccessible::RadioButton);
        QCOMPARE(a->parent()->object(), group);
        QCOMPARE(Labels(static_cast<QWidget*>(radio)), QList<QObject*>{group});
    }
    QVERIFY(Iface(w.control(IDC_EQ_MODE_MANUAL))->state().checked);
    // Still one choice of three.
    w.click(IDC_EQ_MODE_SELF);
    QVERIFY(!w.control<QRadioButton>(IDC_EQ_MODE_MANUAL)->isChecked());
    QVERIFY(Iface(w.control(IDC_EQ_MODE_SELF))->state().checked);
}

void TestKorrivanDlgAccess::menusOpenByTheirLettersAndFileHasItsKeys()
{
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    QTRY_VERIFY(w.dlg->isActiveWindow());
    w.control(IDC_NEXT)->setFocus();
    auto* bar = w.dlg->findChild<QMenuBar*>();
    QVERIFY(bar);
    // Alt with a menu's letter opens it; Escape closes it again.
    const struct {
        Qt::Key letter;
        const char* title;
    } menus[] = {{Qt::Key_F, "&File"}, {Qt::Key_E, "&Edit"}, {Qt::Key_S, "Q&Splus"},
                 {Qt::Key_Q, "E&Q"},   {Qt::Key_V, "&View"}, {Qt::Key_H, "&Help"}};
    for (const auto& m : menus) {
        QTest::keyClick(QApplication::focusWidget(), m.letter, Qt::AltModifier);
        QTRY_VERIFY2(qobject_cast<QMenu*>(QApplication::activePopupWidget()), m.title);
        QCOMPARE(static_cast<QMenu*>(QApplication::activePopupWidget())->menuAction()->text(), QString(m.title));
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }
    // In the open File menu, an item's letter chooses it: "O" opens.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY(QApplication::activePopupWidget());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_O);
    QTRY_COMPARE(int(w.prompter.FileRequests().size()), 1);
    QVERIFY(!w.prompter.FileRequests()[0].save);
    QTRY_VERIFY(!QApplication::activePopupWidget());

    // The shortcuts, wherever the focus is: Open, Save As, Save (a file
    // never saved asks for its name), and Exit through the exit prompt.
    auto* edit = w.control<QLineEdit>(IDC_EQ_LEVEL);
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(int(w.prompter.FileRequests().size()), 2);
    QVERIFY(!w.prompter.FileRequests()[1].save);
    QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(int(w.prompter.FileRequests().size()), 3);
    QVERIFY(w.prompter.FileRequests()[2].save);
    QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(int(w.prompter.FileRequests().size()), 4);
    QVERIFY(w.prompter.FileRequests()[3].save);
    QVERIFY(w.prompter.Messages().empty());
    QTest::keyClick(edit, Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(w.prompter.MessageTexts(), QStringList{"                Save Settings?"});
    // Cancel (the scripted prompter's answer): the window stays.
    QVERIFY(w.dlg->isVisible());
    QVERIFY(!w.dlg->Closing());
}

QTEST_MAIN(TestKorrivanDlgAccess)
#include "korrivan_dlg_access_test.moc"
