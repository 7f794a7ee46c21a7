// The string table, the main dialog template and the widgets built from it.
#include "platform/controls.h"
#include "platform/dialog_units.h"
#include "platform/slope_combo.h"
#include "platform/strings.h"
#include "platform/up_down.h"
#include "resources/dialog_template.h"
#include "resources/presets_ids.h"
#include "resources/resource_ids.h"
#include "resources/string_table.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QtTest>

#include <algorithm>

// QtTest runs each private slot below as one test; a slot with a _data twin runs once for every
// row that twin adds, with the row's name shown on failure.
class TestResources : public QObject {
    Q_OBJECT
private slots:
    void stringTableTexts_data();
    void stringTableTexts();
    void stringTableHasNoHoles();
    void dialogUnitsGiveTheGraphSizes();
    void everyNamedControlIsBuiltOnceWithItsId();
    void everyEditedFieldHasItsControlsInBothDialogs();
    void mainWindowControlsAsLaidOut();
    void hiddenControlsAreCreatedHidden();
    void upDownsSitAtTheRightEdgeOfTheirEdit();
    void menuHasEveryCommand();
    void everyMenuLetterIsItsMenusOwn();
    void addedMenusGoBeforeHelp();
    void fillSlopeCombo_data();
    void fillSlopeCombo();
    void selectSlope_data();
    void selectSlope();
};

// Each row pairs a string id with the exact text LoadString must return. The leading blanks of 102
// and 103 belong to the text. Id 99 checks that an id missing from the table yields an empty
// string rather than an error.
void TestResources::stringTableTexts_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");
    QTest::newRow("about") << 101 << "&About Korrivan...";
    QTest::newRow("save prompt keeps its blanks") << 102 << "                Save Settings?";
    QTest::newRow("file title connected") << 103 << " - Korrivan QS VIZO (Connected)";
    QTest::newRow("12V trigger") << 107 << "12V Trigger";
    QTest::newRow("slope 36") << 113 << "36 dB/Oct";
    QTest::newRow("games") << 119 << "5 - Games";
    QTest::newRow("syncing") << 132 << "Syncing";
    QTest::newRow("unknown") << 142 << "Unknown";
    QTest::newRow("auto connect") << 143 << "Trying to auto connect ...";
    QTest::newRow("restore prompt") << 150 << "Are you sure you want to restore Factory Defaults?";
    QTest::newRow("self eq") << 151 << "Self EQ";
    QTest::newRow("failed") << 152 << "Connection Failed!";
    QTest::newRow("night mode") << 1153 << "Night Mode %";
    QTest::newRow("missing id gives empty") << 99 << "";
}

void TestResources::stringTableTexts()
{
    QFETCH(int, id);
    QFETCH(QString, text);
    // The QString comparison is exact, so a trimmed or re-spaced text fails.
    QCOMPARE(LoadString(id), text);
}

// The range is inclusive, 52 ids in all, and the message names the first empty one.
void TestResources::stringTableHasNoHoles()
{
    // The device status texts are looked up by code; a gap would show empty.
    for (int id = 101; id <= 152; ++id) QVERIFY2(!LoadString(id).isEmpty(), qPrintable(QString::number(id)));
}

// DluToPixels turns a template rectangle in dialog units into a pixel rectangle. The expected
// point implies 1.5 pixels per horizontal unit and 1.625 per vertical unit: 30 × 1.5 = 45 and 192
// × 1.625 = 312. A 386-unit width then gives 579 pixels.
void TestResources::dialogUnitsGiveTheGraphSizes()
{
    const DialogTemplate& t = MainDialogTemplate();
    const ControlTemplate* graph = FindControlTemplate(t, IDC_GRAPH);
    const ControlTemplate* plot = FindControlTemplate(t, IDC_PLOT);
    QVERIFY(graph && plot);
    QCOMPARE(DluToPixels(graph->x, graph->y, graph->w, graph->h).size(), QSize(579, 263));
    QCOMPARE(DluToPixels(plot->x, plot->y, plot->w, plot->h).size(), QSize(579, 214));
    QCOMPARE(DluToPixels(30, 192, 1, 1).topLeft(), QPoint(45, 312));
}

void TestResources::everyNamedControlIsBuiltOnceWithItsId()
{
    QWidget client;
    // BuildControls returns the client size it lays out. The rest of the test relies on each
    // widget's object name being the decimal text of its id.
    QCOMPARE(BuildControls(&client, MainDialogTemplate()), QSize(873, 658));
    QSet<int> ids;
    for (const ControlTemplate& c : MainDialogTemplate().controls) {
        // IDC_STATIC controls are exempt from the uniqueness and lookup checks, so any number of
        // them may share that id.
        if (c.id == IDC_STATIC) continue;
        QVERIFY2(!ids.contains(c.id), qPrintable(QString("duplicate %1").arg(c.id)));
        ids.insert(c.id);
        // findChildren searches recursively by default, so controls placed inside a group box are
        // found too. Exactly one match is required.
        const auto found = client.findChildren<QWidget*>(QString::number(c.id));
        QCOMPARE(found.size(), 1);
        QCOMPARE(ControlId(found.first()), c.id);
    }
    // Every id of the window's table.
    for (int id : {1,    2,    1187, 1022, 1023, 1000, 1001, 1003, 1020, 1021, 1040, 1002, 1004, 1185, 1186, 1188,
                   1189, 1182, 1184, 1038, 1034, 1031, 1035, 1032, 1036, 1033, 1137, 1178, 1179, 1180, 1041, 1156,
                   1164, 1165, 1157, 1015, 1005, 1006, 1158, 1007, 1159, 1008, 1009, 1160, 1010, 1161, 1011, 1012,
                   1162, 1114, 1163, 1120, 1016, 1017, 1135, 1013, 1014, 1134, 1130, 1039, 1136})
        QVERIFY2(ids.contains(id), qPrintable(QString::number(id)));
    // The EQ number combo accepts typed text, while the preset combo only offers its list.
    QVERIFY(FindControl<QComboBox>(&client, IDC_EQ_NUMBER)->isEditable());
    QVERIFY(!FindControl<QComboBox>(&client, IDC_PRESET)->isEditable());
}

namespace {

// The kind of widget a field's main control is, by how it is edited.
bool IsControlFor(FieldEdit edit, QWidget* w)
{
    // Integer, LowPass and Level fields are typed into a line edit. Slope and AutoOn pick from a
    // combo, and Invert toggles a push button. Every other kind, such as None or EqBand, has no
    // main control here and fails the check.
    switch (edit) {
    case FieldEdit::Integer:
    case FieldEdit::LowPass:
    case FieldEdit::Level: return qobject_cast<QLineEdit*>(w) != nullptr;
    case FieldEdit::Slope:
    case FieldEdit::AutoOn: return qobject_cast<QComboBox*>(w) != nullptr;
    case FieldEdit::Invert: return qobject_cast<QPushButton*>(w) != nullptr;
    default: return false;
    }
}

bool HasSpin(FieldEdit edit)
{
    // Only the typed kinds get an up-down. Both dialogs are checked against this, so an up-down
    // beside a combo fails, and so does an edit without one.
    return edit == FieldEdit::Integer || edit == FieldEdit::LowPass || edit == FieldEdit::Level;
}

}  // namespace

void TestResources::everyEditedFieldHasItsControlsInBothDialogs()
{
    // A field the table says the window or the grid edits reaches its
    // controls through the dialogs' rows; a row for a field nobody edits,
    // or with controls of the wrong kind, is a mistake too.
    QWidget main, grid;
    // The two dialogs are built into separate parents, so an id used by both cannot make a lookup
    // find the wrong widget.
    BuildControls(&main, MainDialogTemplate());
    BuildControls(&grid, PresetsDialogTemplate());
    for (const FieldInfo& f : kSettingsFields) {
        // f.name is taken as data plus size, so the conversion uses its length and does not rely
        // on a terminator.
        const QString name = QString::fromUtf8(f.name.data(), qsizetype(f.name.size()));
        // Only column-scoped fields edited by something other than None or EqBand belong in the
        // main window. Device-scoped fields must have no main row.
        const bool inWindow = f.scope == FieldScope::Column && f.edit != FieldEdit::None && f.edit != FieldEdit::EqBand;
        const FieldControls* mainRow = MainFieldControls(f.field);
        // Comparing the two bools demands a row exactly when the field is in the window, catching
        // both a missing row and a spare one.
        QVERIFY2((mainRow != nullptr) == inWindow, qPrintable(name));
        if (mainRow) {
            QVERIFY2(IsControlFor(f.edit, FindControl<QWidget>(&main, mainRow->control)), qPrintable(name));
            // A spin id of 0 means no up-down. It must be non-zero exactly for the typed kinds.
            QCOMPARE(mainRow->spin != 0, HasSpin(f.edit));
            if (mainRow->spin) QVERIFY2(FindControl<UpDown>(&main, mainRow->spin), qPrintable(name));
            QVERIFY2(qobject_cast<QLabel*>(FindControl<QWidget>(&main, mainRow->label)), qPrintable(name));
        }
        const PresetsIds::GridFieldControls* gridRow = PresetsIds::GridControls(f.field);
        // f.grid says whether the grid edits the field, and a grid row must exist exactly then.
        QVERIFY2((gridRow != nullptr) == f.grid, qPrintable(name));
        if (!gridRow) continue;
        QVERIFY2(qobject_cast<QLabel*>(FindControl<QWidget>(&grid, gridRow->label)), qPrintable(name));
        // A device-scoped field has one set of controls, in column 0. A column-scoped field has
        // one per column.
        const int columns = f.scope == FieldScope::Device ? 1 : kColumnCount;
        for (int c = 0; c < kColumnCount; ++c) {
            const QString where = name + QStringLiteral(" column %1").arg(c);
            // Columns past the field's count must hold 0 for both control and spin, so a stray id
            // in an unused column fails.
            if (c >= columns) {
                QVERIFY2(gridRow->controls[c] == 0 && gridRow->spins[c] == 0, qPrintable(where));
                continue;
            }
            QVERIFY2(IsControlFor(f.edit, FindControl<QWidget>(&grid, gridRow->controls[c])), qPrintable(where));
            QCOMPARE(gridRow->spins[c] != 0, HasSpin(f.edit));
            if (gridRow->spins[c]) QVERIFY2(FindControl<UpDown>(&grid, gridRow->spins[c]), qPrintable(where));
        }
    }
}

void TestResources::mainWindowControlsAsLaidOut()
{
    // The window's table: kind, initial text, rectangle in dialog units
    // (-1 where the layout leaves it open) and whether it starts hidden.
    using K = ControlKind;
    // Each row is a control as the layout fixes it. A field of -1 is not checked, and a null text
    // is not compared.
    const struct {
        int id;
        ControlKind kind;
        const char* text;  // nullptr: not fixed by the layout
        int x, y, w, h;
        bool hidden;
    } rows[] = {
        {1, K::PushButton, "OK", 180, 380, 50, 16, true},
        {2, K::PushButton, "Cancel", 234, 380, 50, 16, true},
        {1187, K::PushButton, "&Help", 12, 387, 50, 14, true},
        {1022, K::StaticFrame, nullptr, 30, 14, 386, 162, false},
        {1023, K::StaticFrame, nullptr, 30, 192, 386, 132, false},
        {1000, K::PushButton, "Next ...", 520, 10, 50, 14, false},
        {1001, K::PushButton, "Connect", 60, 380, 50, 14, true},
        {1003, K::PushButton, "Get ", 115, 380, 50, 14, true},
        {1020, K::Static, "Model :", 36, 6, 132, 8, false},
        {1021, K::Static, "Serial :", 270, 6, 138, 8, false},
        {1040, K::Static, "Signal =-100 dB", 174, 0, 66, 8, true},
        {1002, K::PushButton, "Start", 498, 310, 67, 14, false},
        {1004, K::PushButton, "Save to QS+", 498, 372, 67, 14, false},
        {1185, K::PushButton, "Save and Exit", 498, 328, 67, 14, false},
        {1186, K::PushButton, "Exit without Saving", 498, 345, 67, 14, false},
        {1188, K::PushButton, "Mute", 336, 358, 48, 12, false},
        {1189, K::PushButton, "Save To File", 426, 372, 67, 14, false},
        {1182, K::PushButton, "Valid Data", 465, 10, 50, 14, true},
        {1184, K::Static, "None", 480, 390, 96, 12, false},
        {1038, K::ComboDropDown, nullptr, 66, 340, 48, 48, false},
        {1034, K::Edit, nullptr, 134, 340, 40, 14, false},
        {1035, K::Edit, nullptr, 205, 340, 40, 14, false},
        {1036, K::Edit, nullptr, 276, 340, 40, 14, false},
        {1137, K::PushButton, "Reset", 336, 340, 48, 12, false},
        {1178, K::Radio, "Manual", 441, 315, -1, -1, false},
        {1179, K::Radio, "Auto", 441, 329, -1, -1, false},
        {1180, K::Radio, "Self", 441, 344, -1, -1, false},
        {1041, K::ComboDropList, nullptr, 516, 34, 53, 44, false},
        {1156, K::Static, "Preset", 440, -1, -1, -1, false},
        {1164, K::Edit, nullptr, 516, 58, 53, 12, false},
        {1015, K::Slider, nullptr, 286, 380, 18, 12, true},
        {1005, K::Edit, nullptr, 516, 82, 53, 12, false},
        {1007, K::ComboDropList, nullptr, 516, 106, 53, 44, false},
        {1008, K::Edit, nullptr, 520, 130, 49, 12, false},
        {1010, K::ComboDropList, nullptr, 516, 154, 53, 45, false},
        {1011, K::Edit, nullptr, 516, 178, 53, 12, false},
        {1114, K::Static, "+", 523, 205, 12, 12, false},
        {1120, K::PushButton, "Invert", 538, 201, 30, 14, false},
        {1016, K::Edit, nullptr, 516, 226, 53, 12, false},
        {1013, K::Edit, nullptr, 516, 250, 53, 12, false},
        {1130, K::Edit, nullptr, 516, 274, 53, 12, false},
    };
    QWidget client;
    BuildControls(&client, MainDialogTemplate());
    for (const auto& r : rows) {
        const QString id = QString::number(r.id);
        // The template is checked first, then the built widget's position.
        const ControlTemplate* t = FindControlTemplate(MainDialogTemplate(), r.id);
        QVERIFY2(t, qPrintable(id));
        QVERIFY2(t->kind == r.kind, qPrintable(id));
        if (r.text) QCOMPARE(QString(t->text), QString(r.text));
        const int expected[] = {r.x, r.y, r.w, r.h};
        const int actual[] = {t->x, t->y, t->w, t->h};
        const char* names[] = {"x", "y", "w", "h"};
        // The four rectangle fields are compared one by one and skipped when negative. The radios,
        // for example, fix only x and y, and the Preset label 1156 fixes only x = 440. The message
        // names the field and both values.
        for (int i = 0; i < 4; ++i)
            if (expected[i] >= 0)
                QVERIFY2(actual[i] == expected[i],
                         qPrintable(QString("%1 %2: %3, want %4").arg(id, names[i]).arg(actual[i]).arg(expected[i])));
        QCOMPARE(t->hidden(), r.hidden);
        // The widget stands where its rectangle says, in the client also
        // when a group box holds it.
        QCOMPARE(FindControl<QWidget>(&client, r.id)->mapTo(&client, QPoint(0, 0)),
                 DluToPixels(t->x, t->y, 0, 0).topLeft());
    }
    // The EQ mode radios are the children of the group box that frames and
    // names them; nothing else is.
    auto* group = FindControl<QWidget>(&client, IDC_EQ_MODE_MANUAL)->parentWidget();
    QVERIFY(qobject_cast<QGroupBox*>(group));
    QCOMPARE(qobject_cast<QGroupBox*>(group)->title(), QString("EQ "));
    QCOMPARE(group->parentWidget(), &client);
    QList<int> framed;
    // Only direct children are collected. The list comparison also fixes the radios' order:
    // manual, auto, self.
    for (QWidget* w : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) framed << ControlId(w);
    QCOMPARE(framed, (QList<int>{IDC_EQ_MODE_MANUAL, IDC_EQ_MODE_AUTO, IDC_EQ_MODE_SELF}));
    // The style bits are checked on the template only: kSorted on the EQ number combo and
    // kGroupStart on the first radio.
    QVERIFY(FindControlTemplate(MainDialogTemplate(), IDC_EQ_NUMBER)->style & kSorted);
    QVERIFY(FindControlTemplate(MainDialogTemplate(), IDC_EQ_MODE_MANUAL)->style & kGroupStart);
    // Each edit is followed by its up-down.
    const struct {
        int edit, spin;
    } buddies[] = {{1034, 1031}, {1035, 1032}, {1036, 1033}, {1164, 1165}, {1005, 1006},
                   {1008, 1009}, {1011, 1012}, {1016, 1017}, {1013, 1014}, {1130, 1039}};
    const auto controls = MainDialogTemplate().controls;
    for (auto b : buddies) {
        // find_if locates the edit; the entry after it must be the matching UpDown.
        const auto edit = std::find_if(controls.begin(), controls.end(), [&](auto& c) { return c.id == b.edit; });
        QVERIFY(edit + 1 != controls.end());
        QCOMPARE((edit + 1)->id, b.spin);
        QVERIFY((edit + 1)->kind == K::UpDown);
    }
    // The labels of the settings stand at x = 440.
    for (int label : {1156, 1157, 1158, 1159, 1160, 1161, 1162, 1163, 1134, 1135, 1136}) {
        const ControlTemplate* t = FindControlTemplate(MainDialogTemplate(), label);
        QVERIFY2(t && t->kind == K::Static && t->x == 440, qPrintable(QString::number(label)));
    }
}

void TestResources::hiddenControlsAreCreatedHidden()
{
    QWidget client;
    BuildControls(&client, MainDialogTemplate());
    // isVisible is true only once the widget and all its ancestors are shown. The client is shown
    // and exposed first, so a control still reported invisible was created hidden.
    client.show();
    QVERIFY(QTest::qWaitForWindowExposed(&client));
    // These ids are the rows marked hidden in the layout table. The second list holds controls
    // that must appear.
    for (int id : {1, 2, 1187, 1001, 1003, 1040, 1182, 1015})
        QVERIFY2(!FindControl<QWidget>(&client, id)->isVisible(), qPrintable(QString::number(id)));
    for (int id : {1000, 1002, 1004, 1184, 1022, 1023, 1164, 1165, 1130})
        QVERIFY2(FindControl<QWidget>(&client, id)->isVisible(), qPrintable(QString::number(id)));
}

void TestResources::upDownsSitAtTheRightEdgeOfTheirEdit()
{
    QWidget client;
    BuildControls(&client, MainDialogTemplate());
    const struct {
        int edit, spin;
    } pairs[] = {{1034, 1031}, {1035, 1032}, {1036, 1033}, {1164, 1165}, {1005, 1006},
                 {1008, 1009}, {1011, 1012}, {1016, 1017}, {1013, 1014}, {1130, 1039}};
    for (auto p : pairs) {
        auto* edit = FindControl<QLineEdit>(&client, p.edit);
        auto* spin = FindControl<UpDown>(&client, p.spin);
        QVERIFY(edit && spin);
        // Buddy must return the edit the up-down is attached to.
        QCOMPARE(spin->Buddy(), edit);
        // QRect::right is left + width - 1, so adding 1 makes the up-down start on the first pixel
        // after the edit, with no gap or overlap.
        QCOMPARE(spin->geometry().left(), edit->geometry().right() + 1);
        QCOMPARE(spin->geometry().top(), edit->geometry().top());
        // Together they fill the edit's rectangle of the template.
        const ControlTemplate* t = FindControlTemplate(MainDialogTemplate(), p.edit);
        // The edit is narrowed by the up-down's width: from the edit's left to the up-down's right
        // end spans the template width converted by DluToPixelsX.
        QCOMPARE(spin->geometry().right() + 1 - edit->geometry().left(), DluToPixelsX(t->w));
    }
}

void TestResources::menuHasEveryCommand()
{
    QWidget window;
    QMenuBar bar(&window);
    BuildMenuBar(&bar, MainMenuTemplate());
    // Each command has its id, its text with the '&' that marks the underlined letter, and its key
    // sequence. An empty string means no shortcut.
    const struct {
        int id;
        const char* text;
        const char* keys;
    } items[] = {
        {57601, "&Open...", "Ctrl+O"},
        {57603, "&Save", "Ctrl+S"},
        {32778, "Save &As...", "Ctrl+Shift+S"},
        {32818, "&Restore Unit Backup...", ""},
        {32780, "E&xit", "Ctrl+Q"},
        {32779, "&Reconnect", ""},
        {32782, "&Save to QS+", ""},
        {32783, "Restore &Defaults", ""},
        {32773, "&About", ""},
    };
    // The texts as they read, each with its underlined letter ('&').
    for (auto item : items) {
        // Actions are looked up through the window that owns the bar.
        QAction* action = FindAction(&window, item.id);
        QVERIFY2(action, item.text);
        QCOMPARE(action->text(), QString(item.text));
        // QKeySequence of an empty string is empty, so rows with "" demand that the action has no
        // shortcut.
        QCOMPARE(action->shortcut(), QKeySequence(QString(item.keys)));
    }
    QStringList titles;
    for (QAction* a : bar.actions()) titles << a->text();
    // The bar's top-level actions carry the menu titles, compared in bar order.
    QCOMPARE(titles, QStringList({"&File", "Q&Splus", "&Help"}));
}

void TestResources::everyMenuLetterIsItsMenusOwn()
{
    // The menus of the bar as the window has them, and their items: each
    // text with one underlined letter, no two alike among its neighbours.
    const auto letter = [](const char* text) {
        const QString t = QString::fromUtf8(text);
        const qsizetype at = t.indexOf(QLatin1Char('&'));
        return at >= 0 && at + 1 < t.size() && t.count(QLatin1Char('&')) == 1 ? t[at + 1].toLower() : QChar();
    };
    // Titles are checked for uniqueness across all three parts, since they share one bar. Item
    // letters only need to differ within their own menu, so that set is rebuilt per menu.
    QList<std::span<const MenuTemplate>> parts = {MainMenuTemplate(), EditMenuTemplate(), AddedMenuTemplate()};
    QSet<QChar> bar;
    int menus = 0;
    for (const auto& part : parts) {
        for (const MenuTemplate& m : part) {
            ++menus;
            const QChar title = letter(m.title);
            QVERIFY2(!title.isNull(), m.title);
            QVERIFY2(!bar.contains(title), m.title);
            bar.insert(title);
            QSet<QChar> items;
            for (const MenuItemTemplate& item : m.items) {
                // Entries without text have no letter to check.
                if (!item.text) continue;
                const QChar l = letter(item.text);
                QVERIFY2(!l.isNull(), item.text);
                QVERIFY2(!items.contains(l), item.text);
                items.insert(l);
            }
        }
    }
    // The three parts together hold 6 menus.
    QCOMPARE(menus, 6);
}

void TestResources::addedMenusGoBeforeHelp()
{
    QWidget window;
    QMenuBar bar(&window);
    BuildMenuBar(&bar, MainMenuTemplate());
    // The third argument is the bar's last action, the Help menu, so the added menus are inserted
    // before it rather than after.
    BuildMenuBar(&bar, AddedMenuTemplate(), bar.actions().last());
    QStringList titles;
    for (QAction* a : bar.actions()) titles << a->text();
    QCOMPARE(titles, QStringList({"&File", "Q&Splus", "E&Q", "&View", "&Help"}));
    const struct {
        int id;
        const char* text;
        bool checkable;
    } items[] = {
        {32816, "&Fit to Target...", false}, {32817, "&Predicted Response", true}, {32782, "&Save to QS+", false}};
    for (auto item : items) {
        QAction* action = FindAction(&window, item.id);
        QVERIFY2(action, item.text);
        QCOMPARE(action->text(), QString(item.text));
        QCOMPARE(action->isCheckable(), item.checkable);
        QVERIFY(!action->isChecked());
    }
}

void TestResources::fillSlopeCombo_data()
{
    // A low-pass combo gets 6 entries and a subsonic one 4. The code selects an entry, e.g.
    // low-pass 3 gives index 2. Out-of-range codes differ: low-pass 9 falls back to index 0, while
    // subsonic 5 leaves no selection (-1).
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("subsonic");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("selected");
    QTest::newRow("low-pass 18") << 3 << false << 6 << 2;
    QTest::newRow("low-pass 36") << 6 << false << 6 << 5;
    QTest::newRow("low-pass out of range selects the first") << 9 << false << 6 << 0;
    QTest::newRow("subsonic 24") << 4 << true << 4 << 3;
    QTest::newRow("subsonic 30 leaves no selection") << 5 << true << 4 << -1;
    QTest::newRow("subsonic 0 selects the first") << 0 << true << 4 << 0;
}

void TestResources::fillSlopeCombo()
{
    QFETCH(int, code);
    QFETCH(bool, subsonic);
    QFETCH(int, count);
    QFETCH(int, selected);
    QComboBox combo;
    FillSlopeCombo(&combo, code, subsonic);
    QCOMPARE(combo.count(), count);
    QCOMPARE(combo.currentIndex(), selected);
    for (int i = 0; i < count; ++i) {
        // Item i carries the data i and shows string 108 + i, so index 5 is id 113, "36 dB/Oct". A
        // subsonic combo shows the first four of these texts.
        QCOMPARE(combo.itemData(i).toInt(), i);
        QCOMPARE(combo.itemText(i), LoadString(108 + i));
    }
}

void TestResources::selectSlope_data()
{
    // Unlike filling, selecting an unknown code never falls back to the first entry: low-pass 0
    // and 7, subsonic 5 and negative codes all give -1.
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("subsonic");
    QTest::addColumn<int>("selected");
    QTest::newRow("low-pass 6") << 1 << false << 0;
    QTest::newRow("low-pass 36") << 6 << false << 5;
    QTest::newRow("low-pass 0 leaves no selection") << 0 << false << -1;
    QTest::newRow("low-pass 7 leaves no selection") << 7 << false << -1;
    QTest::newRow("subsonic 24") << 4 << true << 3;
    QTest::newRow("subsonic 30 leaves no selection") << 5 << true << -1;
    QTest::newRow("negative leaves no selection") << -3 << true << -1;
}

void TestResources::selectSlope()
{
    QFETCH(int, code);
    QFETCH(bool, subsonic);
    QFETCH(int, selected);
    QComboBox combo;
    // The combo is filled with code 2 first, so a selection already exists. The -1 rows show that
    // SelectSlope clears it rather than keeping it.
    FillSlopeCombo(&combo, 2, subsonic);
    SelectSlope(&combo, code);
    QCOMPARE(combo.currentIndex(), selected);
}

// QTEST_MAIN supplies main. The .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestResources)
#include "resources_test.moc"
