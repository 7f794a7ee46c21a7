// The window tells the truth about what the subwoofer holds: values it
// cannot give back unchanged are named before "Save to QS+" sends them,
// the values read after the reconnection that follows it are compared with
// what was sent, and the unit's settings are kept as a backup before every
// settings write, to be loaded again with File > Restore Unit Backup.
#include "support/window_on_unit.h"

#include "model/preset_file.h"
#include "model/unit_backups.h"
#include "resources/resource_ids.h"
#include "sim/memory_image.h"

#include <QTemporaryDir>

#include <stdlib.h>

using namespace std::chrono_literals;

namespace {

// Backups of this test go to a folder of its own.
struct DataHome {
    QTemporaryDir dir;
    std::string old;
    DataHome()
    {
        if (const char* v = getenv("XDG_DATA_HOME")) old = v;
        setenv("XDG_DATA_HOME", dir.path().toUtf8().constData(), 1);
    }
    ~DataHome() { setenv("XDG_DATA_HOME", old.c_str(), 1); }
    std::vector<UnitBackup> Backups() const { return ListUnitBackups("QS-KC+", "A12345678"); }
};

void Reconnected(Window& w)
{
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Trying to auto connect ..."), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Connected, Not Synced"), kConnectTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);
}

// The commands the unit received, pages as "#<".
QStringList Wire(const SimUnit& sim)
{
    QStringList texts;
    for (const sim::WireEntry& e : sim.unit->WireLog())
        texts << QString::fromStdString(e.bytes.compare(0, 2, "#<") == 0 ? std::string("#<") : e.bytes);
    return texts;
}

DeviceSettings ReadBackup(const std::filesystem::path& file)
{
    DeviceSettings s{};
    PresetResponse response{};
    if (!ReadPresetFile(file, s, response)) qFatal("the backup cannot be read");
    return s;
}

}  // namespace

class TestKorrivanDlgUnitValues : public QObject {
    Q_OBJECT
private slots:
    void valuesTheUnitCannotHoldAreNamedBeforeTheyAreSent();
    void aUnitThatDoesNotKeepAValueGetsNoSaveAndTheValuesStay();
    void aByteOutsideTheSettingsThatIsNotKeptIsNamedByItsPlace();
    void aManualRunIsSavedOnlyWhenItsLastWriteCameBack();
    void aUnitsOwnValuesAreSavedWithoutAQuestion();
    void aCopyTheUnitHoldsIsSavedWithXsAloneOnlyWhenNothingWasSentSinceTheRead();
    void everySettingsWriteKeepsABackupFirst();
    void aBackupIsRestoredLikeAFile();
};

void TestKorrivanDlgUnitValues::valuesTheUnitCannotHoldAreNamedBeforeTheyAreSent()
{
    DataHome home;
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    w.dlg->Worker().settings.Update([](DeviceSettings& s) {
        s.eq[2].q[2] = 150;     // Q 15.0
        s.eq[4].level[0] = -2;  // -0.2 dB
    });
    const QString question = "The subwoofer cannot give these values back as they are; it would hold others:\n\n"
                             "  2 - Rock, EQ band 3 Q: Q 15.0 would come back as Q -10.6\n"
                             "  4 - Custom, EQ band 1 level: -0.2 dB would come back as 3.6 dB\n\n"
                             "Send them anyway?";

    // No: nothing goes out, no sequence begins, nothing is kept.
    sim.unit->ClearWireLog();
    w.prompter.QueueAnswer(Prompter::AnswerNo);
    w.click(IDC_SAVE_TO_DEVICE);
    QCOMPARE(w.prompter.MessageTexts(), QStringList{question});
    QCOMPARE(w.prompter.Messages()[0].buttons, Prompter::YesNo);
    QTest::qWait(2500);
    QVERIFY(sim.unit->WireLog().empty());
    QVERIFY(!w.dlg->SequenceUnderWay());
    QVERIFY(home.Backups().empty());

    // Yes: sent as "Save to QS+" always sends, and named again once the
    // unit answers with what it made of them; the window keeps them.
    w.prompter.Clear();
    w.prompter.QueueAnswer(Prompter::AnswerYes);
    w.click(IDC_SAVE_TO_DEVICE);
    QVERIFY(sim.WaitFor("#XS$", 20000));
    // Every byte came back as sent (the unit's byte is what it holds), so
    // "#XS$" follows the read-back.
    QCOMPARE(Wire(sim), (QStringList{"#<", "#<", "#DP$", "#XS$"}));
    Reconnected(w);
    QCOMPARE(w.prompter.MessageTexts().size(), 2);
    QCOMPARE(w.prompter.MessageTexts()[1],
             QString("After \"Save to QS+\" the subwoofer holds other values than were sent:\n\n"
                     "  2 - Rock, EQ band 3 Q: Q 15.0 sent, it holds Q -10.6\n"
                     "  4 - Custom, EQ band 1 level: -0.2 dB sent, it holds 3.6 dB\n\n"
                     "The values sent (the file or your edits) are still in the window; \"Save to QS+\" sends "
                     "them again."));
    QCOMPARE(int(w.dlg->Settings().eq[2].q[2]), 150);
    QCOMPARE(int(w.dlg->Settings().eq[4].level[0]), -2);
    QCOMPARE(w.dlg->Settings().serial.str(), std::string("A12345678"));
    QVERIFY(w.dlg->HoldsUnsentEdits());
}

void TestKorrivanDlgUnitValues::aUnitThatDoesNotKeepAValueGetsNoSaveAndTheValuesStay()
{
    DataHome home;
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    // The unit does not keep what is written to 2 - Rock's volume.
    sim.unit->SetUnkeptAddress(sim::Address(2, sim::rec::kVolume));
    const auto saved = sim.unit->Memory(sim::MemoryCopy::Saved);
    const int before = w.dlg->Settings().volume[2];
    const int edited = before == 55 ? 56 : 55;
    w.dlg->Worker().settings.Update([&](DeviceSettings& s) { s.volume[2] = std::uint16_t(edited); });
    sim.unit->ClearWireLog();
    w.click(IDC_SAVE_TO_DEVICE);
    // Read back inside the 2 s; the byte did not come back, so no "#XS$",
    // and the window says so when it would have gone out.
    QTRY_COMPARE_WITH_TIMEOUT(w.prompter.MessageTexts().size(), 1, 15000);
    QCOMPARE(w.prompter.MessageTexts()[0],
             QString("Nothing was saved: the subwoofer did not keep these values as they were sent:\n\n"
                     "  2 - Rock, Volume: %1 sent, it holds %2\n\n"
                     "\"#XS$\" (the save command) was not sent, so the subwoofer keeps the settings it had saved; "
                     "until it is restarted, its working memory may hold part of the new ones.\n\n"
                     "Your values are still in the window; \"Save to QS+\" sends them again.")
                 .arg(edited)
                 .arg(before));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);
    QTest::qWait(500);
    QCOMPARE(Wire(sim), (QStringList{"#<", "#<", "#DP$"}));
    QVERIFY(sim.unit->Memory(sim::MemoryCopy::Saved) == saved);
    // Still connected, with the values as they were typed.
    QVERIFY(w.dlg->Connected());
    QCOMPARE(w.text(IDC_STATUS), QString("Connected, Not Synced"));
    QCOMPARE(int(w.dlg->Settings().volume[2]), edited);
    QVERIFY(w.dlg->HoldsUnsentEdits());
    QVERIFY(w.enabled(IDC_SAVE_TO_DEVICE));
}

void TestKorrivanDlgUnitValues::aByteOutsideTheSettingsThatIsNotKeptIsNamedByItsPlace()
{
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    const std::uint8_t own = sim.unit->Memory()[sim::kColumnAreaSize];
    const std::uint8_t other = own == 0x11 ? 0x12 : 0x11;
    sim.unit->SetUnkeptAddress(sim::kColumnAreaSize, other);
    sim.unit->ClearWireLog();
    w.click(IDC_SAVE_TO_DEVICE);
    QTRY_COMPARE_WITH_TIMEOUT(w.prompter.MessageTexts().size(), 1, 15000);
    const auto hex = [](int byte) { return "0x" + QString("%1").arg(byte, 2, 16, QChar('0')).toUpper(); };
    const QString named = "Nothing was saved: the subwoofer did not keep these values as they were sent:\n\n"
                          "  byte 391 of the block (memory address 384, no setting): " +
                          hex(own) + " sent, it holds " + hex(other) + "\n";
    QVERIFY2(w.prompter.MessageTexts()[0].startsWith(named), qPrintable(w.prompter.MessageTexts()[0]));
    QTest::qWait(500);
    QCOMPARE(sim.unit->CommandCount("#XS$"), size_t(0));
}

// Save and Exit of a Manual run reads back what the run wrote last: a unit
// that did not keep it gets no "#XS$", and the window is between runs again.
void TestKorrivanDlgUnitValues::aManualRunIsSavedOnlyWhenItsLastWriteCameBack()
{
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    sim.unit->SetUnkeptAddress(sim::Address(4, sim::rec::kVolume));
    const int before = w.dlg->Settings().volume[4];
    const int edited = before == 55 ? 56 : 55;
    w.dlg->Worker().settings.Update([&](DeviceSettings& s) { s.volume[4] = std::uint16_t(edited); });
    w.control<QAbstractButton>(IDC_EQ_MODE_MANUAL)->click();
    w.click(IDC_START);
    QVERIFY(sim.WaitFor("#GS$", 20000));
    sim.unit->ClearWireLog();
    w.click(IDC_SAVE_AND_EXIT);
    QTRY_COMPARE_WITH_TIMEOUT(w.prompter.MessageTexts().size(), 1, 15000);
    QVERIFY2(w.prompter.MessageTexts()[0].startsWith(
                 QString("Nothing was saved: the subwoofer did not keep these values as they were sent:\n\n"
                         "  4 - Custom, Volume: %1 sent, it holds %2\n")
                     .arg(edited)
                     .arg(before)),
             qPrintable(w.prompter.MessageTexts()[0]));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);
    const QStringList wire = Wire(sim);
    QVERIFY2(wire.size() >= 2 && wire.mid(wire.size() - 2) == QStringList({"#MQ$", "#DP$"}),
             qPrintable(wire.join(' ')));
    QCOMPARE(sim.unit->CommandCount("#XS$"), size_t(0));
    // The run is over; the window is connected and between runs.
    QCOMPARE(w.dlg->LiveMode(), LiveMode::None);
    QVERIFY(w.dlg->Connected());
    QVERIFY(w.enabled(IDC_START));
    QCOMPARE(w.text(IDC_START), QString("Start"));
    QVERIFY(w.enabled(IDC_SAVE_TO_DEVICE));
    QVERIFY(!w.enabled(IDC_SAVE_AND_EXIT));
    QCOMPARE(int(w.dlg->Settings().volume[4]), edited);
}

// A unit's own value the record holds as 65480 (its volume byte 0xC8)
// goes back to it without a question.
void TestKorrivanDlgUnitValues::aUnitsOwnValuesAreSavedWithoutAQuestion()
{
    SimUnit sim;
    sim::MemoryImage odd = sim.unit->Memory();
    odd[sim::Address(2, sim::rec::kVolume)] = 0xC8;
    sim.unit->LoadMemory(odd);
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    QCOMPARE(int(w.dlg->Settings().volume[2]), 65480);
    sim.unit->ClearWireLog();
    w.click(IDC_SAVE_TO_DEVICE);
    QVERIFY(sim.WaitFor("#XS$", 20000));
    QVERIFY(w.prompter.MessageTexts().isEmpty());
    QCOMPARE(Wire(sim), (QStringList{"#<", "#<", "#DP$", "#XS$"}));
    Reconnected(w);
    QVERIFY(w.prompter.MessageTexts().isEmpty());
    QCOMPARE(int(sim.unit->Memory(sim::MemoryCopy::Saved)[sim::Address(2, sim::rec::kVolume)]), 0xC8);
}

// "Save to QS+" of what the unit holds: the connection's read is followed
// by the column selection, so the block still goes out and is read back;
// after "Get", with nothing sent since the read, that read is the check
// and "#XS$" alone goes out, after the job's start pause instead of 2 s.
// The reconnection after it finds the unit's values, with nothing to say.
void TestKorrivanDlgUnitValues::aCopyTheUnitHoldsIsSavedWithXsAloneOnlyWhenNothingWasSentSinceTheRead()
{
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    sim.unit->ClearWireLog();
    w.click(IDC_SAVE_TO_DEVICE);
    QVERIFY(sim.WaitFor("#XS$", 20000));
    QVERIFY2(Wire(sim) == (QStringList{"#<", "#<", "#DP$", "#XS$"}), qPrintable(Wire(sim).join(' ')));
    Reconnected(w);
    QVERIFY(sim.WaitFor("#PS0$", 10000, 1));

    sim.unit->ClearWireLog();
    w.click(IDC_GET);
    QVERIFY(sim.WaitFor("#DP$", 10000));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);
    sim.unit->ClearWireLog();
    const auto clicked = std::chrono::steady_clock::now();
    w.click(IDC_SAVE_TO_DEVICE);
    QVERIFY(sim.WaitFor("#XS$", 20000));
    QVERIFY2(Wire(sim) == QStringList{"#XS$"}, qPrintable(Wire(sim).join(' ')));
    QVERIFY(sim.unit->WireLog()[0].firstByte - clicked >= 50ms);
    Reconnected(w);
    QVERIFY(w.prompter.MessageTexts().isEmpty());
    QVERIFY(sim.unit->Memory(sim::MemoryCopy::Saved) == sim.unit->Memory(sim::MemoryCopy::Working));
    QVERIFY(!w.dlg->HoldsUnsentFile());
}

void TestKorrivanDlgUnitValues::everySettingsWriteKeepsABackupFirst()
{
    DataHome home;
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    const DeviceSettings unit = w.dlg->Settings();

    // Save to QS+: the unit as read, before the edit goes out.
    w.dlg->Worker().settings.Update(
        [](DeviceSettings& s) { s.volume[3] = std::uint16_t(s.volume[3] == 41 ? 42 : 41); });
    w.click(IDC_SAVE_TO_DEVICE);
    QCOMPARE(home.Backups().size(), std::size_t(1));
    DeviceSettings kept = ReadBackup(home.Backups()[0].file);
    kept.model = unit.model;
    kept.serial = unit.serial;
    QCOMPARE(kept, unit);
    Reconnected(w);

    // Restore Defaults, once it is answered Yes.
    w.prompter.QueueAnswer(Prompter::AnswerNo);
    FindAction(w.dlg.get(), ID_QSPLUS_RESTORE_DEFAULTS)->trigger();
    QCOMPARE(home.Backups().size(), std::size_t(1));
    w.prompter.QueueAnswer(Prompter::AnswerYes);
    FindAction(w.dlg.get(), ID_QSPLUS_RESTORE_DEFAULTS)->trigger();
    QCOMPARE(home.Backups().size(), std::size_t(2));
    QCOMPARE(int(ReadBackup(home.Backups()[1].file).volume[3]), int(w.dlg->Settings().volume[3]));
    Reconnected(w);

    // A Manual run writes the settings every half-cycle.
    sim.unit->ClearWireLog();
    w.control<QAbstractButton>(IDC_EQ_MODE_MANUAL)->click();
    w.click(IDC_START);
    QCOMPARE(home.Backups().size(), std::size_t(3));
    QVERIFY(sim.WaitFor("#<", 20000));
    QTRY_VERIFY_WITH_TIMEOUT(w.enabled(IDC_EXIT_WITHOUT_SAVING), 10000);
    w.click(IDC_EXIT_WITHOUT_SAVING);
    QVERIFY(sim.WaitFor("#RS$", 20000));
}

void TestKorrivanDlgUnitValues::aBackupIsRestoredLikeAFile()
{
    DataHome home;
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    const DeviceSettings unit = w.dlg->Settings();
    const int edited = unit.volume[1] == 33 ? 34 : 33;
    w.dlg->Worker().settings.Update([&](DeviceSettings& s) { s.volume[1] = std::uint16_t(edited); });
    w.click(IDC_SAVE_TO_DEVICE);
    Reconnected(w);
    // The reconnection ends by selecting the Setup column; the unit may log
    // it a little after the job has ended.
    QVERIFY(sim.WaitFor("#PS0$", 10000, 2));
    QCOMPARE(int(w.dlg->Settings().volume[1]), edited);
    QCOMPARE(home.Backups().size(), std::size_t(1));

    // The dialog opens in the unit's folder; the backup loads as a file.
    const QString backup = QString::fromStdString(home.Backups()[0].file.string());
    w.prompter.QueueFile(backup);
    QVERIFY(w.commandEnabled(ID_FILE_RESTORE_UNIT_BACKUP));
    FindAction(w.dlg.get(), ID_FILE_RESTORE_UNIT_BACKUP)->trigger();
    QCOMPARE(w.prompter.FileRequests().size(), std::size_t(1));
    const Prompter::FileDialog& dialog = w.prompter.FileRequests()[0].dialog;
    QCOMPARE(dialog.folder, home.dir.path() + "/vizo/backups/QS-KC+-A12345678");
    QCOMPARE(dialog.filter, QString("QSP files (*.qsp)"));
    QCOMPARE(int(w.dlg->Settings().volume[1]), int(unit.volume[1]));
    QVERIFY(w.dlg->HoldsUnsentFile());
    QVERIFY(w.dlg->windowTitle().startsWith(QFileInfo(backup).fileName()));

    // "Save to QS+" sends it back; a backup that cannot be kept this time
    // (the data folder is a file) is said, and the write goes on.
    const std::string folder = getenv("XDG_DATA_HOME");
    setenv("XDG_DATA_HOME", backup.toUtf8().constData(), 1);
    sim.unit->ClearWireLog();
    w.click(IDC_SAVE_TO_DEVICE);
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    QCOMPARE(w.prompter.MessageTexts().size(), 1);
    QVERIFY2(
        w.prompter.MessageTexts()[0].startsWith("The subwoofer's settings could not be kept as a backup (" + backup),
        qPrintable(w.prompter.MessageTexts()[0]));
    QVERIFY(w.prompter.MessageTexts()[0].endsWith(").\nThey are changed anyway."));
    QVERIFY(sim.WaitFor("#XS$", 20000));
    QVERIFY2(Wire(sim) == (QStringList{"#<", "#<", "#DP$", "#XS$"}), qPrintable(Wire(sim).join(' ')));
    QCOMPARE(int(sim.unit->Memory(sim::MemoryCopy::Saved)[sim::Address(1, sim::rec::kVolume)]), int(unit.volume[1]));
    QCOMPARE(home.Backups().size(), std::size_t(1));
}

QTEST_MAIN(TestKorrivanDlgUnitValues)
#include "korrivan_dlg_unit_values_test.moc"
