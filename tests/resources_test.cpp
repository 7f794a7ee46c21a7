// The string table, the main dialog template and the widgets built from it.
#include "platform/controls.h"
#include "platform/dialog_units.h"
#include "platform/slope_combo.h"
#include "platform/strings.h"
#include "platform/up_down.h"
#include "resources/resource_ids.h"
#include "resources/string_table.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QSet>
#include <QtTest>

// QtTest runs each private slot as one test; a slot with a _data twin runs once per row.
class TestResources : public QObject {
    Q_OBJECT
private slots:
    void stringTableTexts_data();
    void stringTableTexts();
    void stringTableHasNoHoles();
    void dialogUnitsGiveTheGraphSizes();
    void everyNamedControlIsBuiltOnceWithItsId();
    void hiddenControlsAreCreatedHidden();
    void upDownsSitAtTheRightEdgeOfTheirEdit();
    void menuHasEveryCommand();
    void fillSlopeCombo_data();
    void fillSlopeCombo();
};

// Rows pair an id with its exact text, including leading blanks. Id 99 must give an empty string.
void TestResources::stringTableTexts_data() {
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

void TestResources::stringTableTexts() {
    QFETCH(int, id);
    QFETCH(QString, text);
    QCOMPARE(LoadString(id), text);
}

void TestResources::stringTableHasNoHoles() {
    // The device status texts are looked up by code; a gap would show empty.
    for (int id = 101; id <= 152; ++id) QVERIFY2(!LoadString(id).isEmpty(), qPrintable(QString::number(id)));
}

// The expected point implies 1.5 pixels per horizontal dialog unit and 1.625 per vertical one: 30
// → 45 and 192 → 312.
void TestResources::dialogUnitsGiveTheGraphSizes() {
    const DialogTemplate& t = MainDialogTemplate();
    const ControlTemplate* graph = FindControlTemplate(t, IDC_GRAPH);
    const ControlTemplate* plot = FindControlTemplate(t, IDC_PLOT);
    QVERIFY(graph && plot);
    QCOMPARE(DluToPixels(graph->x, graph->y, graph->w, graph->h).size(), QSize(579, 263));
    QCOMPARE(DluToPixels(plot->x, plot->y, plot->w, plot->h).size(), QSize(579, 214));
    QCOMPARE(DluToPixels(30, 192, 1, 1).topLeft(), QPoint(45, 312));
}

void TestResources::everyNamedControlIsBuiltOnceWithItsId() {
    QWidget client;
    QCOMPARE(BuildControls(&client, MainDialogTemplate()), QSize(873, 658));
    QSet<int> ids;
    for (const ControlTemplate& c : MainDialogTemplate().controls) {
        // IDC_STATIC controls may share their id and are not checked.
        if (c.id == IDC_STATIC) continue;
        QVERIFY2(!ids.contains(c.id), qPrintable(QString("duplicate %1").arg(c.id)));
        ids.insert(c.id);
        // Each widget is named by its decimal id, and the recursive findChildren must find exactly
        // one.
        const auto found = client.findChildren<QWidget*>(QString::number(c.id));
        QCOMPARE(found.size(), 1);
        QCOMPARE(ControlId(found.first()), c.id);
    }
    // Every id of the window's table.
    for (int id : {1, 2, 1187, 1022, 1023, 1000, 1001, 1003, 1020, 1021, 1040, 1002, 1004, 1185, 1186, 1188,
                   1189, 1182, 1184, 1038, 1034, 1031, 1035, 1032, 1036, 1033, 1137, 1178, 1179, 1180, 1041,
                   1156, 1164, 1165, 1157, 1015, 1005, 1006, 1158, 1007, 1159, 1008, 1009, 1160, 1010, 1161,
                   1011, 1012, 1162, 1114, 1163, 1120, 1016, 1017, 1135, 1013, 1014, 1134, 1130, 1039, 1136})
        QVERIFY2(ids.contains(id), qPrintable(QString::number(id)));
    QVERIFY(FindControl<QComboBox>(&client, IDC_EQ_NUMBER)->isEditable());
    QVERIFY(!FindControl<QComboBox>(&client, IDC_PRESET)->isEditable());
}

void TestResources::hiddenControlsAreCreatedHidden() {
    QWidget client;
    BuildControls(&client, MainDialogTemplate());
    // isVisible needs every ancestor shown, so the client is shown and exposed before the checks.
    client.show();
    QVERIFY(QTest::qWaitForWindowExposed(&client));
    for (int id : {1, 2, 1187, 1001, 1003, 1040, 1182, 1015})
        QVERIFY2(!FindControl<QWidget>(&client, id)->isVisible(), qPrintable(QString::number(id)));
    for (int id : {1000, 1002, 1004, 1184, 1022, 1023, 1164, 1165, 1130})
        QVERIFY2(FindControl<QWidget>(&client, id)->isVisible(), qPrintable(QString::number(id)));
}

void TestResources::upDownsSitAtTheRightEdgeOfTheirEdit() {
    QWidget client;
    BuildControls(&client, MainDialogTemplate());
    const struct { int edit, spin; } pairs[] = {{1034, 1031}, {1035, 1032}, {1036, 1033}, {1164, 1165},
                                                {1005, 1006}, {1008, 1009}, {1011, 1012}, {1016, 1017},
                                                {1013, 1014}, {1130, 1039}};
    for (auto p : pairs) {
        auto* edit = FindControl<QLineEdit>(&client, p.edit);
        auto* spin = FindControl<UpDown>(&client, p.spin);
        QVERIFY(edit && spin);
        QCOMPARE(spin->Buddy(), edit);
        // QRect::right is left + width - 1, so the up-down begins on the pixel right after the
        // edit.
        QCOMPARE(spin->geometry().left(), edit->geometry().right() + 1);
        QCOMPARE(spin->geometry().top(), edit->geometry().top());
        // Together they fill the edit's rectangle of the template.
        const ControlTemplate* t = FindControlTemplate(MainDialogTemplate(), p.edit);
        // The edit is narrowed by the up-down's width, so together they span the template width
        // converted by DluToPixelsX.
        QCOMPARE(spin->geometry().right() + 1 - edit->geometry().left(), DluToPixelsX(t->w));
    }
}

void TestResources::menuHasEveryCommand() {
    QWidget window;
    QMenuBar bar(&window);
    BuildMenuBar(&bar, MainMenuTemplate());
    // The texts are compared exactly, so they must carry no '&' marks.
    const struct { int id; const char* text; } items[] = {
        {57601, "Open..."}, {57603, "Save"}, {32778, "Save As..."}, {32780, "Exit"},
        {32779, "Reconnect"}, {32782, "Save to QS+"}, {32783, "Restore Defaults"}, {32773, "About"}};
    for (auto item : items) {
        QAction* action = FindAction(&window, item.id);
        QVERIFY2(action, item.text);
        QCOMPARE(action->text(), QString(item.text));
    }
    QStringList titles;
    for (QAction* a : bar.actions()) titles << a->text();
    // The bar's top-level actions hold the menu titles, compared in bar order.
    QCOMPARE(titles, QStringList({"File", "QSplus", "Help"}));
}

void TestResources::fillSlopeCombo_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("subsonic");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("selected");
    QTest::newRow("low-pass 18") << 3 << false << 6 << 2;
    QTest::newRow("low-pass 36") << 6 << false << 6 << 5;
    // An out-of-range low-pass code selects index 0, while subsonic 5 leaves the combo with no
    // selection.
    QTest::newRow("low-pass out of range selects the first") << 9 << false << 6 << 0;
    QTest::newRow("subsonic 24") << 4 << true << 4 << 3;
    QTest::newRow("subsonic 30 leaves no selection") << 5 << true << 4 << -1;
    QTest::newRow("subsonic 0 selects the first") << 0 << true << 4 << 0;
}

void TestResources::fillSlopeCombo() {
    QFETCH(int, code);
    QFETCH(bool, subsonic);
    QFETCH(int, count);
    QFETCH(int, selected);
    QComboBox combo;
    FillSlopeCombo(&combo, code, subsonic);
    QCOMPARE(combo.count(), count);
    QCOMPARE(combo.currentIndex(), selected);
    for (int i = 0; i < count; ++i) {
        // Item i carries the data i and shows string 108 + i.
        QCOMPARE(combo.itemData(i).toInt(), i);
        QCOMPARE(combo.itemText(i), LoadString(108 + i));
    }
}

// The .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestResources)
#include "resources_test.moc"
