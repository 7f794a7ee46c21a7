// Loaded into a program by LD_PRELOAD, so that a benchmark times the real
// program from its exec, with nothing of the benchmark in it: it watches
// the events the program delivers and writes, to the file named by
// VIZO_PROBE_REPORT, when a window was first painted (and the CPU the
// process had used by then) and when the status line first painted
// VIZO_PROBE_STATUS. Once what VIZO_PROBE_UNTIL names ("paint" or
// "status") has been painted, and a settling time after it, it asks the
// application to end as its own event loops end.
//
// Times are steady_clock (CLOCK_MONOTONIC) nanoseconds, which the parent
// shares; "painted" is when the paint's whole delivery (every widget of the
// window, and the copy to the screen) has returned.

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/resource.h>

namespace {

// After the last awaited paint: what follows it (the next job, a repaint)
// counts towards the peak memory too.
constexpr int kSettleMs = 300;
// The status line's control id, its object name.
const char* const kStatusName = "1184";

long long Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

long long CpuMicroseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto us = [](const timeval& t) { return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_usec; };
    return us(usage.ru_utime) + us(usage.ru_stime);
}

class Probe : public QObject {
public:
    Probe(QString status, bool untilStatus, std::FILE* report)
        : status(std::move(status)),
          untilStatus(untilStatus),
          report(report)
    {}

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Paint:
            paintSeen = true;
            if (auto* widget = qobject_cast<QWidget*>(receiver); widget && widget->isWindow() && !windowSize.isValid())
                windowSize = widget->size();
            if (!statusStamped && !status.isEmpty() && receiver->objectName() == QLatin1String(kStatusName)) {
                if (auto* label = qobject_cast<QLabel*>(receiver); label && label->text() == status)
                    statusPainted = true;
            }
            return false;
        case QEvent::Expose:
        case QEvent::UpdateRequest: {
            // A window's paint runs inside one of these: deliver it here,
            // whole, and stamp once it has returned.
            if (delivering || done) return false;
            delivering = true;
            QCoreApplication::instance()->notify(receiver, event);
            delivering = false;
            Stamp();
            return true;
        }
        default: return false;
        }
    }

private:
    void Stamp()
    {
        if (paintSeen && !paintStamped) {
            paintStamped = true;
            std::fprintf(report, "paint %lld %lld %d %d\n", Now(), CpuMicroseconds(), windowSize.width(),
                         windowSize.height());
            if (!untilStatus) Finish();
        }
        if (statusPainted && !statusStamped) {
            statusStamped = true;
            std::fprintf(report, "status %lld\n", Now());
            if (untilStatus) Finish();
        }
        std::fflush(report);
    }

    void Finish()
    {
        done = true;
        QTimer::singleShot(kSettleMs, [] { QCoreApplication::exit(0); });
    }

    const QString status;
    const bool untilStatus;
    std::FILE* report;
    bool delivering = false;
    bool paintSeen = false;
    bool paintStamped = false;
    bool statusPainted = false;
    bool statusStamped = false;
    bool done = false;
    QSize windowSize;
};

void InstallProbe()
{
    const char* path = std::getenv("VIZO_PROBE_REPORT");
    if (!path || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    std::FILE* report = std::fopen(path, "w");
    if (!report) return;
    const char* status = std::getenv("VIZO_PROBE_STATUS");
    const char* until = std::getenv("VIZO_PROBE_UNTIL");
    const bool untilStatus = until && std::string(until) == "status";
    auto* probe = new Probe(QString::fromUtf8(status ? status : ""), untilStatus, report);
    probe->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(probe);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallProbe)
