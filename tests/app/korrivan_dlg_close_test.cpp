// Closing the main window while the device is in the middle of a save or
// exit sequence: the sequence completes on the wire, in its order and with
// its waits, before the window goes; a line that has stopped is given up
// and the person is told. Judged by the virtual subwoofer's wire log.
#include "support/window_on_unit.h"

#include "resources/resource_ids.h"
#include "sim/memory_image.h"

#include <QElapsedTimer>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// The wire log with pages shown as "#<0" and "#<1".
QStringList Wire(const SimUnit& sim)
{
    QStringList out;
    for (const auto& e : sim.unit->WireLog()) {
        if (e.bytes.compare(0, 2, "#<") == 0)
            out << (static_cast<unsigned char>(e.bytes[2]) == 0 ? "#<0" : "#<1");
        else
            out << QString::fromStdString(e.bytes);
    }
    return out;
}

// Every settings write on the wire is whole: page 1 always followed by page 2.
// A page 2 first in the log belongs to a write under way when it was cleared.
bool WritesWhole(const QStringList& wire)
{
    for (int i = wire.value(0) == "#<1" ? 1 : 0; i < wire.size(); ++i) {
        if (wire[i] == "#<0" && (i + 1 >= wire.size() || wire[i + 1] != "#<1")) return false;
        if (wire[i] == "#<1" && (i == 0 || wire[i - 1] != "#<0")) return false;
    }
    return true;
}

// Answers "Save Settings?" with No and closes with the close box.
void CloseWithNo(Window& w)
{
    w.prompter.QueueAnswer(Prompter::AnswerNo);
    w.dlg->close();
}
}  // namespace

class TestKorrivanDlgClose : public QObject {
    Q_OBJECT
private slots:
    void closingDuringSaveToDeviceFinishesTheSave_data();
    void closingDuringSaveToDeviceFinishesTheSave();
    void closingDuringASaveOfWhatTheUnitHoldsFinishesIt();
    void closingDuringAnExitFromALiveRunFinishesIt_data();
    void closingDuringAnExitFromALiveRunFinishesIt();
    void closingDuringRestoreDefaultsFinishesIt();
    void closingDuringASaveTheUnitDoesNotKeepSaysSoBeforeItCloses();
    void aPlainCloseIsImmediate();
    void aStoppedLineIsGivenUpAndThePersonTold();
};

void TestKorrivanDlgClose::closingDuringSaveToDeviceFinishesTheSave_data()
{
    QTest::addColumn<int>("closeAfterMs");
    // In page 1, in the pause between the pages, in the 2 s wait, just
    // before "#XS$".
    QTest::newRow("100 ms") << 100;
    QTest::newRow("300 ms") << 300;
    QTest::newRow("1500 ms") << 1500;
    QTest::newRow("1950 ms") << 1950;
}

void TestKorrivanDlgClose::closingDuringSaveToDeviceFinishesTheSave()
{
    QFETCH(int, closeAfterMs);
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    const int edited = w.dlg->Settings().volume[3] == 61 ? 62 : 61;
    w.dlg->Worker().settings.Update([&](DeviceSettings& s) { s.volume[3] = std::int16_t(edited); });
    sim.unit->ClearWireLog();

    const auto clicked = std::chrono::steady_clock::now();
    w.click(IDC_SAVE_TO_DEVICE);
    QTest::qWait(closeAfterMs);
    CloseWithNo(w);
    // Still there, saying what it finishes, and not frozen.
    QVERIFY(w.dlg->isVisible());
    QVERIFY(w.dlg->Closing());
    QCOMPARE(w.text(IDC_STATUS), QString("Finishing Save to QS+, then closing ..."));
    QVERIFY(!w.enabled(IDC_MUTE));
    QTRY_VERIFY_WITH_TIMEOUT(!w.dlg->isVisible(), 15000);

    // The block, read back, and "#XS$" once every byte came back.
    QCOMPARE(Wire(sim), QStringList({"#<0", "#<1", "#DP$", "#XS$"}));
    const auto log = sim.unit->WireLog();
    // Page 2 goes out no sooner than the job's start pause, page 1's line
    // time and the pause after it (the unit only ever logs late, never early).
    QVERIFY(log[1].firstByte - clicked >= 50ms + 237ms + 500ms);
    QVERIFY(log[3].time - clicked >= 2000ms);
    QVERIFY(!w.dlg->Worker().ThreadRunning());
    QVERIFY(w.prompter.MessageTexts() == QStringList{"                Save Settings?"});
    // What the unit saved is the edit.
    QTRY_VERIFY_WITH_TIMEOUT(!sim.unit->Restarting(), 5000);
    QCOMPARE(int(sim.unit->Memory(sim::MemoryCopy::Saved)[sim::Address(3, sim::rec::kVolume)]), edited);
}

// A save of what the unit holds, after "Get" with nothing sent since: the
// window closed at once still waits for its "#XS$", the only command.
void TestKorrivanDlgClose::closingDuringASaveOfWhatTheUnitHoldsFinishesIt()
{
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    sim::MemoryImage saved = sim.unit->Memory(sim::MemoryCopy::Saved);
    // The saved copy differs from the working one, which the window holds:
    // the save still goes out.
    saved[sim::Address(2, sim::rec::kVolume)] ^= 1;
    sim.unit->SetMemory(sim::MemoryCopy::Saved, saved);
    w.click(IDC_GET);
    QTRY_VERIFY_WITH_TIMEOUT(sim.unit->CommandCount("#DP$") == 2 && w.workerIdle() && !w.dlg->Waiting(), 10000);
    sim.unit->ClearWireLog();

    w.click(IDC_SAVE_TO_DEVICE);
    CloseWithNo(w);
    QVERIFY(w.dlg->isVisible());
    QVERIFY(w.dlg->Closing());
    QCOMPARE(w.text(IDC_STATUS), QString("Finishing Save to QS+, then closing ..."));
    QTRY_VERIFY_WITH_TIMEOUT(!w.dlg->isVisible(), 15000);
    QCOMPARE(Wire(sim), QStringList({"#XS$"}));
    QVERIFY(!w.dlg->Worker().ThreadRunning());
    QVERIFY(w.prompter.MessageTexts() == QStringList{"                Save Settings?"});
    QTRY_VERIFY_WITH_TIMEOUT(!sim.unit->Restarting(), 5000);
    QVERIFY(sim.unit->Memory(sim::MemoryCopy::Saved) == sim.unit->Memory(sim::MemoryCopy::Working));
}

void TestKorrivanDlgClose::closingDuringAnExitFromALiveRunFinishesIt_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("exitButton");
    QTest::addColumn<int>("closeAfterMs");
    QTest::addColumn<QStringList>("ending");
    QTest::addColumn<QString>("sequence");
    // A save reads back what the run wrote last before "#XS$".
    QTest::newRow("Save and Exit in a Manual run, 500 ms") << int(IDC_EQ_MODE_MANUAL) << int(IDC_SAVE_AND_EXIT) << 500
                                                           << QStringList{"#MQ$", "#DP$", "#XS$"} << "Save and Exit";
    QTest::newRow("Save and Exit in a Manual run, 1800 ms") << int(IDC_EQ_MODE_MANUAL) << int(IDC_SAVE_AND_EXIT) << 1800
                                                            << QStringList{"#MQ$", "#DP$", "#XS$"} << "Save and Exit";
    QTest::newRow("Exit without Saving in an Auto run, 300 ms")
        << int(IDC_EQ_MODE_AUTO) << int(IDC_EXIT_WITHOUT_SAVING) << 300 << QStringList{"#MQ$", "#RS$"}
        << "Exit without Saving";
}

void TestKorrivanDlgClose::closingDuringAnExitFromALiveRunFinishesIt()
{
    QFETCH(int, mode);
    QFETCH(int, exitButton);
    QFETCH(int, closeAfterMs);
    QFETCH(QStringList, ending);
    QFETCH(QString, sequence);
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    w.click(mode);
    w.click(IDC_START);
    // Into the run: its frames reach the window.
    QTRY_VERIFY_WITH_TIMEOUT(w.text(IDC_SIGNAL).startsWith("Max Signal ="), 20000);
    sim.unit->ClearWireLog();

    w.click(exitButton);
    QTest::qWait(closeAfterMs);
    CloseWithNo(w);
    QVERIFY(w.dlg->isVisible());
    QCOMPARE(w.text(IDC_STATUS), QString("Finishing %1, then closing ...").arg(sequence));
    QTRY_VERIFY_WITH_TIMEOUT(!w.dlg->isVisible(), 20000);

    const QStringList wire = Wire(sim);
    QVERIFY2(WritesWhole(wire), qPrintable(wire.join(' ')));
    // The run is stopped once, then the exit command ends the sequence.
    QCOMPARE(wire.count("#MQ$"), 1);
    QVERIFY2(wire.size() >= ending.size() && wire.mid(wire.size() - ending.size()) == ending,
             qPrintable(wire.join(' ')));
    QVERIFY(w.prompter.MessageTexts() == QStringList{"                Save Settings?"});
    QVERIFY(!w.dlg->Worker().ThreadRunning());
}

void TestKorrivanDlgClose::closingDuringRestoreDefaultsFinishesIt()
{
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    sim.unit->ClearWireLog();
    // A slow unit: the reset is still on its way when the window closes.
    sim.unit->SetLineStopped(true);
    w.prompter.QueueAnswer(Prompter::AnswerYes);
    FindAction(w.dlg.get(), ID_QSPLUS_RESTORE_DEFAULTS)->trigger();
    CloseWithNo(w);
    QCOMPARE(w.text(IDC_STATUS), QString("Finishing Restore Defaults, then closing ..."));
    // It moves again within the first byte's write window: every byte goes out.
    QTest::qWait(300);
    sim.unit->SetLineStopped(false);
    QTRY_VERIFY_WITH_TIMEOUT(!w.dlg->isVisible(), 10000);
    QVERIFY(sim.WaitFor("#FR$", 5000));
    QCOMPARE(Wire(sim), QStringList{"#FR$"});
}

void TestKorrivanDlgClose::closingDuringASaveTheUnitDoesNotKeepSaysSoBeforeItCloses()
{
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    sim.unit->SetUnkeptAddress(sim::Address(3, sim::rec::kVolume));
    const int before = w.dlg->Settings().volume[3];
    const int edited = before == 61 ? 62 : 61;
    w.dlg->Worker().settings.Update([&](DeviceSettings& s) { s.volume[3] = std::int16_t(edited); });
    sim.unit->ClearWireLog();
    w.click(IDC_SAVE_TO_DEVICE);
    QTest::qWait(300);
    CloseWithNo(w);
    QVERIFY(w.dlg->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!w.dlg->isVisible(), 15000);
    // Told before it went; the save command never went out.
    const QStringList texts = w.prompter.MessageTexts();
    QCOMPARE(texts.size(), 2);
    QVERIFY2(texts[1].startsWith(QString("Nothing was saved: the subwoofer did not keep these values as they were "
                                         "sent:\n\n  3 - Jazz, Volume: %1 sent, it holds %2\n")
                                     .arg(edited)
                                     .arg(before)),
             qPrintable(texts[1]));
    const QStringList wire = Wire(sim);
    QVERIFY2(wire.mid(0, 3) == QStringList({"#<0", "#<1", "#DP$"}), qPrintable(wire.join(' ')));
    QCOMPARE(wire.count("#XS$"), 0);
}

void TestKorrivanDlgClose::aPlainCloseIsImmediate()
{
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    CloseWithNo(w);
    QVERIFY(!w.dlg->isVisible());
    QVERIFY(!w.dlg->Closing());
    // Cancel keeps it open, as before.
    Window other(sim.Ports());
    other.prompter.QueueAnswer(Prompter::AnswerCancel);
    other.dlg->close();
    QVERIFY(other.dlg->isVisible());
}

void TestKorrivanDlgClose::aStoppedLineIsGivenUpAndThePersonTold()
{
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    sim.unit->ClearWireLog();
    sim.unit->SetLineStopped(true);  // a stuck adapter: nothing of the save gets out
    QElapsedTimer since;
    since.start();
    w.click(IDC_SAVE_TO_DEVICE);
    QTest::qWait(300);
    CloseWithNo(w);
    QTRY_VERIFY_WITH_TIMEOUT(!w.dlg->isVisible(), 10000);
    // About three seconds after the line last took a byte, not minutes.
    QVERIFY2(since.elapsed() < 3500, qPrintable(QString::number(since.elapsed())));
    const QStringList texts = w.prompter.MessageTexts();
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts[1], QString("Nothing was saved: the link to the subwoofer was lost while the settings were sent "
                               "(the line stopped taking bytes).\n\n"
                               "\"#XS$\" (the save command) was not sent, so the subwoofer keeps the settings it "
                               "had saved; until it is restarted, its working memory may hold part of the new "
                               "ones.\n\nYour values are still in the window; \"Save to QS+\" sends them again."));
    QCOMPARE(w.prompter.Messages()[1].buttons, Prompter::Ok);
    // And the program can end: the worker is done with the line.
    QElapsedTimer teardown;
    teardown.start();
    w.dlg.reset();
    QVERIFY2(teardown.elapsed() < 1000, qPrintable(QString::number(teardown.elapsed())));
    sim.unit->SetLineStopped(false);
    QVERIFY(sim.unit->WireLog().empty());
}

QTEST_MAIN(TestKorrivanDlgClose)
#include "korrivan_dlg_close_test.moc"
