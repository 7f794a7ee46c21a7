// The command line of vizo-setup.
#include "app/start_options.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Qt Test runs each private slot as a test; a slot named X_data fills a table of rows, and X then
// runs once per row, reading each column with QFETCH by the same name and type.
class TestStartOptions : public QObject {
    Q_OBJECT
private slots:
    // The columns hold what ParseStartOptions should set: the demo flag, the port path, the
    // screenshot file, the delay in milliseconds, and whether the line must be rejected.
    void parse_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("demo");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("screenshot");
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("failed");
        // An empty argument list must be accepted and leave every field at its default: demo
        // false, no port, no screenshot, afterMs 0.
        QTest::newRow("nothing") << QStringList{} << false << ""
                                 << "" << 0 << false;
        QTest::newRow("demo") << QStringList{"--demo"} << true << ""
                              << "" << 0 << false;
        QTest::newRow("port") << QStringList{"--port", "/dev/ttyUSB0"} << false << "/dev/ttyUSB0"
                              << "" << 0 << false;
        // --after only counts together with --screenshot. Here "1500" becomes afterMs 1500.
        QTest::newRow("screenshot after")
            << QStringList{"--demo", "--screenshot", "a.png", "--after", "1500"} << true << ""
            << "a.png" << 1500 << false;
        // --port needs a following argument, and that argument must not be empty. Both rows fail.
        QTest::newRow("port without path") << QStringList{"--port"} << false << ""
                                           << "" << 0 << true;
        QTest::newRow("empty port") << QStringList{"--port", ""} << false << ""
                                    << "" << 0 << true;
        // The delay must parse as a number. A word such as "soon" rejects the whole line.
        QTest::newRow("after not a number") << QStringList{"--screenshot", "a.png", "--after", "soon"} << false << ""
                                            << "a.png" << 0 << true;
        // These two rows mark the inclusive upper bound of --after: 3600000 ms (one hour) is
        // accepted, and 3600001 is rejected.
        QTest::newRow("after an hour") << QStringList{"--screenshot", "a.png", "--after", "3600000"} << false << ""
                                       << "a.png" << 3600000 << false;
        QTest::newRow("after longer") << QStringList{"--screenshot", "a.png", "--after", "3600001"} << false << ""
                                      << "a.png" << 0 << true;
        // --after without --screenshot is an error even with a valid number. The 10 in this row is
        // never compared, because parse stops at the error check.
        QTest::newRow("after alone") << QStringList{"--after", "10"} << false << ""
                                     << "" << 10 << true;
        // --demo and --port cannot be combined. The parser rejects the pair rather than letting
        // one win.
        QTest::newRow("demo and port") << QStringList{"--demo", "--port", "/dev/x"} << true << "/dev/x"
                                       << "" << 0 << true;
        // An option the parser does not know fails the line instead of being skipped.
        QTest::newRow("unknown") << QStringList{"--fast"} << false << ""
                                 << "" << 0 << true;
    }
    // Each row first checks only whether o.error is empty. The remaining fields are compared only
    // for lines that were accepted.
    void parse()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, demo);
        QFETCH(QString, port);
        QFETCH(QString, screenshot);
        QFETCH(int, after);
        QFETCH(bool, failed);
        // The parser does not throw. A non-empty error string is the only signal that the line was
        // refused.
        const StartOptions o = ParseStartOptions(args);
        QCOMPARE(!o.error.isEmpty(), failed);
        // For a rejected line, nothing the row lists for the other fields is checked.
        if (failed) return;
        QCOMPARE(o.demo, demo);
        QCOMPARE(o.port, port);
        QCOMPARE(o.screenshot, screenshot);
        QCOMPARE(o.afterMs, after);
    }
    // When the line does not set them, the defaults are: no file (empty), column -1, band 0, run
    // -1, presets false and control 0.
    void fileAndSteps_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("band");
        QTest::addColumn<int>("run");
        QTest::addColumn<bool>("presets");
        QTest::addColumn<int>("control");
        QTest::addColumn<QString>("error");  // a part of the message, empty when none
        // As the menu entry starts it for a file opened in the file manager.
        QTest::newRow("file") << QStringList{"/home/a/living room.qsp"} << "/home/a/living room.qsp" << -1 << 0 << -1
                              << false << 0 << "";
        // A bare argument is the file wherever it sits among the options. Options on both sides of
        // it still parse.
        QTest::newRow("file among options")
            << QStringList{"--demo", "x.qsp", "--column", "0"} << "x.qsp" << 0 << 0 << -1 << false << 0 << "";
        // After "--", even an argument that starts with "--" is taken as the file name.
        QTest::newRow("after --") << QStringList{"--", "--demo.qsp"} << "--demo.qsp" << -1 << 0 << -1 << false << 0
                                  << "";
        // A second bare argument is an error whose message contains "only one". An empty file name
        // is an error too.
        QTest::newRow("two files") << QStringList{"a.qsp", "b.qsp"} << "" << -1 << 0 << -1 << false << 0 << "only one";
        QTest::newRow("empty file name") << QStringList{""} << "" << -1 << 0 << -1 << false << 0 << "empty";
        // Columns run from 0 to 5 and bands from 1 to 8. The rows that follow probe one step past
        // each end.
        QTest::newRow("column and band") << QStringList{"--column", "5", "--band", "8"} << "" << 5 << 8 << -1 << false
                                         << 0 << "";
        QTest::newRow("column 6") << QStringList{"--column", "6"} << "" << -1 << 0 << -1 << false << 0 << "--column";
        QTest::newRow("column -1") << QStringList{"--column", "-1"} << "" << -1 << 0 << -1 << false << 0 << "--column";
        QTest::newRow("band 0") << QStringList{"--band", "0"} << "" << -1 << 0 << -1 << false << 0 << "--band";
        QTest::newRow("band 9") << QStringList{"--band", "9"} << "" << -1 << 0 << -1 << false << 0 << "--band";
        // An option given as the last argument has no value and is reported with "needs a value".
        QTest::newRow("band missing") << QStringList{"--band"} << "" << -1 << 0 << -1 << false << 0 << "needs a value";
        // Run modes are matched without regard to case: manual is 0, auto is 1 and self is 2, so
        // "Auto" gives 1.
        QTest::newRow("run manual") << QStringList{"--run", "manual"} << "" << -1 << 0 << 0 << false << 0 << "";
        QTest::newRow("run Auto") << QStringList{"--run", "Auto"} << "" << -1 << 0 << 1 << false << 0 << "";
        QTest::newRow("run self") << QStringList{"--run", "self"} << "" << -1 << 0 << 2 << false << 0 << "";
        QTest::newRow("run other") << QStringList{"--run", "fast"} << "" << -1 << 0 << -1 << false << 0 << "--run";
        // --presets alone is accepted, but together with --run it is refused, whichever order they
        // come in.
        QTest::newRow("presets") << QStringList{"--presets"} << "" << -1 << 0 << -1 << true << 0 << "";
        QTest::newRow("presets and run") << QStringList{"--presets", "--run", "auto"} << "" << -1 << 0 << -1 << false
                                         << 0 << "cannot be used together";
        // --control needs --screenshot and must not be 0. The 1023 used here is accepted.
        QTest::newRow("control") << QStringList{"--screenshot", "a.png", "--control", "1023"} << "" << -1 << 0 << -1
                                 << false << 1023 << "";
        QTest::newRow("control alone") << QStringList{"--control", "1023"} << "" << -1 << 0 << -1 << false << 0
                                       << "--screenshot";
        QTest::newRow("control 0") << QStringList{"--screenshot", "a.png", "--control", "0"} << "" << -1 << 0 << -1
                                   << false << 0 << "--control";
        // A lone "-" counts as an unknown option in this parser, not as a file name.
        QTest::newRow("single dash") << QStringList{"-"} << "" << -1 << 0 << -1 << false << 0 << "unknown option";
    }
    // Unlike parse, the error column here is a substring of the expected message. On mismatch,
    // QVERIFY2 prints the actual message so the failing row can be diagnosed.
    void fileAndSteps()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, file);
        QFETCH(int, column);
        QFETCH(int, band);
        QFETCH(int, run);
        QFETCH(bool, presets);
        QFETCH(int, control);
        QFETCH(QString, error);
        const StartOptions o = ParseStartOptions(args);
        // An empty expected error demands an empty o.error. Otherwise the actual message must
        // contain the expected fragment.
        QVERIFY2(error.isEmpty() ? o.error.isEmpty() : o.error.contains(error), qPrintable(o.error));
        if (!error.isEmpty()) return;
        QCOMPARE(o.file, file);
        QCOMPARE(o.column, column);
        QCOMPARE(o.band, band);
        QCOMPARE(o.run, run);
        QCOMPARE(o.presets, presets);
        QCOMPARE(o.control, control);
        // HasActions must be true exactly when column >= 0, band > 0, run >= 0 or presets is set.
        // A file, a control or a port alone does not count: the "file" row expects false, and
        // "column and band" expects true.
        QCOMPARE(o.HasActions(), column >= 0 || band > 0 || run >= 0 || presets);
        // RunModeName must undo the parse. In every accepted row with a run, the mode word is the
        // last argument, so "Auto" → 1 → "auto" must match its lower-case form.
        if (run >= 0) QCOMPARE(RunModeName(run), args.last().toLower());
    }
    // A value is the next argument unless that starts with "--": then the
    // value was forgotten. "--opt=value" gives any value, "--x" included.
    void optionValues_data()
    {
        // This table checks how a value is taken from the next argument or from after "=", and
        // which file ends up named.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("screenshot");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("error");  // the whole message, empty when none
        // The whole message has the shape "<option> needs a value, not <next> (write
        // <option>=<next> if that is the value)". It holds for path, mode and number options
        // alike.
        QTest::newRow("screenshot before port")
            << QStringList{"--screenshot", "--port", "x"} << ""
            << ""
            << ""
            << "--screenshot needs a value, not --port (write --screenshot=--port if that is the value)";
        QTest::newRow("port before demo")
            << QStringList{"--port", "--demo"} << ""
            << ""
            << ""
            << "--port needs a value, not --demo (write --port=--demo if that is the value)";
        // "--" itself starts with "--", so it is also refused as a value rather than ending the
        // options.
        QTest::newRow("port before the end of options")
            << QStringList{"--port", "--", "a.qsp"} << ""
            << ""
            << ""
            << "--port needs a value, not -- (write --port=-- if that is the value)";
        QTest::newRow("run before presets")
            << QStringList{"--run", "--presets"} << ""
            << ""
            << ""
            << "--run needs a value, not --presets (write --run=--presets if that is the value)";
        QTest::newRow("column before band")
            << QStringList{"--column", "--band", "2"} << ""
            << ""
            << ""
            << "--column needs a value, not --band (write --column=--band if that is the value)";
        // The "=" form gives the value in the same argument. The next four rows accept values that
        // start with "--".
        QTest::newRow("port given with =") << QStringList{"--port=/dev/ttyUSB0"} << "/dev/ttyUSB0"
                                           << ""
                                           << ""
                                           << "";
        QTest::newRow("port that starts with --") << QStringList{"--port=--odd"} << "--odd"
                                                  << ""
                                                  << ""
                                                  << "";
        QTest::newRow("screenshot that starts with --") << QStringList{"--screenshot=--x.png", "--after=500"} << ""
                                                        << "--x.png"
                                                        << ""
                                                        << "";
        // Only the first "=" splits the option from its value, so "--screenshot=a=b.png" yields
        // "a=b.png".
        QTest::newRow("value with =") << QStringList{"--screenshot=a=b.png"} << ""
                                      << "a=b.png"
                                      << ""
                                      << "";
        // A value that starts with a single dash is taken as it stands.
        QTest::newRow("one dash is a value") << QStringList{"--port", "-x"} << "-x"
                                             << ""
                                             << ""
                                             << "";
        // An empty value after "=" gets the same check as an empty separate argument, with the
        // exact message "--port needs a path".
        QTest::newRow("empty port with =") << QStringList{"--port="} << ""
                                           << ""
                                           << ""
                                           << "--port needs a path";
        // A flag given with "=" is refused. An unknown option is named without its "=1" part.
        QTest::newRow("flag with a value") << QStringList{"--demo=yes"} << ""
                                           << ""
                                           << ""
                                           << "--demo takes no value";
        QTest::newRow("unknown with a value") << QStringList{"--fast=1"} << ""
                                              << ""
                                              << ""
                                              << "unknown option --fast";
        // After "--" every argument is a file name, whatever it looks like.
        QTest::newRow("file --port") << QStringList{"--", "--port"} << ""
                                     << ""
                                     << "--port"
                                     << "";
        // Options before "--" parse as usual; only what follows it is a file.
        QTest::newRow("run, then file --port") << QStringList{"--run", "auto", "--", "--port"} << ""
                                               << ""
                                               << "--port"
                                               << "";
        // After "--", an argument containing "=" is not split; the whole "--port=x" is the file
        // name.
        QTest::newRow("file --port=x") << QStringList{"--", "--port=x"} << ""
                                       << ""
                                       << "--port=x"
                                       << "";
    }
    // Unlike the other tables, the message here must match character for character.
    void optionValues()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, port);
        QFETCH(QString, screenshot);
        QFETCH(QString, file);
        QFETCH(QString, error);
        const StartOptions o = ParseStartOptions(args);
        QCOMPARE(o.error, error);
        if (!error.isEmpty()) return;
        QCOMPARE(o.port, port);
        QCOMPARE(o.screenshot, screenshot);
        QCOMPARE(o.file, file);
    }
    // Numeric and mode options accept the "=" form too: "--run=auto" gives 1. The range check
    // still applies, so "--band=9" fails.
    void numbersGivenWithEquals()
    {
        const StartOptions o =
            ParseStartOptions({"--column=2", "--band=3", "--run=auto", "--screenshot=a.png", "--control=1023"});
        QCOMPARE(o.error, QString());
        QCOMPARE(o.column, 2);
        QCOMPARE(o.band, 3);
        QCOMPARE(o.run, 1);
        QCOMPARE(o.control, 1023);
        QVERIFY(ParseStartOptions({"--band=9"}).error.contains("--band"));
    }
    // The output column holds a substring expected on standard output for each option.
    void helpAndVersionNeedNoScreen_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("output");
        QTest::newRow("help") << "--help"
                              << "--screenshot FILE";
        QTest::newRow("-h") << "-h"
                            << "Usage: vizo-setup";
        QTest::newRow("version") << "--version"
                                 << "vizo-setup ";
    }
    // Runs the built program as a child process. The display variables are removed and Qt is
    // pointed at a platform that does not exist, so a graphical application object cannot start. A
    // normal exit with code 0 and the expected text shows that help and version are answered
    // without one.
    void helpAndVersionNeedNoScreen()
    {
        QFETCH(QString, option);
        QFETCH(QString, output);
        // A platform that cannot start: as on a terminal without a display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("QT_QPA_PLATFORM", "no-such-platform");
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(VIZO_SETUP_PATH, {option});
        // waitForFinished returns false if the child is still running after 60 seconds, which
        // fails the test instead of hanging it.
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // If the text is missing, the child's stderr becomes the failure message.
        QVERIFY2(QString::fromUtf8(program.readAllStandardOutput()).contains(output),
                 qPrintable(QString::fromUtf8(program.readAllStandardError())));
    }
    // Each run uses the offscreen platform, a --port path that does not exist in the temporary
    // folder, and --screenshot so the program ends by itself. The file name comes last as a bare
    // argument.
    void fileOnTheCommandLineReachesTheWindow()
    {
        // Off screen the window's messages go to stderr; a file that cannot
        // be opened gets File > Open's message, a good one none.
        QTemporaryDir dir;
        // This file is expected to open without any message; missing.qsp is never created.
        QFile good(dir.filePath("good.qsp"));
        QVERIFY(good.open(QIODevice::WriteOnly));
        good.write("0\n1\n30\n1\n1\n");
        good.close();
        for (const QString name : {"missing.qsp", "good.qsp"}) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("QT_QPA_PLATFORM", "offscreen");
            QProcess program;
            program.setProcessEnvironment(env);
            // Each run writes a picture named after its file, so the second run cannot pass on the
            // first run's PNG.
            const QString picture = dir.filePath(name + ".png");
            program.start(VIZO_SETUP_PATH,
                          {"--port", dir.filePath("no-port"), "--screenshot", picture, dir.filePath(name)});
            QVERIFY(program.waitForFinished(60000));
            const QString err = QString::fromUtf8(program.readAllStandardError());
            QCOMPARE(program.exitCode(), 0);
            QVERIFY(QFileInfo::exists(picture));
            // Only the file that does not exist should print the open-failure message. Both runs
            // must exit with 0 and leave a picture.
            QCOMPARE(err.contains("vizo-setup: Can't open file"), name == "missing.qsp");
        }
    }
    // --seat and --compare may be repeated, each time with either form. Every value is appended in
    // order, and neither option counts as an action.
    void seatsAndComparedColumnsAreTakenEachTime()
    {
        const StartOptions o = ParseStartOptions({"--seat", "a.qsp", "--compare", "1", "--seat=b.frd", "--compare=3"});
        QVERIFY2(o.error.isEmpty(), qPrintable(o.error));
        QCOMPARE(o.seats, QStringList({"a.qsp", "b.frd"}));
        QCOMPARE(o.compare, QList<int>({1, 3}));
        QVERIFY(!o.HasActions());
        // --compare uses the same 0 to 5 column range, with a message that names Setup as column
        // 0.
        QCOMPARE(ParseStartOptions({"--compare", "6"}).error, QString("--compare needs a column from 0 (Setup) to 5"));
        QVERIFY(ParseStartOptions({"--seat="}).error.startsWith("--seat needs"));
    }
    // Checks the help and version flags, that each option name and FILE.qsp appear in the help
    // text, and then the help text in full.
    void helpAndVersion()
    {
        QVERIFY(ParseStartOptions({"--help"}).help);
        QVERIFY(ParseStartOptions({"--version"}).version);
        for (const char* option : {"--demo", "--port", "--screenshot", "--after", "--control", "--column", "--band",
                                   "--run", "--presets", "--help", "--version", "FILE.qsp"})
            QVERIFY2(StartOptionsHelp().contains(option), option);
        // The help is made from the parser's table, word for word as it
        // always read.
        QCOMPARE(StartOptionsHelp(),
                 QStringLiteral("Usage: vizo-setup [options] [FILE.qsp]\n"
                                "Set-up tool for the VIZO subwoofers on a serial port.\n"
                                "FILE.qsp is opened at start-up as with File > Open.\n"
                                "\n"
                                "  --demo               start with the virtual subwoofer attached\n"
                                "  --port PATH          look for the subwoofer on this port only\n"
                                "  --seat FILE          add a seat measured elsewhere (a .qsp or frequency/level\n"
                                "                       file) to the measured graph and the fit; again for more\n"
                                "  --compare N          draw column N's EQ over the current one (View > Compare\n"
                                "                       Columns); again for more\n"
                                "\n"
                                "Once the first connection attempt has ended:\n"
                                "  --column N           show column N (0 Setup, 1 to 5 the presets)\n"
                                "  --band N             edit EQ band N (1 to 8)\n"
                                "  --run MODE           press Start in EQ mode manual, auto or self\n"
                                "  --presets            open the presets dialog\n"
                                "\n"
                                "  --screenshot FILE    then render the window into a PNG and exit\n"
                                "  --after MS           wait this long before the screenshot (default 0)\n"
                                "  --control ID         with --screenshot, render only the control with this id\n"
                                "                       (1022 the measured response, 1023 the EQ plot)\n"
                                "  --help               show this text\n"
                                "  --version            show the version\n"));
    }
};

// QTEST_MAIN supplies main() for this test class. The .moc include is required because a Q_OBJECT
// class is defined in this .cpp file.
QTEST_MAIN(TestStartOptions)
#include "start_options_test.moc"
