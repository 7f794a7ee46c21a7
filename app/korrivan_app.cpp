#include "app/korrivan_app.h"

#include "app/korrivan_dlg.h"
#include "app/start_actions.h"
#include "app/start_options.h"
#include "link/debug_log.h"
#include "link/port_names.h"
#include "platform/controls.h"
#include "platform/file_names.h"
#include "platform/program_style.h"
#include "platform/prompter.h"
#ifdef _WIN32
#include "app/parent_console.h"
#endif
#if VIZO_HAVE_SIM
#include "sim/virtual_subwoofer.h"
#else
#include "app/in_process_demo.h"
#endif

#include <QApplication>
#include <QDir>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Longer than any start-up a picture waits for (--after comes on top).
constexpr int kScreenshotLimitMs = 120000;

// Off screen nobody answers: a box's text goes to stderr and the box is
// taken as closed (OK, or Cancel where that is offered), a file dialog as
// cancelled.
class StderrPrompter : public Prompter {
public:
    Answer MessageBox(QWidget*, const QString& text, Buttons buttons, Icon) override
    {
        std::fprintf(stderr, "vizo-setup: %s\n", qPrintable(text.trimmed()));
        return buttons == Ok ? AnswerOk : AnswerCancel;
    }
    QString OpenFileName(QWidget*, const FileDialog&) override { return {}; }
    QString SaveFileName(QWidget*, const FileDialog&) override { return {}; }
};

// The picture: the dialog that is up (the presets dialog when it was
// opened), or one control of it.
void SaveScreenshot(CKorrivanDlg& dlg, const StartOptions& options)
{
    QWidget* window = &dlg;
    if (QWidget* modal = QApplication::activeModalWidget()) window = modal;
    QWidget* target = window;
    if (options.control > 0) {
        target = FindControl<QWidget>(window, options.control);
        if (!target) {
            std::fprintf(stderr, "vizo-setup: the window has no control %d\n", options.control);
            QApplication::exit(1);
            return;
        }
    }
    if (!target->grab().save(options.screenshot, "PNG")) {
        std::fprintf(stderr, "vizo-setup: cannot write %s\n", qPrintable(options.screenshot));
        QApplication::exit(1);
        return;
    }
    QApplication::exit(0);
}

}  // namespace

void ConfigureApplication()
{
    QApplication::setApplicationName(QStringLiteral("vizo-setup"));
    QApplication::setApplicationVersion(QStringLiteral(VIZO_VERSION));
    // Ties the windows to the installed menu entry (its icon, its name).
    QGuiApplication::setDesktopFileName(QStringLiteral(VIZO_APP_ID));
#ifndef Q_OS_WIN
    // The same look on every desktop, so that the fixed layout fits. On
    // Windows the system's own style, whose controls the layout's dialog
    // units were made for.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(new ProgramStyle(fusion));
#endif
    QApplication::setFont(DialogFont());
}

namespace {

void LogToCategory(std::string_view text) { qCDebug(lcKorrivan, "%.*s", int(text.size()), text.data()); }

class EarlyLog {
public:
    void Log(std::string_view text)
    {
        std::lock_guard lock(mutex);
        if (up)
            LogToCategory(text);
        else
            texts.emplace_back(text);
    }
    void ApplicationUp()
    {
        std::lock_guard lock(mutex);
        for (const std::string& text : texts) LogToCategory(text);
        texts.clear();
        up = true;
    }

private:
    std::mutex mutex;
    std::vector<std::string> texts;
    bool up = false;
};

// What the window talks to: the demo's virtual subwoofer when asked for,
// and the ports the first connection scans.
struct Line {
#if VIZO_HAVE_SIM
    std::unique_ptr<QTemporaryDir> demoDir;
    std::unique_ptr<sim::VirtualSubwoofer> demo;
#else
    std::unique_ptr<InProcessDemo> demo;
#endif
    PortLister lister;
    bool demoAsked = false;
    QString portAsked;

    // Empty on success, else why the demo could not start.
    QString Open(const StartOptions& options)
    {
        demoAsked = options.demo;
        portAsked = options.port;
#if VIZO_HAVE_SIM
        if (options.demo) {
            // A private link, so that the demo never meets a real port or
            // another program's virtual unit.
            demoDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vizo-demo-XXXXXX"));
            sim::Options simOptions;
            simOptions.linkPath = QDir(demoDir->path()).filePath(QStringLiteral("port0")).toStdString();
            demo = std::make_unique<sim::VirtualSubwoofer>(simOptions);
            if (!demoDir->isValid() || !demo->Start())
                return QStringLiteral("cannot start the virtual subwoofer: %1")
                    .arg(QString::fromStdString(demo->Error()));
            lister = SinglePortLister(demo->LinkPath());
        }
#else
        // No pseudo-terminals here: the unit answers on a line inside the process.
        if (options.demo) {
            demo = std::make_unique<InProcessDemo>();
            lister = demo->Ports();
        }
#endif
        if (!options.port.isEmpty()) lister = SinglePortLister(FileNameToBytes(options.port).toStdString());
        return {};
    }

    bool Serves(const StartOptions& options) const { return demoAsked == options.demo && portAsked == options.port; }

    void Close()
    {
#if VIZO_HAVE_SIM
        if (demo) demo->Stop();
#endif
        demo.reset();
    }
};

}  // namespace

int CKorrivanApp::Run(int argc, char** argv)
{
#ifdef _WIN32
    UseParentConsole();
#endif
    // The link's texts go to the window's logging category, which the worker
    // must not be the first to touch (Qt would take its thread for the main
    // one): until the application exists they wait, in their order.
    auto earlyLog = std::make_shared<EarlyLog>();
    SetDebugLogSink([earlyLog](std::string_view text) { earlyLog->Log(text); });
    // --help and --version answer before the window system is touched, so
    // that they work on a terminal without a display. Anything the raw
    // command line does not make clear (Qt's own options) is left to the
    // full reading below.
    //
    // The first connection starts from the raw command line too, before the
    // application and the window are made, which takes longer than the
    // worker's opening pause: the unit is talking by the time the window
    // shows.
    Line line;
    EarlyConnection early;
    {
        const StartOptions raw = ParseStartOptions(ArgumentsFromBytes(argc, argv));
        if (raw.error.isEmpty() && raw.help) {
            std::fputs(qPrintable(StartOptionsHelp()), stdout);
            return 0;
        }
        if (raw.error.isEmpty() && raw.version) {
            std::printf("vizo-setup %s\n", VIZO_VERSION);
            return 0;
        }
        if (raw.error.isEmpty() && line.Open(raw).isEmpty()) early = StartEarlyConnection(line.lister);
    }

    QApplication app(argc, argv);
    earlyLog->ApplicationUp();
    ConfigureApplication();

#ifdef Q_OS_WIN
    // Windows hands the arguments over as UTF-16, which Qt reads (without its
    // own options); argv holds them in a code page.
    const StartOptions options = ParseStartOptions(QCoreApplication::arguments().mid(1));
#else
    // Qt has taken its own options out of argv. The rest are read as the
    // file system's bytes, so that a file name that is no valid UTF-8 opens.
    const StartOptions options = ParseStartOptions(ArgumentsFromBytes(argc, argv));
#endif
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "vizo-setup: %s\n%s", qPrintable(options.error), qPrintable(StartOptionsHelp()));
        return 2;
    }
    if (options.help) {
        std::fputs(qPrintable(StartOptionsHelp()), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("vizo-setup %s\n", VIZO_VERSION);
        return 0;
    }
    if (!early.worker || !line.Serves(options)) {
        // The raw command line did not say what Qt's options hid: start
        // again from what they leave.
        // The worker goes before the target it posts to.
        early.worker.reset();
        early.target.reset();
        line.Close();
        line = Line{};
        if (const QString problem = line.Open(options); !problem.isEmpty()) {
            std::fprintf(stderr, "vizo-setup: %s\n", qPrintable(problem));
            return 1;
        }
        early = StartEarlyConnection(line.lister);
    }

    int result = 0;
    {
        const bool screenshot = !options.screenshot.isEmpty();
        StderrPrompter offScreen;
        CKorrivanDlg dlg(std::move(early), screenshot ? &offScreen : nullptr);
        StartActions actions(dlg, options, [&](QString problem) {
            if (problem.isEmpty() && options.demo && !dlg.Connected())
                problem = QStringLiteral("the virtual subwoofer did not answer");
            if (!problem.isEmpty()) std::fprintf(stderr, "vizo-setup: %s\n", qPrintable(problem));
            if (!screenshot) return;
            // A picture of something else than was asked for is no picture.
            if (!problem.isEmpty())
                QApplication::exit(1);
            else
                QTimer::singleShot(options.afterMs, Qt::PreciseTimer, &dlg, [&] { SaveScreenshot(dlg, options); });
        });
        if (screenshot) {
            // A window that never settles: give up rather than hang.
            QTimer::singleShot(kScreenshotLimitMs + options.afterMs, &dlg, [] {
                std::fprintf(stderr, "vizo-setup: no screenshot: the window was still busy\n");
                QApplication::exit(1);
            });
            dlg.show();
            actions.Start();
            result = QApplication::exec();
        } else {
            actions.Start();
            dlg.exec();
        }
    }
    SetDebugLogSink({});
    line.Close();
    return result;
}
