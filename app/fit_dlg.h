#pragma once
// "Fit to Target": fits the current column's EQ to a flat or a file's target
// over a range, with a number of bands, a maximum boost and a cut-only
// choice. It shows the deviation before and after and previews the
// predicted response with the fitted bands; "Apply" hands the bands to the
// main window.
//
// The window's measurement is the first seat; more seats of the room come
// from files (preset files or frequency/level lines), each with a weight,
// and then one EQ is fitted for all of them (FitEqToSeats): the graph shows
// every seat, measured and predicted, in a pen of its own, and the result
// every seat's figures.

#include <QDialog>
#include <QString>

#include <vector>

#include "plot/eq_filter_bank.h"
#include "plot/eq_fit.h"
#include "plot/graph_host.h"

class CGraph;
class Prompter;
class QAbstractButton;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

// A seat after the first: its name (the file's), its response and weight.
struct FitSeat {
    QString name;
    std::vector<float> measured;  // kMeasuredValueCount levels, as MeasuredResponse
    double weight = 1.0;
};

class CFitDlg : public QDialog, public GraphHost {
    Q_OBJECT
public:
    // response: the MeasuredResponse to fit, copied: the first seat, with
    // weightOfFirst; otherSeats: the other seats the list starts with.
    CFitDlg(std::span<const float> response, Prompter& asker, QWidget* parent = nullptr,
            std::vector<FitSeat> otherSeats = {}, double weightOfFirst = 1.0);

    // The seats after the first, and the first one's weight, as the list
    // holds them.
    const std::vector<FitSeat>& AddedSeats() const { return extraSeats; }
    double FirstWeight() const { return firstWeight; }
    // Reads a seat's measurement from a preset file or frequency/level
    // lines, named by the file; "" on success, else why it cannot be used
    // (and seat is left alone).
    static QString LoadSeat(const QString& path, FitSeat& seat);
    // The first seat's name in the list, the legend and the result.
    static QString FirstSeatText() { return tr("This measurement"); }

    // The last fit; valid when HasResult().
    const EqFitResult& Result() const { return fitResult; }
    bool HasResult() const { return hasResult; }
    EqFitOptions Options() const;

    // Asks for a target file and reads it; a file that cannot be read or
    // used leaves the target as it was, with a message.
    void OnBrowse();
    // Asks for a seat's file and adds it to the list (and fits again); a
    // file that cannot be read or holds no measurement adds nothing, with a
    // message.
    void OnAddSeat();
    // Removes the seat selected in the list (never the first).
    void OnRemoveSeat();
    // Fits again with the inputs as they are.
    void Refit();

    std::span<const float> MeasuredResponse() const override { return measured; }
    const EqFilterBank* PredictionModel() const override { return hasResult ? &preview : nullptr; }
    std::vector<GraphSeat> ExtraSeats() const override;
    std::string FirstSeatName() const override { return FirstSeatText().toStdString(); }

private:
    // The list's rows and the weight box from the seats.
    void ShowSeats(int select);
    void OnSeatSelected();
    void OnWeightChanged(double value);
    void Describe();

    std::vector<float> measured;
    std::vector<FitSeat> extraSeats;
    double firstWeight = 1.0;
    Prompter& prompter;
    TargetCurve fileTarget;
    bool hasFileTarget = false;
    EqFitResult fitResult;
    bool hasResult = false;
    EqFilterBank preview;

    QRadioButton* flat = nullptr;
    QRadioButton* fromFile = nullptr;
    QLabel* fileName = nullptr;
    QSpinBox* low = nullptr;
    QSpinBox* high = nullptr;
    QSpinBox* bands = nullptr;
    QDoubleSpinBox* maxBoost = nullptr;
    QCheckBox* cutOnly = nullptr;
    QListWidget* seatList = nullptr;
    QPushButton* removeSeat = nullptr;
    QDoubleSpinBox* weight = nullptr;
    QLabel* resultText = nullptr;
    CGraph* graph = nullptr;
    QPushButton* apply = nullptr;
};
