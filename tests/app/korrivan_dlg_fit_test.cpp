// The main window's predicted response and "EQ > Fit to Target...": the
// added menus, when fitting is offered, and fitted bands reaching the
// virtual subwoofer through "Save to QS+".
#include "support/window_on_unit.h"

#include "app/fit_dlg.h"
#include "plot/graph.h"
#include "resources/resource_ids.h"
#include "sim/room_model.h"

#include <QLineEdit>
#include <QMenuBar>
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

QTEST_MAIN(TestKorrivanDlgFit)
#include "korrivan_dlg_fit_test.moc"
