// The window's automatic reconnection with its real 4 s waits: after the
// restart that "Save to QS+" ends with, and when the unit stays away;
// a second live run after an exit from the first.
#include "app_test_util.h"
#include "sim_fixture.h"

#include "resources/resource_ids.h"

#include <QElapsedTimer>

using namespace std::chrono_literals;

namespace {
constexpr int kConnectTimeoutMs = 30000;
}  // namespace

class TestKorrivanDlgReconnect : public QObject {
    Q_OBJECT
private slots:
    void saveToDeviceWritesThenReadsTheSettingsAnew();
    void sixthLossInARowGivesUp();
    void aSecondRunAfterAnExitRunsLikeTheFirst_data();
    void aSecondRunAfterAnExitRunsLikeTheFirst();
};

void TestKorrivanDlgReconnect::saveToDeviceWritesThenReadsTheSettingsAnew() {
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
    // Both pages of the block, then the save command.
    QCOMPARE(sim.Find("#<"), 0);
    QCOMPARE(sim.Find("#<", 1), 1);
    QCOMPARE(save, 2);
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

void TestKorrivanDlgReconnect::sixthLossInARowGivesUp() {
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
        for (const auto& e : sim.unit->WireLog()) qWarning("wire: %s ignored=%d", e.bytes.substr(0, 8).c_str(), e.ignored);
        qWarning("plugged=%d restarting=%d path=%s", sim.unit->Plugged(), sim.unit->Restarting(), sim.unit->Path().c_str());
    }
    QCOMPARE(w.text(IDC_STATUS), QString("Connected, Not Synced"));
    QTRY_COMPARE_WITH_TIMEOUT(w.dlg->ReconnectCount(), 0, 10000);
    QVERIFY(w.prompter.Messages().empty());
}

void TestKorrivanDlgReconnect::aSecondRunAfterAnExitRunsLikeTheFirst_data() {
    QTest::addColumn<int>("firstMode");
    QTest::addColumn<int>("exitButton");
    QTest::addColumn<QString>("exitCommand");
    QTest::newRow("Self, Exit without Saving, then Self") << int(IDC_EQ_MODE_SELF) << int(IDC_EXIT_WITHOUT_SAVING) << "#RS$";
    QTest::newRow("Auto, Exit without Saving, then Self") << int(IDC_EQ_MODE_AUTO) << int(IDC_EXIT_WITHOUT_SAVING) << "#RS$";
    QTest::newRow("Manual, Save and Exit, then Self") << int(IDC_EQ_MODE_MANUAL) << int(IDC_SAVE_AND_EXIT) << "#XS$";
}

void TestKorrivanDlgReconnect::aSecondRunAfterAnExitRunsLikeTheFirst() {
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

QTEST_MAIN(TestKorrivanDlgReconnect)
#include "korrivan_dlg_reconnect_test.moc"
