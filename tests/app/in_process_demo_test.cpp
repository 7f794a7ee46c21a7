// The demo's virtual subwoofer on a line inside the process (what --demo
// runs where there are no pseudo-terminals): the link reads, writes and
// saves on it with the same commands and the same results as on the unit
// over a pseudo-terminal, the window connects to it and saves to it, and its
// path leads nowhere once the demo has ended.
#include "app/in_process_demo.h"

#include "link/device_protocol.h"
#include "link/serial_port.h"
#include "support/window_on_unit.h"

#include <QTemporaryDir>

#include <memory>

using namespace std::chrono_literals;

namespace {

sim::Options Quick()
{
    sim::Options o;
    o.paced = false;
    o.replyLatency = 0ms;
    o.restartTime = 300ms;
    return o;
}

LinkTiming Fast()
{
    LinkTiming t;
    t.readWindow = 500ms;
    t.pagePause = 20ms;
    t.jobStartPause = 0ms;
    return t;
}

struct Session {
    DeviceSettings read{};
    bool saved = false;
};

// Scans, identifies, reads, changes two volumes, writes and saves: what
// "Save to QS+" does after an edit.
Session ReadWriteAndSave(const PortLister& ports)
{
    Session s;
    ApplyDefaults(s.read);
    SerialPort port(Fast());
    DeviceProtocol protocol(Fast());
    port.SetPortLister(ports);
    if (!port.Connect([&](SerialPort& p) { return protocol.Identify(p, s.read); })) return s;
    if (!protocol.ReadParameterBlock(port, s.read)) return s;
    DeviceSettings edited = s.read;
    edited.volume[0] = std::int16_t(edited.volume[0] == 40 ? 41 : 40);
    edited.volume[4] = 12;
    if (!protocol.WriteParameterBlock(port, edited)) return s;
    bool whole = false;
    protocol.SendSaveAndExit(port, &whole);
    s.saved = whole;
    return s;
}

QStringList Commands(const std::vector<sim::WireEntry>& log)
{
    QStringList bytes;
    for (const sim::WireEntry& e : log) bytes << QString::fromLatin1(e.bytes.data(), qsizetype(e.bytes.size()));
    return bytes;
}

}  // namespace

class TestInProcessDemo : public QObject {
    Q_OBJECT
private slots:
    void theLinkWorksAsOverATerminal();
    void theWindowConnectsAndSaves();
    void itsPathLeadsNowhereOnceItHasEnded();
};

void TestInProcessDemo::theLinkWorksAsOverATerminal()
{
    QTemporaryDir dir;
    sim::Options onTerminal = Quick();
    onTerminal.linkPath = QDir(dir.path()).filePath("port0").toStdString();
    sim::VirtualSubwoofer terminalUnit(onTerminal);
    QVERIFY(terminalUnit.Start());
    const Session overTerminal = ReadWriteAndSave(SinglePortLister(terminalUnit.LinkPath()));
    QVERIFY(overTerminal.saved);

    InProcessDemo demo(Quick());
    const Session inProcess = ReadWriteAndSave(demo.Ports());
    QVERIFY(inProcess.saved);

    QCOMPARE(inProcess.read, overTerminal.read);
    QCOMPARE(Commands(demo.Unit().WireLog()), Commands(terminalUnit.WireLog()));
    QCOMPARE(Commands(demo.Unit().WireLog()).size(), 5);  // #SN$ #DP$ two pages #XS$
    QVERIFY(demo.Unit().Memory(sim::MemoryCopy::Saved) == terminalUnit.Memory(sim::MemoryCopy::Saved));
    QCOMPARE(int(demo.Unit().Memory(sim::MemoryCopy::Saved)[sim::Address(4, sim::rec::kVolume)]), 12);
}

void TestInProcessDemo::theWindowConnectsAndSaves()
{
    // As --demo runs it: at the line's pace, with its reply latency and
    // restart time.
    InProcessDemo demo;
    Window w(demo.Ports());
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Connected, Not Synced"), kConnectTimeoutMs);
    QCOMPARE(w.text(IDC_MODEL), QString("Model : QS-KC+"));
    QCOMPARE(w.text(IDC_SERIAL), QString("Serial Number : A12345678"));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);
    const int volume = w.dlg->Settings().volume[2];
    const int edited = volume == 30 ? 31 : 30;
    w.dlg->Worker().settings.Update([&](DeviceSettings& s) { s.volume[2] = std::int16_t(edited); });
    w.click(IDC_SAVE_TO_DEVICE);
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Trying to auto connect ..."), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Connected, Not Synced"), kConnectTimeoutMs);
    QCOMPARE(int(demo.Unit().Memory(sim::MemoryCopy::Saved)[sim::Address(2, sim::rec::kVolume)]), edited);
    QVERIFY(w.prompter.Messages().empty());
}

void TestInProcessDemo::itsPathLeadsNowhereOnceItHasEnded()
{
    const PortLister ports = SinglePortLister(InProcessDemo::kPath);
    SerialPort port(Fast());
    port.SetPortLister(ports);
    {
        InProcessDemo demo(Quick());
        QVERIFY(port.Open(0));
        port.Close();
    }
    QVERIFY(!port.Open(0));
    QCOMPARE(int(port.LastOpenFailure().error), int(PortOpenError::NoSuchPort));
}

QTEST_MAIN(TestInProcessDemo)
#include "in_process_demo_test.moc"
