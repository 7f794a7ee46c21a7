// The main window against the virtual subwoofer over a real pseudo-terminal:
// identification, device commands and live runs.
#include "support/window_on_unit.h"

#include "app/early_connection.h"
#include "resources/resource_ids.h"
#include "sim/memory_image.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>

using namespace std::chrono_literals;

namespace {
const QStringList kDeviceStatusTexts = {"Syncing", "Synced",  "Volume", "Crossover",   "Slope",      "Phase",
                                        "Auto EQ", "Self EQ", "Mic?",   "High Signal", "Low Signal", "Unknown"};
}  // namespace

class TestKorrivanDlgDevice : public QObject {
    Q_OBJECT
private slots:
    void identifiesTheUnit();
    void aConnectionOverBeforeTheWindowIsBuiltIsHeardInItsOrder();
    void muteTwiceSendsTwoToggles();
    void requestsDuringAShortJobFollowIt();
    void requestsQueuedBehindAFailureCountAsOneLoss();
    void restoreDefaultsAnsweredOtherThanYesSendsNothing();
    void autoRunShowsTheDeviceAndExitsWithoutSaving();
    void manualRunStartsOnTheSetupColumn();
    void muteDuringTheExitWaitIsNotLeftForALaterRun();
};

void TestKorrivanDlgDevice::identifiesTheUnit()
{
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    QCOMPARE(w.text(IDC_MODEL), QString("Model : QS-KC+"));
    QCOMPARE(w.text(IDC_SERIAL), QString("Serial Number : A12345678"));
    QCOMPARE(w.dlg->windowTitle(), kTitleConnected);
    QVERIFY(w.dlg->Connected());
    QCOMPARE(w.dlg->ReconnectCount(), 0);
    for (int id : {IDC_START, IDC_SAVE_TO_DEVICE, IDC_GET}) QVERIFY(w.enabled(id));
    QVERIFY(w.commandEnabled(ID_QSPLUS_SAVE_TO_DEVICE));
    QVERIFY(w.commandEnabled(ID_QSPLUS_RESTORE_DEFAULTS));
    // The device's settings are in the controls: the unit's Setup volume.
    QCOMPARE(w.text(IDC_VOLUME), QString::number(w.dlg->Settings().volume[0]));
    const auto log = sim.unit->WireLog();
    QVERIFY(log.size() >= 3);
    QCOMPARE(QString::fromStdString(log[0].bytes), QString("#SN$"));
    QCOMPARE(QString::fromStdString(log[1].bytes), QString("#DP$"));
    QVERIFY(w.prompter.Messages().empty());
}

void TestKorrivanDlgDevice::aConnectionOverBeforeTheWindowIsBuiltIsHeardInItsOrder()
{
    SimUnit sim;
    // A Setup volume the defaults do not have.
    sim::MemoryImage image = sim.unit->Memory();
    image[sim::Address(0, sim::rec::kVolume)] = 57;
    sim.unit->SetMemory(sim::MemoryCopy::Working, image);

    EarlyConnection early = StartEarlyConnection(sim.Ports());
    QVERIFY(early.worker->WaitUntilIdle(std::chrono::milliseconds(kConnectTimeoutMs)));
    QCOMPARE(sim.unit->CommandCount("#DP$"), std::size_t(1));
    QCOMPARE(int(early.worker->settings.Get().volume[0]), 57);

    ScriptedPrompter prompter;
    CKorrivanDlg dlg(std::move(early), &prompter);
    // Built, not yet told: the window starts as it always does, and the
    // unit's values the worker read stay in the record.
    auto* status = dlg.Control<QLabel>(IDC_STATUS);
    QCOMPARE(status->text(), QString("Disconnected"));
    QVERIFY(!dlg.Connected());
    QCOMPARE(int(dlg.Settings().volume[0]), 57);

    dlg.show();
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QString("Connected, Not Synced"), kConnectTimeoutMs);
    QVERIFY(sim.WaitFor("#PS0$", 10000));
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.Worker().ThreadRunning() && !dlg.Waiting(), 10000);
    QCOMPARE(dlg.Control<QLineEdit>(IDC_VOLUME)->text(), QString("57"));
    QCOMPARE(dlg.Control<QLabel>(IDC_MODEL)->text(), QString("Model : QS-KC+"));
    QCOMPARE(dlg.ReconnectCount(), 0);
    // One connection, heard once: its read, then the column it shows.
    const auto log = sim.unit->WireLog();
    QCOMPARE(log.size(), std::size_t(3));
    QCOMPARE(QString::fromStdString(log[0].bytes), QString("#SN$"));
    QCOMPARE(QString::fromStdString(log[1].bytes), QString("#DP$"));
    QCOMPARE(QString::fromStdString(log[2].bytes), QString("#PS0$"));
    QVERIFY(prompter.Messages().empty());
}

void TestKorrivanDlgDevice::muteTwiceSendsTwoToggles()
{
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    w.click(IDC_MUTE);
    QCOMPARE(w.text(IDC_MUTE), QString("Unmute"));
    QVERIFY(sim.WaitFor("#UT$", 10000, 1));
    // The toggle is reported like a synchronisation, with its short wait.
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);
    w.click(IDC_MUTE);
    QCOMPARE(w.text(IDC_MUTE), QString("Mute"));
    QVERIFY(sim.WaitFor("#UT$", 10000, 2));
    QTRY_VERIFY_WITH_TIMEOUT(!w.dlg->Worker().ThreadRunning(), 10000);
    QCOMPARE(sim.unit->CommandCount("#UT$"), size_t(2));
    QVERIFY(!sim.unit->Muted());
    QVERIFY(w.dlg->Connected());
}

void TestKorrivanDlgDevice::requestsDuringAShortJobFollowIt()
{
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    sim.unit->ClearWireLog();
    // "Get " is hidden; its block read keeps the worker busy for a while.
    w.control<QAbstractButton>(IDC_GET)->click();
    QVERIFY(w.dlg->Worker().busy != 0);
    w.click(IDC_MUTE);
    auto* preset = w.control<QComboBox>(IDC_PRESET);
    preset->setCurrentIndex(2);
    emit preset->activated(2);
    // No live run is coming to serve a pending flag: both go out right
    // after the read, in the order asked.
    QVERIFY(sim.WaitFor("#UT$", 10000));
    QVERIFY(sim.WaitFor("#PS2$", 10000));
    const int read = sim.Find("#DP$");
    const int mute = sim.Find("#UT$");
    QVERIFY(read >= 0 && read < mute && mute < sim.Find("#PS2$"));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle(), 10000);
    QVERIFY(sim.unit->Muted());
    QCOMPARE(sim.unit->ActiveColumn(), 2);
    QCOMPARE(w.text(IDC_MUTE), QString("Unmute"));
    QCOMPARE(w.dlg->Worker().mutePending.load(), 0);
    QCOMPARE(w.dlg->Worker().presetPending.load(), 0);
}

void TestKorrivanDlgDevice::requestsQueuedBehindAFailureCountAsOneLoss()
{
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    sim.unit->Unplug();
    sim.unit->ClearWireLog();
    // The block read finds the unit gone; a Mute and a preset selection
    // wait behind it.
    w.control<QAbstractButton>(IDC_GET)->click();
    w.click(IDC_MUTE);
    auto* preset = w.control<QComboBox>(IDC_PRESET);
    preset->setCurrentIndex(2);
    emit preset->activated(2);
    QCOMPARE(w.text(IDC_MUTE), QString("Unmute"));
    // The unit is back as soon as the window says it tries again.
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Trying to auto connect ..."), 10000);
    const auto lost = std::chrono::steady_clock::now();
    QVERIFY(sim.unit->Plug());
    // Neither request went to the closed port: one loss, and the window
    // shows what the unit has (it never muted, and kept its column).
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_MUTE), QString("Mute"), 5000);
    QVERIFY(!w.dlg->Muted());
    QTRY_COMPARE_WITH_TIMEOUT(w.dlg->CurrentColumn(), 0, 5000);
    QCOMPARE(w.text(IDC_PRESET), QString("Setup"));
    QCOMPARE(w.dlg->ReconnectCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Connected, Not Synced"), kConnectTimeoutMs);
    QVERIFY2(std::chrono::steady_clock::now() - lost < 7s, "one reconnection, not two");
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);
    QCOMPARE(w.dlg->ReconnectCount(), 0);
    QCOMPARE(sim.unit->CommandCount("#SN$"), size_t(1));
    QCOMPARE(sim.unit->CommandCount("#UT$"), size_t(0));
    QVERIFY(!sim.unit->Muted());
    QCOMPARE(w.text(IDC_MUTE), QString("Mute"));
    QVERIFY(w.prompter.Messages().empty());
}

void TestKorrivanDlgDevice::restoreDefaultsAnsweredOtherThanYesSendsNothing()
{
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    sim.unit->ClearWireLog();
    w.prompter.QueueAnswer(Prompter::AnswerNo);
    w.prompter.QueueAnswer(Prompter::AnswerCancel);
    for (int i = 0; i < 2; ++i) {
        FindAction(w.dlg.get(), ID_QSPLUS_RESTORE_DEFAULTS)->trigger();
        // A job would have been started by now, synchronously.
        QVERIFY(!w.dlg->Worker().ThreadRunning());
    }
    QCOMPARE(w.prompter.MessageTexts(), QStringList({"Are you sure you want to restore Factory Defaults?",
                                                     "Are you sure you want to restore Factory Defaults?"}));
    QCOMPARE(w.prompter.Messages()[0].buttons, Prompter::YesNoCancel);
    QCOMPARE(w.prompter.Messages()[0].icon, Prompter::Exclamation);
    QVERIFY(sim.unit->WireLog().empty());
    QVERIFY(w.dlg->Connected());
}

void TestKorrivanDlgDevice::autoRunShowsTheDeviceAndExitsWithoutSaving()
{
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    w.click(IDC_EQ_MODE_AUTO);
    w.click(IDC_START);
    QCOMPARE(w.dlg->LiveMode(), LiveMode::AutoEq);
    QVERIFY(sim.WaitFor("#AE$", 10000));
    // The enable rules of an Auto EQ run.
    for (int id : {IDC_START, IDC_SAVE_AND_EXIT, IDC_SAVE_TO_DEVICE, IDC_PRESET, IDC_EQ_MODE_MANUAL, IDC_VOLUME,
                   IDC_NEXT, IDC_MUTE, IDC_SAVE_TO_FILE, IDC_EQ_FREQ, IDC_LOWPASS_FREQ})
        QVERIFY2(!w.enabled(id), qPrintable(QString::number(id)));
    QVERIFY(w.enabled(IDC_EXIT_WITHOUT_SAVING));
    QVERIFY(!w.commandEnabled(ID_QSPLUS_RESTORE_DEFAULTS));
    // A file loaded now would be overwritten by the unit's next block.
    QVERIFY(!w.commandEnabled(ID_FILE_OPEN));

    // Frames become the measured response and the signal text; status
    // replies become the status line.
    QTRY_VERIFY_WITH_TIMEOUT(w.text(IDC_SIGNAL).startsWith("Max Signal ="), 20000);
    const auto response = w.dlg->MeasuredResponse();
    QVERIFY(std::any_of(response.begin(), response.begin() + 465, [](float v) { return v > -100.0f; }));
    QTRY_VERIFY_WITH_TIMEOUT(kDeviceStatusTexts.contains(w.text(IDC_STATUS)), 20000);
    // Code 6 in an Auto EQ run reads "Auto EQ".
    QTRY_VERIFY_WITH_TIMEOUT(!w.dlg->Waiting(), 5000);
    w.deliver(WM_SETTINGS_OR_STATUS, kStatusReply, 6);
    QCOMPARE(w.text(IDC_STATUS), QString("Auto EQ"));

    // Leaving the run: "#MQ$" ends it before "#RS$" goes out, then the unit
    // restarts and the window reconnects on its own.
    w.click(IDC_EXIT_WITHOUT_SAVING);
    QVERIFY(sim.WaitFor("#RS$", 20000));
    const int stop = sim.Find("#MQ$");
    const int exit = sim.Find("#RS$");
    QVERIFY(stop >= 0 && stop < exit);
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Trying to auto connect ..."), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Connected, Not Synced"), kConnectTimeoutMs);
    QCOMPARE(w.dlg->LiveMode(), LiveMode::None);
    QCOMPARE(w.text(IDC_START), QString("Start"));
    QVERIFY(w.enabled(IDC_EQ_MODE_MANUAL));
    QVERIFY(w.commandEnabled(ID_FILE_OPEN));
    QVERIFY(w.prompter.Messages().empty());
}

void TestKorrivanDlgDevice::manualRunStartsOnTheSetupColumn()
{
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    // Show another column first: Start goes back to Setup.
    auto* preset = w.control<QComboBox>(IDC_PRESET);
    preset->setCurrentIndex(3);
    emit preset->activated(3);
    QCOMPARE(w.dlg->CurrentColumn(), 3);
    QVERIFY(sim.WaitFor("#PS3$", 10000));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle(), 10000);
    sim.unit->ClearWireLog();

    QVERIFY(w.control<QRadioButton>(IDC_EQ_MODE_MANUAL)->isChecked());
    // Timed from the click: the unit may read a command late, never early.
    const auto clicked = std::chrono::steady_clock::now();
    w.click(IDC_START);
    QCOMPARE(w.dlg->LiveMode(), LiveMode::Manual);
    QCOMPARE(w.dlg->CurrentColumn(), 0);
    QCOMPARE(w.text(IDC_PRESET), QString("Setup"));
    // The settings pages go out every half-cycle of a Manual run.
    QVERIFY(sim.WaitFor("#<", 20000, 2));
    const int select = sim.Find("#PS0$");
    const int mode = sim.Find("#MQ$");
    QVERIFY(select >= 0 && select < mode);
    const auto log = sim.unit->WireLog();
    QVERIFY(log[mode].time - clicked >= 500ms);  // the wait before the run
    // The settings can be edited during a Manual run; the mode cannot.
    for (int id :
         {IDC_LOWPASS_FREQ, IDC_LOWPASS_SLOPE, IDC_SAVE_AND_EXIT, IDC_EXIT_WITHOUT_SAVING, IDC_NEXT, IDC_VOLUME})
        QVERIFY2(w.enabled(id), qPrintable(QString::number(id)));
    for (int id : {IDC_EQ_MODE_AUTO, IDC_SAVE_TO_DEVICE}) QVERIFY2(!w.enabled(id), qPrintable(QString::number(id)));
    // A file may be loaded: its values reach the unit with the run's next
    // settings write, as edits do.
    QVERIFY(w.commandEnabled(ID_FILE_OPEN));
}

// "Save and Exit" stops the run and waits before it sends the exit; a Mute
// clicked in that wait comes after the run has ended. It must not sit as a
// flag for some later run: the caption ends up telling what the unit did,
// and the next run sends no toggle nobody asked for.
void TestKorrivanDlgDevice::muteDuringTheExitWaitIsNotLeftForALaterRun()
{
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    w.click(IDC_START);
    QCOMPARE(w.dlg->LiveMode(), LiveMode::Manual);
    QVERIFY(sim.WaitFor("#<", 20000, 2));
    QTRY_VERIFY_WITH_TIMEOUT(!w.dlg->Waiting(), 5000);
    w.click(IDC_SAVE_AND_EXIT);
    QVERIFY(sim.WaitFor("#MQ$", 10000));
    w.click(IDC_MUTE);
    QVERIFY(sim.WaitFor("#XS$", 20000));
    // The unit restarts; the window finds it again.
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Trying to auto connect ..."), 10000);
    WaitConnectedAndIdle(w, sim, 2);
    QCOMPARE(w.text(IDC_MUTE), QString(sim.unit->Muted() ? "Unmute" : "Mute"));
    QCOMPARE(w.dlg->Worker().mutePending.load(), 0);

    // A new run sends no toggle.
    sim.unit->ClearWireLog();
    w.click(IDC_START);
    QVERIFY(sim.WaitFor("#<", 20000, 2));
    QCOMPARE(sim.Find("#UT$"), -1);
    QCOMPARE(w.text(IDC_MUTE), QString(sim.unit->Muted() ? "Unmute" : "Mute"));
    QTRY_VERIFY_WITH_TIMEOUT(!w.dlg->Waiting(), 5000);
    w.click(IDC_EXIT_WITHOUT_SAVING);
    QVERIFY(sim.WaitFor("#RS$", 20000));
}

QTEST_MAIN(TestKorrivanDlgDevice)
#include "korrivan_dlg_device_test.moc"
