// Preset files from the main window: the file commands, what a load shows,
// the "Save Settings?" prompts' saves, and failures that must not lose a file.
#include "support/app_test_util.h"
#include "support/sim_fixture.h"

#include "model/preset_file.h"
#include "platform/file_names.h"
#include "resources/resource_ids.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>
#include <sys/stat.h>

#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// The leading spaces belong to the prompt's text, and every check against this constant compares
// exactly, so trimming them would fail each "Save Settings?" test.
const QString kSaveSettings = QStringLiteral("                Save Settings?");
const QString kCantOpen = QStringLiteral("Can't open file");
const QString kCantCreate = QStringLiteral("Can't create file to write");

// An empty array comes back when the file cannot be opened, so a missing file reads the same as an
// empty one; tests that need to tell them apart also check QFile::exists.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // Failing to write a fixture aborts the whole run through qFatal, because each check after it
    // would rest on that file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

// Settings in which every value differs from the start-up one, some of them
// beyond what the controls offer.
DeviceSettings Loaded()
{
    // ApplyDefaults fills every field first; the loop then gives each column values tied to its
    // index c, so columns differ from one another. For column 3 that is volume 13, low-pass 103
    // Hz, subsonic 23 Hz and phase 45.
    DeviceSettings s{};
    ApplyDefaults(s);
    for (int c = 0; c < kColumnCount; ++c) {
        s.volume[c] = std::uint16_t(10 + c);
        s.lowPassFrequency[c] = std::uint16_t(100 + c);
        // The slopes cycle by column: low-pass 1 to 6 and subsonic 1 to 4, so column 7 gets
        // low-pass slope 1 + 7 % 6 = 2 and subsonic slope 1 + 7 % 4 = 4.
        s.lowPassSlope[c] = std::uint16_t(1 + c % 6);
        s.subsonicFrequency[c] = std::uint16_t(20 + c);
        s.subsonicSlope[c] = std::uint16_t(1 + c % 4);
        s.phase[c] = std::uint16_t(15 * c);
        s.polarity[c] = std::uint16_t(c % 2);
        s.contourFrequency[c] = std::uint16_t(40 + c);
        s.contourLevel[c] = std::int16_t(-20 - c);
        s.theaterMusic[c] = std::uint16_t(1 + c);
        for (int b = 0; b < kBandCount; ++b)
            s.eq[c].SetBand(b,
                            EqBand{std::int16_t(30 + 10 * b + c), std::int16_t(5 + b + c), std::int16_t(-5 * b - c)});
    }
    // The fields outside the columns get values of their own too, so a load that dropped any of
    // them would change the comparison with Loaded().
    s.autoOn = 2;
    s.nightMode = 55;
    s.carriedValue1 = -7;
    s.carriedValue2 = -100000;
    s.fileHeaderValue = 4;
    return s;
}

PresetResponse LoadedResponse()
{
    PresetResponse r;
    // Every value is a multiple of 0.125, which float holds exactly, so equality after loading
    // does not hang on rounding; entry 2 is -40.25 + 0.25 = -40.0.
    for (int i = 0; i < kPresetResponseCount; ++i) r[i] = -40.25f + float(i) * 0.125f;
    return r;
}

QByteArray FileText(const DeviceSettings& s, const PresetResponse& r = LoadedResponse())
{
    // The response defaults to LoadedResponse(), so FileText(Loaded()) is exactly the file the
    // MeasuredResponse checks expect.
    return QByteArray::fromStdString(FormatPresetFile(s, r));
}

// The settings a window shows, less the unit's identity (not in files).
DeviceSettings WithoutIdentity(DeviceSettings s)
{
    // Model and serial are cleared so a window's settings can be compared field by field with
    // settings written to or read from a file.
    s.model.assign("");
    s.serial.assign("");
    return s;
}

// A file size limit makes writes fail part of the way through; root is
// bound by it as anyone.
struct FileSizeLimit {
    rlimit saved{};
    void (*oldHandler)(int) = nullptr;
    explicit FileSizeLimit(rlim_t bytes)
    {
        // The old limit and SIGXFSZ handler are kept for the destructor. With SIGXFSZ ignored, a
        // write past the limit fails with EFBIG instead of the signal ending the process, which is
        // what lets the tests see the failure message.
        getrlimit(RLIMIT_FSIZE, &saved);
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit is lowered; the hard limit stays, so the destructor is allowed to
        // raise the soft limit back.
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    // Tests put the limit in its own block around one Trigger, so only that save runs under it and
    // the later reads and saves do not.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
    }
};

// Fires the window's action for a command id straight away, without opening a menu; the dialogs
// and boxes it leads to go to the recording prompter.
void Trigger(Window& w, int command) { FindAction(w.dlg.get(), command)->trigger(); }

QString TitleFor(const QString& name, bool connected)
{
    // Expected title for a window holding a file: its name, then a suffix that depends only on
    // whether the unit is connected.
    return name + (connected ? QStringLiteral(" - Korrivan QS VIZO (Connected)")
                             : QStringLiteral(" - Korrivan QS VIZO (Disconnected)"));
}

}  // namespace

class TestKorrivanDlgFiles : public QObject {
    Q_OBJECT
private slots:
    void fileDialogsAsTheyAreAsked();
    void loadThenSaveGivesBackTheFile();
    void loadShowsTheCurrentColumn();
    void saveAgainWritesWithoutADialogSaveAsAlwaysAsks();
    void loadPrompt_data();
    void loadPrompt();
    void aFailedSaveChangesNothing();
    void aFileWithOtherLinksIsWrittenInPlace();
    void namesThatAreNoUtf8OpenAndSave();
    void exitPromptYes_data();
    void exitPromptYes();
    void hostileFilesLoadWithoutHarm_data();
    void hostileFilesLoadWithoutHarm();
    void loadWhileConnectedSendsNothing();
    void fileOpenedBeforeTheUnitIsRead_data();
    void fileOpenedBeforeTheUnitIsRead();
    void reconnectionAsksForAFileOpenedWhileConnected();

private:
    // QtTest runs every slot on one test object, so this directory and its files last across all
    // the tests; tests that need a file to be absent remove it first.
    QTemporaryDir dir;
    QString Path(const QString& name) const { return QDir(dir.path()).filePath(name); }
};

void TestKorrivanDlgFiles::fileDialogsAsTheyAreAsked()
{
    // Built without a port list, the window stays disconnected; its title settles to
    // kTitleDisconnected.
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    // No file is queued, so each of the four dialogs returns cancelled and the prompter only
    // records the request.
    Trigger(w, ID_FILE_OPEN);   // cancelled
    w.click(IDC_SAVE_TO_FILE);  // cancelled
    Trigger(w, ID_FILE_SAVE);
    Trigger(w, ID_FILE_SAVE_AS);
    const auto& requests = w.prompter.FileRequests();
    QCOMPARE(int(requests.size()), 4);
    for (int i = 0; i < 4; ++i) {
        // Only the first request is the open dialog; the Save-to-file button, Save and Save As all
        // ask with the save dialog, and only save dialogs confirm overwriting.
        const bool save = i > 0;
        QCOMPARE(requests[i].save, save);
        QCOMPARE(requests[i].dialog.title, save ? QString("Settings to Save") : QString("Settings To Load"));
        QCOMPARE(requests[i].dialog.fileName, QString("*.qsp"));
        QCOMPARE(requests[i].dialog.filter, QString("QSP files (*.qsp)"));
        QCOMPARE(requests[i].dialog.defaultSuffix, QString("qsp"));
        QCOMPARE(requests[i].dialog.confirmOverwrite, save);
    }
    // Cancelled dialogs end the commands silently and change nothing.
    QVERIFY(w.prompter.Messages().empty());
    QCOMPARE(w.dlg->windowTitle(), kTitleDisconnected);
}

void TestKorrivanDlgFiles::loadThenSaveGivesBackTheFile()
{
    const QString source = Path("source.qsp");
    WriteAll(source, FileText(Loaded()));
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    w.prompter.QueueFile(source);
    Trigger(w, ID_FILE_OPEN);
    QVERIFY(w.prompter.Messages().empty());
    // The window's settings, less model and serial, must equal what was written, including the
    // values beyond what the controls offer.
    QCOMPARE(WithoutIdentity(w.dlg->Settings()), Loaded());
    const PresetResponse expected = LoadedResponse();
    QVERIFY(std::equal(expected.begin(), expected.end(), w.dlg->MeasuredResponse().begin()));
    QCOMPARE(w.dlg->windowTitle(), TitleFor("source.qsp", false));

    // Save As to another file writes the same bytes.
    const QString copy = Path("studio.qsp");
    w.prompter.QueueFile(copy);
    Trigger(w, ID_FILE_SAVE_AS);
    // Saving settings just loaded must reproduce the source byte for byte, so formatting and
    // parsing are exact inverses for these values.
    QCOMPARE(ReadAll(copy), ReadAll(source));
    QCOMPARE(w.dlg->windowTitle(), TitleFor("studio.qsp", false));

    // The public entry loads without a dialog.
    WriteAll(source, FileText(DeviceSettings{}, PresetResponse{}));
    // The count of file requests is taken first, to prove that LoadPresetFile opens no dialog.
    const auto requests = w.prompter.FileRequests().size();
    QVERIFY(w.dlg->LoadPresetFile(source));
    QCOMPARE(w.prompter.FileRequests().size(), requests);
    QCOMPARE(WithoutIdentity(w.dlg->Settings()), DeviceSettings{});
    QCOMPARE(w.dlg->windowTitle(), TitleFor("source.qsp", false));
    // A missing file makes LoadPresetFile return false and say "Can't open file" once, and the
    // title keeps naming the file loaded before.
    QVERIFY(!w.dlg->LoadPresetFile(Path("missing.qsp")));
    QCOMPARE(w.prompter.MessageTexts(), QStringList{kCantOpen});
    QCOMPARE(w.dlg->windowTitle(), TitleFor("source.qsp", false));
}

void TestKorrivanDlgFiles::loadShowsTheCurrentColumn()
{
    DeviceSettings s = Loaded();
    // Column 0 takes values the controls cannot set (volume 40000, subsonic 65535), to check that
    // the fields show the stored numbers as they are.
    s.volume[0] = 40000;
    s.lowPassFrequency[0] = 200;
    s.subsonicFrequency[0] = 65535;
    s.phase[0] = 45;
    s.polarity[0] = 0;
    s.lowPassSlope[0] = 4;
    s.subsonicSlope[0] = 2;
    s.eq[0].SetBand(0, EqBand{63, 25, -35});
    const QString path = Path("column.qsp");
    WriteAll(path, FileText(s));
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    w.prompter.QueueFile(path);
    Trigger(w, ID_FILE_OPEN);
    // What each control must show for column 0. EQ Q and level are stored in tenths: Q 25 shows as
    // "2.5" and level -35 as "-3.5".
    const struct {
        int id;
        const char* text;
    } shown[] = {{IDC_PRESET, "Setup"},
                 {IDC_VOLUME, "40000"},
                 {IDC_LOWPASS_FREQ, "--"},
                 {IDC_SUBSONIC_FREQ, "65535"},
                 {IDC_PHASE, "45"},
                 {IDC_POLARITY_SIGN, "-"},
                 {IDC_LOWPASS_SLOPE, "24 dB/Oct"},
                 {IDC_SUBSONIC_SLOPE, "12 dB/Oct"},
                 {IDC_EQ_NUMBER, "1"},
                 {IDC_EQ_FREQ, "63"},
                 {IDC_EQ_Q, "2.5"},
                 {IDC_EQ_LEVEL, "-3.5"}};
    for (auto e : shown) QCOMPARE(w.text(e.id), QString(e.text));
    QCOMPARE(w.dlg->CurrentColumn(), 0);
    // The EQ model was designed from the loaded bands: band 1 cuts at 63 Hz.
    QVERIFY(w.dlg->BandValues().frequency[0] == 63.0f);
    QVERIFY(w.dlg->FilterBank().sections[0].b0 != 1.0f);
}

void TestKorrivanDlgFiles::saveAgainWritesWithoutADialogSaveAsAlwaysAsks()
{
    const QString first = Path("first.qsp");
    const QString second = Path("second.qsp");
    // Files from earlier tests in the shared directory are removed, so the checks below read only
    // what this test writes.
    QFile::remove(first);
    QFile::remove(second);
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    w.prompter.QueueFile(first);
    w.click(IDC_SAVE_TO_FILE);
    QCOMPARE(int(w.prompter.FileRequests().size()), 1);
    QCOMPARE(w.dlg->windowTitle(), TitleFor("first.qsp", false));
    // A fresh window writes its defaults together with a response in which every point is -100.
    DeviceSettings startUp{};
    ApplyDefaults(startUp);
    PresetResponse silent;
    silent.fill(-100.0f);
    QCOMPARE(ReadAll(first), FileText(startUp, silent));

    // Save again, from the menu and the button: no dialog, the same file.
    w.dlg->Worker().settings.Update([](DeviceSettings& s) { s.volume[3] = 77; });
    Trigger(w, ID_FILE_SAVE);
    QCOMPARE(int(w.prompter.FileRequests().size()), 1);
    startUp.volume[3] = 77;
    QCOMPARE(ReadAll(first), FileText(startUp, silent));

    // Save As asks each time; afterwards Save writes to the file chosen last.
    w.prompter.QueueFile(second);
    Trigger(w, ID_FILE_SAVE_AS);
    QCOMPARE(int(w.prompter.FileRequests().size()), 2);
    // With no file queued this Save As is cancelled: a request is counted, but the title and the
    // target of Save stay second.qsp.
    Trigger(w, ID_FILE_SAVE_AS);  // cancelled: nothing changes
    QCOMPARE(int(w.prompter.FileRequests().size()), 3);
    QCOMPARE(w.dlg->windowTitle(), TitleFor("second.qsp", false));
    w.dlg->Worker().settings.Update([](DeviceSettings& s) { s.volume[3] = 78; });
    // The Save-to-file button, like Save, writes to the file chosen last and asks nothing.
    w.click(IDC_SAVE_TO_FILE);
    QCOMPARE(int(w.prompter.FileRequests().size()), 3);
    // first.qsp keeps the volume 77 written before Save As moved the target away from it.
    QCOMPARE(ReadAll(first), FileText(startUp, silent));
    startUp.volume[3] = 78;
    QCOMPARE(ReadAll(second), FileText(startUp, silent));
    QVERIFY(w.prompter.Messages().empty());
}

void TestKorrivanDlgFiles::loadPrompt_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saveFails");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("loaded");
    // Columns: the answer to "Save Settings?", whether that save fails, whether kept.qsp then
    // holds the edit, and whether other.qsp is then loaded. A save that fails stops the load as
    // Cancel does.
    QTest::newRow("Cancel") << int(Prompter::AnswerCancel) << false << false << false;
    QTest::newRow("No") << int(Prompter::AnswerNo) << false << false << true;
    QTest::newRow("Yes") << int(Prompter::AnswerYes) << false << true << true;
    QTest::newRow("Yes, the save fails") << int(Prompter::AnswerYes) << true << false << false;
}

void TestKorrivanDlgFiles::loadPrompt()
{
    QFETCH(int, answer);
    QFETCH(bool, saveFails);
    QFETCH(bool, saved);
    QFETCH(bool, loaded);
    const QString kept = Path("kept.qsp");
    const QString other = Path("other.qsp");
    WriteAll(other, FileText(Loaded()));
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    // The window first loads other.qsp and then saves as kept.qsp, so the prompt's Yes has a
    // current file to save to.
    QVERIFY(w.dlg->LoadPresetFile(other));  // the window now has a file ...
    w.prompter.QueueFile(kept);
    Trigger(w, ID_FILE_SAVE_AS);  // ... and it is kept.qsp
    const QByteArray before = ReadAll(kept);
    // Night mode 99 is the edit that tells a save of the prompt's Yes apart from the earlier Save
    // As.
    w.dlg->Worker().settings.Update([](DeviceSettings& s) { s.nightMode = 99; });
    const DeviceSettings edited = w.dlg->Settings();
    // Clearing the prompter leaves only what the open command asks in the checks below.
    w.prompter.Clear();

    // A folder put in the file's place cannot be replaced, so the save that Yes starts fails with
    // "Can't create file to write".
    if (saveFails) QFile::remove(kept), QDir().mkdir(kept);  // a folder in its place cannot be replaced
    w.prompter.QueueAnswer(Prompter::Answer(answer));
    // The file is queued whatever the answer; when the command stops at the prompt, the open
    // dialog is never shown and the queued name goes unused.
    w.prompter.QueueFile(other);
    Trigger(w, ID_FILE_OPEN);

    QCOMPARE(w.prompter.Messages()[0].text, kSaveSettings);
    QCOMPARE(w.prompter.Messages()[0].buttons, Prompter::YesNoCancel);
    QCOMPARE(w.prompter.Messages()[0].icon, Prompter::Exclamation);
    QCOMPARE(w.prompter.MessageTexts().size(), saveFails ? 2 : 1);
    if (saveFails) QCOMPARE(w.prompter.MessageTexts()[1], kCantCreate);
    // The open dialog comes only when the load goes on.
    QCOMPARE(int(w.prompter.FileRequests().size()), loaded ? 1 : 0);
    if (!saveFails) {
        DeviceSettings savedSettings{};
        PresetResponse r{};
        // Parsing kept.qsp shows night mode 99 only when Yes saved it; in every other row it still
        // holds Loaded()'s value, and its bytes are unchanged.
        ParsePresetText(ReadAll(kept).toStdString(), savedSettings, r);
        QCOMPARE(savedSettings.nightMode, std::uint16_t(saved ? 99 : Loaded().nightMode));
        if (!saved) QCOMPARE(ReadAll(kept), before);
    }
    // After a load the window shows the file; after Cancel or a failed save it still shows the
    // edit.
    QCOMPARE(w.dlg->Settings(), loaded ? Loaded() : edited);
    QCOMPARE(w.dlg->windowTitle(), TitleFor(loaded ? "other.qsp" : "kept.qsp", false));
    // The folder is removed so later tests can use the name kept.qsp again.
    if (saveFails) QDir().rmdir(kept);
}

void TestKorrivanDlgFiles::aFailedSaveChangesNothing()
{
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);

    // A folder that cannot exist: the file is never created, the window has
    // no file afterwards, and the next Save asks again.
    const QString nowhere = Path("no-such-folder/a.qsp");
    w.prompter.QueueFile(nowhere);
    // With no current file, Save falls through to the dialog; the queued path lies in a folder
    // that does not exist.
    Trigger(w, ID_FILE_SAVE);
    QCOMPARE(w.prompter.MessageTexts(), QStringList{kCantCreate});
    QVERIFY(!QFile::exists(nowhere));
    // The failed save leaves the window without a file, so the title is still the disconnected
    // one.
    QCOMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    Trigger(w, ID_FILE_SAVE);
    // The second Save asks again, so there are two requests; with nothing queued it is cancelled.
    QCOMPARE(int(w.prompter.FileRequests().size()), 2);

    // A write that fails half-way: the old file stays byte for byte.
    const QString keep = Path("keep.qsp");
    const QByteArray old = FileText(Loaded());
    WriteAll(keep, old);
    QVERIFY(w.dlg->LoadPresetFile(keep));
    w.dlg->Worker().settings.Update([](DeviceSettings& s) { s.volume[0] = 5; });
    w.prompter.Clear();
    {
        // Under a 1000-byte cap the write stops part of the way through; the message below shows
        // it fails with EFBIG.
        FileSizeLimit limit(1000);
        Trigger(w, ID_FILE_SAVE);
    }
    // The message names the file, gives the system's text for EFBIG and says the disk was not
    // changed.
    QCOMPARE(w.prompter.MessageTexts(),
             QStringList{QString("Can't write file \"keep.qsp\": %1.\nNothing on disk was changed.")
                             .arg(QString::fromLocal8Bit(std::strerror(EFBIG)))});
    QCOMPARE(ReadAll(keep), old);
    // Listing hidden files too, only keep.qsp matches "keep", so the failed save left no other
    // file beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter("keep"), QStringList{"keep.qsp"});

    // Save As to a new name that fails: the title and the kept file stay.
    w.prompter.Clear();
    w.prompter.QueueFile(Path("fresh.qsp"));
    {
        // An even smaller cap makes the Save As to a new name fail; fresh.qsp is not left on disk.
        FileSizeLimit limit(100);
        Trigger(w, ID_FILE_SAVE_AS);
    }
    QCOMPARE(w.prompter.MessageTexts().size(), 1);
    QVERIFY(!QFile::exists(Path("fresh.qsp")));
    // The title still names keep.qsp, so a failed Save As does not change the current file.
    QCOMPARE(w.dlg->windowTitle(), TitleFor("keep.qsp", false));
    w.prompter.Clear();
    // Without the cap Save goes to keep.qsp and writes the edited volume, so the bytes now differ
    // from old.
    Trigger(w, ID_FILE_SAVE);  // goes to keep.qsp without a dialog
    QVERIFY(w.prompter.FileRequests().empty());
    QVERIFY(ReadAll(keep) != old);
}

void TestKorrivanDlgFiles::aFileWithOtherLinksIsWrittenInPlace()
{
    // A file saved under two names (a hard link): saving one keeps it one
    // file, so both names show the new values.
    const QString file = Path("linked.qsp");
    const QString other = Path("other-name.qsp");
    const QByteArray old = FileText(Loaded());
    WriteAll(file, old);
    // A second name for the same file, made with link(2); both names then refer to one inode.
    QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()) == 0);
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    QVERIFY(w.dlg->LoadPresetFile(file));
    w.dlg->Worker().settings.Update([](DeviceSettings& s) { s.volume[3] = 77; });
    w.prompter.Clear();

    // A write that fails half-way, as on a full disk: both names keep the
    // old content, and the message says that nothing changed.
    {
        FileSizeLimit limit(1000);
        Trigger(w, ID_FILE_SAVE);
    }
    QCOMPARE(w.prompter.MessageTexts(),
             QStringList{QString("Can't write file \"linked.qsp\": %1.\nNothing on disk was changed.")
                             .arg(QString::fromLocal8Bit(std::strerror(EFBIG)))});
    // After the failed write both names still read the old bytes, so the failure touched neither
    // of them.
    QCOMPARE(ReadAll(file), old);
    QCOMPARE(ReadAll(other), old);

    w.prompter.Clear();
    Trigger(w, ID_FILE_SAVE);
    QVERIFY(w.prompter.Messages().empty());
    QVERIFY(ReadAll(file) != old);
    QCOMPARE(ReadAll(other), ReadAll(file));
    // The same inode with a link count of 2 shows the save wrote into the existing file; a file
    // written beside it and renamed over it would have left the other name on the old content.
    struct stat a {};
    struct stat b {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &a), 0);
    QCOMPARE(::stat(QFile::encodeName(other).constData(), &b), 0);
    QCOMPARE(a.st_ino, b.st_ino);
    QCOMPARE(int(a.st_nlink), 2);
    DeviceSettings read{};
    PresetResponse response{};
    // Reading through the other name shows the new volume reached the one shared file.
    QVERIFY(ReadPresetFile(QFile::encodeName(other).toStdString(), read, response));
    QCOMPARE(int(read.volume[3]), 77);
}

void TestKorrivanDlgFiles::namesThatAreNoUtf8OpenAndSave()
{
    // Names made on a system that wrote Latin-1: the bytes are no UTF-8.
    QTemporaryDir own;
    const QByteArray folder = QFile::encodeName(own.path());
    // The names are built as raw bytes that are not valid UTF-8.
    const QByteArray latin = folder + "/caf\xe9.qsp";
    const QByteArray other = folder + "/\xff\xfe.qsp";
    {
        std::ofstream out(latin.toStdString(), std::ios::binary);
        out << FormatPresetFile(Loaded(), LoadedResponse());
    }
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    // FileNameFromBytes turns the raw name into the QString that the prompter hands the window as
    // the chosen file.
    w.prompter.QueueFile(FileNameFromBytes(latin));
    Trigger(w, ID_FILE_OPEN);
    QVERIFY(w.prompter.Messages().empty());
    QCOMPARE(WithoutIdentity(w.dlg->Settings()), Loaded());
    // The title shows U+FFFD where the byte could not be decoded, while the load itself used the
    // file's real name.
    QCOMPARE(w.dlg->windowTitle(), TitleFor(QString::fromUtf8("caf\uFFFD.qsp"), false));

    // Saved again: into that very file, no other.
    w.dlg->Worker().settings.Update([](DeviceSettings& s) { s.volume[2] = 66; });
    Trigger(w, ID_FILE_SAVE);
    QVERIFY(w.prompter.Messages().empty());
    DeviceSettings read{};
    PresetResponse response{};
    // The save reached the file under its original byte name, which is read here directly through
    // std::string.
    QVERIFY(ReadPresetFile(latin.toStdString(), read, response));
    QCOMPARE(int(read.volume[2]), 66);
    // Under a new such name.
    w.prompter.QueueFile(FileNameFromBytes(other));
    Trigger(w, ID_FILE_SAVE_AS);
    QVERIFY(w.prompter.Messages().empty());
    QVERIFY(ReadPresetFile(other.toStdString(), read, response));
    QCOMPARE(int(read.volume[2]), 66);
    int files = 0;
    // Exactly two entries: saving did not make a third file under a converted name.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.toStdString())) ++files;
    QCOMPARE(files, 2);
}

void TestKorrivanDlgFiles::exitPromptYes_data()
{
    // An empty name queues no file, so the save dialog that Yes opens is cancelled.
    QTest::addColumn<QString>("name");  // the file chosen, empty to cancel
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("a file is chosen") << QString("exit.qsp") << true << QStringList{kSaveSettings};
    QTest::newRow("the dialog is cancelled") << QString() << false << QStringList{kSaveSettings};
    QTest::newRow("the file cannot be created")
        << QString("no-such-folder/exit.qsp") << false << QStringList{kSaveSettings, kCantCreate};
}

void TestKorrivanDlgFiles::exitPromptYes()
{
    QFETCH(QString, name);
    QFETCH(bool, closes);
    QFETCH(QStringList, messages);
    QFile::remove(Path("exit.qsp"));
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    // Closing asks "Save Settings?" and gets Yes, then the save dialog, fed a name only in the
    // rows that give one.
    w.prompter.QueueAnswer(Prompter::AnswerYes);
    if (!name.isEmpty()) w.prompter.QueueFile(Path(name));
    w.dlg->close();
    QCOMPARE(w.prompter.MessageTexts(), messages);
    // Each row asks for a file once; only a save that succeeds lets the window close.
    QCOMPARE(int(w.prompter.FileRequests().size()), 1);
    QCOMPARE(w.dlg->isVisible(), !closes);
    QCOMPARE(QFile::exists(Path("exit.qsp")), closes);
    // The file written on the way out must be 7189 bytes.
    if (closes) QCOMPARE(ReadAll(Path("exit.qsp")).size(), 7189);
    if (!closes) {
        // The person can choose again.
        w.prompter.QueueAnswer(Prompter::AnswerNo);
        Trigger(w, ID_FILE_EXIT);
        QVERIFY(!w.dlg->isVisible());
    }
}

void TestKorrivanDlgFiles::hostileFilesLoadWithoutHarm_data()
{
    QTest::addColumn<QByteArray>("content");  // written to a file unless a path is given
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("loads");
    QByteArray binary;
    // 20000 bytes computed from the index; 37 is odd, so every run of 256 holds each byte value
    // once.
    for (int i = 0; i < 20000; ++i) binary.append(char((i * 37 + 11) % 256));
    QByteArray extremes;
    // Lines alternate between a number too large for the fields and one that overflows double, one
    // line for each line of a preset file.
    for (int i = 0; i < kPresetFileLineCount; ++i) extremes.append(i % 2 ? "-1e999\n" : "99999999999\n");
    // Rows with an empty path are written to hostile.qsp; the last three rows open a folder, a
    // device and a missing path, which must fail with "Can't open file".
    QTest::newRow("empty") << QByteArray() << QString() << true;
    QTest::newRow("binary bytes") << binary << QString() << true;
    QTest::newRow("NUL bytes") << QByteArray(5000, '\0') << QString() << true;
    QTest::newRow("a very long line") << QByteArray(5'000'000, '8') << QString() << true;
    // chopped(2) drops the last two bytes of a valid file, taking its final line end and part of
    // the last line.
    QTest::newRow("no final line end") << FileText(Loaded()).chopped(2) << QString() << true;
    QTest::newRow("five lines") << QByteArray("1\n2\n3\n4\n5\n") << QString() << true;
    QTest::newRow("extreme numbers") << extremes << QString() << true;
    QTest::newRow("a folder") << QByteArray() << QString("/tmp") << false;
    QTest::newRow("a device") << QByteArray() << QString("/dev/zero") << false;
    QTest::newRow("no such file") << QByteArray() << QString("/nonexistent/x.qsp") << false;
}

void TestKorrivanDlgFiles::hostileFilesLoadWithoutHarm()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, path);
    QFETCH(bool, loads);
    if (path.isEmpty()) {
        path = Path("hostile.qsp");
        WriteAll(path, content);
    }
    Window w;
    QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    const DeviceSettings before = w.dlg->Settings();
    w.prompter.QueueFile(path);
    Trigger(w, ID_FILE_OPEN);
    if (loads) {
        QVERIFY(w.prompter.Messages().empty());
        // The expected result is ParsePresetText applied over the settings the window started
        // with, so the test does not hard-code what each bad file yields.
        DeviceSettings expected = before;
        PresetResponse response{};
        ParsePresetText(content.toStdString(), expected, response);
        QCOMPARE(w.dlg->Settings(), expected);
        QVERIFY(std::equal(response.begin(), response.end(), w.dlg->MeasuredResponse().begin()));
    } else {
        QCOMPARE(w.prompter.MessageTexts(), QStringList{kCantOpen});
        QCOMPARE(w.dlg->Settings(), before);
        QCOMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    }
    // Whatever was loaded can be painted, edited and saved again.
    QVERIFY(!w.dlg->grab().isNull());
    w.prompter.QueueFile(Path("again.qsp"));
    Trigger(w, ID_FILE_SAVE_AS);
    QVERIFY(QFile::exists(Path("again.qsp")));
}

void TestKorrivanDlgFiles::loadWhileConnectedSendsNothing()
{
    SimUnit sim;
    Window w(sim.Ports());
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Connected, Not Synced"), 30000);
    // Waiting for "#PS0$" and then for an idle worker means the connection's reads are over before
    // the baseline is taken.
    QVERIFY(sim.WaitFor("#PS0$", 10000));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);
    // The wire log size is the baseline; it must not grow once the file is loaded.
    const auto commands = sim.unit->WireLog().size();
    const DeviceSettings identified = w.dlg->Settings();

    const QString path = Path("connected.qsp");
    WriteAll(path, FileText(Loaded()));
    w.prompter.QueueFile(path);
    Trigger(w, ID_FILE_OPEN);
    QCOMPARE(w.dlg->windowTitle(), TitleFor("connected.qsp", true));
    QCOMPARE(w.text(IDC_VOLUME), QString::number(Loaded().volume[0]));
    // The unit's identity stays; the rest is the file's.
    DeviceSettings expected = Loaded();
    // A load while connected keeps the unit's model and serial and takes every other field from
    // the file.
    expected.model = identified.model;
    expected.serial = identified.serial;
    QCOMPARE(w.dlg->Settings(), expected);
    // After 1.5 s nothing more was sent: loading a file writes nothing to the unit.
    QTest::qWait(1500);
    QCOMPARE(sim.unit->WireLog().size(), commands);
    QVERIFY(w.workerIdle());
}

void TestKorrivanDlgFiles::fileOpenedBeforeTheUnitIsRead_data()
{
    // Answer 0 queues nothing, so the box is closed without an answer; afterTheRead opens the file
    // once the worker holds the unit's values.
    QTest::addColumn<int>("answer");  // 0: the box is closed without an answer
    QTest::addColumn<bool>("kept");
    // Opened once the worker has read the unit but before the window has
    // heard of it: the question must still come, and "No" must still show
    // the unit's values, not the file's.
    QTest::addColumn<bool>("afterTheRead");
    QTest::newRow("yes keeps the file") << int(Prompter::AnswerYes) << true << false;
    QTest::newRow("no takes the unit's") << int(Prompter::AnswerNo) << false << false;
    QTest::newRow("closed keeps the file") << 0 << true << false;
    QTest::newRow("yes, opened after the read") << int(Prompter::AnswerYes) << true << true;
    QTest::newRow("no, opened after the read") << int(Prompter::AnswerNo) << false << true;
}

void TestKorrivanDlgFiles::fileOpenedBeforeTheUnitIsRead()
{
    QFETCH(int, answer);
    QFETCH(bool, kept);
    QFETCH(bool, afterTheRead);
    // Values the unit can hold, so that they come back as sent.
    DeviceSettings file{};
    ApplyDefaults(file);
    file.volume[0] = 17;
    file.nightMode = 55;
    file.eq[0].SetBand(2, EqBand{45, 30, -60});
    const QString path = Path("living.qsp");
    WriteAll(path, FileText(file));

    SimUnit sim;
    Window w(sim.Ports());
    if (answer) w.prompter.QueueAnswer(Prompter::Answer(answer));
    if (afterTheRead) {
        // No events are handled meanwhile: the worker's message waits.
        QElapsedTimer waited;
        waited.start();
        while (!w.dlg->Worker().UnitValues() && waited.elapsed() < 30000) QThread::msleep(5);
        QVERIFY(w.dlg->Worker().UnitValues().has_value());
    }
    // As the command line opens it: while the first connection is under way.
    QVERIFY(w.dlg->LoadPresetFile(path));
    QVERIFY(!w.dlg->Connected());
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Connected, Not Synced"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);

    // Asked once, naming the file.
    QCOMPARE(int(w.prompter.Messages().size()), 1);
    const auto& question = w.prompter.Messages().front();
    QVERIFY2(question.text.contains("living.qsp") && question.text.contains("Save to QS+"), qPrintable(question.text));
    QCOMPARE(question.buttons, Prompter::YesNoCancel);

    const DeviceSettings shown = w.dlg->Settings();
    QCOMPARE(QString::fromStdString(shown.serial.str()), QString("A12345678"));
    QCOMPARE(w.dlg->HoldsUnsentFile(), kept);
    if (kept) {
        QCOMPARE(WithoutIdentity(shown), file);
        QCOMPARE(w.text(IDC_VOLUME), QString("17"));
    } else {
        // The virtual unit's own Setup column and night mode.
        QCOMPARE(int(shown.volume[0]), 40);
        QCOMPARE(int(shown.nightMode), 30);
        QCOMPARE(w.text(IDC_VOLUME), QString("40"));
    }
    // The response is the file's either way; the title names the file.
    const PresetResponse response = LoadedResponse();
    QVERIFY(std::equal(response.begin(), response.end(), w.dlg->MeasuredResponse().begin()));
    // The expected title is written out in full here rather than built with TitleFor.
    QCOMPARE(w.dlg->windowTitle(), QString("living.qsp - Korrivan Quellstone VIZO Setup (Connected)"));
    // Nothing was written to the unit by the question.
    QCOMPARE(sim.unit->CommandCount("#<"), size_t(0));
    if (answer != Prompter::AnswerYes) return;

    // Save to QS+ gives the unit the file's values; reading them back after
    // the unit's restart asks nothing, and they stay.
    w.click(IDC_SAVE_TO_DEVICE);
    QVERIFY(!w.dlg->HoldsUnsentFile());
    QVERIFY(sim.WaitFor("#XS$", 10000));
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Trying to auto connect ..."), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Connected, Not Synced"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);
    QCOMPARE(int(w.prompter.Messages().size()), 1);
    QCOMPARE(WithoutIdentity(w.dlg->Settings()), file);
}

void TestKorrivanDlgFiles::reconnectionAsksForAFileOpenedWhileConnected()
{
    SimUnit sim;
    Window w(sim.Ports());
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Connected, Not Synced"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);

    DeviceSettings file{};
    ApplyDefaults(file);
    file.volume[0] = 17;
    const QString path = Path("kitchen.qsp");
    WriteAll(path, FileText(file));
    w.prompter.QueueFile(path);
    Trigger(w, ID_FILE_OPEN);
    QVERIFY(w.dlg->HoldsUnsentFile());
    // An edit made after opening belongs to what is kept.
    auto* level = w.control<QLineEdit>(IDC_EQ_LEVEL);
    level->setFocus();
    level->selectAll();
    QTest::keyClicks(level, "-4.5");
    w.control(IDC_EQ_FREQ)->setFocus();
    QTRY_COMPARE(int(w.dlg->Settings().eq[0].Band(0).level), -45);
    DeviceSettings edited = file;
    // The expected settings are the file plus this edit, since an edit after opening belongs to
    // what Yes keeps.
    edited.eq[0].SetBand(0, EqBand{file.eq[0].Band(0).frequency, file.eq[0].Band(0).q, -45});

    // The link drops and comes back: the reconnection's read asks first.
    sim.unit->Unplug();
    // Mute gives the worker an exchange on the unplugged line, and the window goes on to "Trying
    // to auto connect ...".
    w.click(IDC_MUTE);
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Trying to auto connect ..."), 10000);
    QVERIFY(sim.unit->Plug());
    // Yes is queued before the reconnection's read reaches the question.
    w.prompter.QueueAnswer(Prompter::AnswerYes);
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Connected, Not Synced"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);
    // One question naming kitchen.qsp; the window keeps the file with the edit, and the file is
    // still not sent.
    QCOMPARE(w.prompter.Messages().size(), size_t(1));
    QVERIFY(w.prompter.Messages().front().text.contains("kitchen.qsp"));
    QCOMPARE(WithoutIdentity(w.dlg->Settings()), edited);
    QCOMPARE(w.text(IDC_VOLUME), QString("17"));
    QVERIFY(w.dlg->HoldsUnsentFile());
}

QTEST_MAIN(TestKorrivanDlgFiles)
#include "korrivan_dlg_files_test.moc"
