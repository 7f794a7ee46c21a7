// What the window says when a scan finds no subwoofer because ports were
// there but could not be used: refused for lack of permission, or held by
// another program. Real ports: a pseudo-terminal held open by a second
// serial connection, and a node this process may not open.
#include "support/app_test_util.h"
#include "support/forbidden_path.h"
#include "support/pty_peer.h"

#include "link/serial_port.h"
#include "resources/resource_ids.h"

#include <QTemporaryDir>

class TestKorrivanDlgPortAccess : public QObject {
    Q_OBJECT
    QTemporaryDir scratch;
    std::string forbidden;
    PtyPeer heldPeer;
    SerialPort holder;  // another program's hold on heldPeer

private slots:
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        forbidden = ForbiddenPath(scratch.filePath("forbidden").toStdString());
        holder.SetPortLister(SinglePortLister(heldPeer.Path()));
        QVERIFY(holder.Open(0));
    }

    void toldOnceAfterAScanThatFoundNothing_data()
    {
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<QStringList>("unsaid");
        const QString held = QString::fromStdString(heldPeer.Path());
        const QString denied = QString::fromStdString(forbidden);
        QTest::newRow("missing ports only: nothing to tell")
            << QStringList{"/nonexistent/vizo0", ""} << QStringList{} << QStringList{};
        QTest::newRow("a busy port is named as busy")
            << QStringList{"/nonexistent/vizo0", held} << QStringList{held + " is busy", "another program"}
            << QStringList{"may not open"};
        if (!forbidden.empty()) {
            QTest::newRow("a forbidden port")
                << QStringList{denied}
                << QStringList{"No subwoofer was found.", "may not open the serial port " + denied}
                << QStringList{"busy"};
            QTest::newRow("forbidden and busy in one box")
                << QStringList{held, "/nonexistent/vizo1", denied}
                << QStringList{"may not open the serial port " + denied, held + " is busy"} << QStringList{};
        }
    }

    void toldOnceAfterAScanThatFoundNothing()
    {
        QFETCH(QStringList, ports);
        QFETCH(QStringList, said);
        QFETCH(QStringList, unsaid);
        PortList list;
        for (const QString& p : ports) list.push_back(p.toStdString());
        Window w([list] { return list; });
        QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);
        QCoreApplication::processEvents();
        // The status line keeps its own text; the advice is a box of its own.
        QCOMPARE(w.text(IDC_STATUS), QString("Disconnected"));
        QCOMPARE(w.dlg->windowTitle(), kTitleDisconnected);
        if (said.isEmpty()) {
            QVERIFY(w.prompter.Messages().empty());
            return;
        }
        QCOMPARE(w.prompter.Messages().size(), std::size_t(1));
        const ScriptedPrompter::Message box = w.prompter.Messages().front();
        QCOMPARE(box.buttons, Prompter::Ok);
        QCOMPARE(box.icon, Prompter::Exclamation);
        for (const QString& part : said) QVERIFY2(box.text.contains(part), qPrintable(part + " in:\n" + box.text));
        for (const QString& part : unsaid) QVERIFY2(!box.text.contains(part), qPrintable(part + " in:\n" + box.text));

        // Reconnecting by hand finds the same: the person was told already.
        FindAction(w.dlg.get(), ID_QSPLUS_RECONNECT)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);
        QCoreApplication::processEvents();
        QCOMPARE(w.prompter.Messages().size(), std::size_t(1));
    }
};

QTEST_MAIN(TestKorrivanDlgPortAccess)
#include "korrivan_dlg_port_access_test.moc"
