#include "app/start_actions.h"

#include "app/korrivan_dlg.h"
#include "platform/controls.h"
#include "resources/resource_ids.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>

namespace {
// How often the window is looked at while a job runs.
constexpr int kPollMs = 20;

}  // namespace

StartActions::StartActions(CKorrivanDlg& dlg, StartOptions options, std::function<void(const QString&)> done)
    : dlg(dlg),
      options(std::move(options)),
      done(std::move(done))
{
    connect(&poll, &QTimer::timeout, this, [this] { Step(); });
}

void StartActions::Start()
{
    QTimer::singleShot(0, this, [this] {
        if (!options.file.isEmpty()) dlg.LoadPresetFile(options.file);
        for (const QString& seat : options.seats) {
            const QString error = dlg.AddFitSeat(seat);
            if (!error.isEmpty() && seatProblem.isEmpty())
                seatProblem = QStringLiteral("%1 cannot be a seat: %2").arg(seat, error);
        }
        for (int column : options.compare) dlg.SetColumnCompared(column, true);
        poll.start(kPollMs);
    });
}

bool StartActions::Settled()
{
    auto quiet = [this] { return !dlg.Worker().ThreadRunning() && dlg.Worker().busy == 0 && !dlg.Waiting(); };
    if (!quiet()) return false;
    // A job posts its reports before it counts as ended: have the window
    // handle them, which may start the next job (the column after the unit
    // was identified) or a timed wait.
    QCoreApplication::sendPostedEvents(&dlg);
    return quiet();
}

void StartActions::Step()
{
    // Every step may start a job (a column goes to the unit): the next one
    // waits for it, as a person's next click would.
    if (!Settled()) return;
    switch (next++) {
    case 0:
        if (options.column >= 0) {
            dlg.Control<QComboBox>(IDC_PRESET)->setCurrentIndex(options.column);
            dlg.SelectColumn();
        }
        return;
    case 1:
        if (options.band > 0) {
            dlg.Control<QComboBox>(IDC_EQ_NUMBER)->setCurrentIndex(options.band - 1);
            dlg.EqNumberChanged();
        }
        return;
    default: break;
    }
    poll.stop();
    QString problem;
    if (options.run >= 0) {
        // Start is offered only with a subwoofer.
        if (dlg.Connected()) {
            const int radios[] = {IDC_EQ_MODE_MANUAL, IDC_EQ_MODE_AUTO, IDC_EQ_MODE_SELF};
            dlg.Control<QAbstractButton>(radios[options.run])->setChecked(true);
            dlg.OnStart();
        }
        if (dlg.LiveMode() == LiveMode::None)
            problem =
                QStringLiteral("no subwoofer answered, so the %1 run was not started").arg(RunModeName(options.run));
    }
    if (problem.isEmpty()) problem = seatProblem;
    // Queued before `done` runs, so that a screenshot `done` asks for is
    // taken of the open dialog.
    if (options.presets) QTimer::singleShot(0, &dlg, [d = &dlg] { d->OnNext(); });
    done(problem);
}
