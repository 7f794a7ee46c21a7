#pragma once
// The main window: one column of the settings at a time, the EQ of that
// column, the measured response, and the subwoofer's connection with its
// device commands. It owns the worker and everything that lives as long as
// the program.

#include "app/early_connection.h"
#include "app/fit_dlg.h"
#include "link/proc_thread.h"
#include "model/device_settings.h"
#include "model/edit_history.h"
#include "model/settings_field.h"
#include "platform/controls.h"
#include "platform/qt_message_target.h"
#include "plot/eq_band_values.h"
#include "plot/eq_filter_bank.h"
#include "plot/eq_plot_host.h"
#include "plot/graph_host.h"

#include <QDialog>
#include <QLoggingCategory>
#include <QStringList>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class DataExchange;
struct FieldControls;
class Prompter;
class QAction;
class QMenuBar;
class QTimer;
class UpDown;

Q_DECLARE_LOGGING_CATEGORY(lcKorrivan)

class CKorrivanDlg : public QDialog, public GraphHost, public EqPlotHost {
    Q_OBJECT
public:
    static constexpr int kPointCount = 495;
    // After each settings read the window waits this long before it goes
    // on (the identification that follows a connection's read waits too).
    static constexpr int kSynchronisedWaitMs = 100;

    // Without a prompter the dialog asks with real message boxes and file
    // dialogs. The port lister, when given, replaces the scan's default
    // list of ports (one given port, the demo's private port). The first
    // connection starts before anything of the window is built.
    explicit CKorrivanDlg(Prompter* prompter = nullptr, PortLister portLister = {}, QWidget* parent = nullptr);
    // Takes over a first connection started earlier still, before the
    // application existed (StartEarlyConnection).
    CKorrivanDlg(EarlyConnection early, Prompter* prompter);
    ~CKorrivanDlg() override;

    void SetPrompter(Prompter* prompter);

    // State the tests and the graphs look at.
    bool Connected() const { return connected; }
    // The live run under way (None between runs).
    ::LiveMode LiveMode() const { return liveMode; }
    int ReconnectCount() const { return reconnectCount; }
    bool Muted() const { return muted; }
    int CurrentColumn() const { return currentColumn; }
    // A copy of the program's settings record (the worker holds it).
    DeviceSettings Settings() const { return worker.settings.Get(); }
    std::span<const float> MeasuredResponse() const override { return measuredResponse; }
    CProcThread& Worker() { return worker; }
    // True while one of the window's timed waits runs (the steps after it
    // and any message that arrives meanwhile are held until it ends).
    bool Waiting() const { return waiting; }
    // True while a save or exit sequence (Save to QS+, Save and Exit, Exit
    // without Saving, Restore Defaults) has steps or jobs to go.
    bool SequenceUnderWay() const;
    // True once the window was asked to close while a sequence was under
    // way: it closes when the sequence has completed.
    bool Closing() const { return closeResult >= 0; }

    // The control of an id (the graphs at 1022 and 1023 too), as held since
    // the window was built; nullptr when there is none or it is of another
    // kind.
    template <typename T = QWidget> T* Control(int id) const { return controlTable.Get<T>(id); }

    // The two data-exchange directions; taking validates and may refuse.
    bool UpdateData(bool take);

    // Commands of the connection (buttons and menu).
    void OnConnect();
    void OnGet();
    void OnStart();
    void OnSaveToDevice();
    void OnSaveAndExit();
    void OnExitWithoutSaving();
    void OnMute();
    void OnRestoreDefaults();
    void OnAbout();
    void OnFileOpen();
    void OnFileSave();
    void OnFileSaveAs();
    // "File > Restore Unit Backup...": a backup of the unit (kept before
    // every settings write) loaded like File > Open, from the unit's folder.
    void OnRestoreUnitBackup();
    // Loads a preset file without asking for it (a file named on the
    // command line), with File > Open's messages; false if it was not loaded.
    // Until its values have gone to the subwoofer (Save to QS+, a Manual run)
    // or a run or read has replaced them, a connection's read of the unit
    // does not replace them without asking. Nor does a reconnection's read
    // replace edits made since the unit's values were last read or written.
    bool LoadPresetFile(const QString& path);
    // True while the values of a loaded file are held against the unit's.
    bool HoldsUnsentFile() const { return unsent.has_value() && unsentFromFile; }
    // True while edits the unit has not had are held against its values
    // (from a reconnection's read on, when the person kept them).
    bool HoldsUnsentEdits() const { return unsent.has_value() && !unsentFromFile; }
    void OnNext();

    // The column shown and the controls that show it.
    void SelectColumn();
    void ShowCurrentColumn();
    void UpdateControlStates();

    // EQ band working copy of the current column.
    void ResetEqModel();
    void LoadBandsFromDevice();
    void RefreshBandControls();
    void DesignSelectedBand();
    void DesignAllBands();
    void EqNumberChanged();
    // The working copy of all eight bands into the current column's words.
    void StoreBandsToDevice();

    // What the EQ plot reads and calls.
    const EqFilterBank& FilterBank() const override { return eqFilterBank; }
    const EqBandValues& BandValues() const override { return eqBandValues; }
    int SelectedBand() const override { return selectedBand; }
    void SelectBandFromPlot(int band) override;
    void ApplyDragEdit(float value, float level, int mode) override;
    // What the measured-response graph predicts with.
    const EqFilterBank* PredictionModel() const override { return &eqFilterBank; }

    // "View > Compare Columns": the EQ of each column checked there is drawn
    // over the current column's in the EQ plot (the current one not again).
    void SetColumnCompared(int column, bool compared);
    bool ColumnCompared(int column) const { return comparedColumns.at(static_cast<std::size_t>(column)); }
    std::vector<EqPlotOverlay> ComparedColumns() const override;
    std::string CurrentName() const override;

    // Fitting the EQ to a target ("EQ > Fit to Target..."): offered outside
    // Self and Auto EQ runs when a response has been measured; the bands go
    // into the current column like typed edits.
    bool HasMeasurement() const;
    bool CanFit() const;
    void OnFitToTarget();
    // The seats measured besides the window's own, as the fit dialog's list
    // last held them when its bands were applied: drawn on the measured-
    // response graph (predicted too, with View > Predicted Response) until
    // removed there, and the list the dialog starts with.
    const std::vector<FitSeat>& FitSeats() const { return fitSeats; }
    // Adds a seat from a file, as the dialog's "Add Seat..." does; "" on
    // success, else why the file cannot be used.
    QString AddFitSeat(const QString& path);
    std::vector<GraphSeat> ExtraSeats() const override;
    std::string FirstSeatName() const override { return CFitDlg::FirstSeatText().toStdString(); }
    void ApplyFittedBands(const EqSet& eq);

    // Edit > Undo and Redo: every change the person makes to the record is
    // a step; the unit's values are not. Offered unless a Self or Auto EQ
    // run holds the settings or the window is closing.
    void OnUndo();
    void OnRedo();
    const EditHistory& History() const { return history; }

public slots:
    void accept() override;  // OK (id 1): take the values and close
    void reject() override;  // Cancel (id 2), the close box, "Exit": the exit prompt

protected:
    void customEvent(QEvent* event) override;

private:
    void BuildWindow();
    void BuildAddedMenus();
    void RefreshFitCommand();
    void AttachGraph(QWidget* graph, int id);
    void ConnectCommands();
    // EQ editor handlers: the frequency, Q and level edits and spins, Reset.
    void ConnectEqCommands();
    bool EqHeldByDevice() const;
    void OnEqTextChanged(int id);
    void OnEqSpin(int id);
    void OnEqReset();
    void DragEdit(float value, float level, int mode);
    void StoreDraggedBand(int mode);
    CKorrivanDlg(EarlyConnection early, Prompter* prompter, QWidget* parent);
    void OnInitDialog();
    // What the window keeps of a connection it has started.
    void NoteConnectionStarted();
    void DoDataExchange(DataExchange& dx);

    void ConnectNow();

    // Undo and redo (korrivan_dlg_history.cpp). An edit runs between a copy
    // of the record before it and the record after it; what changed is the
    // step. Steps of one gesture share a merge key.
    struct EditStart {
        DeviceSettings record;
        int band = 0;
    };
    void BuildEditMenu();
    void AsEdit(const QString& what, const std::function<void()>& edit, const QString& mergeKey = {});
    EditStart BeginEdit() const { return {worker.settings.Get(), selectedBand}; }
    void RecordEdit(const QString& what, const EditStart& start, const QString& mergeKey = {});
    // The step's column and band after it are the window's now.
    void RecordStep(EditStep step, const QString& mergeKey = {});
    void TakeHistoryStep(bool forward);
    void RefreshEditCommands();
    bool CanTakeHistoryStep() const;
    // The name of the setting a control edits, as the menu and assistive
    // technology give it.
    QString EditName(int id) const;
    // The column shown into the unit (job 11), when connected.
    void TellUnitColumn();
    // Names every control after its label for assistive technology, and
    // sets the tab order (korrivan_dlg_access.cpp); the graphs' descriptions
    // follow every change they show.
    void DescribeControls();
    void DescribeGraphs();
    // Puts one member into its edit.
    void ShowStored(int id);
    // A number typed beyond its word: the record takes the word's low 16
    // bits at once, while the edit keeps the text being typed, so that it
    // does not change under the cursor. Once that typing ends (Enter, or the
    // focus leaving the edit) the member and the edit show what was stored.
    void HoldTypedText(int id, bool beyondWord);
    void OnTypingEnded(int id);

    // Worker messages.
    void HandleWorkerMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    void OnCommunicationLost();
    // After a scan that found no subwoofer: says once in plain words why
    // ports could not be used (no permission, held by another program).
    void TellPortAccess();
    void OnMeasurementFrame(int k);
    void OnSynchronised(std::uintptr_t wParam, std::intptr_t lParam);
    void OnIdentified();
    void OnRequestSkipped(JobCode job);

    // Save and exit sequences: the device must get all of one, whatever
    // the window does meanwhile.
    void BeginSequence(const char* name);
    void LastStepStarted();
    // Closes now, or once the sequence under way has completed.
    void CloseWhenDone(int result);
    void WatchClosing();

    // Timed waits: the continuation runs after ms; worker messages and
    // device commands that come meanwhile run after it, in their order.
    void Wait(int ms, std::function<void()> then);
    void RunOrHold(std::function<void()> step);
    void RunHeld();
    void StartJob(JobCode job);
    bool WorkerBusy() const;
    // Sends a short command (mute, preset selection) now, or has the running
    // live run send it at its next status exchange.
    void RequestDeviceCommand(JobCode job, std::atomic<int>& pending);

    // Steps of SelectColumn shared with ShowCurrentColumn.
    void SetSpinPositions();
    void LoadMembersFromColumn();
    void ShowColumnValues();
    void RepaintGraphs();
    void RepaintPlot();

    // Main settings controls of the current column (korrivan_dlg_settings.cpp).
    void ConnectSettingsControls();
    // Before the window goes: hiding and destroying it moves the focus.
    void DisconnectSettingsControls();
    // Each handler serves every field whose row (kMainFieldControls) is of
    // its kind: typed into an edit, chosen from a list, stepped by a spin.
    void OnSettingTyped(const FieldControls& controls);
    void OnSlopeChosen(const FieldControls& controls);
    void OnInvert();
    // The sign beside Invert, and the polarity the button says it has.
    void ShowPolarity(int polarity);
    void OnSettingsSpin(const FieldControls& controls, int code);
    void OnVolumeSlider();
    // The current column's volume to the unit now, when connected: the unit
    // plays at the volume the window shows.
    void SendVolume();
    // A volume typed goes to the unit when its typing ends (Enter, or the
    // focus leaving the edit); passing through the edit sends nothing.
    void OnVolumeTypingEnded();

    // What the unit holds (korrivan_dlg_unit_values.cpp). Before values go
    // to it: names those it could not give back unchanged; false when the
    // person chose not to send them.
    bool SendAnythingTheUnitCannotHold();
    // Before a settings write reaches the unit: keeps its settings as last
    // read as a backup, and says so when that cannot be done.
    void KeepBackupOfUnit();
    // On the settings read of the connection after "Save to QS+" (while
    // sentToUnit is set): names the values the unit holds otherwise than
    // they were sent, and keeps the sent values in the window to send again.
    void CheckWhatTheUnitHolds();
    // "#XS$" of a save sequence was not sent (the worker found no check of
    // every byte on the connection): the values stay in the window, to be
    // sent again, and the person is told that nothing was saved and why.
    void OnSaveRefused();
    QString SaveRefusedText() const;

    // Preset files: false when nothing was saved (cancelled or failed).
    bool SavePresetFile();
    // File > Open, or with unitBackup its dialog in the unit's backups.
    void OpenPresetFile(bool unitBackup);
    void KeepFile(const QString& path);
    void ShowFileTitle();
    // On a connection's settings read: asks whether a loaded file's values,
    // or the edits made since the unit's values were last read or written,
    // which the unit does not have, stay or give way to the unit's.
    void KeepUnsentValues();
    // Before a connection: takes what the read must not replace unasked.
    void HoldUnsentValues();

    void SetStatus(const QString& text);
    void SetTitleDisconnected();
    void EnableControl(int id, bool enable);
    void EnableCommand(int command, bool enable);
    void SetControlText(int id, const QString& text);
    int Message(const QString& text);

    Prompter* prompter = nullptr;
    std::unique_ptr<Prompter> ownPrompter;
    QMenuBar* menuBar = nullptr;
    QWidget* client = nullptr;
    // Every control and menu command of the window, by id.
    Controls controlTable;

    // The worker and the target of its messages come with the first
    // connection, which starts before the window is built; the worker goes
    // first, so that nothing posts to a target that is gone.
    std::unique_ptr<QtMessageTarget> ownTarget;
    QtMessageTarget& messageTarget;
    std::unique_ptr<CProcThread> ownWorker;
    CProcThread& worker;

    bool connected = false;
    bool hasFile = false;
    bool saveAs = false;
    ::LiveMode liveMode = LiveMode::None;
    int reconnectCount = -1;
    bool muted = false;
    QString filePath;
    QString fileTitle;
    // The record as the last loaded file (and the edits since) left it, or
    // with the window's edits the unit has not had, held across a
    // connection's read of the unit.
    std::optional<DeviceSettings> unsent;
    bool unsentFromFile = false;  // they came with a file, which the question names
    // They are what a save did not get into the unit: the person was told,
    // and a connection's read does not replace them.
    bool unsentNotSaved = false;
    // The message that nothing was saved is open: a closing window waits.
    bool tellingSaveRefused = false;
    bool connectionReadDue = false;  // the next settings read is a connection's
    bool connectionPending = false;  // a connection was started and not yet heard of
    // What "Save to QS+" sent, until the unit's settings are read on the
    // next connection; taken as written once the write has ended.
    std::optional<DeviceSettings> sentToUnit;
    bool sentToUnitWritten = false;
    bool commLostInProgress = false;
    QStringList portAccessTold;  // each advice is given once per run

    // Bound members. The settings of the column shown by field, as their
    // edits show them: the text of a low-pass edit, the dB of a level edit,
    // the whole number of any other edit.
    struct BoundValue {
        int number = 0;
        float level = 0;
        QString text;
    };
    std::array<BoundValue, kSettingsFieldCount> bound;
    BoundValue& Bound(SettingsField field) { return bound[std::size_t(field)]; }
    // The member of a field as the record's value shows.
    void ShowInMember(SettingsField field, std::int64_t value);
    int eqModeRadio = 0;  // the EQ mode radios 1178..1180: an index into kLiveRuns
    int eqFrequency = 0;
    float eqQ = 0;
    float eqLevel = 0;
    bool exchanging = false;  // change notifications of the controls are ignored
    int typedBeyondWord = 0;  // the edit HoldTypedText holds, 0 when none

    // EQ working copy of the current column's bands.
    EqBandValues eqBandValues;
    EqFilterBank eqFilterBank;
    int selectedBand = 0;

    int pointCount = 0;
    std::vector<float> measuredResponse;
    std::vector<float> measurementWork;
    int currentColumn = 0;
    std::array<bool, kColumnCount> comparedColumns{};
    std::vector<FitSeat> fitSeats;
    double firstSeatWeight = 1.0;
    // The Setup volume when the volume spin's gesture began, -1 when none.
    int volumeSpinBase = -1;
    // A volume was typed that the unit has not been sent yet.
    bool volumeTyped = false;

    bool waiting = false;
    std::deque<std::function<void()>> held;

    const char* sequence = nullptr;  // the sequence under way, or none
    bool sequenceLastStepStarted = false;
    int closeResult = -1;  // the result to close with once it completes
    QTimer* closeWatch = nullptr;

    EditHistory history;
    // Ends with the window's own part: hiding the dialog as it goes moves
    // the focus, when this part is gone already.
    QMetaObject::Connection focusWatch;
};
