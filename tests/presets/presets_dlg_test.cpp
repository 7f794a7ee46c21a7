// The presets dialog on a record of its own: what the grid shows, the rules
// of its spins, edits, lists and Invert buttons, the Setup column leading the
// presets, and how the dialog ends.
#include "platform/controls.h"
#include "platform/dialog_units.h"
#include "platform/prompter.h"
#include "platform/up_down.h"
#include "presets/presets_dlg.h"
#include "resources/presets_ids.h"
#include "resources/resource_ids.h"
#include "support/settings_rows.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include <functional>
#include <memory>

namespace ids = PresetsIds;

namespace {

using Setup = std::function<void(DeviceSettings&)>;

// The dialog, shown, on a record that starts with the defaults.
struct Grid {
    ScriptedPrompter prompter;
    DeviceSettings record{};
    std::unique_ptr<CPresetsDlg> dlg;

    explicit Grid(const Setup& setup = {})
    {
        // The record starts from the defaults, so a test's expectation of 30 for a volume or 80
        // for a low-pass frequency comes from here unless its setup lambda says otherwise.
        ApplyDefaults(record);
        record.model.assign("QS-KB+");
        // The setup lambda runs after the defaults and the model, so a test row can override any
        // of them, and it runs before the dialog is created, so the dialog sees only the final
        // record.
        if (setup) setup(record);
        // dlg is declared after record and prompter, and members are destroyed in reverse order,
        // so the dialog is torn down while the record and prompter it points at still exist;
        // dialogGoesWhileTypingBeyondAWord depends on this.
        dlg = std::make_unique<CPresetsDlg>();
        dlg->SetPrompter(&prompter);
        // The prompter and the record are both handed over before show(), so the cells shown on
        // opening are the ones that cellsShowTheRecord and listsShowTheRecord compare against this
        // record.
        dlg->settings = &record;
        dlg->show();
        // qFatal ends the whole run. A dialog that never appears would make every later check in
        // every test meaningless.
        if (!QTest::qWaitForWindowExposed(dlg.get())) qFatal("the dialog did not show");
        // Key clicks go to the focus widget of the active window, so the constructor waits, with
        // the event loop running through QTRY_VERIFY, until activation has really happened before
        // any test sends keys.
        dlg->activateWindow();
        QTRY_VERIFY(dlg->isActiveWindow());
    }

    // Finds a child by its numeric control id and casts it to T. A missing id or a wrong type
    // gives null, and qFatal then stops the run instead of letting a null pointer reach the test.
    template <typename T = QWidget> T* control(int id) const
    {
        T* w = FindControl<T>(dlg.get(), id);
        if (!w) qFatal("no control %d", id);
        return w;
    }
    QLineEdit* edit(int id) const { return control<QLineEdit>(id); }
    UpDown* spin(int id) const { return control<UpDown>(id); }
    QComboBox* combo(int id) const { return control<QComboBox>(id); }
    QString text(int id) const
    {
        // A widget of any other kind, such as an UpDown or a slider, gives an empty string rather
        // than a failure.
        QWidget* w = control(id);
        if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
        if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
        if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
        return QString();
    }
    // Replaces the edit's text by typing, one character at a time, as the
    // user would after selecting it all.
    void type(int id, const QString& typed)
    {
        QLineEdit* e = edit(id);
        e->setFocus();
        e->selectAll();
        // keyClicks sends one key event per character, so the dialog reacts to every intermediate
        // text. "70000" is stored as 7, 70, 700, 7000 and then the 16-bit remainder.
        QTest::keyClicks(e, typed);
    }
    // Replaces the edit's text in one change, as a paste does. Typed from
    // scratch, a leading "-" alone is refused before the digits come.
    void paste(int id, const QString& text)
    {
        QLineEdit* e = edit(id);
        e->setFocus();
        e->selectAll();
        // insert() replaces the whole selection in one text change, so the dialog never sees a
        // partial text such as a lone "-".
        e->insert(text);
    }
    void clear(int id)
    {
        QLineEdit* e = edit(id);
        e->setFocus();
        e->selectAll();
        // A single Backspace on a fully selected edit empties it in one change. The dialog then
        // meets an empty edit, which it refuses with "Please enter an integer." or "Please enter a
        // number.".
        QTest::keyClick(e, Qt::Key_Backspace);
    }
    // These points sit at half the width, 2 pixels below the top and 3 pixels above the bottom, so
    // they land in the upper and lower halves of the spin whatever its pixel size.
    QPoint upArrow(UpDown* s) const { return QPoint(s->width() / 2, 2); }
    QPoint downArrow(UpDown* s) const { return QPoint(s->width() / 2, s->height() - 3); }
    void click(int spinId, bool up)
    {
        UpDown* s = spin(spinId);
        // mouseClick is a press followed by a release, so each call is one complete gesture.
        // setupVolumeGestureShiftsPresetsOnRelease uses this difference between a click and a held
        // press.
        QTest::mouseClick(s, Qt::LeftButton, {}, up ? upArrow(s) : downArrow(s));
    }
    void choose(int comboId, int item)
    {
        QComboBox* c = combo(comboId);
        c->setCurrentIndex(item);
        // Qt emits activated only for a choice the user makes, not for setCurrentIndex. The helper
        // emits it by hand so the dialog's handling of a chosen entry runs.
        emit c->activated(item);
    }
};

using Field = SettingsRow;

// The record's values of one row, Setup first.
QList<int> RowOf(const DeviceSettings& s, Field f)
{
    // Night mode is one value for the whole record, not one per column, so its row has a single
    // entry and the column argument is 0 for it.
    if (f == NightMode) return {s.nightMode};
    QList<int> values;
    // Index 0 is the Setup column and 1 to 5 are the presets, in the order the headings show them.
    for (int c = 0; c < kColumnCount; ++c) values << RowValue(s, f, c);
    return values;
}

QStringList RowTexts(const Grid& g, const ids::Row& row)
{
    QStringList texts;
    for (int id : row) texts << g.text(id);
    return texts;
}

QList<int> SpinPositions(const Grid& g, const ids::Row& row)
{
    QList<int> positions;
    for (int id : row) positions << g.spin(id)->GetPos();
    return positions;
}

// Six copies, one for each column including Setup; this matches kColumnCount.
QStringList Repeat(const QString& text) { return QStringList(6, text); }

// The edits of a row of the grid.
const ids::Row& EditsOf(Field f)
{
    // Any field not listed here falls back to the subsonic edits, Subsonic itself included.
    // Callers only pass Volume, LowPass, Phase, ContourLevel or Subsonic.
    switch (f) {
    case Volume: return ids::kVolume;
    case LowPass: return ids::kLowPass;
    case Phase: return ids::kPhase;
    case ContourLevel: return ids::kContourLevel;
    default: return ids::kSubsonic;
    }
}

// Moves the focus on from the edit, as Tab does: its typing ends.
void TabOn(QLineEdit* edit)
{
    QTest::keyClick(edit, Qt::Key_Tab);
    // A failing QVERIFY inside this helper returns only from the helper. The failure is still
    // recorded, but the calling test carries on with its later checks.
    QVERIFY(!edit->hasFocus());
}

}  // namespace

// Registering std::function and the field enum lets QTest::addColumn and QFETCH carry them through
// QVariant in the data tables.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Field)

class TestPresetsDlg : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs private slots in the order they are declared. A slot with a _data twin runs once
    // for each row its twin adds, and each run builds a fresh Grid.
    void opensWithCaptionsAndHiddenCells();
    void gridLayout();
    void tabOrder();
    void everyControlIsNamedByColumnAndRow();
    void tabWalkVisitsEveryControlOnce();
    void listsAndPolarityAsAReaderFindsThem();
    void cellsShowTheRecord_data();
    void cellsShowTheRecord();
    void listsShowTheRecord_data();
    void listsShowTheRecord();
    void noRecordGivenEditsTheDefaults();

    void spinStepInOneColumn_data();
    void spinStepInOneColumn();
    void setupSpinsCopyAtTheGesturesEnd_data();
    void setupSpinsCopyAtTheGesturesEnd();
    void setupVolumeGestureShiftsPresetsOnRelease();
    void setupVolumeEndWithoutStepsShiftsNothing();
    void setupVolumeGestureCutOffByClosingIsForgotten();
    void spinStepPutsCellsBackIntoEdits();

    void typedValues_data();
    void typedValues();
    void typingBeyondAWordKeepsTheTextUntilItEnds_data();
    void typingBeyondAWordKeepsTheTextUntilItEnds();
    void dialogGoesWhileTypingBeyondAWord();
    void setupVolumeRefusesAbove99();
    void negativeContourLevelTypedKeyByKey();
    void refusedEditKeepsLaterEditsFromTheRecord_data();
    void refusedEditKeepsLaterEditsFromTheRecord();

    void slopeAndAutoOnChoices_data();
    void slopeAndAutoOnChoices();
    void autoOnTypedTextChoosesNothing();
    void invert_data();
    void invert();
    void hiddenTrackbarMovesOnlyTheRecord();

    void endings_data();
    void endings();
    void enterOnAFocusedInvertButtonInverts();
    void previousRefusesBadEdits_data();
    void previousRefusesBadEdits();
};

void TestPresetsDlg::opensWithCaptionsAndHiddenCells()
{
    Grid g;
    QCOMPARE(g.dlg->windowTitle(), QString("Korrivan Quellstone VIZO Settings"));
    // Captions by control id: the column headings, the row labels, the Previous button, the six
    // Invert buttons, and the sign labels 1131 and 1119, which show "+" under the default
    // polarity.
    const struct {
        int id;
        const char* text;
    } captions[] = {{1138, "Setup"},
                    {1139, "1 - Theater"},
                    {1140, "2 - Rock"},
                    {1141, "3 - Jazz"},
                    {1142, "4 - Custom"},
                    {1143, "5 - Games"},
                    {1144, "Volume"},
                    {1145, "Low Pass Crossover Frequency"},
                    {1146, "Low Pass Crossover Slope"},
                    {1147, "Subsonic Frequency"},
                    {1154, "Subsonic Slope"},
                    {1148, "Phase"},
                    {1155, "Polarity"},
                    {1149, "Contour Frequency"},
                    {1150, "Contour Level"},
                    {1151, "Theater/Music"},
                    {1152, "Auto On"},
                    {1153, "Night Mode %"},
                    {IDOK, "Previous"},
                    {1132, "Invert"},
                    {1121, "Invert"},
                    {1122, "Invert"},
                    {1123, "Invert"},
                    {1124, "Invert"},
                    {1126, "Invert"},
                    {1131, "+"},
                    {1119, "+"}};
    // text() picks the label, button, edit or box text according to the widget's type, so one loop
    // covers every kind of control here.
    for (auto c : captions) QCOMPARE(g.text(c.id), QString(c.text));
    // The list items as well.
    const QStringList slopes = {"6 dB/Oct", "12 dB/Oct", "18 dB/Oct", "24 dB/Oct", "30 dB/Oct", "36 dB/Oct"};
    auto items = [&g](int id) {
        QStringList texts;
        for (int i = 0; i < g.combo(id)->count(); ++i) texts << g.combo(id)->itemText(i);
        return texts;
    };
    for (int c = 0; c < kColumnCount; ++c) {
        QCOMPARE(items(ids::kLowPassSlope[c]), slopes);
        // The subsonic boxes carry only the first four slopes, 6 to 24 dB/Oct. A record slope of 5
        // or 6 therefore has no entry in them, as listsShowTheRecord shows.
        QCOMPARE(items(ids::kSubsonicSlope[c]), slopes.mid(0, 4));
        // The slope lists are not editable, unlike the auto-on box, which
        // autoOnTypedTextChoosesNothing finds editable.
        QVERIFY(!g.combo(ids::kLowPassSlope[c])->isEditable());
    }
    QCOMPARE(items(ids::kAutoOn), (QStringList{"Inactive", "Active", "12V Trigger"}));
    // These must be hidden: Cancel, the Setup column's contour and theater/music cells with their
    // spins, and the trackbars, 1064 among them, which still exist and still take values.
    for (int id : {1012, 1013, 1014, 1015, 1017, 1018, IDCANCEL, 1008, 1038, 1051, 1064, 1077, 1090})
        QVERIFY2(!g.control(id)->isVisible(), qPrintable(QString::number(id)));
    // These must be visible, among them the Setup volume and low-pass cells, the auto-on box, the
    // night-mode edit and spin, and the sign labels.
    for (int id : {1104, 1094, 1002, 1004, 1036, 1019, 1027, 1108, 1009, 1016, 1093, 1131, 1119})
        QVERIFY2(g.control(id)->isVisible(), qPrintable(QString::number(id)));
    auto* previous = g.control<QPushButton>(IDOK);
    // Previous is the default button and starts with the focus. This is why Return in an edit ends
    // the dialog as accepted in endings.
    QVERIFY(previous->isDefault());
    QTRY_VERIFY(previous->hasFocus());
    // Every spin sits on its edit's right edge.
    for (const ids::Row* row : {&ids::kVolume, &ids::kPhase, &ids::kTheaterMusic}) {
        for (int c = 0; c < kColumnCount; ++c) {
            const int editId = (*row)[c];
            // The matching spin row is chosen by comparing row addresses, since the loop only
            // holds a pointer to the edit row.
            const ids::Row& spins = row == &ids::kVolume  ? ids::kVolumeSpin
                                    : row == &ids::kPhase ? ids::kPhaseSpin
                                                          : ids::kTheaterMusicSpin;
            QCOMPARE(g.spin(spins[c])->Buddy(), g.edit(editId));
        }
    }
    // Merely opening the dialog must raise no message.
    QVERIFY(g.prompter.Messages().empty());
}

void TestPresetsDlg::gridLayout()
{
    Grid g;
    // Every expected position is in dialog units, converted by DluToPixelsX and DluToPixelsY. The
    // expectations therefore follow whatever pixel size a dialog unit has at run time.
    QCOMPARE(g.dlg->size(), QSize(DluToPixelsX(518), DluToPixelsY(339)));
    // The columns step by 64 units: column c sits at 75 + 64c, so "5 - Games" is at 75 + 320 =
    // 395.
    const int columnX[kColumnCount] = {75, 139, 203, 267, 331, 395};
    // Each row's controls, Setup to "5 - Games", at one height; the Setup
    // column has no visible contour and theater/music cells.
    const struct {
        const char* row;
        const ids::Row& controls;
        const ids::Row* spins;
        int y;
        bool setupHidden;
    } rows[] = {
        {"volume", ids::kVolume, &ids::kVolumeSpin, 33, false},
        {"low-pass frequency", ids::kLowPass, &ids::kLowPassSpin, 58, false},
        {"low-pass slope", ids::kLowPassSlope, nullptr, 82, false},
        {"subsonic frequency", ids::kSubsonic, &ids::kSubsonicSpin, 105, false},
        {"subsonic slope", ids::kSubsonicSlope, nullptr, 129, false},
        {"phase", ids::kPhase, &ids::kPhaseSpin, 153, false},
        {"contour frequency", ids::kContourFreq, &ids::kContourFreqSpin, 204, true},
        {"contour level", ids::kContourLevel, &ids::kContourLevelSpin, 230, true},
        {"theater/music", ids::kTheaterMusic, &ids::kTheaterMusicSpin, 256, true},
        {"trackbars", ids::kTrackbar, nullptr, 318, true},
    };
    for (const auto& r : rows) {
        for (int c = 0; c < kColumnCount; ++c) {
            const QByteArray where = QByteArray(r.row) + " column " + QByteArray::number(c);
            QWidget* w = g.control(r.controls[c]);
            QCOMPARE(w->pos(), QPoint(DluToPixelsX(columnX[c]), DluToPixelsY(r.y)));
            // Trackbars are never shown. Elsewhere only the Setup column is hidden, and only in
            // the rows marked setupHidden.
            const bool shown = r.controls != ids::kTrackbar && !(c == 0 && r.setupHidden);
            QVERIFY2(w->isVisible() == shown, where.constData());
            if (!r.spins) continue;
            // The spin sits on its own edit's right edge and shares its fate.
            UpDown* spin = g.spin((*r.spins)[c]);
            QVERIFY2(spin->Buddy() == w, where.constData());
            // right() is the last pixel inside the edit, so right() + 1 is the first pixel past
            // it. The spin therefore touches its edit without overlapping it.
            QCOMPARE(spin->x(), w->geometry().right() + 1);
            QCOMPARE(spin->y(), w->y());
            QVERIFY2(spin->isVisible() == shown, where.constData());
        }
    }
    for (int c = 0; c < kColumnCount; ++c) {
        // The sign labels and Invert buttons follow the same 64-unit step, at offsets 80 and 95.
        // The buttons sit 2 units higher than the labels.
        QCOMPARE(g.control(ids::kSign[c])->pos(), QPoint(DluToPixelsX(80 + 64 * c), DluToPixelsY(180)));
        QCOMPARE(g.control(ids::kInvert[c])->pos(), QPoint(DluToPixelsX(95 + 64 * c), DluToPixelsY(178)));
    }
    // The headings do not follow the column step, so their x positions are listed one by one.
    const int headingX[kColumnCount] = {87, 144, 209, 274, 336, 401};
    for (int c = 0; c < kColumnCount; ++c)
        QCOMPARE(g.control(ids::kHeading[c])->pos(), QPoint(DluToPixelsX(headingX[c]), DluToPixelsY(12)));
    QCOMPARE(g.control(ids::kAutoOn)->pos(), QPoint(DluToPixelsX(76), DluToPixelsY(282)));
    QCOMPARE(g.control(ids::kNightMode)->pos(), QPoint(DluToPixelsX(76), DluToPixelsY(306)));
    QCOMPARE(g.spin(ids::kNightModeSpin)->Buddy(), g.edit(ids::kNightMode));
    QCOMPARE(g.control(IDOK)->geometry(), DluToPixels(460, 12, 50, 14));
    // Cancel has a full geometry beside Previous even though opensWithCaptionsAndHiddenCells finds
    // it hidden.
    QCOMPARE(g.control(IDCANCEL)->geometry(), DluToPixels(460, 36, 50, 14));
    // The row labels down the left, each level with its row.
    const struct {
        int id, x, y;
    } labels[] = {
        {ids::kLabelVolume, 6, 33},        {ids::kLabelLowPass, 6, 58},        {ids::kLabelLowPassSlope, 6, 82},
        {ids::kLabelSubsonic, 6, 105},     {ids::kLabelSubsonicSlope, 6, 129}, {ids::kLabelPhase, 6, 153},
        {ids::kLabelPolarity, 6, 178},     {ids::kLabelContourFreq, 6, 204},   {ids::kLabelContourLevel, 6, 230},
        {ids::kLabelTheaterMusic, 7, 256}, {ids::kLabelAutoOn, 7, 282},        {ids::kLabelNightMode, 7, 306}};
    for (auto l : labels) {
        const QRect r = g.control(l.id)->geometry();
        QCOMPARE(r.x(), DluToPixelsX(l.x));
        // A label need not start at its row's y. It passes when its rectangle overlaps the band
        // from the row's y down to 12 units below it.
        QVERIFY2(r.top() <= DluToPixelsY(l.y) + DluToPixelsY(12) && r.bottom() >= DluToPixelsY(l.y),
                 qPrintable(QString::number(l.id)));
    }
    // The sunken rule under the headings.
    QFrame* rule = nullptr;
    // Every horizontal-line frame is visited and the last one found is kept. The test needs at
    // least one.
    for (QFrame* f : g.dlg->findChildren<QFrame*>())
        if (f->frameShape() == QFrame::HLine) rule = f;
    QVERIFY(rule);
    QCOMPARE(rule->frameShadow(), QFrame::Sunken);
    QCOMPARE(rule->pos(), QPoint(DluToPixelsX(6), DluToPixelsY(26)));
    QCOMPARE(rule->width(), DluToPixelsX(431));
}

void TestPresetsDlg::tabOrder()
{
    Grid g;
    QList<int> order;
    QWidget* w = g.control(IDOK);
    QWidget* first = w;
    do {
        // Only widgets that Tab could reach count: shown, enabled, accepting Tab focus, and inside
        // this dialog's window, since the focus chain can also run through other windows.
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && w->window() == g.dlg.get()) {
            // An editable box's own field counts as the box.
            QWidget* named = ControlId(w) == -1 && w->parentWidget() ? w->parentWidget() : w;
            // Consecutive repeats are collapsed, so a box followed by its own inner edit is
            // counted once.
            if (order.isEmpty() || order.last() != ControlId(named)) order << ControlId(named);
        }
        w = w->nextInFocusChain();
    } while (w && w != first);
    // Previous comes first, then the Setup column's low-pass, its slope, subsonic, subsonic slope
    // and phase; it has no contour cells to visit. After that come seven controls per preset, with
    // contour level before contour frequency.
    QList<int> expected = {IDOK, 1002, 1004, 1005, 1007, 1010};
    for (int c = 1; c < kColumnCount; ++c)
        expected << ids::kLowPass[c] << ids::kLowPassSlope[c] << ids::kSubsonic[c] << ids::kSubsonicSlope[c]
                 << ids::kPhase[c] << ids::kContourLevel[c] << ids::kContourFreq[c];
    for (int c = 1; c < kColumnCount; ++c) expected << ids::kTheaterMusic[c];
    expected << ids::kAutoOn;
    for (int c = 0; c < kColumnCount; ++c) expected << ids::kInvert[c];
    expected << ids::kNightMode;
    // Theater/music, auto-on, the Invert buttons and night mode come next. The volumes close the
    // order from "5 - Games" back to Setup, so the Setup volume is reached last.
    for (int c = kColumnCount - 1; c >= 0; --c) expected << ids::kVolume[c];
    QCOMPARE(order, expected);
}

void TestPresetsDlg::everyControlIsNamedByColumnAndRow()
{
    Grid g;
    int named = 0;
    for (QWidget* w : g.dlg->findChildren<QWidget*>()) {
        // Only controls a user can operate are counted; labels and frames are skipped.
        const bool operable = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                              qobject_cast<QComboBox*>(w) || qobject_cast<UpDown*>(w);
        if (!operable || !w->isVisible() || !w->isEnabled()) continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        QVERIFY(a);
        QVERIFY2(!a->text(QAccessible::Name).isEmpty(), qPrintable(QString::number(ControlId(w))));
        ++named;
    }
    // A lower bound on the count keeps the loop above from passing when findChildren returns
    // almost nothing.
    QVERIFY2(named > 100, qPrintable(QString::number(named)));
    const struct {
        int id;
        const char* name;
    } names[] = {
        {1100, "2 - Rock, Volume"},
        {1101, "2 - Rock, Volume up-down"},
        {1002, "Setup, Low Pass Crossover Frequency"},
        {1043, "2 - Rock, Low Pass Crossover Slope"},
        {1085, "5 - Games, Subsonic Slope"},
        {1047, "2 - Rock, Phase"},
        {1122, "2 - Rock, Invert Polarity"},
        {1132, "Setup, Invert Polarity"},
        {1091, "5 - Games, Contour Frequency"},
        {1088, "5 - Games, Contour Level"},
        {1019, "1 - Theater, Theater/Music"},
        {1009, "Auto On"},
        {1016, "Night Mode %"},
        {1093, "Night Mode % up-down"},
        {IDOK, "Previous"},
    };
    // The names join the column heading and the row label with ", ". Controls outside the grid
    // take the label alone, and a spin adds " up-down" to its edit's name.
    for (const auto& n : names) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(g.control(n.id));
        QCOMPARE(a->text(QAccessible::Name), QString(n.name));
    }
    // A list still gives the entry it shows as its value.
    QCOMPARE(QAccessible::queryAccessibleInterface(g.control(1043))->text(QAccessible::Value), QString("18 dB/Oct"));
}

void TestPresetsDlg::tabWalkVisitsEveryControlOnce()
{
    Grid g;
    QTRY_VERIFY(g.control(IDOK)->hasFocus());
    QList<int> visited;
    // The loop is capped at 100 presses, so a focus cycle that never returns to the first control
    // still ends.
    for (int i = 0; i < 100; ++i) {
        QWidget* focus = QApplication::focusWidget();
        QWidget* named = ControlId(focus) == -1 && focus->parentWidget() ? focus->parentWidget() : focus;
        // The walk ends when the focus comes back to the first id recorded, which is Previous.
        if (!visited.isEmpty() && ControlId(named) == visited.first()) break;
        visited << ControlId(named);
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QList<int> expected;
    for (QWidget* w : g.dlg->findChildren<QWidget*>()) {
        const bool editable =
            qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w);
        // Buttons, edits and boxes that are shown and carry an id. Spins and labels are not in
        // this set.
        if (editable && w->isVisible() && ControlId(w) != -1) expected << ControlId(w);
    }
    std::sort(expected.begin(), expected.end());
    QList<int> sorted = visited;
    std::sort(sorted.begin(), sorted.end());
    // Sorting both lists compares them as multisets. A control reached twice makes the visited
    // list longer than the expected one, so the comparison fails.
    QCOMPARE(sorted, expected);  // every one, each once
}

namespace {

// The entries selected in the list a box drops down, as a reader finds them.
QStringList SelectedEntries(QWidget* list)
{
    // Child 0 of the box's accessible interface is taken as its popup list. If it is null, the
    // loop is skipped and no entry counts as selected.
    QAccessibleInterface* popup = QAccessible::queryAccessibleInterface(list)->child(0);
    QStringList selected;
    for (int i = 0; popup && i < popup->childCount(); ++i)
        if (popup->child(i)->state().selected) selected << popup->child(i)->text(QAccessible::Name);
    return selected;
}

}  // namespace

void TestPresetsDlg::listsAndPolarityAsAReaderFindsThem()
{
    // Column 3's subsonic slope is set to 2, which is "12 dB/Oct", and column 4's polarity to 0,
    // which is negative. Auto-on is set to 2, "12V Trigger", so each differs from the default.
    Grid g([](DeviceSettings& s) {
        s.subsonicSlope[3] = 2;
        s.polarity[4] = 0;
        s.autoOn = 2;
    });
    // Every list: named by its column and row, its entry as value, text and
    // selection.
    const auto expectList = [&](int id, const QString& name, const QString& entry) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(g.control(id));
        QCOMPARE(a->role(), QAccessible::ComboBox);
        QCOMPARE(a->text(QAccessible::Name), name);
        QCOMPARE(a->text(QAccessible::Value), entry);
        // Text 0 to -1 asks the accessible text interface for the whole text, which must be the
        // shown entry.
        QCOMPARE(a->textInterface()->text(0, -1), entry);
        QCOMPARE(SelectedEntries(g.control(id)), QStringList{entry});
    };
    const QStringList headings = {"Setup", "1 - Theater", "2 - Rock", "3 - Jazz", "4 - Custom", "5 - Games"};
    for (int c = 0; c < kColumnCount; ++c) {
        expectList(ids::kLowPassSlope[c], headings[c] + ", Low Pass Crossover Slope", "18 dB/Oct");
        // A stored slope v shows entry v - 1. The default 3 gives "18 dB/Oct", and column 3's 2
        // gives "12 dB/Oct".
        expectList(ids::kSubsonicSlope[c], headings[c] + ", Subsonic Slope", c == 3 ? "12 dB/Oct" : "18 dB/Oct");
    }
    expectList(ids::kAutoOn, "Auto On", "12V Trigger");
    // Chosen by the keyboard: the new entry, and the record has it.
    QComboBox* slope = g.combo(ids::kSubsonicSlope[3]);
    // The box must own the focus before Down, or the key would not move its entry.
    slope->setFocus();
    QTRY_VERIFY(slope->hasFocus());
    QTest::keyClick(slope, Qt::Key_Down);
    expectList(ids::kSubsonicSlope[3], "3 - Jazz, Subsonic Slope", "18 dB/Oct");
    // Down moves from entry 1 to entry 2, which is stored as 3: the stored value is the index plus
    // one.
    QCOMPARE(int(g.record.subsonicSlope[3]), 3);

    // Each Invert button says its column's polarity; a preset's changes
    // its own, the Setup column's all six.
    const auto polarities = [&] {
        // The Description text of each Invert button reports its column's current sign as "now +"
        // or "now -".
        QStringList said;
        for (int id : ids::kInvert)
            said << QAccessible::queryAccessibleInterface(g.control(id))->text(QAccessible::Description);
        return said;
    };
    // Only column 4, whose polarity is 0, reads "now -".
    QCOMPARE(polarities(), (QStringList{"now +", "now +", "now +", "now +", "now -", "now +"}));
    // A preset's Invert flips only its own column, here from 0 to 1, so every column then reads
    // "now +".
    g.control<QPushButton>(ids::kInvert[4])->click();
    QCOMPARE(polarities(), Repeat("now +"));
    // The Setup Invert flips the Setup polarity from 1 to 0 and writes that value into all six
    // columns, so every sign label turns to "-".
    g.control<QPushButton>(ids::kInvert[0])->click();
    QCOMPARE(polarities(), Repeat("now -"));
    QCOMPARE(RowTexts(g, ids::kSign), Repeat("-"));
}

void TestPresetsDlg::cellsShowTheRecord_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<int>("edit");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("spin");
    QTest::addColumn<int>("position");
    // Each row gives a setup, the edit to read, its expected text, the spin beside it, and that
    // spin's expected position. A low-pass of 200 is shown as "--" with the spin at its top.
    QTest::newRow("200 Hz is --, the spin at the top")
        << Setup([](DeviceSettings& s) { s.lowPassFrequency[3] = 200; }) << 1054 << "--" << 1055 << 200;
    QTest::newRow("low-pass 120") << Setup([](DeviceSettings& s) { s.lowPassFrequency[0] = 120; }) << 1002 << "120"
                                  << 1003 << 120;
    // The contour rows fit position = 65 + tenths / 2, with the fraction dropped. -128 gives 65 -
    // 64 = 1, 15 gives 65 + 7 = 72, and -2 gives 64; each position is 0.2 dB.
    QTest::newRow("contour -12.8 dB at position 1")
        << Setup([](DeviceSettings& s) { s.contourLevel[2] = -128; }) << 1049 << "-12.8" << 1050 << 1;
    QTest::newRow("contour +1.5 dB at position 72")
        << Setup([](DeviceSettings& s) { s.contourLevel[5] = 15; }) << 1088 << "1.5" << 1089 << 72;
    QTest::newRow("contour -0.2 dB at position 64")
        << Setup([](DeviceSettings& s) { s.contourLevel[1] = -2; }) << 1036 << "-0.2" << 1037 << 64;
    // Phase positions are 15-degree steps: 45 / 15 = 3. The spin's 0 to 12 range therefore covers
    // 0 to 180 degrees.
    QTest::newRow("phase 45 at position 3")
        << Setup([](DeviceSettings& s) { s.phase[4] = 45; }) << 1073 << "45" << 1074 << 3;
    QTest::newRow("volume") << Setup([](DeviceSettings& s) { s.volume[5] = 71; }) << 1094 << "71" << 1095 << 71;
    // The spin stops at its upper end of 99, while the edit still shows the stored 150.
    QTest::newRow("volume above the spin's range")
        << Setup([](DeviceSettings& s) { s.volume[1] = 150; }) << 1102 << "150" << 1103 << 99;
    QTest::newRow("theater/music, last id")
        << Setup([](DeviceSettings& s) { s.theaterMusic[5] = 7; }) << 1027 << "7" << 1108 << 7;
    // A hidden Setup cell still shows the record's value.
    QTest::newRow("hidden Setup contour frequency")
        << Setup([](DeviceSettings& s) { s.contourFrequency[0] = 50; }) << 1014 << "50" << 1015 << 50;
    QTest::newRow("night mode") << Setup([](DeviceSettings& s) { s.nightMode = 55; }) << 1016 << "55" << 1093 << 55;
}

void TestPresetsDlg::cellsShowTheRecord()
{
    QFETCH(Setup, setup);
    QFETCH(int, edit);
    QFETCH(QString, shown);
    QFETCH(int, spin);
    QFETCH(int, position);
    Grid g(setup);
    QCOMPARE(g.text(edit), shown);
    QCOMPARE(g.spin(spin)->GetPos(), position);
    // Ranges of every row.
    const struct {
        // One spin per row with its expected range. Phase and contour level are ranges of
        // positions, 0 to 12 and 0 to 95, not of degrees or tenths.
        int id, lower, upper;
    } ranges[] = {{1105, 0, 99},   {1029, 40, 200}, {1045, 15, 35}, {1061, 0, 12},
                  {1079, 15, 200}, {1089, 0, 95},   {1108, 1, 8},   {1093, 10, 100}};
    for (auto r : ranges) {
        QCOMPARE(g.spin(r.id)->Lower(), r.lower);
        QCOMPARE(g.spin(r.id)->Upper(), r.upper);
    }
    // Trackbar 1064 is hidden, yet it spans 1 to 99 and holds the default volume of 30, which
    // hiddenTrackbarMovesOnlyTheRecord shows to be column 3's.
    auto* trackbar = g.control<QSlider>(1064);
    QCOMPARE(trackbar->minimum(), 1);
    QCOMPARE(trackbar->maximum(), 99);
    QCOMPARE(trackbar->value(), 30);
}

void TestPresetsDlg::listsShowTheRecord_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("item");
    // A slope past the subsonic box's four entries leaves the box at index -1 with empty text.
    QTest::newRow("subsonic slope 5 leaves the box empty")
        << Setup([](DeviceSettings& s) { s.subsonicSlope[2] = 5; }) << 1046 << "" << -1;
    QTest::newRow("subsonic slope 6 leaves the box empty")
        << Setup([](DeviceSettings& s) { s.subsonicSlope[0] = 6; }) << 1007 << "" << -1;
    QTest::newRow("subsonic slope 4") << Setup([](DeviceSettings& s) { s.subsonicSlope[5] = 4; }) << 1085 << "24 dB/Oct"
                                      << 3;
    // 0 lies below the 1 to 6 slope values, yet it shows entry 0 rather than an empty box.
    QTest::newRow("low-pass slope 0 shows the first item")
        << Setup([](DeviceSettings& s) { s.lowPassSlope[1] = 0; }) << 1030 << "6 dB/Oct" << 0;
    QTest::newRow("low-pass slope 6") << Setup([](DeviceSettings& s) { s.lowPassSlope[4] = 6; }) << 1069 << "36 dB/Oct"
                                      << 5;
    // Auto-on is stored as the index itself, so 3 is past the three entries and leaves the box
    // empty.
    QTest::newRow("auto-on 3 leaves the box empty")
        << Setup([](DeviceSettings& s) { s.autoOn = 3; }) << 1009 << "" << -1;
    QTest::newRow("auto-on 2") << Setup([](DeviceSettings& s) { s.autoOn = 2; }) << 1009 << "12V Trigger" << 2;
    // Polarity is shown by a sign label, not a box, so the item column goes unused. Only 1 shows
    // "+"; both 0 and 2 show "-".
    QTest::newRow("polarity 1 is +") << Setup([](DeviceSettings& s) { s.polarity[3] = 1; }) << 1117 << "+" << 0;
    QTest::newRow("polarity 0 is -") << Setup([](DeviceSettings& s) { s.polarity[0] = 0; }) << 1131 << "-" << 0;
    QTest::newRow("polarity 2 is -") << Setup([](DeviceSettings& s) { s.polarity[5] = 2; }) << 1119 << "-" << 0;
}

void TestPresetsDlg::listsShowTheRecord()
{
    QFETCH(Setup, setup);
    QFETCH(int, id);
    QFETCH(QString, shown);
    QFETCH(int, item);
    Grid g(setup);
    // A snapshot taken so the end of the test can prove that filling the controls wrote nothing
    // back into the record.
    const DeviceSettings before = g.record;
    QCOMPARE(g.text(id), shown);
    if (auto* box = qobject_cast<QComboBox*>(g.control(id))) {
        QCOMPARE(box->currentIndex(), item);
        // Each entry's data equals its index. This checks the data only; what is stored from a
        // choice is checked in slopeAndAutoOnChoices.
        for (int i = 0; i < box->count(); ++i) QCOMPARE(box->itemData(i).toInt(), i);
    }
    QCOMPARE(g.combo(1004)->count(), 6);
    QCOMPARE(g.combo(1007)->count(), 4);
    QCOMPARE(g.combo(1009)->count(), 3);
    // Showing stores nothing.
    QVERIFY(g.record == before);
}

void TestPresetsDlg::noRecordGivenEditsTheDefaults()
{
    ScriptedPrompter prompter;
    // No record is handed over, so the dialog fills itself from its own defaults: volume 30,
    // low-pass 80 and auto-on "Active".
    CPresetsDlg dlg;
    dlg.SetPrompter(&prompter);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(FindControl<QLineEdit>(&dlg, 1104)->text(), QString("30"));
    QCOMPARE(FindControl<QLineEdit>(&dlg, 1002)->text(), QString("80"));
    QCOMPARE(FindControl<QComboBox>(&dlg, 1009)->currentText(), QString("Active"));
}

void TestPresetsDlg::spinStepInOneColumn_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<int>("spin");
    QTest::addColumn<bool>("up");
    QTest::addColumn<Field>("field");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("edit");
    QTest::addColumn<QString>("shown");
    // The default contour level of 0 tenths sits at position 65. One step down gives position 64,
    // which is (64 - 65) × 2 = -2 tenths, shown "-0.2".
    QTest::newRow("contour level one step down from position 65 is -0.2")
        << Setup() << 1037 << false << ContourLevel << 1 << -2 << 1036 << "-0.2";
    // -130 tenths maps to 65 - 65 = 0. One step up gives position 1, which is -128 tenths, shown
    // "-12.8".
    QTest::newRow("contour level up from -13 dB") << Setup([](DeviceSettings& s) { s.contourLevel[4] = -130; }) << 1076
                                                  << true << ContourLevel << 4 << -128 << 1075 << "-12.8";
    // 60 degrees is position 4, so one step up gives position 5, which is 75 degrees.
    QTest::newRow("phase position 5 is 75 degrees")
        << Setup([](DeviceSettings& s) { s.phase[2] = 60; }) << 1048 << true << Phase << 2 << 75 << 1047 << "75";
    // One step up from 199 reaches the spin's top of 200, which the edit shows as "--".
    QTest::newRow("low-pass 199 up is --") << Setup([](DeviceSettings& s) { s.lowPassFrequency[4] = 199; }) << 1068
                                           << true << LowPass << 4 << 200 << 1067 << "--";
    QTest::newRow("low-pass at the top stays --") << Setup([](DeviceSettings& s) { s.lowPassFrequency[5] = 200; })
                                                  << 1081 << true << LowPass << 5 << 200 << 1080 << "--";
    QTest::newRow("subsonic up") << Setup() << 1058 << true << Subsonic << 3 << 16 << 1057 << "16";
    QTest::newRow("volume up") << Setup() << 1097 << true << Volume << 4 << 31 << 1096 << "31";
    QTest::newRow("contour frequency up") << Setup() << 1053 << true << ContourFrequency << 2 << 36 << 1052 << "36";
    QTest::newRow("theater/music down") << Setup() << 1108 << false << TheaterMusic << 5 << 2 << 1027 << "2";
    // Night mode goes from its default of 30 up to 31.
    QTest::newRow("night mode up") << Setup() << 1093 << true << NightMode << 0 << 31 << 1016 << "31";
    // 150 puts the spin at its top of 100, so one step down stores 99. A hidden Setup contour
    // step, the row after this one, changes column 0 alone: 0 tenths becomes position 66, which is
    // 2 tenths.
    QTest::newRow("night mode down from a value past its range")
        << Setup([](DeviceSettings& s) { s.nightMode = 150; }) << 1093 << false << NightMode << 0 << 99 << 1016 << "99";
    // The Setup column's contour has no rule that reaches the presets.
    QTest::newRow("hidden Setup contour level") << Setup() << 1013 << true << ContourLevel << 0 << 2 << 1012 << "0.2";
}

void TestPresetsDlg::spinStepInOneColumn()
{
    QFETCH(Setup, setup);
    QFETCH(int, spin);
    QFETCH(bool, up);
    QFETCH(Field, field);
    QFETCH(int, column);
    QFETCH(int, stored);
    QFETCH(int, edit);
    QFETCH(QString, shown);
    Grid g(setup);
    // The expected row is the record as it stands with only the stepped column changed. Any copy
    // of the step into other columns would fail the comparison.
    QList<int> expected = RowOf(g.record, field);
    expected[column] = stored;
    // A mouse click cannot reach a hidden widget, so hidden spins are sent the signals a click
    // ends with: a new position, then the end of the scroll.
    if (g.spin(spin)->isVisible()) {
        g.click(spin, up);
    } else {
        // A hidden spin still answers what it is told.
        g.spin(spin)->SetPos(g.spin(spin)->GetPos() + (up ? 1 : -1));
        emit g.spin(spin)->Scrolled(UpDown::SB_THUMBPOSITION);
        emit g.spin(spin)->Scrolled(UpDown::SB_ENDSCROLL);
    }
    QCOMPARE(RowOf(g.record, field), expected);
    QCOMPARE(g.text(edit), shown);
    // A spin step raises no message.
    QVERIFY(g.prompter.Messages().empty());
}

void TestPresetsDlg::setupSpinsCopyAtTheGesturesEnd_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<int>("spin");
    QTest::addColumn<Field>("field");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("position");  // of every preset's spin
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QList<int>>("duringPress");  // the row while the arrow is held
    // The Setup values differ from the presets', so a copy on release is visible. Phase 165 is
    // position 11.
    const Setup mixed = [](DeviceSettings& s) {
        s.lowPassFrequency = {200, 40, 90, 120, 199, 60};
        s.subsonicFrequency = {34, 15, 20, 25, 30, 35};
        s.phase = {165, 0, 30, 60, 90, 180};
    };
    // Setup low-pass is already at the top, 200. Up keeps it at 200, and on release every preset
    // takes 200 and shows "--".
    QTest::newRow("low-pass at 200, up: all presets --")
        << mixed << 1003 << LowPass << 200 << 200 << "--" << QList<int>{200, 40, 90, 120, 199, 60};
    QTest::newRow("subsonic up") << mixed << 1006 << Subsonic << 35 << 35 << "35" << QList<int>{35, 15, 20, 25, 30, 35};
    // One step up from position 11 gives position 12, which is 180 degrees, so every phase spin
    // ends at 12.
    QTest::newRow("phase up") << mixed << 1011 << Phase << 180 << 12 << "180" << QList<int>{180, 0, 30, 60, 90, 180};
}

void TestPresetsDlg::setupSpinsCopyAtTheGesturesEnd()
{
    QFETCH(Setup, setup);
    QFETCH(int, spin);
    QFETCH(Field, field);
    QFETCH(int, value);
    QFETCH(int, position);
    QFETCH(QString, shown);
    QFETCH(QList<int>, duringPress);
    Grid g(setup);
    UpDown* s = g.spin(spin);
    // A press without a release leaves the gesture open. Only the Setup value has moved and the
    // presets still hold their own values.
    QTest::mousePress(s, Qt::LeftButton, {}, g.upArrow(s));
    QCOMPARE(RowOf(g.record, field), duringPress);
    // The release ends the gesture, and every preset copies the Setup value.
    QTest::mouseRelease(s, Qt::LeftButton, {}, g.upArrow(s));
    QCOMPARE(RowOf(g.record, field), QList<int>(6, value));
    // The edit and spin rows of the field under test are chosen here, using the same three fields
    // the data rows contain.
    const ids::Row& edits = field == LowPass ? ids::kLowPass : field == Subsonic ? ids::kSubsonic : ids::kPhase;
    const ids::Row& spins = field == LowPass    ? ids::kLowPassSpin
                            : field == Subsonic ? ids::kSubsonicSpin
                                                : ids::kPhaseSpin;
    QCOMPARE(RowTexts(g, edits), Repeat(shown));
    QCOMPARE(SpinPositions(g, spins), QList<int>(6, position));
}

void TestPresetsDlg::setupVolumeGestureShiftsPresetsOnRelease()
{
    // The volume has its own rule. On release, each preset moves by the Setup volume's net change
    // instead of copying the Setup value.
    Grid g([](DeviceSettings& s) { s.volume = {40, 20, 50, 60, 97, 0}; });
    QLineEdit* setup = g.edit(1104);
    setup->setFocus();
    // Up held down is five key presses with no release. Each press steps only the Setup volume,
    // from 41 up to 45, while the presets wait.
    for (int step = 1; step <= 5; ++step) {
        QTest::keyPress(setup, Qt::Key_Up);
        QCOMPARE(RowOf(g.record, Volume), (QList<int>{40 + step, 20, 50, 60, 97, 0}));
        QCOMPARE(g.text(1104), QString::number(40 + step));
    }
    // The release applies the net +5 to each preset with a ceiling of 99: 97 + 5 gives 99, and 0 +
    // 5 gives 5.
    QTest::keyRelease(setup, Qt::Key_Up);
    const QList<int> after = {45, 25, 55, 65, 99, 5};
    QCOMPARE(RowOf(g.record, Volume), after);
    QCOMPARE(SpinPositions(g, ids::kVolumeSpin), after);
    QCOMPARE(RowTexts(g, ids::kVolume), (QStringList{"45", "25", "55", "65", "99", "5"}));
    // A second gesture starts from the new Setup volume: down 2 moves the
    // presets down 2 from where they are (99 and 5 now, not 97 and 0).
    QTest::keyClick(setup, Qt::Key_Down);
    // Each keyClick is a whole gesture of -1, and it is measured from the new values: 45 becomes
    // 43, 99 becomes 97, and 5 becomes 3.
    QTest::keyClick(setup, Qt::Key_Down);
    QCOMPARE(RowOf(g.record, Volume), (QList<int>{43, 23, 53, 63, 97, 3}));
}

void TestPresetsDlg::setupVolumeEndWithoutStepsShiftsNothing()
{
    Grid g([](DeviceSettings& s) { s.volume = {40, 20, 50, 60, 97, 0}; });
    // The end of a scroll with no step before it has a net change of 0, so the presets do not
    // move.
    emit g.spin(1105)->Scrolled(UpDown::SB_ENDSCROLL);
    QCOMPARE(RowOf(g.record, Volume), (QList<int>{40, 20, 50, 60, 97, 0}));
    // Nor does a step at the end of the range: the net change is 0.
    g.record.volume[0] = 99;
    // The record and the spin are both put at 99. The click up then cannot pass 99, the net change
    // is 0, and the presets keep their values.
    g.spin(1105)->SetPos(99);
    g.click(1105, true);
    QCOMPARE(RowOf(g.record, Volume), (QList<int>{99, 20, 50, 60, 97, 0}));
}

void TestPresetsDlg::setupVolumeGestureCutOffByClosingIsForgotten()
{
    {
        Grid g([](DeviceSettings& s) { s.volume = {40, 20, 50, 60, 97, 0}; });
        QLineEdit* setup = g.edit(1104);
        setup->setFocus();
        // A press with no release leaves a gesture open that noted the Setup volume of 40 as its
        // start.
        QTest::keyPress(setup, Qt::Key_Up);  // held down, and never let go here
        QCOMPARE(RowOf(g.record, Volume), (QList<int>{41, 20, 50, 60, 97, 0}));
        // Escape rejects the dialog while that gesture is still open.
        QTest::keyClick(setup, Qt::Key_Escape);
        QTRY_VERIFY(!g.dlg->isVisible());
        QCOMPARE(g.dlg->result(), int(QDialog::Rejected));
    }
    // The next dialog's first gesture starts from its own Setup volume, not
    // from the 40 that the cut-off gesture noted.
    Grid g([](DeviceSettings& s) { s.volume = {70, 20, 50, 60, 97, 0}; });
    // The gesture starts from 70, so its net is +1 and each preset rises by one. Had the cut-off
    // gesture's 40 been used, the net would be 71 - 40 = 31.
    g.click(1105, true);
    QCOMPARE(RowOf(g.record, Volume), (QList<int>{71, 21, 51, 61, 98, 1}));
}

void TestPresetsDlg::spinStepPutsCellsBackIntoEdits()
{
    Grid g;
    // The number before the "x" gives 2.5 dB, so 25 tenths are stored while the edit keeps "2.5x".
    g.type(1088, "2.5x");  // what follows a number stays until the next push
    QCOMPARE(g.text(1088), QString("2.5x"));
    QCOMPARE(int(g.record.contourLevel[5]), 25);
    // An emptied integer edit is refused at once with a message, and volume[1] keeps its 30.
    g.clear(1102);  // preset 1's volume, emptied
    QCOMPARE(g.prompter.MessageTexts(), QStringList{"Please enter an integer."});
    // The cursor is placed at 0 to detect a rewrite: new text would move it.
    g.edit(1100)->setCursorPosition(0);
    // A spin step writes the record back into every edit. The emptied 1102 gets 30 again, "2.5x"
    // becomes "2.5", and phase 0 stepped to position 1 shows "15".
    g.click(1061, true);                          // preset 3's phase
    // An edit whose text already matches the record is left alone, so its cursor does not move.
    QCOMPARE(g.edit(1100)->cursorPosition(), 0);  // "30" already, not rewritten
    QCOMPARE(g.text(1102), QString("30"));
    QCOMPARE(g.text(1088), QString("2.5"));
    QCOMPARE(g.text(1060), QString("15"));
    QCOMPARE(int(g.record.volume[1]), 30);
}

void TestPresetsDlg::typedValues_data()
{
    QTest::addColumn<int>("edit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Field>("field");
    QTest::addColumn<QList<int>>("row");  // the record's row afterwards
    QTest::addColumn<int>("spin");
    QTest::addColumn<int>("position");       // of that spin
    QTest::addColumn<QStringList>("shown");  // the row's edits once the typing ended; empty: not checked
    QTest::newRow("preset volume 150 is stored, its spin at 99")
        << 1102 << "150" << Volume << QList<int>{30, 150, 30, 30, 30, 30} << 1103 << 99
        << QStringList{"30", "150", "30", "30", "30", "30"};
    QTest::newRow("Setup volume typed leaves the presets")
        << 1104 << "45" << Volume << QList<int>{45, 30, 30, 30, 30, 30} << 1105 << 45 << QStringList();
    // "abc" reads as 0, which goes into all six columns without a message. The spin stops at its
    // lower end of 40, and after Tab every low-pass edit shows "abc".
    QTest::newRow("Setup low-pass abc stores 0 everywhere")
        << 1002 << "abc" << LowPass << QList<int>(6, 0) << 1029 << 40 << Repeat("abc");
    // "--" is read as 200, the same value that 200 is shown as.
    QTest::newRow("Setup low-pass -- is 200 everywhere")
        << 1002 << "--" << LowPass << QList<int>(6, 200) << 1081 << 200 << Repeat("--");
    // A trailing unit is ignored, so "120Hz" stores 120. The edit keeps "120Hz" after Tab.
    QTest::newRow("preset low-pass 120 with a unit")
        << 1041 << "120Hz" << LowPass << QList<int>{80, 80, 120, 80, 80, 80} << 1042 << 120
        << QStringList{"80", "80", "120Hz", "80", "80", "80"};
    // 20 degrees is stored as typed, while the spin shows 20 / 15 = 1 with the fraction dropped.
    QTest::newRow("preset phase 20 degrees, spin at 1")
        << 1060 << "20" << Phase << QList<int>{0, 0, 0, 20, 0, 0} << 1061 << 1 << QStringList();
    QTest::newRow("Setup phase 45 everywhere, spins at 3")
        << 1010 << "45" << Phase << QList<int>(6, 45) << 1087 << 3 << Repeat("45");
    QTest::newRow("Setup subsonic 25 everywhere")
        << 1005 << "25" << Subsonic << QList<int>(6, 25) << 1045 << 25 << Repeat("25");
    // A typed value past the spin's range is still stored as 50. Only the spin stops, at 35.
    QTest::newRow("preset subsonic out of range is stored")
        << 1070 << "50" << Subsonic << QList<int>{15, 15, 15, 15, 50, 15} << 1071 << 35 << QStringList();
    // 1.4 dB is 14 tenths, and 65 + 14 / 2 = 72.
    QTest::newRow("contour 1.4 dB is 14 tenths, position 72")
        << 1036 << "1.4" << ContourLevel << QList<int>{0, 14, 0, 0, 0, 0} << 1037 << 72 << QStringList();
    QTest::newRow("contour -0.2 dB, position 64")
        << 1049 << "-0.2" << ContourLevel << QList<int>{0, 0, -2, 0, 0, 0} << 1050 << 64 << QStringList();
    QTest::newRow("contour 1.3 dB, position 71")
        << 1062 << "1.3" << ContourLevel << QList<int>{0, 0, 0, 13, 0, 0} << 1063 << 71 << QStringList();
    // Digits past the tenths are dropped: 1.47 gives 14 tenths, at position 72.
    QTest::newRow("contour 1.47 dB, position 72")
        << 1075 << "1.47" << ContourLevel << QList<int>{0, 0, 0, 0, 14, 0} << 1076 << 72 << QStringList();
    // A value typed into the hidden Setup contour stays in column 0: 3 dB is 30 tenths, at
    // position 65 + 15 = 80.
    QTest::newRow("contour in the hidden Setup cell stays there")
        << 1012 << "3" << ContourLevel << QList<int>{30, 0, 0, 0, 0, 0} << 1013 << 80 << QStringList();
    QTest::newRow("contour frequency") << 1091 << "100" << ContourFrequency << QList<int>{35, 35, 35, 35, 35, 100}
                                       << 1092 << 100 << QStringList();
    QTest::newRow("theater/music") << 1019 << "6" << TheaterMusic << QList<int>{3, 6, 3, 3, 3, 3} << 1020 << 6
                                   << QStringList();
    QTest::newRow("night mode") << 1016 << "75" << NightMode << QList<int>{75} << 1093 << 75 << QStringList();
    // 150 is stored as typed, while the spin stops at its top of 100.
    QTest::newRow("night mode past its range is stored, the spin at the top")
        << 1016 << "150" << NightMode << QList<int>{150} << 1093 << 100 << QStringList();
    // Beyond the 16-bit word: its low 16 bits, and the edits show them.
    QTest::newRow("preset volume 70000 keeps 4464") << 1102 << "70000" << Volume << QList<int>{30, 4464, 30, 30, 30, 30}
                                                    << 1103 << 99 << QStringList{"30", "4464", "30", "30", "30", "30"};
    // Values beyond 16 bits keep their low 16 bits. 70000 - 65536 = 4464, and 65600 - 65536 = 64;
    // 64 lies in the low-pass range, so all six spins sit at 64.
    QTest::newRow("Setup low-pass 65600 is 64 everywhere")
        << 1002 << "65600" << LowPass << QList<int>(6, 64) << 1029 << 64 << Repeat("64");
    // 65551 - 65536 = 15 degrees, which is position 1 of every phase spin.
    QTest::newRow("Setup phase 65551 is 15 everywhere")
        << 1010 << "65551" << Phase << QList<int>(6, 15) << 1087 << 1 << Repeat("15");
    // 7000 dB is 70000 tenths. Its low 16 bits give 4464, shown as "446.4", and the spin stops at
    // 95.
    QTest::newRow("contour 7000 dB keeps 4464 of its 70000 tenths")
        << 1049 << "7000" << ContourLevel << QList<int>{0, 0, 4464, 0, 0, 0} << 1050 << 95
        << QStringList{"0", "0", "446.4", "0", "0", "0"};
}

void TestPresetsDlg::typedValues()
{
    QFETCH(int, edit);
    QFETCH(QString, typed);
    QFETCH(Field, field);
    QFETCH(QList<int>, row);
    QFETCH(int, spin);
    QFETCH(int, position);
    QFETCH(QStringList, shown);
    Grid g;
    const DeviceSettings before = g.record;
    // Texts starting with "-" are pasted. Typed key by key, a lone "-" in an integer edit would be
    // refused before the digits arrive.
    if (typed.startsWith('-'))
        g.paste(edit, typed);
    else
        g.type(edit, typed);
    QCOMPARE(RowOf(g.record, field), row);
    QCOMPARE(g.spin(spin)->GetPos(), position);
    // The edit keeps the text as typed until its typing ends.
    QCOMPARE(g.text(edit), typed);
    // Tab ends the typing. The record must be the same as after the last key, and the edits are
    // rewritten to show what was stored.
    TabOn(g.edit(edit));
    QCOMPARE(RowOf(g.record, field), row);
    if (!shown.isEmpty()) QCOMPARE(RowTexts(g, EditsOf(field)), shown);
    QVERIFY(g.prompter.Messages().empty());
    // Nothing else in the record moved.
    DeviceSettings expected = g.record;
    // The rows an edit can move, together with night mode, are put back to their earlier values.
    // Any other change, such as a slope, a polarity or auto-on, then fails the equality.
    for (int c = 0; c < kColumnCount; ++c) {
        expected.volume[c] = before.volume[c];
        expected.lowPassFrequency[c] = before.lowPassFrequency[c];
        expected.phase[c] = before.phase[c];
        expected.subsonicFrequency[c] = before.subsonicFrequency[c];
        expected.contourLevel[c] = before.contourLevel[c];
        expected.contourFrequency[c] = before.contourFrequency[c];
        expected.theaterMusic[c] = before.theaterMusic[c];
    }
    expected.nightMode = before.nightMode;
    QVERIFY(expected == before);
}

void TestPresetsDlg::typingBeyondAWordKeepsTheTextUntilItEnds_data()
{
    QTest::addColumn<Field>("field");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("keys");      // typed one by one, '\b' for Backspace
    QTest::addColumn<QList<int>>("words");  // the column's record after each key
    QTest::addColumn<bool>("enter");        // the typing ends with Enter ("Previous"), else with Tab
    QTest::addColumn<QString>("shown");     // the edit's text once the typing ended
    // Volume is stored per key as 7, 70, 700 and 7000, then 70000 is cut to its low 16 bits, 4464.
    // After the typing ends the edit shows "4464".
    QTest::newRow("preset volume 70000, Tab")
        << Volume << 1 << "70000" << QList<int>{7, 70, 700, 7000, 4464} << false << "4464";
    // 7000 dB is 70000 tenths, of which the word keeps 4464.
    QTest::newRow("contour level 7000, Enter")
        << ContourLevel << 2 << "7000" << QList<int>{70, 700, 7000, 4464} << true << "446.4";
    // The presets follow the Setup column at each key, and show what they
    // hold while the Setup edit shows what is typed.
    QTest::newRow("Setup low-pass 65600, Tab")
        << LowPass << 0 << "65600" << QList<int>{6, 65, 656, 6560, 64} << false << "64";
    // 65551 keeps 15. Each Backspace then stores the shorter number: 6555, then 655, which fits
    // and stays as typed.
    QTest::newRow("Setup phase 65551, two digits taken back, Tab")
        << Phase << 0 << "65551\b\b" << QList<int>{6, 65, 655, 6555, 15, 6555, 655} << false << "655";
}

void TestPresetsDlg::typingBeyondAWordKeepsTheTextUntilItEnds()
{
    QFETCH(Field, field);
    QFETCH(int, column);
    QFETCH(QString, keys);
    QFETCH(QList<int>, words);
    QFETCH(bool, enter);
    QFETCH(QString, shown);
    Grid g;
    const QList<int> before = RowOf(g.record, field);
    const ids::Row& edits = EditsOf(field);
    // The edit is focused and selected by hand, not through type(), because the record must be
    // checked after every single key.
    QLineEdit* e = g.edit(edits[column]);
    e->setFocus();
    QVERIFY(e->hasFocus());
    e->selectAll();
    QString typed;
    for (int i = 0; i < keys.size(); ++i) {
        if (keys[i] == '\b') {
            QTest::keyClick(e, Qt::Key_Backspace);
            typed.chop(1);
        } else {
            QTest::keyClick(e, keys[i].toLatin1());
            typed += keys[i];
        }
        QCOMPARE(e->text(), typed);
        // value() gives 0 past the end of the list, so each data row lists exactly one word per
        // key.
        const int word = words.value(i);
        // When the Setup column is typed, all six columns hold the word after each key. A preset
        // column changes only itself.
        QList<int> expected = column == 0 ? QList<int>(6, word) : before;
        expected[column] = word;
        QCOMPARE(RowOf(g.record, field), expected);
        // While the Setup edit shows the typed text, the preset edits already show the stored
        // number, for example 64 rather than 65600.
        if (column == 0)
            for (int c = 1; c < kColumnCount; ++c) QCOMPARE(g.text(edits[c]), QString::number(word));
    }
    // A snapshot after the last key, so the ending of the typing can be shown to store nothing
    // new.
    const DeviceSettings typedIn = g.record;

    if (enter) {
        // Return in an edit presses the default button, Previous, which accepts the dialog.
        QTest::keyClick(e, Qt::Key_Return);
        QCOMPARE(g.dlg->result(), int(QDialog::Accepted));
    } else {
        TabOn(e);
    }
    // Once the typing has ended, the edit shows the stored word instead of the typed text.
    QCOMPARE(e->text(), shown);
    QVERIFY(g.record == typedIn);
    QVERIFY(g.prompter.Messages().empty());
}

void TestPresetsDlg::dialogGoesWhileTypingBeyondAWord()
{
    Grid g;
    // The edit keeps the focus with "70000" still shown as typed, so the typing has not ended when
    // the dialog is destroyed.
    g.type(ids::kVolume[1], "70000");
    QVERIFY(g.edit(ids::kVolume[1])->hasFocus());
    // Hiding the dialog as it is destroyed takes the focus from the edit,
    // when the dialog's own part is gone: nothing of it may run then (the
    // sanitizer trees see it if it does), and the record keeps the word.
    g.dlg.reset();
    // The word stored by the last key survives the teardown unchanged.
    QCOMPARE(int(g.record.volume[1]), 4464);
}

void TestPresetsDlg::setupVolumeRefusesAbove99()
{
    Grid g;
    QLineEdit* setup = g.edit(1104);
    setup->setFocus();
    setup->selectAll();
    QTest::keyClick(setup, '1');
    // Each key stores the Setup volume at once: 1, then 15.
    QCOMPARE(int(g.record.volume[0]), 1);
    QTest::keyClick(setup, '5');
    QCOMPARE(int(g.record.volume[0]), 15);
    QCOMPARE(g.spin(1105)->GetPos(), 15);
    QTest::keyClick(setup, '0');
    // A third digit would make 150, above 99. The key is refused silently: the text stays "15" and
    // the record and spin keep 15.
    QCOMPARE(g.text(1104), QString("15"));
    QCOMPARE(int(g.record.volume[0]), 15);
    QCOMPARE(g.spin(1105)->GetPos(), 15);
    // A negative volume is refused as well.
    g.paste(1104, "-5");
    // The paste of "-5" is refused without a message, and all six volumes are left as they were.
    QCOMPARE(g.text(1104), QString("15"));
    QCOMPARE(RowOf(g.record, Volume), (QList<int>{15, 30, 30, 30, 30, 30}));
    QVERIFY(g.prompter.Messages().empty());
    // Typed, the "-" alone is no integer yet: a message, the text selected,
    // and the 5 typed next replaces it.
    g.type(1104, "-5");
    // Typed key by key, the lone "-" is no integer, so a message is raised and the text selected.
    // The "5" then replaces it and is stored.
    QCOMPARE(g.prompter.MessageTexts(), QStringList{"Please enter an integer."});
    QCOMPARE(g.text(1104), QString("5"));
    QCOMPARE(int(g.record.volume[0]), 5);
}

void TestPresetsDlg::negativeContourLevelTypedKeyByKey()
{
    Grid g;
    // "2 - Rock": each key as the user types it, the "-" first.
    g.type(1049, "-2.4");
    // The contour level lets a lone "-" stand while typing. -2.4 dB is -24 tenths, at position 65
    // - 12 = 53.
    QCOMPARE(g.text(1049), QString("-2.4"));
    QCOMPARE(int(g.record.contourLevel[2]), -24);
    QCOMPARE(g.spin(1050)->GetPos(), 53);
    QVERIFY(g.prompter.Messages().empty());
    // "Previous" takes it as it stands.
    QTest::mouseClick(g.control<QAbstractButton>(IDOK), Qt::LeftButton);
    // Previous accepts the value as it stands, with no message.
    QVERIFY(g.prompter.Messages().empty());
    QCOMPARE(g.dlg->result(), int(QDialog::Accepted));
    QCOMPARE(int(g.record.contourLevel[2]), -24);
}

void TestPresetsDlg::refusedEditKeepsLaterEditsFromTheRecord_data()
{
    QTest::addColumn<int>("broken");  // emptied first
    QTest::addColumn<QString>("brokenText");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("later");     // typed into afterwards
    QTest::addColumn<bool>("reaches");  // the later value reaches the record
    QTest::addColumn<bool>("waits");    // the broken text is a number on its way: no message until the next pull
    // Emptied volume 1100 comes before phase 1034 in the pull order, so its refusal keeps the
    // typed phase out of the record.
    QTest::newRow("empty volume stops a phase") << 1100 << ""
                                                << "Please enter an integer." << 1034 << false << false;
    // A lone "-" or "." in a contour level is a number on its way, so nothing is said until a
    // change elsewhere triggers a pull.
    QTest::newRow("lone minus in a contour level stops theater/music")
        << 1062 << "-"
        << "Please enter a number." << 1021 << false << true;
    // The "." row: the same waiting as the "-" row, ending in the same "Please enter a number."
    // message.
    QTest::newRow("lone dot in a contour level") << 1036 << "."
                                                 << "Please enter a number." << 1023 << false << true;
    // A later edit in the pull order does not hold back an earlier one.
    QTest::newRow("empty theater/music does not stop a phase") << 1025 << ""
                                                               << "Please enter an integer." << 1034 << true << false;
}

void TestPresetsDlg::refusedEditKeepsLaterEditsFromTheRecord()
{
    QFETCH(int, broken);
    QFETCH(QString, brokenText);
    QFETCH(QString, message);
    QFETCH(int, later);
    QFETCH(bool, reaches);
    QFETCH(bool, waits);
    Grid g;
    const DeviceSettings before = g.record;
    if (brokenText.isEmpty())
        g.clear(broken);
    else
        g.type(broken, brokenText);
    // In these rows the broken text raises nothing yet. The first typing into the later edit is
    // the pull that finds it.
    if (waits) {
        // Nothing said yet: the digits may follow. The next pull, for a
        // change elsewhere, finds the text left so.
        QVERIFY(g.prompter.Messages().empty());
        QVERIFY(g.record == before);
        g.type(later, "5");
    }
    // The pull raises exactly one message, with an exclamation icon.
    QCOMPARE(g.prompter.MessageTexts(), QStringList{message});
    QCOMPARE(g.prompter.Messages()[0].icon, Prompter::Exclamation);
    // The refused pull writes nothing, including the later value typed just before it.
    QVERIFY(g.record == before);
    // The focus goes back to the refused edit with all its text selected, so the next key replaces
    // it.
    QVERIFY(g.edit(broken)->hasFocus());
    QCOMPARE(g.edit(broken)->selectedText(), g.edit(broken)->text());
    g.prompter.Clear();
    // Typing into the later edit again starts a new pull, which meets the same refused edit and
    // raises the same message.
    g.type(later, "5");
    // Every pull meets the broken edit again.
    QCOMPARE(g.prompter.MessageTexts(), QStringList{message});
    DeviceSettings after = g.record;
    // A later edit that the pull reaches before the refused one keeps its value. Otherwise the
    // record stays as it was before.
    if (reaches) {
        QVERIFY(after != before);
        QCOMPARE(g.text(later), QString("5"));
    } else {
        QVERIFY(after == before);
    }
}

void TestPresetsDlg::slopeAndAutoOnChoices_data()
{
    QTest::addColumn<int>("box");
    QTest::addColumn<int>("item");
    QTest::addColumn<Field>("field");  // ignored for the auto-on box
    QTest::addColumn<QList<int>>("row");
    QTest::addColumn<int>("autoOn");
    // 30 dB/Oct is index 4, stored as 5, and the Setup box writes it into all six columns.
    QTest::newRow("30 dB/Oct in the Setup low-pass box: all six") << 1004 << 4 << LowPassSlope << QList<int>(6, 5) << 1;
    QTest::newRow("6 dB/Oct in the Setup subsonic box: all six") << 1007 << 0 << SubsonicSlope << QList<int>(6, 1) << 1;
    // A preset box changes only its own column: index 2 is stored as 3.
    QTest::newRow("18 dB/Oct in a subsonic box stores 3 there")
        << 1046 << 2 << SubsonicSlope << QList<int>{1, 1, 3, 1, 1, 1} << 1;
    QTest::newRow("36 dB/Oct in preset 5's low-pass box")
        << 1082 << 5 << LowPassSlope << QList<int>{2, 2, 2, 2, 2, 6} << 1;
    // Auto-on stores the index itself. The low-pass row only confirms that the slopes keep the 2
    // the setup filled in.
    QTest::newRow("12V Trigger stores 2") << 1009 << 2 << LowPassSlope << QList<int>(6, 2) << 2;
    QTest::newRow("Inactive stores 0") << 1009 << 0 << LowPassSlope << QList<int>(6, 2) << 0;
}

void TestPresetsDlg::slopeAndAutoOnChoices()
{
    QFETCH(int, box);
    QFETCH(int, item);
    QFETCH(Field, field);
    QFETCH(QList<int>, row);
    QFETCH(int, autoOn);
    // Slopes that differ from what is chosen, so that a copy shows.
    Grid g([](DeviceSettings& s) {
        // Every column is filled with a slope that differs from the chosen one, so a copy into
        // other columns is visible.
        s.lowPassSlope.fill(2);
        s.subsonicSlope.fill(1);
    });
    g.choose(box, item);
    QCOMPARE(RowOf(g.record, field), row);
    QCOMPARE(int(g.record.autoOn), autoOn);
    const ids::Row& boxes = field == LowPassSlope ? ids::kLowPassSlope : ids::kSubsonicSlope;
    if (box != ids::kAutoOn)
        for (int c = 0; c < kColumnCount; ++c) QCOMPARE(g.combo(boxes[c])->currentIndex(), row[c] - 1);
}

void TestPresetsDlg::autoOnTypedTextChoosesNothing()
{
    Grid g;
    QComboBox* box = g.combo(1009);
    QVERIFY(box->isEditable());
    box->setFocus();
    box->lineEdit()->selectAll();
    // Typing an entry's text into the editable box chooses nothing. Auto-on keeps its default of
    // 1, "Active".
    QTest::keyClicks(box->lineEdit(), "Inactive");
    QCOMPARE(int(g.record.autoOn), 1);
    QCOMPARE(box->currentIndex(), 1);
    // Neither does leaving the box.
    g.edit(1016)->setFocus();
    // Leaving the box does not turn the typed text into a choice either.
    QTRY_VERIFY(g.edit(1016)->hasFocus());
    QCOMPARE(int(g.record.autoOn), 1);
    QCOMPARE(box->currentIndex(), 1);
    box->setFocus();
    // Enter there is "Previous", and still chooses nothing.
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    // Return in the box accepts the dialog, and auto-on is still 1.
    QCOMPARE(g.dlg->result(), int(QDialog::Accepted));
    QCOMPARE(int(g.record.autoOn), 1);
}

void TestPresetsDlg::invert_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QList<int>>("buttons");  // clicked in this order
    QTest::addColumn<QList<int>>("polarity");
    QTest::addColumn<QString>("signs");
    // Column 3 starts inverted, so a copy from the Setup column shows up in it.
    const Setup preset3Inverted = [](DeviceSettings& s) { s.polarity[3] = 0; };
    // The Setup polarity of 1 flips to 0, and that 0 is written into all six columns, column 3
    // included.
    QTest::newRow("Setup Invert sets all six to the new Setup polarity")
        << preset3Inverted << QList<int>{1132} << QList<int>(6, 0) << "------";
    // The second press flips the Setup polarity back to 1 and copies it into all six.
    QTest::newRow("a second Setup Invert sets all six to 1")
        << preset3Inverted << QList<int>{1132, 1132} << QList<int>(6, 1) << "++++++";
    // Column 2 flips from 1 to 0 alone; column 3 keeps its own 0.
    QTest::newRow("preset 2 alone") << preset3Inverted << QList<int>{1122} << QList<int>{1, 1, 0, 0, 1, 1} << "++--++";
    // A stored 2, which shows "-", inverts to 0 and still shows "-".
    QTest::newRow("polarity 2 inverts to 0") << Setup([](DeviceSettings& s) { s.polarity[5] = 2; }) << QList<int>{1126}
                                             << QList<int>{1, 1, 1, 1, 1, 0} << "+++++-";
    QTest::newRow("Setup polarity 2 inverts to 0 everywhere")
        << Setup([](DeviceSettings& s) { s.polarity[0] = 2; }) << QList<int>{1132} << QList<int>(6, 0) << "------";
}

void TestPresetsDlg::invert()
{
    QFETCH(Setup, setup);
    QFETCH(QList<int>, buttons);
    QFETCH(QList<int>, polarity);
    QFETCH(QString, signs);
    Grid g(setup);
    // Emptying the Setup volume raises a message, which is cleared next. Inverting must raise no
    // new one and leave the edit empty.
    g.clear(1104);  // Invert neither pulls nor pushes: the empty edit stays
    g.prompter.Clear();
    for (int id : buttons) QTest::mouseClick(g.control<QAbstractButton>(id), Qt::LeftButton);
    QCOMPARE(RowOf(g.record, Polarity), polarity);
    QCOMPARE(RowTexts(g, ids::kSign).join(QString()), signs);
    QCOMPARE(g.text(1104), QString());
    QVERIFY(g.prompter.Messages().empty());
}

void TestPresetsDlg::hiddenTrackbarMovesOnlyTheRecord()
{
    Grid g;
    // The hidden trackbar is set directly, since a hidden widget cannot be dragged.
    g.control<QSlider>(1064)->setValue(77);
    QCOMPARE(RowOf(g.record, Volume), (QList<int>{30, 30, 30, 77, 30, 30}));
    // Column 3's edit and spin keep 30 even though the record now holds 77.
    QCOMPARE(g.text(1098), QString("30"));
    QCOMPARE(g.spin(1099)->GetPos(), 30);
}

void TestPresetsDlg::endings_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("Previous") << "previous" << int(QDialog::Accepted);
    QTest::newRow("Enter in an edit") << "enter-edit" << int(QDialog::Accepted);
    QTest::newRow("Enter in the auto-on box") << "enter-auto-on" << int(QDialog::Accepted);
    QTest::newRow("Escape in an edit") << "escape-edit" << int(QDialog::Rejected);
    QTest::newRow("Escape in the auto-on box") << "escape-auto-on" << int(QDialog::Rejected);
    QTest::newRow("close box") << "close" << int(QDialog::Rejected);
}

void TestPresetsDlg::endings()
{
    QFETCH(QString, how);
    QFETCH(int, result);
    Grid g;
    // The number before " units" is stored at once as 12.
    g.type(1096, "12 units");
    QCOMPARE(int(g.record.volume[4]), 12);
    // The focus may land on a child, such as the auto-on box's inner edit, so the key goes to
    // whatever widget actually holds the focus.
    auto keyIn = [&](QWidget* w, Qt::Key key) {
        w->setFocus();
        QTRY_VERIFY(w->hasFocus() || w->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), key);
    };
    // Each ending goes through a different path: a mouse click, Return or Escape in an edit or the
    // box, or close().
    if (how == "previous")
        QTest::mouseClick(g.control<QAbstractButton>(IDOK), Qt::LeftButton);
    else if (how == "enter-edit")
        keyIn(g.edit(1041), Qt::Key_Return);
    else if (how == "enter-auto-on")
        keyIn(g.combo(1009), Qt::Key_Return);
    else if (how == "escape-edit")
        keyIn(g.edit(1041), Qt::Key_Escape);
    else if (how == "escape-auto-on")
        keyIn(g.combo(1009), Qt::Key_Escape);
    else
        g.dlg->close();
    QTRY_VERIFY(!g.dlg->isVisible());
    QCOMPARE(g.dlg->result(), result);
    // The dialog leaves the record as its rules made it; dropping it is the caller's.
    QCOMPARE(int(g.record.volume[4]), 12);
    // No ending raises a message, not even with "12 units" still in the edit.
    QVERIFY(g.prompter.Messages().empty());
}

// Enter on a focused Invert button presses it and the grid stays open; once
// the focus is back in an edit, Enter is "Previous" again.
void TestPresetsDlg::enterOnAFocusedInvertButtonInverts()
{
    Grid g;
    QCOMPARE(int(g.record.polarity[3]), 1);
    auto* invert = g.control<QPushButton>(1123);
    invert->setFocus();
    QTRY_VERIFY(invert->hasFocus());
    // Return on a focused push button presses that button, not the default one. Only column 3
    // flips, and the dialog stays open.
    QTest::keyClick(invert, Qt::Key_Return);
    QCOMPARE(int(g.record.polarity[3]), 0);
    QCOMPARE(int(g.record.polarity[2]), 1);
    QVERIFY(g.dlg->isVisible());
    // Enter, as well as Return, presses the focused button, flipping column 3 back to 1.
    QTest::keyClick(invert, Qt::Key_Enter);
    QCOMPARE(int(g.record.polarity[3]), 1);
    QVERIFY(g.dlg->isVisible());

    g.edit(1041)->setFocus();
    QTRY_VERIFY(g.edit(1041)->hasFocus());
    // With an edit focused, Return goes to Previous again and ends the dialog as accepted.
    QTest::keyClick(g.edit(1041), Qt::Key_Return);
    QTRY_VERIFY(!g.dlg->isVisible());
    QCOMPARE(g.dlg->result(), int(QDialog::Accepted));
    QCOMPARE(int(g.record.polarity[3]), 1);
}

void TestPresetsDlg::previousRefusesBadEdits_data()
{
    QTest::addColumn<int>("edit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("alsoEmpty");  // emptied first, later in the pull order; 0 for none
    // An emptied volume edit is refused with the integer message.
    QTest::newRow("empty volume") << 1100 << ""
                                  << "Please enter an integer." << 0;
    // Letters in the night-mode edit are refused with the integer message.
    QTest::newRow("letters in the night mode") << 1016 << "x"
                                               << "Please enter an integer." << 0;
    // Letters in a contour level are refused with the number message.
    QTest::newRow("letters in a contour level") << 1075 << "db"
                                                << "Please enter a number." << 0;
    // The Setup volume is last in the tab order but first in the pull.
    QTest::newRow("the pull meets the Setup volume before a theater/music") << 1104 << ""
                                                                            << "Please enter an integer." << 1027;
    // "+" alone in a contour level is met before the emptied night mode. The message says
    // "number", not "integer", which tells the two apart.
    QTest::newRow("the pull meets a contour level before the night mode") << 1088 << "+"
                                                                          << "Please enter a number." << 1016;
}

void TestPresetsDlg::previousRefusesBadEdits()
{
    QFETCH(int, edit);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(int, alsoEmpty);
    Grid g;
    // The edit later in the pull order is emptied first. Its own message is then cleared along
    // with the rest.
    if (alsoEmpty) g.clear(alsoEmpty);
    if (text.isEmpty())
        g.clear(edit);
    else
        g.type(edit, text);
    g.prompter.Clear();
    // Previous is focused before the click, so a refused pull must move the focus away from it to
    // the bad edit.
    g.control(IDOK)->setFocus();
    QTest::mouseClick(g.control<QAbstractButton>(IDOK), Qt::LeftButton);
    QCOMPARE(g.prompter.MessageTexts(), QStringList{message});
    QCOMPARE(g.prompter.Messages()[0].icon, Prompter::Exclamation);
    QVERIFY(g.dlg->isVisible());
    // The dialog stays open and its result is still the 0 it started with.
    QCOMPARE(g.dlg->result(), 0);
    // The focus ends on the edit the pull met first, which proves the pull order, since the
    // messages alone cannot.
    QTRY_VERIFY(g.edit(edit)->hasFocus());
    QCOMPARE(g.edit(edit)->selectedText(), g.edit(edit)->text());
    // Mended, "Previous" ends the dialog.
    if (alsoEmpty) g.type(alsoEmpty, "5");
    // The other edit is mended first, or the second Previous would stop at it. "50" is then
    // accepted by every edit listed here.
    g.type(edit, "50");
    g.prompter.Clear();
    QTest::mouseClick(g.control<QAbstractButton>(IDOK), Qt::LeftButton);
    QVERIFY(g.prompter.Messages().empty());
    QCOMPARE(g.dlg->result(), int(QDialog::Accepted));
}

// QTEST_MAIN creates the application object and runs every slot. The moc include supplies the
// Q_OBJECT code for a class declared in this .cpp file.
QTEST_MAIN(TestPresetsDlg)
#include "presets_dlg_test.moc"
