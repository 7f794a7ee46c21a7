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
#include "model/settings_field.h"
#include "platform/controls.h"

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
    template <typename T> using Columns = std::array<T, kColumnCount>;
    // The dialog's working value of what an edit shows: the text of a
    // low-pass edit, the dB of a level edit, the whole number of any other.
    struct Cell {
        int number = 0;
        float level = 0;
        QString text;
    };

    void BindControls();
    void ConnectControls();
    void OnInitDialog();
    void NameControls();
    void DoDataExchange(DataExchange& dx);

    // Each handler serves every field whose grid row (kGridFieldControls)
    // is of its kind; a device-wide field has column 0 only.
    void OnSpin(SettingsField field, int column, int code);
    void OnEditChanged(SettingsField field, int column);
    void OnSlopeChosen(SettingsField field, int column, int item);
    void OnAutoOnChosen(int item);
    void OnInvert(int column);
    void OnTrackbar(int column);

    // The spin's value at position p into the record and the cell.
    void ApplySpinPosition(SettingsField field, int column, int p);
    // The cell's value into the record and the column's spin.
    void ApplyCell(SettingsField field, int column);
    // The edit's typing has ended: a number typed beyond its word, which
    // the record holds only the low 16 bits of, gives way to what is stored.
    void OnTypingEnded(SettingsField field, int column);
    // One cell into its edit alone, so that no other edit's text moves.
    void PushCell(SettingsField field, int column);
    // The Setup value of a field the Setup column leads into the five
    // presets (records, cells, spins); nothing for any other field.
    void CopySetupToPresets(SettingsField field);
    void ShiftPresetVolumes(int shift);
    UpDown* Spin(SettingsField field, int column) const { return spins[std::size_t(field)][std::size_t(column)]; }
    Cell& CellOf(SettingsField field, int column) { return cells[std::size_t(field)][std::size_t(column)]; }
    // The cell of a field as the record's value shows.
    void ShowInCell(SettingsField field, int column, std::int64_t value);
    void ShowSign(int column);

    Prompter* prompter = nullptr;
    // Every control of the grid, by id, as built.
    Controls controlTable;
    std::unique_ptr<Prompter> ownPrompter;
    DeviceSettings ownSettings{};
    bool initialised = false;
    bool exchanging = false;  // pushes and pulls run no change rules
    // The edit whose text is a number beyond its word, kept as typed while
    // the record holds the word's low 16 bits, until its typing ends; 0 when
    // none. Its cell holds what it shows.
    int typedBeyondWord = 0;

    // Control wrappers, bound by id, by field and column.
    std::array<Columns<UpDown*>, kSettingsFieldCount> spins{};
    std::array<Columns<QComboBox*>, kSettingsFieldCount> slopeLists{};
    Columns<QSlider*> sliderVolume{};
    QComboBox* comboAutoOn = nullptr;
    Columns<QLabel*> signs{};

    std::array<Columns<Cell>, kSettingsFieldCount> cells;

    // The Setup volume before the first step of a gesture on its spin, -1
    // between gestures. Kept per dialog: a gesture cut off by closing the
    // dialog must not leave a stale base for the next one.
    int volumeGestureBase = -1;
};
