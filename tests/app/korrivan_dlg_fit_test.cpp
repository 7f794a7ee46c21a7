// The main window's predicted response and "EQ > Fit to Target...": the
// added menus, when fitting is offered, and fitted bands reaching the
// virtual subwoofer through "Save to QS+".
#include "support/window_on_unit.h"

#include "app/fit_dlg.h"
#include "model/preset_file.h"
#include "plot/graph.h"
#include "plot/plot_filter.h"
#include "resources/resource_ids.h"
#include "sim/room_model.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace {

// Counts the paints of a widget.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

QAction* Command(Window& w, int id) { return FindAction(w.dlg.get(), id); }

bool Measured(Window& w)
{
    const auto r = w.dlg->MeasuredResponse();
    return std::any_of(r.begin() + 20, r.begin() + 450, [](float v) { return v > -100.0f; });
}

// Opens the fit dialog from the menu and presses Apply; returns the bands
// the dialog showed.
EqSet FitFromTheMenu(Window& w)
{
    EqSet fitted{};
    bool seen = false;
    AnswerModal([&] { Command(w, ID_EQ_FIT_TO_TARGET)->trigger(); },
                [&](QWidget* modal) {
                    auto* dialog = qobject_cast<CFitDlg*>(modal);
                    if (!dialog || seen) return;
                    seen = true;
                    if (dialog->HasResult()) fitted = dialog->Result().eq;
                    FindControl<QPushButton>(dialog, IDOK)->click();
                });
    if (!seen) qWarning("the fit dialog did not open");
    return fitted;
}

bool ImageHas(const QImage& image, const QColor& colour)
{
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y) == colour) return true;
    return false;
}

// A preset file with a measured response: a flat -12 dB with a +6 dB peak
// at 50 Hz, lowered by `down` dB.
QString WriteMeasurement(const QTemporaryDir& dir, const char* name, float down)
{
    PresetResponse response{};
    response.fill(-100.0f);
    const auto table = MeasuredFrequencyTable();
    for (int j = 0; j < kMeasuredShownCount; ++j) {
        const double x = std::log2(table[j] / 50.0);
        response[kMeasuredFirstShown + j] = static_cast<float>(-12.0 - down + 6.0 * std::exp(-8.0 * x * x));
    }
    const QString path = dir.filePath(name);
    QFile f(path);
    const std::string text = FormatPresetFile(DeviceSettings{}, response);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.data(), qint64(text.size())) != qint64(text.size()))
        qFatal("cannot write %s", name);
    return path;
}
}  // namespace

class TestKorrivanDlgFit : public QObject {
    Q_OBJECT
private slots:
    void addedMenusKeepTheOriginalOnes();
    void predictedResponseIsOffAtStartAndToggles();
    void predictedResponseFollowsEveryEqEdit();
    void fitIsNotOfferedWithoutAMeasurement();
    void measuredResponseFitsAndReachesTheUnit();
    void fitIsNotOfferedDuringAnAutoRun();
    void compareColumnsDrawsTheChosenColumnsInTheEqPlot();
    void fitSeatsStayOnTheMeasuredResponseGraph();
};

void TestKorrivanDlgFit::addedMenusKeepTheOriginalOnes()
{
    Window w;
    auto* bar = w.dlg->findChild<QMenuBar*>();
    QVERIFY(bar);
    QStringList titles;
    for (QAction* a : bar->actions()) titles << a->text();
    QCOMPARE(titles, QStringList({"&File", "&Edit", "Q&Splus", "E&Q", "&View", "&Help"}));
    for (int id : {57601, 57603, 32778, 32780, 32779, 32782, 32783, 32773}) QVERIFY(Command(w, id));
    QCOMPARE(Command(w, ID_EQ_FIT_TO_TARGET)->text(), QString("&Fit to Target..."));
    QCOMPARE(Command(w, ID_VIEW_PREDICTED_RESPONSE)->text(), QString("&Predicted Response"));
}

void TestKorrivanDlgFit::predictedResponseIsOffAtStartAndToggles()
{
    Window w;
    QAction* view = Command(w, ID_VIEW_PREDICTED_RESPONSE);
    auto* graph = w.control<CGraph>(IDC_GRAPH);
    QVERIFY(view->isCheckable());
    QVERIFY(!view->isChecked());
    QVERIFY(!graph->ShowsPredicted());
    view->trigger();
    QVERIFY(view->isChecked());
    QVERIFY(graph->ShowsPredicted());
    view->trigger();
    QVERIFY(!graph->ShowsPredicted());
}

void TestKorrivanDlgFit::predictedResponseFollowsEveryEqEdit()
{
    Window w;
    auto* graph = w.control<CGraph>(IDC_GRAPH);
    Command(w, ID_VIEW_PREDICTED_RESPONSE)->trigger();
    PaintCounter counter;
    graph->installEventFilter(&counter);
    QTest::qWait(50);
    // A marker drag and a Q handle drag each repaint the graph too.
    const struct {
        float value, level;
        int mode;
    } edits[] = {{60.0f, 3.0f, kDragEditMove}, {2.5f, 0.0f, kDragEditQ}};
    for (const auto& e : edits) {
        counter.paints = 0;
        w.dlg->ApplyDragEdit(e.value, e.level, e.mode);
        QTRY_VERIFY(counter.paints > 0);
    }
    // The graph draws with the window's own EQ model.
    QCOMPARE(w.dlg->PredictionModel(), &w.dlg->FilterBank());
}

void TestKorrivanDlgFit::fitIsNotOfferedWithoutAMeasurement()
{
    Window w;
    QVERIFY(!Measured(w));
    QVERIFY(!w.dlg->CanFit());
    QVERIFY(!w.commandEnabled(ID_EQ_FIT_TO_TARGET));
    // Asked anyway, nothing opens and nothing changes.
    const DeviceSettings before = w.dlg->Settings();
    w.dlg->OnFitToTarget();
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(w.dlg->Settings() == before);
}

void TestKorrivanDlgFit::measuredResponseFitsAndReachesTheUnit()
{
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);

    // Measure the room in a Manual run; fitting is offered once a frame is in.
    QVERIFY(!w.commandEnabled(ID_EQ_FIT_TO_TARGET));
    w.click(IDC_START);
    QCOMPARE(w.dlg->LiveMode(), LiveMode::Manual);
    QTRY_VERIFY_WITH_TIMEOUT(Measured(w), 20000);
    QVERIFY(w.commandEnabled(ID_EQ_FIT_TO_TARGET));
    QTRY_VERIFY_WITH_TIMEOUT(!w.dlg->Waiting(), 5000);
    w.click(IDC_EXIT_WITHOUT_SAVING);
    QVERIFY(sim.WaitFor("#RS$", 20000));
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Trying to auto connect ..."), 10000);
    WaitConnectedAndIdle(w, sim, 2);
    QCOMPARE(w.dlg->LiveMode(), LiveMode::None);
    QVERIFY(Measured(w));
    QVERIFY(w.commandEnabled(ID_EQ_FIT_TO_TARGET));

    // Fit the Setup column and apply: the bands are the column's at once.
    const int column = w.dlg->CurrentColumn();
    const EqSet fitted = FitFromTheMenu(w);
    QVERIFY(std::any_of(fitted.level.begin(), fitted.level.end(), [](std::int16_t l) { return l != 0; }));
    QCOMPARE(w.dlg->Settings().eq[column], fitted);
    for (int b = 0; b < kBandCount; ++b) {
        QCOMPARE(w.dlg->BandValues().frequency[b], float(fitted.frequency[b]));
        QCOMPARE(w.dlg->BandValues().level[b], float(fitted.level[b] / 10.0));
    }
    QCOMPARE(w.dlg->SelectedBand(), 0);
    QCOMPARE(w.text(IDC_EQ_FREQ), QString::number(fitted.frequency[0]));

    // The fitted bands are the editor's working bands: a typed edit of band
    // 2 afterwards keeps the other seven as fitted.
    auto* levelEdit = w.control<QLineEdit>(IDC_EQ_LEVEL);
    auto* bandCombo = w.control<QComboBox>(IDC_EQ_NUMBER);
    bandCombo->setCurrentIndex(1);
    emit bandCombo->activated(1);
    levelEdit->setText(fitted.level[1] == -35 ? "-4.5" : "-3.5");
    EqSet expected = fitted;
    expected.level[1] = fitted.level[1] == -35 ? -45 : -35;
    QCOMPARE(w.dlg->Settings().eq[column], expected);

    // "Save to QS+" carries them to the unit, which keeps them: the block
    // on the wire holds them, and so does the unit's saved memory.
    sim.unit->ClearWireLog();
    w.click(IDC_SAVE_TO_DEVICE);
    QVERIFY(sim.WaitFor("#XS$", 20000));
    QVERIFY(sim.Find("#<") >= 0 && sim.Find("#<") < sim.Find("#XS$"));
    DeviceSettings written;
    QVERIFY(sim.WrittenBlock(written));
    QCOMPARE(written.eq[column], expected);
    const sim::EqBandValues saved = sim::ReadBands(sim.unit->Memory(sim::MemoryCopy::Saved), column);
    for (int b = 0; b < kBandCount; ++b) {
        QCOMPARE(saved[b].frequency, int(expected.frequency[b]));
        QCOMPARE(saved[b].q, int(expected.q[b]));
        QCOMPARE(saved[b].level, int(expected.level[b]));
    }
    QVERIFY(w.prompter.Messages().empty());
}

void TestKorrivanDlgFit::fitIsNotOfferedDuringAnAutoRun()
{
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    w.click(IDC_EQ_MODE_AUTO);
    w.click(IDC_START);
    QCOMPARE(w.dlg->LiveMode(), LiveMode::AutoEq);
    QTRY_VERIFY_WITH_TIMEOUT(Measured(w), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(w.text(IDC_SIGNAL).startsWith("Max Signal ="), 20000);
    QVERIFY(!w.commandEnabled(ID_EQ_FIT_TO_TARGET));
    QVERIFY(!w.dlg->CanFit());
    w.dlg->OnFitToTarget();
    QVERIFY(!QApplication::activeModalWidget());
    QTRY_VERIFY_WITH_TIMEOUT(!w.dlg->Waiting(), 5000);
    w.click(IDC_EXIT_WITHOUT_SAVING);
    QVERIFY(sim.WaitFor("#RS$", 20000));
}

void TestKorrivanDlgFit::compareColumnsDrawsTheChosenColumnsInTheEqPlot()
{
    Window w;
    // "View > Compare Columns" is a submenu of the six columns, each an
    // on/off item, none on at start.
    QAction* compare = Command(w, ID_VIEW_COMPARE_COLUMNS);
    QVERIFY(compare && compare->menu());
    QStringList texts;
    for (QAction* a : compare->menu()->actions()) {
        QVERIFY(a->isCheckable() && !a->isChecked());
        texts << a->text();
    }
    QCOMPARE(texts, QStringList({"&Setup", "&1 - Theater", "&2 - Rock", "&3 - Jazz", "&4 - Custom", "&5 - Games"}));
    QVERIFY(w.dlg->ComparedColumns().empty());
    QCOMPARE(w.dlg->CurrentColumn(), 0);

    // Column 2 gets +6 dB at 40 Hz, column 3 -6 dB at 100 Hz.
    w.dlg->Worker().settings.Update([](DeviceSettings& s) {
        s.eq[2].SetBand(0, {40, 20, 60});
        s.eq[3].SetBand(0, {100, 20, -60});
    });
    auto* plot = w.control<CPlotFilter>(IDC_PLOT);
    QVERIFY(!ImageHas(plot->grab().toImage(), SeriesColour(0)));
    Command(w, ID_VIEW_COMPARE_COLUMN_FIRST + 3)->trigger();
    Command(w, ID_VIEW_COMPARE_COLUMN_FIRST + 2)->trigger();
    // The current column is the plot's own curve, not drawn again.
    Command(w, ID_VIEW_COMPARE_COLUMN_FIRST + 0)->trigger();
    QVERIFY(w.dlg->ColumnCompared(0) && w.dlg->ColumnCompared(2) && w.dlg->ColumnCompared(3));
    const std::vector<EqPlotOverlay> compared = w.dlg->ComparedColumns();
    QCOMPARE(compared.size(), size_t(2));
    QCOMPARE(compared[0].name, std::string("2 - Rock"));
    QCOMPARE(compared[1].name, std::string("3 - Jazz"));
    // Each with its own column's EQ: +6 dB at 40 Hz, -6 dB at 100 Hz.
    float gain = 0.0f;
    const float at40 = 40.0f, at100 = 100.0f;
    ComputeResponseAt(compared[0].bank, &at40, &gain, 1, 0, kEqBandCount);
    QVERIFY(std::abs(gain - 6.0f) < 0.05f);
    ComputeResponseAt(compared[1].bank, &at100, &gain, 1, 0, kEqBandCount);
    QVERIFY(std::abs(gain + 6.0f) < 0.05f);
    const QImage image = plot->grab().toImage();
    QVERIFY(ImageHas(image, SeriesColour(0)));
    QVERIFY(ImageHas(image, SeriesColour(1)));
    QVERIFY2(plot->accessibleDescription().endsWith(" Compared with 2 - Rock, 3 - Jazz."),
             qPrintable(plot->accessibleDescription()));

    // Shown, column 2 is the plot's own and Setup is compared instead.
    auto* preset = w.control<QComboBox>(IDC_PRESET);
    preset->setFocus();
    QTRY_VERIFY(preset->hasFocus());
    QTest::keyClick(preset, Qt::Key_Down);
    QTest::keyClick(preset, Qt::Key_Down);
    QCOMPARE(w.dlg->CurrentColumn(), 2);
    QStringList names;
    for (const EqPlotOverlay& o : w.dlg->ComparedColumns()) names << QString::fromStdString(o.name);
    QCOMPARE(names, QStringList({"Setup", "3 - Jazz"}));
    QVERIFY2(plot->accessibleDescription().startsWith("EQ response of 2 - Rock.") &&
                 plot->accessibleDescription().endsWith(" Compared with Setup, 3 - Jazz."),
             qPrintable(plot->accessibleDescription()));

    // Unchecked, a column leaves the plot.
    for (int c : {0, 2, 3}) Command(w, ID_VIEW_COMPARE_COLUMN_FIRST + c)->trigger();
    QVERIFY(w.dlg->ComparedColumns().empty());
    QVERIFY(!ImageHas(plot->grab().toImage(), SeriesColour(0)));
    QVERIFY(!plot->accessibleDescription().contains("Compared"));
}

void TestKorrivanDlgFit::fitSeatsStayOnTheMeasuredResponseGraph()
{
    QTemporaryDir dir;
    Window w;
    QVERIFY(w.dlg->LoadPresetFile(WriteMeasurement(dir, "here.qsp", 0.0f)));
    QVERIFY(w.dlg->CanFit());
    auto* graph = w.control<CGraph>(IDC_GRAPH);
    QVERIFY(!ImageHas(graph->grab().toImage(), SeriesColour(0)));

    // A second seat added in the dialog, then Apply.
    const QString second = WriteMeasurement(dir, "room-2.qsp", 5.0f);
    bool seen = false;
    AnswerModal([&] { w.dlg->OnFitToTarget(); },
                [&](QWidget* modal) {
                    auto* dialog = qobject_cast<CFitDlg*>(modal);
                    if (!dialog || seen) return;
                    seen = true;
                    w.prompter.QueueFile(second);
                    FindControl<QPushButton>(dialog, IDC_FIT_SEAT_ADD)->click();
                    FindControl<QPushButton>(dialog, IDOK)->click();
                });
    QVERIFY(seen);
    QCOMPARE(w.dlg->FitSeats().size(), size_t(1));
    QCOMPARE(w.dlg->FitSeats()[0].name, QString("room-2.qsp"));
    // The seat's curve in its colour, named for a screen reader.
    QVERIFY(ImageHas(graph->grab().toImage(), SeriesColour(0)));
    QVERIFY2(graph->accessibleDescription().contains("Seat 2, room-2.qsp: highest "),
             qPrintable(graph->accessibleDescription()));
    // Predicted with the window's EQ: dashed, in the seat's colour too.
    Command(w, ID_VIEW_PREDICTED_RESPONSE)->trigger();
    QVERIFY(ImageHas(graph->grab().toImage(), CGraph::PredictedColour()));

    // The dialog starts with the seat; removed there and applied, it leaves
    // the graph.
    seen = false;
    int rows = 0;
    AnswerModal([&] { w.dlg->OnFitToTarget(); },
                [&](QWidget* modal) {
                    auto* dialog = qobject_cast<CFitDlg*>(modal);
                    if (!dialog || seen) return;
                    seen = true;
                    auto* list = FindControl<QListWidget>(dialog, IDC_FIT_SEATS);
                    rows = list->count();
                    list->setCurrentRow(1);
                    FindControl<QPushButton>(dialog, IDC_FIT_SEAT_REMOVE)->click();
                    FindControl<QPushButton>(dialog, IDOK)->click();
                });
    QVERIFY(seen);
    QCOMPARE(rows, 2);
    QVERIFY(w.dlg->FitSeats().empty());
    QVERIFY(!ImageHas(graph->grab().toImage(), SeriesColour(0)));
    QVERIFY(!graph->accessibleDescription().contains("Seat 2"));
}

QTEST_MAIN(TestKorrivanDlgFit)
#include "korrivan_dlg_fit_test.moc"
