// The window's automatic reconnection with its real 4 s waits: after the
// restart that "Save to QS+" ends with, and when the unit stays away;
// a second live run after an exit from the first.
#include "support/window_on_unit.h"

#include "resources/resource_ids.h"
#include "sim/memory_image.h"

#include <QElapsedTimer>

using namespace std::chrono_literals;

namespace {

int BandOneLevel(const DeviceSettings& s) { return s.eq[0].Band(0).level; }

// Changes the Setup column's band 1 level in the unit's memory, as a
// restart would find it.
void SetUnitBandOneLevel(SimUnit& sim, int tenths)
{
    sim::MemoryImage image = sim.unit->Memory();
    image[sim::Address(0, sim::BandOffset(0).level)] = sim::EncodeLevel(tenths);
    sim.unit->LoadMemory(image);
}

// Takes the unit away; the next exchange (a Get) finds it gone.
void Unplug(SimUnit& sim, Window& w)
{
    sim.unit->Unplug();
    w.click(IDC_GET);
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Trying to auto connect ..."), 10000);
}

void Reconnected(Window& w)
{
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Connected, Not Synced"), kConnectTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);
}
}  // namespace

class TestKorrivanDlgReconnect : public QObject {
    Q_OBJECT
private slots:
    void saveToDeviceWritesThenReadsTheSettingsAnew();
    void sixthLossInARowGivesUp();
    void aSecondRunAfterAnExitRunsLikeTheFirst_data();
    void aSecondRunAfterAnExitRunsLikeTheFirst();
    void editsTheUnitHasNotHadAreAskedAboutOnReconnection_data();
    void editsTheUnitHasNotHadAreAskedAboutOnReconnection();
};

void TestKorrivanDlgReconnect::saveToDeviceWritesThenReadsTheSettingsAnew()
{
    SimUnit sim;
    Window w(sim.Ports());
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Connected, Not Synced"), kConnectTimeoutMs);
    // Identification ends by selecting the Setup column; the unit may log
    // it a little after the job has ended, so wait for it before the log is
    // cleared.
    QVERIFY(sim.WaitFor("#PS0$", 10000));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);
    // An edit of the program's record that only a settings write carries.
    const int before = w.dlg->Settings().volume[2];
    const int edited = before == 55 ? 56 : 55;
    w.dlg->Worker().settings.Update([&](DeviceSettings& s) { s.volume[2] = std::int16_t(edited); });
    sim.unit->ClearWireLog();

    // The unit stamps a command when it gets to read it, which on a loaded
    // machine may be late; the waits are measured from the click, which
    // comes before all of them.
    const auto clicked = std::chrono::steady_clock::now();
    w.click(IDC_SAVE_TO_DEVICE);
    QVERIFY(sim.WaitFor("#XS$", 20000));
    const auto log = sim.unit->WireLog();
    const int save = sim.Find("#XS$");
    // Both pages of the block, read back, then the save command.
    QCOMPARE(sim.Find("#<"), 0);
    QCOMPARE(sim.Find("#<", 1), 1);
    QCOMPARE(sim.Find("#DP$"), 2);
    QCOMPARE(save, 3);
    QVERIFY(log[save].time - clicked >= 2000ms);  // the 2 s wait after starting the write

    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Trying to auto connect ..."), 10000);
    QCOMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    QVERIFY(!w.enabled(IDC_START));
    QVERIFY(!w.dlg->Connected());
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Connected, Not Synced"), kConnectTimeoutMs);
    const int reconnect = sim.Find("#SN$", save);
    QVERIFY(reconnect > save);
    const auto after = sim.unit->WireLog();
    QVERIFY2(after[reconnect].time - clicked >= 6000ms, "the reconnection waits 4 s after the 2 s");
    // Read back from the restarted unit, which kept what was saved.
    QCOMPARE(int(w.dlg->Settings().volume[2]), edited);
    QCOMPARE(w.dlg->ReconnectCount(), 0);
    QCOMPARE(w.dlg->windowTitle(), kTitleConnected);
    QVERIFY(w.prompter.Messages().empty());
}

void TestKorrivanDlgReconnect::sixthLossInARowGivesUp()
{
    SimUnit sim;
    Window w(sim.Ports());
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Connected, Not Synced"), kConnectTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);

    sim.unit->Unplug();
    // The next exchange finds the unit gone: the first loss. Timed from
    // before it, so that a late look can only make the waits seem longer.
    QElapsedTimer since;
    since.start();
    w.control<QAbstractButton>(IDC_GET)->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Trying to auto connect ..."), 10000);
    QCOMPARE(w.dlg->ReconnectCount(), 1);
    // Five more attempts, 4 s apart, each failing: then it stops trying.
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Connection Failed!"), 60000);
    QVERIFY2(since.elapsed() >= 5 * 4000, qPrintable(QString::number(since.elapsed())));
    QCOMPARE(w.dlg->ReconnectCount(), 6);
    QVERIFY(!w.dlg->Waiting());
    QCOMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    QVERIFY(!w.enabled(IDC_START));
    QVERIFY(!w.commandEnabled(ID_QSPLUS_SAVE_TO_DEVICE));

    // "Reconnect" still works by hand.
    QVERIFY(sim.unit->Plug());
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle(), 10000);
    sim.unit->ClearWireLog();
    FindAction(w.dlg.get(), ID_QSPLUS_RECONNECT)->trigger();
    if (!QTest::qWaitFor([&] { return w.text(IDC_STATUS) == "Connected, Not Synced"; }, kConnectTimeoutMs)) {
        for (const auto& e : sim.unit->WireLog())
            qWarning("wire: %s ignored=%d", e.bytes.substr(0, 8).c_str(), e.ignored);
        qWarning("plugged=%d restarting=%d path=%s", sim.unit->Plugged(), sim.unit->Restarting(),
                 sim.unit->Path().c_str());
    }
    QCOMPARE(w.text(IDC_STATUS), QString("Connected, Not Synced"));
    QTRY_COMPARE_WITH_TIMEOUT(w.dlg->ReconnectCount(), 0, 10000);
    QVERIFY(w.prompter.Messages().empty());
}

void TestKorrivanDlgReconnect::aSecondRunAfterAnExitRunsLikeTheFirst_data()
{
    QTest::addColumn<int>("firstMode");
    QTest::addColumn<int>("exitButton");
    QTest::addColumn<QString>("exitCommand");
    QTest::newRow("Self, Exit without Saving, then Self")
        << int(IDC_EQ_MODE_SELF) << int(IDC_EXIT_WITHOUT_SAVING) << "#RS$";
    QTest::newRow("Auto, Exit without Saving, then Self")
        << int(IDC_EQ_MODE_AUTO) << int(IDC_EXIT_WITHOUT_SAVING) << "#RS$";
    QTest::newRow("Manual, Save and Exit, then Self") << int(IDC_EQ_MODE_MANUAL) << int(IDC_SAVE_AND_EXIT) << "#XS$";
}

void TestKorrivanDlgReconnect::aSecondRunAfterAnExitRunsLikeTheFirst()
{
    QFETCH(int, firstMode);
    QFETCH(int, exitButton);
    QFETCH(QString, exitCommand);
    // A live run, ended from the window, then the automatic reconnection,
    // then a Self EQ run in the same program run.
    SimUnit sim;
    Window w(sim.Ports());
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Connected, Not Synced"), kConnectTimeoutMs);
    QVERIFY(sim.WaitFor("#PS0$", 10000));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);

    w.click(firstMode);
    w.click(IDC_START);
    QVERIFY(sim.WaitFor("#GS$", 20000, 3));
    w.click(exitButton);
    QVERIFY(sim.WaitFor(exitCommand.toStdString(), 20000));
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Trying to auto connect ..."), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Connected, Not Synced"), kConnectTimeoutMs);
    QVERIFY(sim.WaitFor("#PS0$", 10000, 2));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);
    sim.unit->ClearWireLog();

    w.click(IDC_EQ_MODE_SELF);
    w.click(IDC_START);
    const bool ran = sim.WaitFor("#GS$", 20000, 4);
    QStringList wire;
    for (const auto& e : sim.unit->WireLog()) wire << QString::fromStdString(e.bytes);
    QVERIFY2(ran, qPrintable(wire.join(' ')));
    // The run goes on with its exchanges; no loss, so no new connection.
    QVERIFY2(wire.mid(0, 5) == QStringList({"#LF$", "#DP$", "#GS$", "#DP$", "#GS$"}), qPrintable(wire.join(' ')));
    QVERIFY2(sim.Find("#SN$") < 0, qPrintable(wire.join(' ')));
    QCOMPARE(w.dlg->ReconnectCount(), 0);
    QCOMPARE(w.dlg->windowTitle(), kTitleConnected);
}

void TestKorrivanDlgReconnect::editsTheUnitHasNotHadAreAskedAboutOnReconnection_data()
{
    QTest::addColumn<bool>("keep");
    QTest::newRow("yes keeps them for Save to QS+") << true;
    QTest::newRow("no takes the unit's") << false;
}

void TestKorrivanDlgReconnect::editsTheUnitHasNotHadAreAskedAboutOnReconnection()
{
    QFETCH(bool, keep);
    SimUnit sim;
    Window w(sim.Ports());
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Connected, Not Synced"), kConnectTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);
    const int unitLevel = BandOneLevel(w.dlg->Settings());
    const QString unitText = w.text(IDC_EQ_LEVEL);
    QVERIFY(unitLevel != -45 && unitLevel != -30);

    // Typed while the unit is away: nothing can carry it there.
    Unplug(sim, w);
    auto* level = w.control<QLineEdit>(IDC_EQ_LEVEL);
    level->setFocus();
    level->selectAll();
    QTest::keyClicks(level, "-4.5");
    w.control(IDC_EQ_FREQ)->setFocus();
    QTRY_COMPARE(BandOneLevel(w.dlg->Settings()), -45);

    w.prompter.QueueAnswer(keep ? Prompter::AnswerYes : Prompter::AnswerNo);
    QVERIFY(sim.unit->Plug());
    Reconnected(w);
    QCOMPARE(w.prompter.Messages().size(), size_t(1));
    const auto& question = w.prompter.Messages().front();
    QCOMPARE(question.text, QString("The subwoofer was reconnected. Keep the changes you made that were not yet "
                                    "sent to it?\n\nYes keeps them; \"Save to QS+\" then sends them to the "
                                    "subwoofer.\nNo shows the subwoofer's own settings, and your changes are "
                                    "dropped."));
    QCOMPARE(question.buttons, Prompter::YesNoCancel);
    QCOMPARE(w.dlg->HoldsUnsentEdits(), keep);
    QVERIFY(!w.dlg->HoldsUnsentFile());
    QCOMPARE(BandOneLevel(w.dlg->Settings()), keep ? -45 : unitLevel);
    QCOMPARE(w.text(IDC_EQ_LEVEL), keep ? QString("-4.5") : unitText);
    QCOMPARE(QString::fromStdString(w.dlg->Settings().serial.str()), QString("A12345678"));

    if (keep) {
        // Save to QS+ takes the kept edit to the unit.
        sim.unit->ClearWireLog();
        w.click(IDC_SAVE_TO_DEVICE);
        QVERIFY(sim.WaitFor("#XS$", 20000));
        DeviceSettings written{};
        QVERIFY(sim.WrittenBlock(written));
        QCOMPARE(BandOneLevel(written), -45);
        QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Trying to auto connect ..."), 10000);
        QVERIFY(!w.dlg->HoldsUnsentEdits());
    } else {
        Unplug(sim, w);
    }
    // Nothing is left unsent: the unit's values are taken as they come,
    // without a question, even when the unit holds others meanwhile...
    SetUnitBandOneLevel(sim, -30);
    if (!keep) QVERIFY(sim.unit->Plug());
    Reconnected(w);
    if (!keep) {
        QCOMPARE(w.prompter.Messages().size(), size_t(1));
        QCOMPARE(BandOneLevel(w.dlg->Settings()), -30);
        QVERIFY(!w.dlg->HoldsUnsentEdits());
        return;
    }
    // ... unless "Save to QS+" sent others just before: then the window
    // says that the unit does not hold what was sent, and keeps it.
    QCOMPARE(w.prompter.Messages().size(), size_t(2));
    QCOMPARE(w.prompter.Messages()[1].buttons, Prompter::Ok);
    QVERIFY2(w.prompter.MessageTexts()[1].contains("  Setup, EQ band 1 level: -4.5 dB sent, it holds -3.0 dB\n"),
             qPrintable(w.prompter.MessageTexts()[1]));
    QCOMPARE(BandOneLevel(w.dlg->Settings()), -45);
    QVERIFY(w.dlg->HoldsUnsentEdits());
}

QTEST_MAIN(TestKorrivanDlgReconnect)
#include "korrivan_dlg_reconnect_test.moc"
