// The command line of vizo-setup.
#include "app/start_options.h"

#include <QProcess>
#include <QtTest>

class TestStartOptions : public QObject {
    Q_OBJECT
private slots:
    // One row per case: the arguments, then the fields expected from them. When failed is true,
    // parse only checks that an error was set and compares nothing else.
    void parse_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("demo");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("screenshot");
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("failed");
        QTest::newRow("nothing") << QStringList{} << false << "" << "" << 0 << false;
        QTest::newRow("demo") << QStringList{"--demo"} << true << "" << "" << 0 << false;
        QTest::newRow("port") << QStringList{"--port", "/dev/ttyUSB0"} << false << "/dev/ttyUSB0" << "" << 0 << false;
        QTest::newRow("screenshot after") << QStringList{"--demo", "--screenshot", "a.png", "--after", "1500"} << true
                                          << "" << "a.png" << 1500 << false;
        QTest::newRow("port without path") << QStringList{"--port"} << false << "" << "" << 0 << true;
        QTest::newRow("empty port") << QStringList{"--port", ""} << false << "" << "" << 0 << true;
        QTest::newRow("after not a number") << QStringList{"--screenshot", "a.png", "--after", "soon"} << false << ""
                                            << "a.png" << 0 << true;
        // --after without --screenshot is refused.
        QTest::newRow("after alone") << QStringList{"--after", "10"} << false << "" << "" << 10 << true;
        // --demo and --port together are refused.
        QTest::newRow("demo and port") << QStringList{"--demo", "--port", "/dev/x"} << true << "/dev/x" << "" << 0
                                       << true;
        QTest::newRow("unknown") << QStringList{"--fast"} << false << "" << "" << 0 << true;
    }
    // A non-empty error string is what counts as failure.
    void parse() {
        QFETCH(QStringList, args);
        QFETCH(bool, demo);
        QFETCH(QString, port);
        QFETCH(QString, screenshot);
        QFETCH(int, after);
        QFETCH(bool, failed);
        const StartOptions o = ParseStartOptions(args);
        QCOMPARE(!o.error.isEmpty(), failed);
        if (failed) return;
        QCOMPARE(o.demo, demo);
        QCOMPARE(o.port, port);
        QCOMPARE(o.screenshot, screenshot);
        QCOMPARE(o.afterMs, after);
    }
    void helpAndVersionNeedNoScreen_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("output");
        QTest::newRow("help") << "--help" << "--screenshot FILE";
        QTest::newRow("-h") << "-h" << "Usage: vizo-setup";
        QTest::newRow("version") << "--version" << "vizo-setup ";
    }
    // Runs the built program with a platform that cannot start. Help and version must still print
    // to standard output and exit 0, so they must not need a window. Standard error is shown if
    // the check fails.
    void helpAndVersionNeedNoScreen() {
        QFETCH(QString, option);
        QFETCH(QString, output);
        // A platform that cannot start: as on a terminal without a display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        // The display variables are removed and an unknown platform is named, so any attempt to
        // open a window would fail.
        env.insert("QT_QPA_PLATFORM", "no-such-platform");
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(VIZO_SETUP_PATH, {option});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(QString::fromUtf8(program.readAllStandardOutput()).contains(output),
                 qPrintable(QString::fromUtf8(program.readAllStandardError())));
    }
    void helpAndVersion() {
        QVERIFY(ParseStartOptions({"--help"}).help);
        QVERIFY(ParseStartOptions({"--version"}).version);
        // The help text must name every option the parser takes.
        for (const char* option : {"--demo", "--port", "--screenshot", "--after", "--help", "--version"})
            QVERIFY2(StartOptionsHelp().contains(option), option);
    }
};

QTEST_MAIN(TestStartOptions)
#include "start_options_test.moc"
