#pragma once
// "Fit to Target": fits the current column's EQ to a flat or a file's target
// over a range, with a number of bands, a maximum boost and a cut-only
// choice. It shows the deviation before and after and previews the
// predicted response with the fitted bands; "Apply" hands the bands to the
// main window.

#include <QDialog>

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
class QPushButton;
class QRadioButton;
class QSpinBox;

class CFitDlg : public QDialog, public GraphHost {
    Q_OBJECT
public:
    // measured: the MeasuredResponse to fit, copied.
    CFitDlg(std::span<const float> measured, Prompter& prompter, QWidget* parent = nullptr);

    // The last fit; valid when HasResult().
    const EqFitResult& Result() const { return result_; }
    bool HasResult() const { return hasResult_; }
    EqFitOptions Options() const;

    // Asks for a target file and reads it; a file that cannot be read or
    // used leaves the target as it was, with a message.
    void OnBrowse();
    // Fits again with the inputs as they are.
    void Refit();

    std::span<const float> MeasuredResponse() const override { return measured_; }
    const EqFilterBank* PredictionModel() const override { return hasResult_ ? &preview_ : nullptr; }

private:
    std::vector<float> measured_;
    Prompter& prompter_;
    TargetCurve fileTarget_;
    bool hasFileTarget_ = false;
    EqFitResult result_;
    bool hasResult_ = false;
    EqFilterBank preview_;

    QRadioButton* flat_ = nullptr;
    QRadioButton* fromFile_ = nullptr;
    QLabel* fileName_ = nullptr;
    QSpinBox* low_ = nullptr;
    QSpinBox* high_ = nullptr;
    QSpinBox* bands_ = nullptr;
    QDoubleSpinBox* maxBoost_ = nullptr;
    QCheckBox* cutOnly_ = nullptr;
    QLabel* resultText_ = nullptr;
    CGraph* graph_ = nullptr;
    QPushButton* apply_ = nullptr;
};
