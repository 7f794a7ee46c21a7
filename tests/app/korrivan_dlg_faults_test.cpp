// The window against a misbehaving unit, end to end over a pseudo-terminal:
// unplugged in the middle of a live run, a settings write cut after its
// first page, a restart that outlasts the reconnection wait, garbage and
// short replies, a silent port before the real one, and the window closed
// while frames arrive. Each case ends connected again (or closed) with
// nothing hung, no message box, no core spinning while it waits, and no
// descriptor or thread left behind by a failed try.
#include "support/window_on_unit.h"

#include "resources/resource_ids.h"
#include "sim/memory_image.h"
#include "support/process_usage.h"

#include <QElapsedTimer>

#include <fcntl.h>
#include <unistd.h>

#include <ctime>

using namespace std::chrono_literals;

namespace {
const QString kConnected = QStringLiteral("Connected, Not Synced");
const QString kTrying = QStringLiteral("Trying to auto connect ...");

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// CPU time of the whole process (window, worker and unit) against the wall
// clock while `until` is false: a loop that spins on a dead line would use
// a core for the whole wait.
struct CpuWatch {
    QElapsedTimer wall;
    double cpu0 = ProcessCpuSeconds();
    CpuWatch() { wall.start(); }
    double Share() const { return (ProcessCpuSeconds() - cpu0) / std::max(0.001, double(wall.elapsed()) / 1000.0); }
};

// The unit's volume of a column, as it holds it now.
int UnitVolume(const SimUnit& sim, int column, sim::MemoryCopy copy = sim::MemoryCopy::Working)
{
    return std::int8_t(sim.unit->Memory(copy)[sim::Address(column, sim::rec::kVolume)]);
}

std::int16_t Other(int v) { return std::int16_t(v == 55 ? 56 : 55); }
}  // namespace

class TestKorrivanDlgFaults : public QObject {
    Q_OBJECT
private slots:
    void unpluggedDuringALiveRunReconnectsAndReadsTheUnit_data();
    void unpluggedDuringALiveRunReconnectsAndReadsTheUnit();
    void writeCutAfterTheFirstPageIsReportedAndNeverSaved_data();
    void writeCutAfterTheFirstPageIsReportedAndNeverSaved();
    void restartLongerThanTheWaitIsRetried();
    void badRepliesEndInAFreshConnection_data();
    void badRepliesEndInAFreshConnection();
    void aStreamThatStopsEndsTheRunWithinSeconds();
    void silentPortBeforeTheUnitIsPassedOver();
    void closingDuringALiveRunEndsCleanly();
};

void TestKorrivanDlgFaults::unpluggedDuringALiveRunReconnectsAndReadsTheUnit_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("Auto") << int(IDC_EQ_MODE_AUTO);
    QTest::newRow("Manual") << int(IDC_EQ_MODE_MANUAL);
}

void TestKorrivanDlgFaults::unpluggedDuringALiveRunReconnectsAndReadsTheUnit()
{
    QFETCH(int, mode);
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    const bool manual = mode == IDC_EQ_MODE_MANUAL;
    // An edit that a Manual run carries to the unit with its writes.
    const std::int16_t edited = Other(w.dlg->Settings().volume[2]);
    if (manual) w.dlg->Worker().settings.Update([&](DeviceSettings& s) { s.volume[2] = edited; });

    w.click(mode);
    w.click(IDC_START);
    QVERIFY(w.dlg->LiveMode() != LiveMode::None);
    QVERIFY(sim.WaitFor("#GS$", 20000, 2));
    if (manual) QTRY_COMPARE_WITH_TIMEOUT(UnitVolume(sim, 2), int(edited), 10000);

    sim.unit->Unplug();
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), kTrying, 15000);
    QCOMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    QVERIFY(!w.enabled(IDC_START));
    // Away, the unit's front panel changes a value: the reconnection must
    // show the unit's settings, not the window's old copy.
    sim::MemoryImage image = sim.unit->Memory();
    image[sim::Address(4, sim::rec::kVolume)] = 71;
    sim.unit->SetMemory(sim::MemoryCopy::Working, image);
    CpuWatch idle;
    QTest::qWait(2000);
    QVERIFY2(idle.Share() < 0.5, qPrintable(QString("CPU share while waiting: %1").arg(idle.Share())));
    QVERIFY(sim.unit->Plug());

    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), kConnected, kConnectTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);
    QCOMPARE(w.dlg->LiveMode(), LiveMode::None);
    QCOMPARE(w.text(IDC_START), QString("Start"));
    QVERIFY(w.enabled(IDC_START));
    QCOMPARE(w.dlg->ReconnectCount(), 0);
    QCOMPARE(int(w.dlg->Settings().volume[4]), 71);
    // What the run had written before the cable went stays written.
    if (manual) QCOMPARE(int(w.dlg->Settings().volume[2]), int(edited));
    QVERIFY(w.prompter.Messages().empty());
}

void TestKorrivanDlgFaults::writeCutAfterTheFirstPageIsReportedAndNeverSaved_data()
{
    QTest::addColumn<int>("pages");
    // The cable pulled between the pages, and after the second page: in
    // both the unit's working memory may hold new values, and in neither
    // did "#XS$" go out, which the window says at once.
    QTest::newRow("after page 1") << 1;
    QTest::newRow("after page 2") << 2;
}

void TestKorrivanDlgFaults::writeCutAfterTheFirstPageIsReportedAndNeverSaved()
{
    QFETCH(int, pages);
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    const auto saved = sim.unit->Memory(sim::MemoryCopy::Saved);
    // Column 1 lies in page 1, column 5 in page 2.
    const DeviceSettings before = w.dlg->Settings();
    const std::int16_t first = Other(before.volume[1]);
    const std::int16_t second = Other(before.volume[5]);
    w.dlg->Worker().settings.Update([&](DeviceSettings& s) {
        s.volume[1] = first;
        s.volume[5] = second;
    });
    sim.unit->ClearWireLog();
    sim.unit->SetReplugAfter(1000ms);
    if (pages == 1)
        sim.unit->UnplugAfterCommands(1);
    else
        sim.unit->UnplugAfterPages(2);

    w.click(IDC_SAVE_TO_DEVICE);
    QTRY_COMPARE_WITH_TIMEOUT(w.prompter.MessageTexts().size(), 1, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), kConnected, kConnectTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);
    QTest::qWait(2500);  // the save command's own 2 s have passed too

    // The pages reached the unit; the save command never followed them, so
    // the unit's saved settings are what they were.
    QCOMPARE(sim.unit->CommandCount("#<"), size_t(pages));
    QCOMPARE(sim.unit->CommandCount("#XS$"), size_t(0));
    QVERIFY(sim.unit->Memory(sim::MemoryCopy::Saved) == saved);
    QCOMPARE(UnitVolume(sim, 1), int(first));
    QCOMPARE(UnitVolume(sim, 5), int(pages == 2 ? second : before.volume[5]));
    // Said once, when "#XS$" would have gone out: nothing was saved, and why.
    QCOMPARE(w.prompter.MessageTexts(),
             QStringList{QString("Nothing was saved: the link to the subwoofer was lost while %1 (the port hung "
                                 "up).\n\n"
                                 "\"#XS$\" (the save command) was not sent, so the subwoofer keeps the settings it "
                                 "had saved; until it is restarted, its working memory may hold part of the new "
                                 "ones.\n\nYour values are still in the window; \"Save to QS+\" sends them again.")
                             .arg(pages == 1 ? "the settings were sent" : "its settings were read back")});
    // The values stay in the window, the reconnection's read did not
    // replace them, and nothing more was asked.
    QCOMPARE(int(w.dlg->Settings().volume[1]), int(first));
    QCOMPARE(int(w.dlg->Settings().volume[5]), int(second));
    QCOMPARE(w.dlg->ReconnectCount(), 0);
    QVERIFY(w.dlg->Connected());

    // Sent again, it is saved.
    sim.unit->ClearWireLog();
    w.click(IDC_SAVE_TO_DEVICE);
    QVERIFY(sim.WaitFor("#XS$", 20000));
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), kConnected, kConnectTimeoutMs);
    QCOMPARE(UnitVolume(sim, 1, sim::MemoryCopy::Saved), int(first));
    QCOMPARE(UnitVolume(sim, 5, sim::MemoryCopy::Saved), int(second));
    QCOMPARE(w.prompter.MessageTexts().size(), 1);
}

void TestKorrivanDlgFaults::restartLongerThanTheWaitIsRetried()
{
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    // Deaf for longer than the window's 4 s: the first reconnection finds
    // nobody, the next one the unit.
    sim.unit->SetRestartTime(5500ms);
    w.click(IDC_START);  // a Manual run, the one that can be left saving
    QVERIFY(sim.WaitFor("#GS$", 20000));
    w.click(IDC_SAVE_AND_EXIT);
    QVERIFY(sim.WaitFor("#XS$", 20000));
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), kTrying, 10000);
    // Between tries the worker is idle: a try that failed has left no
    // descriptor or thread behind.
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle(), 10000);
    const ProcessUsage firstWait = UsageOf();
    QTRY_COMPARE_WITH_TIMEOUT(w.dlg->ReconnectCount(), 2, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle(), 10000);
    const ProcessUsage secondWait = UsageOf();
    QCOMPARE(secondWait.descriptors, firstWait.descriptors);
    QCOMPARE(secondWait.threads, firstWait.threads);
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), kConnected, kConnectTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(w.dlg->ReconnectCount(), 0, 10000);
    QCOMPARE(w.dlg->LiveMode(), LiveMode::None);
    QVERIFY(sim.unit->Memory(sim::MemoryCopy::Saved) == sim.unit->Memory(sim::MemoryCopy::Working));
    QVERIFY(w.prompter.Messages().empty());
}

void TestKorrivanDlgFaults::badRepliesEndInAFreshConnection_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("stray bytes after each reply") << "noise";
    QTest::newRow("a flood of stray bytes") << "flood";
    QTest::newRow("settings block one byte short") << "short";
    QTest::newRow("settings block misframed") << "framing";
}

void TestKorrivanDlgFaults::badRepliesEndInAFreshConnection()
{
    QFETCH(QString, fault);
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    if (fault == "noise")
        sim.unit->SetNoise(40);
    else if (fault == "flood")
        sim.unit->SetNoise(1000);
    else if (fault == "short")
        sim.unit->SetShortReply("#DP$");
    else
        sim.unit->SetBadFraming("#DP$");

    // "Get" until an exchange fails: stray bytes spoil the read after the
    // one they follow.
    CpuWatch busy;
    for (int i = 0; i < 4 && w.text(IDC_STATUS) != kTrying; ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 15000);
        if (w.text(IDC_STATUS) == kTrying) break;
        w.click(IDC_GET);
        QTest::qWait(1500);
    }
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), kTrying, 15000);
    QVERIFY2(busy.Share() < 0.7, qPrintable(QString("CPU share: %1").arg(busy.Share())));
    sim.unit->ClearFaults();

    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), kConnected, kConnectTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);
    QCOMPARE(w.dlg->ReconnectCount(), 0);
    for (int c = 0; c < kColumnCount; ++c) QCOMPARE(int(w.dlg->Settings().volume[c]), UnitVolume(sim, c));
    QCOMPARE(w.text(IDC_SERIAL), QString("Serial Number : A12345678"));
    QVERIFY(w.prompter.Messages().empty());
}

// A stream that stops (another program on the port told the unit to end
// its run) is not waited for through two spells of empty retries: the run
// ends within seconds of its last byte, and the window connects again.
void TestKorrivanDlgFaults::aStreamThatStopsEndsTheRunWithinSeconds()
{
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    w.click(IDC_EQ_MODE_AUTO);
    w.click(IDC_START);
    QVERIFY(sim.WaitFor("#GS$", 20000, 2));
    const int fd = open(sim.unit->LinkPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(write(fd, "#MQ$", 4), ssize_t(4));
    close(fd);
    QElapsedTimer since;
    since.start();
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), kTrying, 20000);
    // About 3 s; two spells of retries and the exchanges between them
    // take over 11, so the bound leaves a loaded machine room.
    QVERIFY2(since.elapsed() < 9500, qPrintable(QString::number(since.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), kConnected, kConnectTimeoutMs);
}

void TestKorrivanDlgFaults::silentPortBeforeTheUnitIsPassedOver()
{
    sim::Options quiet;
    quiet.faults.silent = true;
    sim::VirtualSubwoofer silent(quiet);
    QVERIFY(silent.Start());
    SimUnit sim;
    const PortList ports = {silent.Path(), sim.unit->Path()};
    Window w([ports] { return ports; });
    WaitConnectedAndIdle(w, sim);
    QCOMPARE(w.dlg->Worker().port.PortNumber(), 1);
    // The silent port was asked once and left alone after its read window.
    QCOMPARE(silent.CommandCount("#SN$"), size_t(1));
    QCOMPARE(silent.WireLog().size(), size_t(1));
    QVERIFY(w.prompter.Messages().empty());
}

void TestKorrivanDlgFaults::closingDuringALiveRunEndsCleanly()
{
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    w.click(IDC_EQ_MODE_AUTO);
    w.click(IDC_START);
    QVERIFY(sim.WaitFor("#GS$", 20000));
    QTRY_VERIFY_WITH_TIMEOUT(w.text(IDC_SIGNAL).startsWith("Max Signal ="), 20000);

    w.prompter.QueueAnswer(Prompter::AnswerNo);
    w.dlg->close();
    QVERIFY(!w.dlg->isVisible());
    // Tearing the window down stops the worker between two reads; it
    // neither hangs nor leaves a thread behind that posts to a dead window.
    QElapsedTimer teardown;
    teardown.start();
    w.dlg.reset();
    QVERIFY2(teardown.elapsed() < 10000, qPrintable(QString::number(teardown.elapsed())));
    // The run was told to stop on the way out, and the unit hears nothing
    // after that.
    QTRY_COMPARE_WITH_TIMEOUT(sim.unit->Mode(), sim::RunMode::None, 5000);
    QCOMPARE(QString::fromStdString(sim.unit->WireLog().back().bytes), QString("#MQ$"));
    const std::size_t commands = sim.unit->WireLog().size();
    QTest::qWait(1500);
    QCOMPARE(sim.unit->WireLog().size(), commands);
}

QTEST_MAIN(TestKorrivanDlgFaults)
#include "korrivan_dlg_faults_test.moc"
