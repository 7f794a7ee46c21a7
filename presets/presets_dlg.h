#pragma once
// The presets dialog: the Setup column and the five presets side by side as
// one grid, edited in place on a record that the caller owns (the main
// window hands it a copy and takes the edits back after "Previous").
//
// Each numeric edit has a cell, the dialog's working value of what the edit
// shows; a push writes all cells into the edits, a pull reads and validates
// all edits into the cells. Every change goes into the record at once, and
// the Setup column leads the presets for most rows.

#include "model/device_settings.h"

#include <QDialog>
#include <QString>

#include <array>
#include <memory>

class DataExchange;
class Prompter;
class QComboBox;
class QLabel;
class QSlider;
class UpDown;

class CPresetsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CPresetsDlg(QWidget* parent = nullptr);
    ~CPresetsDlg() override;

    // Without a prompter the dialog's messages are real message boxes.
    void SetPrompter(Prompter* prompter);

    // The record to edit: set it before the dialog is shown; it must outlive
    // the dialog's run and is not owned. Left unset, the dialog edits a
    // record of its own that holds the defaults.
    DeviceSettings* settings = nullptr;

    // Push (false) or pull (true) of all cells; a pull may refuse an edit's
    // text, and then says so, selects that edit and returns false.
    bool UpdateData(bool take);

public slots:
    // "Previous" and Enter: the final pull, and the dialog ends only when it
    // succeeds.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The rows with numeric cells; night mode has no columns.
    enum class Row { Volume, LowPass, Subsonic, Phase, ContourFreq, ContourLevel, TheaterMusic, NightMode };
    template <typename T> using Columns = std::array<T, kColumnCount>;

    void BindControls();
    void ConnectControls();
    void OnInitDialog();
    void NameControls();
    void DoDataExchange(DataExchange& dx);

    void OnSpin(Row row, int column, int code);
    void OnEditChanged(Row row, int column);
    void OnSlopeChosen(bool subsonic, int column, int item);
    void OnAutoOnChosen(int item);
    void OnInvert(int column);
    void OnTrackbar(int column);

    // The spin row's value at position p into the record and the cell.
    void ApplySpinPosition(Row row, int column, int p);
    // The cell's value into the record and the column's spin.
    void ApplyCell(Row row, int column);
    // The Setup value of a row into the five presets (records, cells, spins).
    void CopySetupToPresets(Row row);
    void ShiftPresetVolumes(int shift);
    UpDown* Spin(Row row, int column) const;
    void ShowSign(int column);

    Prompter* prompter = nullptr;
    std::unique_ptr<Prompter> ownPrompter;
    DeviceSettings ownSettings{};
    bool initialised = false;
    bool exchanging = false;  // pushes and pulls run no change rules

    // Control wrappers, bound by id.
    Columns<UpDown*> spinVolume{};
    Columns<UpDown*> spinLpFreq{};
    Columns<UpDown*> spinSubsonicFreq{};
    Columns<UpDown*> spinPhase{};
    Columns<UpDown*> spinContourFreq{};
    Columns<UpDown*> spinContourLevel{};
    Columns<UpDown*> spinTheaterMusic{};
    UpDown* spinNightMode = nullptr;
    Columns<QSlider*> sliderVolume{};
    Columns<QComboBox*> comboLpSlope{};
    Columns<QComboBox*> comboSubsonicSlope{};
    QComboBox* comboAutoOn = nullptr;
    Columns<QLabel*> signs{};

    // Cells.
    Columns<int> volumeCells{};
    Columns<QString> lpFreqTextCells;
    Columns<int> subsonicFreqCells{};
    Columns<int> phaseCells{};
    Columns<int> contourFreqCells{};
    Columns<int> theaterMusicCells{};
    Columns<float> contourLevelCells{};
    int nightModeCell = 0;

    // The Setup volume before the first step of a gesture on its spin, -1
    // between gestures. Kept per dialog: a gesture cut off by closing the
    // dialog must not leave a stale base for the next one.
    int volumeGestureBase = -1;
};
