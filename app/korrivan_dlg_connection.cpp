// The window's side of the device link: device commands, the worker's
// messages, the connection states the user sees, automatic reconnection and
// the measured response of a live run.
#include "app/korrivan_dlg.h"

#include "platform/controls.h"
#include "platform/prompter.h"
#include "platform/strings.h"
#include "plot/measurement_frame.h"
#include "resources/resource_ids.h"
#include "resources/string_table.h"

#include <QAction>
#include <QComboBox>
#include <QMenuBar>
#include <QTimer>

#include <cmath>
#include <vector>

namespace {
constexpr int kMaxReconnects = 6;
// How often a closing window looks whether its sequence has completed.
constexpr int kCloseWatchMs = 50;

const char* const kSaveToDeviceName = "Save to QS+";
const char* const kSaveAndExitName = "Save and Exit";
const char* const kExitWithoutSavingName = "Exit without Saving";
const char* const kRestoreDefaultsName = "Restore Defaults";

QString FinishingText(const char* sequence)
{
    return QStringLiteral("Finishing %1, then closing ...").arg(QString::fromUtf8(sequence));
}

QString LineStoppedText(const char* sequence)
{
    return QStringLiteral("The subwoofer stopped taking data, so %1 could not be finished. "
                          "The subwoofer may not have kept your settings.")
        .arg(QString::fromUtf8(sequence));
}
}  // namespace

// ---- Save and exit sequences ---------------------------------------------

void CKorrivanDlg::BeginSequence(const char* name)
{
    sequence = name;
    sequenceLastStepStarted = false;
}

void CKorrivanDlg::LastStepStarted() { sequenceLastStepStarted = true; }

bool CKorrivanDlg::SequenceUnderWay() const
{
    if (!sequence) return false;
    // Its last job started; it has completed once the worker has ended it
    // (and anything queued after it).
    return !sequenceLastStepStarted || worker.ThreadRunning();
}

void CKorrivanDlg::CloseWhenDone(int result)
{
    if (!SequenceUnderWay()) {
        QDialog::done(result);
        return;
    }
    // The device is in the middle of taking settings or restarting: the
    // window stays until it has all of the sequence, and says so. Nothing
    // new can be started meanwhile.
    closeResult = result;
    QWidget* status = Control<QWidget>(IDC_STATUS);
    for (QWidget* w : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != status) w->setEnabled(false);
    menuBar->setEnabled(false);
    RefreshEditCommands();
    SetStatus(FinishingText(sequence));
    closeWatch = new QTimer(this);
    connect(closeWatch, &QTimer::timeout, this, [this] { WatchClosing(); });
    closeWatch->start(kCloseWatchMs);
}

void CKorrivanDlg::WatchClosing()
{
    if (tellingSaveRefused) return;
    if (!SequenceUnderWay()) {
        closeWatch->stop();
        QDialog::done(closeResult);
        return;
    }
    if (worker.LineStalledFor() >= LinkTiming{}.stallLimit) {
        // The line has stopped taking bytes: waiting longer would keep the
        // program alive for minutes without a result. Give it up and say so.
        closeWatch->stop();
        worker.Abandon();
        prompter->MessageBox(this, LineStoppedText(sequence), Prompter::Ok, Prompter::Exclamation);
        QDialog::done(closeResult);
        return;
    }
    // A status reply of the run that is stopping may have replaced it.
    SetStatus(FinishingText(sequence));
}

// ---- Timed waits ---------------------------------------------------------

void CKorrivanDlg::Wait(int ms, std::function<void()> then)
{
    waiting = true;
    // Precise: Qt lets a longer timer of the default kind fire up to 5 %
    // early, which would cut the 2 s and 4 s waits short.
    QTimer::singleShot(ms, Qt::PreciseTimer, this, [this, then = std::move(then)] {
        waiting = false;
        if (then) then();
        RunHeld();
    });
}

void CKorrivanDlg::RunOrHold(std::function<void()> step)
{
    // While a wait runs, or earlier held steps are still to run, keep order.
    if (waiting || !held.empty())
        held.push_back(std::move(step));
    else
        step();
}

void CKorrivanDlg::RunHeld()
{
    while (!waiting && !held.empty()) {
        auto step = std::move(held.front());
        held.pop_front();
        step();
    }
}

void CKorrivanDlg::NoteConnectionStarted()
{
    connectionReadDue = true;
    connectionPending = true;
    HoldUnsentValues();
}

bool CKorrivanDlg::WorkerBusy() const { return worker.busy != 0; }

void CKorrivanDlg::StartJob(JobCode job)
{
    switch (job) {
    case JobCode::Connect: NoteConnectionStarted(); break;
    case JobCode::WriteSettings:  // the unit gets them
    case JobCode::ManualRun:
    case JobCode::ReadSettings:  // the unit's values asked for, or made by a run
    case JobCode::AutoEqRun:
    case JobCode::SelfEqRun:
    case JobCode::FactoryReset: unsent.reset(); break;
    case JobCode::SendVolume:
    case JobCode::SelectPreset:
    case JobCode::SaveAndExit:
    case JobCode::ExitWithoutSaving:
    case JobCode::MuteToggle:
    case JobCode::CheckWritten: break;  // a read that only compares
    }
    worker.jobCode = job;
    worker.StartJob();
}

void CKorrivanDlg::RequestDeviceCommand(JobCode job, std::atomic<int>& pending)
{
    // Only a live run serves the pending flags, so the worker, which knows
    // whether one is still ahead, decides. Any other job is short, so a
    // request made while one runs becomes a job of its own that waits its
    // turn; as a flag it would sit unsent until some later live run, and the
    // device would fall out of step with the window (a Mute caption that
    // says "Unmute" on a unit that never muted).
    if (!worker.HandToLiveRun(pending)) StartJob(job);
}

// ---- Commands ------------------------------------------------------------

void CKorrivanDlg::OnConnect()
{
    RunOrHold([this] { ConnectNow(); });
}

void CKorrivanDlg::ConnectNow()
{
    if (connected) return;
    if (WorkerBusy())
        Message(QString::fromUtf8(Texts::kErrorWaiting));
    else if (!connectionPending)  // one that has ended is still to be heard of
        StartJob(JobCode::Connect);
}

void CKorrivanDlg::OnGet()
{
    RunOrHold([this] {
        if (WorkerBusy())
            Message(QString::fromUtf8(Texts::kErrorBusy));
        else
            StartJob(JobCode::ReadSettings);
    });
}

void CKorrivanDlg::OnStart()
{
    RunOrHold([this] {
        if (WorkerBusy()) return;
        EnableControl(IDC_START, false);
        UpdateData(true);
        // The radios give 0..2 (kLiveRuns' order); with none chosen, the
        // last one.
        const LiveRun& run = kLiveRuns[eqModeRadio == 0 || eqModeRadio == 1 ? std::size_t(eqModeRadio) : 2];
        if (run.mode == LiveMode::Manual) {
            // The run writes the window's settings to the unit.
            KeepBackupOfUnit();
            currentColumn = 0;
            liveMode = run.mode;
            Control<QComboBox>(IDC_PRESET)->setCurrentIndex(0);
            SelectColumn();
            Wait(500, [this] {
                UpdateControlStates();
                StartJob(JobCode::ManualRun);
            });
            return;
        }
        liveMode = run.mode;
        UpdateControlStates();
        StartJob(run.job);
    });
}

void CKorrivanDlg::OnSaveToDevice()
{
    RunOrHold([this] {
        if (WorkerBusy()) {
            Message(QString::fromUtf8(Texts::kErrorWaiting));
            return;
        }
        // Asked before anything goes out; the wire sequence stays as it is.
        if (!SendAnythingTheUnitCannotHold()) return;
        if (WorkerBusy()) {
            Message(QString::fromUtf8(Texts::kErrorWaiting));
            return;
        }
        KeepBackupOfUnit();
        sentToUnit = worker.settings.Get();
        sentToUnitWritten = false;
        if (!worker.ThreadRunning() && worker.CheckHeldByLastRead(*sentToUnit)) {
            // The unit holds every byte already, as read on this connection
            // with nothing sent since: that read is the check. No block goes
            // out, so the 2 s for the unit to take one in are not needed:
            // "#XS$" follows the job's start pause.
            sentToUnitWritten = true;
            BeginSequence(kSaveToDeviceName);
            StartJob(JobCode::SaveAndExit);
            LastStepStarted();
            return;
        }
        StartJob(JobCode::WriteSettings);
        // The block read back inside the 2 s; "#XS$" then goes out only
        // when every byte came back as written, on the same connection.
        StartJob(JobCode::CheckWritten);
        BeginSequence(kSaveToDeviceName);
        // Started without looking at Busy(): the worker runs it once the
        // check has ended, and sends "#XS$" only if the check holds.
        Wait(2000, [this] {
            StartJob(JobCode::SaveAndExit);
            LastStepStarted();
        });
    });
}

void CKorrivanDlg::OnSaveAndExit()
{
    RunOrHold([this] {
        if (!WorkerBusy()) return;
        // The run sends "#MQ$" at the end of its cycle; the worker holds the
        // check and the exit command until then, so they never share the
        // port. What the run wrote last is read back before "#XS$".
        worker.stopRequest = 1;
        worker.busy = 0;
        StartJob(JobCode::CheckWritten);
        BeginSequence(kSaveAndExitName);
        Wait(2000, [this] {
            StartJob(JobCode::SaveAndExit);
            LastStepStarted();
        });
    });
}

void CKorrivanDlg::OnExitWithoutSaving()
{
    RunOrHold([this] {
        if (!WorkerBusy()) return;
        worker.stopRequest = 1;
        worker.busy = 0;
        BeginSequence(kExitWithoutSavingName);
        Wait(2000, [this] {
            StartJob(JobCode::ExitWithoutSaving);
            LastStepStarted();
        });
    });
}

void CKorrivanDlg::OnMute()
{
    RunOrHold([this] {
        muted = !muted;
        SetControlText(IDC_MUTE, LoadString(muted ? IDS_UNMUTE : IDS_MUTE));
        RequestDeviceCommand(JobCode::MuteToggle, worker.mutePending);
    });
}

void CKorrivanDlg::OnRestoreDefaults()
{
    RunOrHold([this] {
        const auto answer =
            prompter->MessageBox(this, LoadString(IDS_RESTORE_DEFAULTS), Prompter::YesNoCancel, Prompter::Exclamation);
        if (answer != Prompter::AnswerYes) return;
        if (WorkerBusy()) {
            Message(QString::fromUtf8(Texts::kErrorWaiting));
            return;
        }
        KeepBackupOfUnit();
        StartJob(JobCode::FactoryReset);
        BeginSequence(kRestoreDefaultsName);
        LastStepStarted();
    });
}

// ---- Worker messages -----------------------------------------------------

void CKorrivanDlg::customEvent(QEvent* event)
{
    if (event->type() != WorkerMessageEvent::EventType()) {
        QDialog::customEvent(event);
        return;
    }
    const auto* m = static_cast<WorkerMessageEvent*>(event);
    const unsigned message = m->message;
    const std::uintptr_t wParam = m->wParam;
    const std::intptr_t lParam = m->lParam;
    // A request that was not carried out only puts the window's own view
    // right; it need not wait for a timed step.
    if (message == WM_JOB_SKIPPED) {
        OnRequestSkipped(static_cast<JobCode>(wParam));
        return;
    }
    RunOrHold([this, message, wParam, lParam] { HandleWorkerMessage(message, wParam, lParam); });
}

void CKorrivanDlg::HandleWorkerMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    switch (message) {
    case WM_COMM_LOST:
        // Only a connection that failed (or never started) means its read
        // will not come; a loss an earlier job reports may reach the window
        // after a new connection has begun (the exit and save sequences end
        // in two), and must not make that connection's read pass unasked.
        if (wParam != kLostExchangeFailed) {
            connectionReadDue = false;
            connectionPending = false;
        }
        OnCommunicationLost();
        if (wParam == kLostNoDevice) TellPortAccess();
        break;
    case WM_FRAME: OnMeasurementFrame(static_cast<int>(wParam)); break;
    case WM_SETTINGS_OR_STATUS: OnSynchronised(wParam, lParam); break;
    case WM_IDENTIFIED: OnIdentified(); break;
    case WM_WRITTEN:
        // The first write after "Save to QS+" is its block: the unit was
        // sent exactly what the worker wrote.
        if (sentToUnit && !sentToUnitWritten) {
            sentToUnitWritten = true;
            if (const std::optional<DeviceSettings> written = worker.UnitValues()) sentToUnit = written;
        }
        break;
    default: break;  // WM_JOB_ENDED: nothing to do
    }
}

void CKorrivanDlg::SetTitleDisconnected()
{
    setWindowTitle(QString::fromUtf8(Texts::kTitleUntitled) + QString::fromUtf8(Texts::kTitleSeparator) +
                   QString::fromUtf8(Texts::kTitleDisconnected));
}

void CKorrivanDlg::OnCommunicationLost()
{
    if (commLostInProgress) return;
    commLostInProgress = true;
    SetTitleDisconnected();
    connected = false;
    EnableControl(IDC_START, false);
    SetControlText(IDC_START, QString::fromUtf8(Texts::kStart));
    EnableControl(IDC_SAVE_TO_DEVICE, false);
    EnableControl(IDC_GET, false);
    EnableCommand(ID_QSPLUS_SAVE_TO_DEVICE, false);
    EnableCommand(ID_QSPLUS_RESTORE_DEFAULTS, false);
    // Before the first synchronisation a failed connection is not retried,
    // nor by a window that closes once its sequence has completed.
    if (reconnectCount == -1 || Closing()) {
        commLostInProgress = false;
        return;
    }
    ++reconnectCount;
    SetStatus(LoadString(IDS_TRYING_TO_CONNECT));
    auto finish = [this] {
        liveMode = LiveMode::None;
        UpdateControlStates();
        qCDebug(lcKorrivan, "\r\nWhoops\r\n");
        commLostInProgress = false;
    };
    if (reconnectCount < kMaxReconnects) {
        Wait(4000, [this, finish] {
            ConnectNow();
            finish();
        });
    } else {
        SetStatus(LoadString(IDS_CONNECTION_FAILED));
        finish();
    }
}

void CKorrivanDlg::OnRequestSkipped(JobCode job)
{
    switch (job) {
    case JobCode::MuteToggle:
        // The unit never got the toggle: the caption goes back.
        muted = !muted;
        SetControlText(IDC_MUTE, LoadString(muted ? IDS_UNMUTE : IDS_MUTE));
        break;
    case JobCode::SelectPreset: {
        // Show the column the unit actually has. It has it already, so the
        // selection is not sent again.
        const int column = worker.presetSelected;
        if (column < 0 || column >= kColumnCount || column == currentColumn || Closing()) break;
        Control<QComboBox>(IDC_PRESET)->setCurrentIndex(column);
        const bool wasConnected = connected;
        connected = false;
        SelectColumn();
        connected = wasConnected;
        break;
    }
    case JobCode::Connect:
        connectionReadDue = false;  // no read comes of it
        connectionPending = false;
        break;
    case JobCode::SaveAndExit: OnSaveRefused(); break;
    case JobCode::ReadSettings:
    case JobCode::SelfEqRun:
    case JobCode::ManualRun:
    case JobCode::AutoEqRun:
    case JobCode::WriteSettings:
    case JobCode::SendVolume:
    case JobCode::ExitWithoutSaving:
    case JobCode::CheckWritten:
    case JobCode::FactoryReset: break;  // a volume stays in the record; the next settings write carries it
    }
}

void CKorrivanDlg::OnIdentified()
{
    connected = true;
    connectionPending = false;
    EnableControl(IDC_START, true);
    EnableControl(IDC_SAVE_TO_DEVICE, true);
    EnableControl(IDC_GET, true);
    EnableCommand(ID_QSPLUS_SAVE_TO_DEVICE, true);
    EnableCommand(ID_QSPLUS_RESTORE_DEFAULTS, true);
    const DeviceSettings settings = worker.settings.Get();
    SetControlText(IDC_SERIAL, QString::fromUtf8(Texts::kSerialPrefix) + QString::fromStdString(settings.serial.str()));
    SetControlText(IDC_MODEL, QString::fromUtf8(Texts::kModelPrefix) + QString::fromStdString(settings.model.str()));
    const QString head = hasFile ? fileTitle : QString::fromUtf8(Texts::kTitleUntitled);
    setWindowTitle(head + QString::fromUtf8(Texts::kTitleSeparator) + QString::fromUtf8(Texts::kTitleConnected));
    SetStatus(LoadString(IDS_CONNECTED_NOT_SYNCED));
    currentColumn = 0;
    Control<QComboBox>(IDC_PRESET)->setCurrentIndex(0);
    SelectColumn();
}

void CKorrivanDlg::OnSynchronised(std::uintptr_t wParam, std::intptr_t lParam)
{
    if (wParam == kStatusReply) {
        const std::string_view text = DeviceStatusText(static_cast<std::int64_t>(lParam), liveMode);
        SetStatus(QString::fromUtf8(text.data(), qsizetype(text.size())));
        // "Synced" on Start too.
        if (static_cast<std::uint32_t>(lParam) == 1) SetControlText(IDC_START, LoadString(IDS_STATUS_SYNCED));
        return;
    }
    reconnectCount = 0;
    // The unit's values are no edits: what was undone is not redone over them.
    history.ClearRedo();
    RefreshEditCommands();
    if (connectionReadDue) {
        connectionReadDue = false;
        // After "Save to QS+" the read shows whether the unit took what was
        // sent; otherwise, whether values it has not had stay.
        if (sentToUnit)
            CheckWhatTheUnitHolds();
        else
            KeepUnsentValues();
    }
    ShowCurrentColumn();
    DesignAllBands();
    Wait(kSynchronisedWaitMs, {});
}

void CKorrivanDlg::OnMeasurementFrame(int k)
{
    if (k < 0 || k > 1) return;
    // A whole frame, copied under the worker's lock.
    FrameBuffer frame = worker.CopyFrameBuffer(k);
    const float maximum = ConvertMeasurementFrame(frame, pointCount - 30, measuredResponse, measurementWork);
    SetControlText(IDC_SIGNAL, QString::fromStdString(MaxSignalText(maximum)));
    if (auto* graph = Control<QWidget>(IDC_GRAPH)) graph->update();
    DescribeGraphs();
    RefreshFitCommand();
}

// ---- Enable rules --------------------------------------------------------

void CKorrivanDlg::UpdateControlStates()
{
    // One row per group of controls: the state for each LiveMode (None,
    // SelfEq, AutoEq, Manual); -1 leaves the control as it is.
    struct Rule {
        std::vector<int> ids;
        int state[4];
    };
    constexpr int E = 1, D = 0, U = -1;
    // The settings of the column are the Manual run's to edit; the volume
    // is also editable between runs.
    std::vector<int> settings;
    for (const FieldControls& row : kMainFieldControls) {
        if (row.field == SettingsField::Volume) continue;
        for (int id : {row.control, row.spin, row.sign})
            if (id != 0) settings.push_back(id);
    }
    const Rule rules[] = {
        {settings, {D, D, D, E}},
        {{IDC_SAVE_AND_EXIT}, {D, D, D, E}},
        {{IDC_EXIT_WITHOUT_SAVING}, {D, E, E, E}},
        {{IDC_NEXT}, {E, D, D, E}},
        {{IDC_PRESET}, {E, D, D, U}},
        {{IDC_EQ_RESET, IDC_EQ_FREQ_SPIN, IDC_EQ_Q_SPIN, IDC_EQ_LEVEL_SPIN, IDC_EQ_FREQ, IDC_EQ_Q, IDC_EQ_LEVEL,
          IDC_EQ_NUMBER},
         {E, D, D, E}},
        {{IDC_MUTE, IDC_SAVE_TO_FILE}, {E, U, D, U}},
        {{IDC_EQ_MODE_MANUAL, IDC_EQ_MODE_AUTO, IDC_EQ_MODE_SELF}, {E, D, D, D}},
        {{IDC_SAVE_TO_DEVICE}, {E, D, D, D}},
        {{MainFieldControls(SettingsField::Volume)->control, MainFieldControls(SettingsField::Volume)->spin},
         {E, D, D, E}},
    };
    const int mode = static_cast<int>(liveMode);
    for (const Rule& rule : rules) {
        if (rule.state[mode] == U) continue;
        for (int id : rule.ids) EnableControl(id, rule.state[mode] == E);
    }
    if (liveMode == LiveMode::None) EnableCommand(ID_QSPLUS_RESTORE_DEFAULTS, true);
    if (liveMode == LiveMode::AutoEq) EnableCommand(ID_QSPLUS_RESTORE_DEFAULTS, false);
    // Self and Auto EQ runs read the unit's settings into the record every
    // cycle, so a file loaded during one would be silently replaced: no
    // loading then, as no editing.
    const bool filesOpen = liveMode == LiveMode::None || liveMode == LiveMode::Manual;
    EnableCommand(ID_FILE_OPEN, filesOpen);
    EnableCommand(ID_FILE_RESTORE_UNIT_BACKUP, filesOpen);
    RefreshFitCommand();
    RefreshEditCommands();
}
