// The window's start-up against a unit on a serial port, built alike for
// Linux and Windows: it connects ("Connected, Not Synced"), shows the values
// it read and saves them with File > Save As under a name outside ASCII,
// then sends an edit with "Save to QS+", keeps a backup first and reconnects
// after the unit's restart.
//
// With VIZO_TEST_PORT set, the window uses that port alone (a COM port under
// Wine, or a Linux unit's link) and VIZO_TEST_OUT names the folder for the
// file: tests/windows/window_test.sh runs the Windows and the Linux build
// of this program against two units and holds the file, the wire and the
// units' memory of the one against the other's and the Linux vizo's. Without
// it (the Linux suite), a virtual subwoofer of the test's own stands behind
// the port.
#include "support/app_test_util.h"

#include "model/preset_file.h"
#include "model/unit_backups.h"
#include "platform/file_names.h"
#include "resources/resource_ids.h"
#if VIZO_TEST_OWN_UNIT
#include "support/sim_fixture.h"
#endif

#include <QAction>
#include <QDir>
#include <QTemporaryDir>

#include <filesystem>
#include <memory>

namespace {

// Long enough for a scan, an identification and a settings read on a
// loaded machine, under Wine too.
constexpr int kConnectTimeoutMs = 60000;

// The name the values are saved under: UTF-8 in this file, UTF-16 for
// Windows' file functions.
const QString kFileName = QStringLiteral("Réglages № 1 – 日本.qsp");

void WaitConnectedAndIdle(Window& w)
{
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Connected, Not Synced"), kConnectTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 20000);
}

}  // namespace

class TestWindowOnPort : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void connectsShowsSavesAndSendsTheSettings();

private:
#if VIZO_TEST_OWN_UNIT
    std::unique_ptr<SimUnit> unit;
#endif
    PortLister ports;
    QTemporaryDir own;
    QString out;
};

void TestWindowOnPort::initTestCase()
{
    const QString port = qEnvironmentVariable("VIZO_TEST_PORT");
    out = qEnvironmentVariable("VIZO_TEST_OUT", own.path());
    if (!port.isEmpty()) {
        ports = SinglePortLister(port.toStdString());
        return;
    }
#if VIZO_TEST_OWN_UNIT
    unit = std::make_unique<SimUnit>();
    ports = unit->Ports();
#else
    QFAIL("VIZO_TEST_PORT names no port");
#endif
}

void TestWindowOnPort::connectsShowsSavesAndSendsTheSettings()
{
    Window w(ports);
    WaitConnectedAndIdle(w);
    QCOMPARE(w.text(IDC_MODEL), QString("Model : QS-KC+"));
    QCOMPARE(w.text(IDC_SERIAL), QString("Serial Number : A12345678"));
    const DeviceSettings read = w.dlg->Settings();
    QCOMPARE(w.text(IDC_VOLUME), QString::number(read.volume[0]));

    // The values read, as a file: what the window holds, byte for byte
    // what it would write for them.
    const QString file = QDir(out).filePath(kFileName);
    w.prompter.QueueFile(file);
    FindAction(w.dlg.get(), ID_FILE_SAVE_AS)->trigger();
    QVERIFY2(w.prompter.Messages().empty(), qPrintable(w.prompter.MessageTexts().join('\n')));
    DeviceSettings saved{};
    PresetResponse response{};
    QVERIFY(ReadPresetFile(FileSystemPath(file), saved, response));
    saved.model = read.model;
    saved.serial = read.serial;
    QCOMPARE(saved, read);
    QVERIFY(w.dlg->windowTitle().startsWith(kFileName + " - "));

    // An edit goes to the unit: the unit's settings are kept first, then the
    // block and "#XS$" go out, and the window connects again once the unit
    // has restarted.
    const int edited = read.volume[2] == 33 ? 34 : 33;
    w.dlg->Worker().settings.Update([&](DeviceSettings& s) { s.volume[2] = std::int16_t(edited); });
    w.click(IDC_SAVE_TO_DEVICE);
    QCOMPARE(int(ListUnitBackups("QS-KC+", "A12345678").size()), 1);
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Trying to auto connect ..."), 20000);
    WaitConnectedAndIdle(w);
    QCOMPARE(int(w.dlg->Settings().volume[2]), edited);
    QVERIFY(!w.dlg->HoldsUnsentEdits());
    QVERIFY2(w.prompter.Messages().empty(), qPrintable(w.prompter.MessageTexts().join('\n')));
#if VIZO_TEST_OWN_UNIT
    if (unit) {
        QCOMPARE(int(unit->unit->Memory(sim::MemoryCopy::Saved)[sim::Address(2, sim::rec::kVolume)]), edited);
    }
#endif
}

QTEST_MAIN(TestWindowOnPort)
#include "window_on_port_test.moc"
