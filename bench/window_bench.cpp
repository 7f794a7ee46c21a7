// The window against its floors, on the virtual subwoofer paced at 9600
// baud: "Save to QS+" to reconnected, and the longest stall of the event
// loop during an Auto run with frames arriving. Its start, as a person sees
// it from the program's exec, is window_start_bench's.
//
//   QT_QPA_PLATFORM=offscreen build/bench/window_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include "app/korrivan_app.h"
#include "app/korrivan_dlg.h"
#include "bench/line_floor.h"
#include "platform/controls.h"
#include "platform/prompter.h"
#include "platform/qt_message_target.h"
#include "resources/resource_ids.h"
#include "sim/virtual_subwoofer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// The application, timing the handling of every event it delivers from the
// event loop (not those sent from inside a handler): the program's own
// share of a stall, apart from the time the system did not run it.
class TimingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!measuring || depth > 0) {
            ++depth;
            const bool handled = QApplication::notify(receiver, event);
            --depth;
            return handled;
        }
        ++depth;
        const auto start = Clock::now();
        const int type = event->type();  // the event may be gone afterwards
        const char* name = receiver->metaObject()->className();
        const bool handled = QApplication::notify(receiver, event);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        --depth;
        if (ms > longestMs) {
            longestMs = ms;
            longestWhat = std::string(name) + " event " + std::to_string(type);
        }
        return handled;
    }
    bool measuring = false;
    int depth = 0;
    double longestMs = 0;
    std::string longestWhat;
};

TimingApplication* App() { return static_cast<TimingApplication*>(QCoreApplication::instance()); }
using linefloor::LineMs;
using std::chrono::milliseconds;

constexpr int kIdentifyAndReadBytes = 4 + 28 + 4 + 456;

// The time at which the window handled a worker message, taken as the
// event reaches it (the handler runs right after).
class MessageClock : public QObject {
public:
    explicit MessageClock(QObject* window) { window->installEventFilter(this); }
    std::optional<Clock::time_point> Seen(unsigned message, int count = 1) const
    {
        int n = 0;
        for (const auto& [m, at] : seen)
            if (m == message && ++n == count) return at;
        return std::nullopt;
    }
    void Clear() { seen.clear(); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == WorkerMessageEvent::EventType())
            seen.emplace_back(static_cast<WorkerMessageEvent*>(event)->message, Clock::now());
        return false;
    }

private:
    std::vector<std::pair<unsigned, Clock::time_point>> seen;
};

struct Unit {
    QTemporaryDir dir;
    sim::VirtualSubwoofer unit;
    explicit Unit(sim::Options o) : unit(WithLink(std::move(o), dir)) {}
    static sim::Options WithLink(sim::Options o, const QTemporaryDir& dir)
    {
        o.linkPath = (dir.path() + QStringLiteral("/port0")).toStdString();
        return o;
    }
};

QString StatusText(const CKorrivanDlg& dlg)
{
    auto* label = FindControl<QLabel>(&dlg, IDC_STATUS);
    return label ? label->text() : QString();
}

// Runs a real event loop, as the window's exec() does, until done() holds
// (checked every few milliseconds) or the time is up. QTest's waits sleep
// between turns of the loop, which would show up as stalls.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    if (done()) return true;
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    check.start();
    loop.exec();
    return done();
}

sim::Options PacedUnit()
{
    sim::Options o;
    o.replyLatency = milliseconds(0);
    return o;
}

// "Save to QS+" to the window's next identification: the write, the 2 s
// wait, "#XS$", the 4 s wait, and a connection.
void BM_SaveToDeviceToReconnected(benchmark::State& state)
{
    Unit u(PacedUnit());
    if (!u.unit.Start()) {
        state.SkipWithError("the virtual subwoofer did not start");
        return;
    }
    ScriptedPrompter prompter;
    CKorrivanDlg dlg(&prompter, SinglePortLister(u.unit.LinkPath()));
    MessageClock clock(&dlg);
    dlg.show();
    const auto idle = [&] { return !dlg.Worker().ThreadRunning() && !dlg.Waiting() && dlg.Worker().busy == 0; };
    if (!WaitUntil([&] { return StatusText(dlg) == "Connected, Not Synced"; }, 30000) || !WaitUntil(idle, 10000)) {
        state.SkipWithError("not connected");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        clock.Clear();
        const auto start = Clock::now();
        FindControl<QAbstractButton>(&dlg, IDC_SAVE_TO_DEVICE)->click();
        if (!WaitUntil([&] { return clock.Seen(WM_IDENTIFIED).has_value(); }, 30000)) {
            state.SkipWithError("not reconnected");
            break;
        }
        const double ms = linefloor::Ms(*clock.Seen(WM_IDENTIFIED) - start);
        state.SetIterationTime(ms / 1000.0);
        total += ms;
        WaitUntil(idle, 10000);
    }
    const LinkTiming t;
    const double floor =
        2000.0 + t.jobStartPause.count() + LineMs(4) + 4000.0 + t.jobStartPause.count() + LineMs(kIdentifyAndReadBytes);
    linefloor::Report(state, total / double(state.iterations()), floor);
}
BENCHMARK(BM_SaveToDeviceToReconnected)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// The longest the event loop goes without turning while an Auto run
// delivers frames: a 1 ms timer's longest gap, less its millisecond.
void BM_EventLoopStallInAutoRun(benchmark::State& state)
{
    Unit u(PacedUnit());
    if (!u.unit.Start()) {
        state.SkipWithError("the virtual subwoofer did not start");
        return;
    }
    ScriptedPrompter prompter;
    CKorrivanDlg dlg(&prompter, SinglePortLister(u.unit.LinkPath()));
    MessageClock clock(&dlg);
    dlg.show();
    const auto idle = [&] { return !dlg.Worker().ThreadRunning() && !dlg.Waiting() && dlg.Worker().busy == 0; };
    if (!WaitUntil([&] { return StatusText(dlg) == "Connected, Not Synced"; }, 30000) || !WaitUntil(idle, 10000)) {
        state.SkipWithError("not connected");
        return;
    }
    FindControl<QAbstractButton>(&dlg, IDC_EQ_MODE_AUTO)->click();
    FindControl<QAbstractButton>(&dlg, IDC_START)->click();
    clock.Clear();
    if (!WaitUntil([&] { return clock.Seen(WM_FRAME).has_value(); }, 10000)) {
        state.SkipWithError("no frames");
        return;
    }
    double worst = 0;
    App()->longestMs = 0;
    App()->measuring = true;
    for (auto _ : state) {
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        auto last = Clock::now();
        double longest = 0;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            longest = std::max(longest, linefloor::Ms(now - last) - 1.0);
            last = now;
        });
        tick.start();
        // Five half-cycles, each with a frame, a block and a status.
        const int frames = 5;
        const std::size_t before = u.unit.CommandCount("#GS$");
        WaitUntil([&] { return u.unit.CommandCount("#GS$") >= before + frames; }, 30000);
        tick.stop();
        state.SetIterationTime(longest / 1000.0);
        worst = std::max(worst, longest);
    }
    App()->measuring = false;
    FindControl<QAbstractButton>(&dlg, IDC_EXIT_WITHOUT_SAVING)->click();
    WaitUntil(idle, 20000);
    state.counters["longest_stall_ms"] = worst;
    state.counters["ratio"] = worst / 16.0;
    // Of which the longest single event the window handled.
    state.counters["longest_event_ms"] = App()->longestMs;
    state.SetLabel("ratio to 16 ms; longest event: " + App()->longestWhat);
}
BENCHMARK(BM_EventLoopStallInAutoRun)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApplication app(argc, argv);
    ConfigureApplication();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
