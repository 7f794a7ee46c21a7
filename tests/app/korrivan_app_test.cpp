// The application around the main window: how it presents itself to the
// window system.
#include "app/korrivan_app.h"
#include "support/app_test_util.h"
#include "platform/program_style.h"
#include "platform/prompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QStyle>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <vector>

// Each slot either configures the application inside the test process and reads back what Qt
// reports, or spawns the built program with posix_spawn and checks its exit status, its standard
// error or its open descriptors.
class TestKorrivanApp : public QObject {
    Q_OBJECT
private slots:
    void titlesReachTheWindowSystemAsTheyStand();
    void messageBoxesCarryTheProgramsName();
    void aFileNameThatIsNoUtf8OpensFromTheCommandLine();
    void startedWithoutStandardStreamsNothingTakesTheirPlaces();
};

void TestKorrivanApp::titlesReachTheWindowSystemAsTheyStand()
{
    ConfigureApplication();
    // Qt's X11 and Windows back-ends append a display name, when one is
    // set, to every window title; the window's titles are exact texts.
    QCOMPARE(QGuiApplication::applicationDisplayName(), QGuiApplication::applicationName());
    QCOMPARE(QGuiApplication::applicationName(), QString("vizo-setup"));
    QCOMPARE(ProgramStyleName(), QString("fusion"));
    // The windows belong to the installed menu entry, named by the id.
    QCOMPARE(QGuiApplication::desktopFileName(), QString(VIZO_APP_ID));
}

void TestKorrivanApp::messageBoxesCarryTheProgramsName()
{
    ConfigureApplication();
    QtPrompter prompter;
    QString title;
    QStringList buttons;
    Prompter::Answer answer = Prompter::AnswerCancel;
    // AnswerModal runs the first lambda, which opens the box, and hands the open modal to the
    // second; that one records the title and the button texts and clicks No, so the answer must
    // come back as AnswerNo. A modal that is not a QMessageBox is skipped, which leaves the title
    // empty and fails the comparison.
    AnswerModal([&] { answer = prompter.MessageBox(nullptr, "Save?", Prompter::YesNoCancel, Prompter::Exclamation); },
                [&](QWidget* modal) {
                    auto* box = qobject_cast<QMessageBox*>(modal);
                    if (!box) return;
                    title = box->windowTitle();
                    for (QAbstractButton* b : box->buttons()) buttons << b->text();
                    box->button(QMessageBox::No)->click();
                });
    QCOMPARE(answer, Prompter::AnswerNo);
    QCOMPARE(title, QString("Korrivan QS+ Setup"));
    QCOMPARE(buttons.size(), 3);
}

void TestKorrivanApp::aFileNameThatIsNoUtf8OpensFromTheCommandLine()
{
    // The name's bytes go to the program as they are: no QString on the way.
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    // The name is built as raw bytes: \xe9 is one byte that is not valid UTF-8 on its own,
    // appended to the folder's encoded bytes.
    const QByteArray file = folder + "/caf\xe9.qsp";
    {
        std::ofstream out(file.toStdString(), std::ios::binary);
        out << "0\n1\n30\n1\n1\n";
    }
    const QByteArray picture = folder + "/shot.png";
    const QByteArray errors = folder + "/errors.txt";
    const QByteArray port = folder + "/no-port";
    // The port path points into a fresh temporary folder where nothing of that name exists. The
    // test then expects exit status 0 and the picture at the given path.
    const char* const argv[] = {VIZO_SETUP_PATH,     "--port",         port.constData(), "--screenshot",
                                picture.constData(), file.constData(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's descriptor 2 goes to errors.txt, created or truncated, so its standard error can
    // be searched afterwards.
    posix_spawn_file_actions_addopen(&actions, 2, errors.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The offscreen platform comes first and any inherited QT_QPA_PLATFORM entry is dropped, so
    // the child needs no display and gets only one such setting.
    QByteArrayList environment{"QT_QPA_PLATFORM=offscreen"};
    for (const QString& entry : QProcessEnvironment::systemEnvironment().toStringList())
        if (!entry.startsWith("QT_QPA_PLATFORM=")) environment << entry.toLocal8Bit();
    std::vector<char*> envp;
    // envp holds pointers into the QByteArrays' own buffers, so environment must stay alive and
    // unchanged until posix_spawn returns.
    for (QByteArray& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t child = 0;
    QCOMPARE(posix_spawn(&child, VIZO_SETUP_PATH, &actions, nullptr, const_cast<char* const*>(argv), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // waitpid blocks until the child ends; there is no timeout, so a program that never exits
    // stalls the test here.
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QFile err(QString::fromLocal8Bit(errors));
    QVERIFY(err.open(QIODevice::ReadOnly));
    QVERIFY2(!err.readAll().contains("Can't open file"), "the file was not found by its name");
    QVERIFY(QFile::exists(QFile::decodeName(picture)));
}

void TestKorrivanApp::startedWithoutStandardStreamsNothingTakesTheirPlaces()
{
    // Descriptors 0 to 2 closed: each is /dev/null before the window opens
    // anything (a port, a file), so what it writes never goes into them.
    QTemporaryDir dir;
    const QByteArray port = QFile::encodeName(dir.path()) + "/no-port";
    const char* const argv[] = {VIZO_SETUP_PATH, "--port", port.constData(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 0, 1 and 2 are closed in the child before the program starts, so the program
    // starts with none of them open.
    for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addclose(&actions, fd);
    QByteArrayList environment{"QT_QPA_PLATFORM=offscreen"};
    for (const QString& entry : QProcessEnvironment::systemEnvironment().toStringList())
        if (!entry.startsWith("QT_QPA_PLATFORM=")) environment << entry.toLocal8Bit();
    std::vector<char*> envp;
    for (QByteArray& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t child = 0;
    QCOMPARE(posix_spawn(&child, VIZO_SETUP_PATH, &actions, nullptr, const_cast<char* const*>(argv), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Once its application object is up: its event loop's own descriptor
    // (an eventfd, or a pipe) is there, and main has long begun.
    const auto eventLoopUp = [child] {
        const QDir fdDir(QString("/proc/%1/fd").arg(child));
        for (const QFileInfo& fd : fdDir.entryInfoList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)) {
            const QString target =
                fd.symLinkTarget().isEmpty() ? QFile::symLinkTarget(fd.filePath()) : fd.symLinkTarget();
            if (target.contains("eventfd") || target.startsWith("pipe:")) return true;
        }
        return false;
    };
    QStringList fds;
    // Waits up to 20 seconds. Descriptors 0 to 2 are read while the child is still running. It is
    // then killed with SIGKILL and reaped by waitpid.
    QTRY_VERIFY_WITH_TIMEOUT(eventLoopUp(), 20000);
    for (int fd = 0; fd <= 2; ++fd) fds << QFile::symLinkTarget(QString("/proc/%1/fd/%2").arg(child).arg(fd));
    kill(child, SIGKILL);
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    // Each of the three descriptors must resolve to /dev/null. A descriptor still closed gives an
    // empty target, and a port or file opened in its place gives that path instead.
    QCOMPARE(fds, (QStringList{"/dev/null", "/dev/null", "/dev/null"}));
}

QTEST_MAIN(TestKorrivanApp)
#include "korrivan_app_test.moc"
