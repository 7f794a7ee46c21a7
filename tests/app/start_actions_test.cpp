// What the command line asks of the window at start-up: a preset file opened
// as File > Open would, and the steps taken once the first connection
// attempt has ended, against the virtual subwoofer.
#include "app/start_actions.h"
#include "support/app_test_util.h"
#include "support/sim_fixture.h"

#include "model/preset_file.h"
#include "presets/presets_dlg.h"
#include "resources/resource_ids.h"

#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>

#include <optional>

namespace {

// Runs the steps and waits for their end; the problem text, or nothing when
// they did not end.
std::optional<QString> RunSteps(Window& w, const StartOptions& options)
{
    // Stays empty until the callback fires. An empty QString from the callback means the steps
    // ended with no problem, which is why the tests compare against
    // std::optional<QString>(QString()).
    std::optional<QString> problem;
    StartActions actions(*w.dlg, options, [&](const QString& p) { problem = p; });
    actions.Start();
    // Qt events are processed during the wait of up to 30 s. If the callback never fires, nothing
    // is returned, which no test accepts as success.
    if (!QTest::qWaitFor([&] { return problem.has_value(); }, 30000)) return std::nullopt;
    return problem;
}

}  // namespace

class TestStartActions : public QObject {
    Q_OBJECT
private slots:
    // Writes a preset with volume 23 and every response point at -12.5, then runs the steps on a
    // window without a unit. No message, the volume field, point 100 of the response and the file
    // name in the title all show the file was taken in.
    void fileIsOpenedAsFileOpenWould()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("studio.qsp");
        DeviceSettings file{};
        ApplyDefaults(file);
        file.volume[0] = 23;
        PresetResponse response;
        response.fill(-12.5f);
        QVERIFY(WritePresetFile(path.toStdString(), file, response));

        Window w;
        QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);  // the scan has failed
        StartOptions options;
        options.file = path;
        QCOMPARE(RunSteps(w, options), std::optional<QString>(QString()));
        QVERIFY(w.prompter.Messages().empty());
        QCOMPARE(w.text(IDC_VOLUME), QString("23"));
        QCOMPARE(w.dlg->MeasuredResponse()[100], -12.5f);
        QCOMPARE(w.dlg->windowTitle(), QString("studio.qsp - Korrivan QS VIZO (Disconnected)"));
    }

    void fileThatCannotBeOpenedSaysSoAndChangesNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "missing.qsp"
                                 << "Can't open file";
        // "." names the temporary folder itself, a path that exists but is not a file. Both rows
        // expect the same message.
        QTest::newRow("a folder") << "."
                                  << "Can't open file";
    }
    void fileThatCannotBeOpenedSaysSoAndChangesNothing()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        QTemporaryDir dir;
        Window w;
        QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
        const DeviceSettings before = w.dlg->Settings();
        StartOptions options;
        options.file = dir.filePath(name);
        // The steps still end without a problem text: the failure reaches the person as a message
        // box, and both the settings and the title stay as they were.
        QCOMPARE(RunSteps(w, options), std::optional<QString>(QString()));
        QCOMPARE(w.prompter.MessageTexts(), QStringList{message});
        QCOMPARE(w.dlg->Settings(), before);
        QCOMPARE(w.dlg->windowTitle(), kTitleDisconnected);
    }

    void columnAndBandAfterTheUnitWasRead()
    {
        SimUnit sim;
        Window w(sim.Ports());
        StartOptions options;
        // The band is given counted from one. The dialog's selected band is counted from zero, so
        // band 3 reads back as 2, while the band number field shows 3.
        options.column = 2;
        options.band = 3;
        QCOMPARE(RunSteps(w, options), std::optional<QString>(QString()));
        // Chosen after the identification, which shows Setup: they stay.
        QVERIFY(w.dlg->Connected());
        QCOMPARE(w.dlg->CurrentColumn(), 2);
        QCOMPARE(w.text(IDC_PRESET), QString("2 - Rock"));
        QCOMPARE(w.dlg->SelectedBand(), 2);
        QCOMPARE(w.text(IDC_EQ_NUMBER), QString("3"));
        // The virtual unit's Rock column, band 3: 40 Hz, Q 1.8, +5 dB.
        QCOMPARE(w.text(IDC_EQ_FREQ), QString("40"));
        QCOMPARE(w.text(IDC_EQ_LEVEL), QString("5"));
        // The unit was told, as a person's choice tells it.
        QVERIFY(sim.WaitFor("#PS2$", 10000));
    }

    void runStartsInTheModeAsked_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("liveMode");
        QTest::addColumn<QString>("command");
        // The run option's numbers and the LiveMode values differ: run 1 gives live mode 2 and
        // "#AE$", run 2 gives live mode 1 and "#LF$".
        QTest::newRow("auto") << 1 << 2 << "#AE$";
        QTest::newRow("self") << 2 << 1 << "#LF$";
    }
    void runStartsInTheModeAsked()
    {
        QFETCH(int, mode);
        QFETCH(int, liveMode);
        QFETCH(QString, command);
        SimUnit sim;
        Window w(sim.Ports());
        StartOptions options;
        options.run = mode;
        QCOMPARE(RunSteps(w, options), std::optional<QString>(QString()));
        QCOMPARE(static_cast<int>(w.dlg->LiveMode()), liveMode);
        QVERIFY(sim.WaitFor(command.toStdString(), 10000));
        // A frame arrives and is drawn from.
        QTRY_VERIFY_WITH_TIMEOUT(w.dlg->HasMeasurement(), 30000);
        // Ending the run without saving. "#RS$" on the wire confirms the unit was told before the
        // window is destroyed.
        w.click(IDC_EXIT_WITHOUT_SAVING);
        QVERIFY(sim.WaitFor("#RS$", 10000));
    }

    void seatsAndComparedColumnsAreShownAndABadSeatIsAProblem()
    {
        QTemporaryDir dir;
        const QString seat = dir.filePath("sofa.frd");
        QFile f(seat);
        // Three lines of two numbers each; an empty write would fail the check.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("20 80\n60 84\n120 78\n") > 0);
        f.close();
        Window w;
        QTRY_COMPARE(w.dlg->windowTitle(), kTitleDisconnected);
        StartOptions options;
        options.seats = {seat};
        // Column 2 must stay uncompared, and the count of two shows no column beyond 1 and 3 was
        // added.
        options.compare = {1, 3};
        QCOMPARE(RunSteps(w, options), std::optional<QString>(QString()));
        QCOMPARE(w.dlg->FitSeats().size(), size_t(1));
        QCOMPARE(w.dlg->FitSeats()[0].name, QString("sofa.frd"));
        QVERIFY(w.dlg->ColumnCompared(1) && w.dlg->ColumnCompared(3) && !w.dlg->ColumnCompared(2));
        QCOMPARE(w.dlg->ComparedColumns().size(), size_t(2));

        // A seat that cannot be read is a problem (no picture), named.
        Window other;
        // A second window, so the first window's seat does not carry over. Only the missing seat
        // file changes in the options.
        QTRY_COMPARE(other.dlg->windowTitle(), kTitleDisconnected);
        options.seats = {dir.filePath("missing.frd")};
        const auto problem = RunSteps(other, options);
        QVERIFY(problem.has_value());
        QVERIFY2(problem->contains("missing.frd cannot be a seat: "), qPrintable(*problem));
        QVERIFY(other.dlg->FitSeats().empty());
    }

    void runWithoutAUnitIsAProblem()
    {
        // No simulated ports, so no subwoofer is found. Asking for run 1 yields a problem text
        // naming "auto", and no live mode starts.
        Window w;
        StartOptions options;
        options.run = 1;
        const auto problem = RunSteps(w, options);
        QVERIFY(problem.has_value());
        QVERIFY2(problem->contains("auto") && problem->contains("no subwoofer"), qPrintable(*problem));
        QCOMPARE(w.dlg->LiveMode(), LiveMode::None);
    }

    void presetsDialogOpensAfterwards()
    {
        Window w;
        StartOptions options;
        options.presets = true;
        std::optional<QString> problem;
        bool seen = false;
        bool shown = false;
        // The first function runs the steps and then waits up to 10 s for the dialog to be
        // handled; its result is ignored because seen is checked afterwards. The second is handed
        // modal widgets and acts only on the presets dialog, recording whether it was visible and
        // then rejecting it.
        AnswerModal(
            [&] {
                problem = RunSteps(w, options);
                (void)QTest::qWaitFor([&] { return seen; }, 10000);  // checked below
            },
            [&](QWidget* modal) {
                auto* presets = qobject_cast<CPresetsDlg*>(modal);
                if (!presets) return;
                shown = presets->isVisible();
                seen = true;
                presets->reject();
            });
        QCOMPARE(problem, std::optional<QString>(QString()));
        QVERIFY(seen);
        QVERIFY(shown);
        // Once the dialog is rejected, no modal widget may remain active.
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    }
};

QTEST_MAIN(TestStartActions)
#include "start_actions_test.moc"
