#include "app/fit_dlg.h"

#include "model/text_encoding.h"
#include "platform/accessibility.h"
#include "platform/controls.h"
#include "platform/prompter.h"
#include "plot/graph.h"
#include "plot/graph_description.h"
#include "resources/resource_ids.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

template <typename W> W* Named(W* w, int id)
{
    w->setObjectName(QString::number(id));
    return w;
}

// Target files are short text; anything far larger is not one.
constexpr qint64 kMaxTargetFileSize = 4 * 1024 * 1024;

}  // namespace

CFitDlg::CFitDlg(std::span<const float> measured, Prompter& prompter, QWidget* parent)
    : QDialog(parent),
      measured_(measured.begin(), measured.end()),
      prompter_(prompter)
{
    setWindowTitle(tr("Fit EQ to Target"));
    ResetFilterBank(preview_);

    auto* form = new QFormLayout;
    auto* target = new QHBoxLayout;
    flat_ = Named(new QRadioButton(tr("Flat")), IDC_FIT_TARGET_FLAT);
    fromFile_ = Named(new QRadioButton(tr("Curve from file")), IDC_FIT_TARGET_FILE);
    flat_->setChecked(true);
    fromFile_->setEnabled(false);  // until a file has been read
    auto* browse = Named(new QPushButton(tr("Browse...")), IDC_FIT_TARGET_BROWSE);
    fileName_ = Named(new QLabel, IDC_FIT_TARGET_NAME);
    target->addWidget(flat_);
    target->addWidget(fromFile_);
    target->addWidget(browse);
    target->addWidget(fileName_, 1);
    form->addRow(tr("Target:"), target);

    auto* range = new QHBoxLayout;
    low_ = Named(new QSpinBox, IDC_FIT_LOW);
    high_ = Named(new QSpinBox, IDC_FIT_HIGH);
    for (QSpinBox* s : {low_, high_}) {
        s->setRange(15, 200);
        s->setSuffix(tr(" Hz"));
    }
    low_->setValue(20);
    high_->setValue(120);
    range->addWidget(low_);
    range->addWidget(new QLabel(tr("to")));
    range->addWidget(high_);
    range->addStretch(1);
    form->addRow(tr("Range:"), range);

    bands_ = Named(new QSpinBox, IDC_FIT_BANDS);
    bands_->setRange(1, kBandCount);
    bands_->setValue(kBandCount);
    form->addRow(tr("Bands:"), bands_);

    maxBoost_ = Named(new QDoubleSpinBox, IDC_FIT_MAX_BOOST);
    maxBoost_->setRange(0.0, 6.0);
    maxBoost_->setDecimals(1);
    maxBoost_->setSingleStep(0.5);
    maxBoost_->setSuffix(tr(" dB"));
    maxBoost_->setValue(3.0);
    form->addRow(tr("Maximum boost:"), maxBoost_);

    cutOnly_ = Named(new QCheckBox(tr("Cut only")), IDC_FIT_CUT_ONLY);
    form->addRow(QString(), cutOnly_);

    resultText_ = Named(new QLabel, IDC_FIT_RESULT);
    graph_ = Named(new CGraph(this), IDC_FIT_GRAPH);
    graph_->setFixedSize(579, 263);
    graph_->SetShowPredicted(true);

    auto* buttons = new QDialogButtonBox;
    apply_ = Named(buttons->addButton(tr("Apply"), QDialogButtonBox::AcceptRole), IDOK);
    Named(buttons->addButton(QDialogButtonBox::Cancel), IDCANCEL);
    apply_->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(graph_);
    layout->addWidget(resultText_);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // For assistive technology: every field by what it sets, the row label
    // tied to the fields of its row; the result is announced as each fit
    // changes it.
    flat_->setAccessibleName(tr("Flat target"));
    fromFile_->setAccessibleName(tr("Target curve from file"));
    browse->setAccessibleName(tr("Browse for a target curve"));
    low_->setAccessibleName(tr("Range from"));
    high_->setAccessibleName(tr("Range to"));
    bands_->setAccessibleName(tr("Bands"));
    maxBoost_->setAccessibleName(tr("Maximum boost"));
    graph_->setAccessibleName(tr("Measured and Predicted Response"));
    graph_->setAccessibleDescription(QString::fromStdString(MeasuredResponseDescription(measured_)) +
                                     tr(" Dashed: the response predicted with the fitted EQ."));
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(target))) label->setBuddy(flat_);
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(range))) label->setBuddy(low_);
    ShowAsStatusForAssistiveTechnology(resultText_, tr("Fit result"));
    // The tab order of the form, then the graph under it and the buttons;
    // the graph, made first, would otherwise come first.
    QWidget* order[] = {flat_,
                        fromFile_,
                        browse,
                        low_,
                        high_,
                        bands_,
                        maxBoost_,
                        cutOnly_,
                        graph_,
                        apply_,
                        buttons->button(QDialogButtonBox::Cancel)};
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &CFitDlg::OnBrowse);
    for (QRadioButton* r : {flat_, fromFile_})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on) Refit();
        });
    for (QSpinBox* s : {low_, high_, bands_}) connect(s, &QSpinBox::valueChanged, this, &CFitDlg::Refit);
    connect(maxBoost_, &QDoubleSpinBox::valueChanged, this, &CFitDlg::Refit);
    connect(cutOnly_, &QCheckBox::toggled, this, &CFitDlg::Refit);
    Refit();
}

EqFitOptions CFitDlg::Options() const
{
    EqFitOptions o;
    if (fromFile_->isChecked() && hasFileTarget_) o.target = fileTarget_;
    o.lowHz = low_->value();
    o.highHz = high_->value();
    o.bands = bands_->value();
    o.maxBoostDb = maxBoost_->value();
    o.cutOnly = cutOnly_->isChecked();
    return o;
}

void CFitDlg::OnBrowse()
{
    Prompter::FileDialog d;
    d.title = tr("Target Curve");
    d.filter = tr("Frequency response (*.txt *.frd *.csv);;All files (*)");
    const QString path = prompter_.OpenFileName(this, d);
    if (path.isEmpty()) return;
    QFile file(path);
    std::string error;
    TargetCurve curve;
    if (!file.open(QIODevice::ReadOnly)) {
        error = "the file cannot be opened";
    } else if (file.size() > kMaxTargetFileSize) {
        error = "the file is too large for a target curve";
    } else {
        const QByteArray bytes = file.readAll();
        const std::string text = TextAsUtf8(bytes.toStdString());
        ParseTargetCurve(text, curve, error);
    }
    if (!error.empty()) {
        prompter_.MessageBox(
            this, tr("Can't use %1 as a target: %2").arg(QFileInfo(path).fileName(), QString::fromStdString(error)),
            Prompter::Ok, Prompter::Exclamation);
        return;
    }
    fileTarget_ = std::move(curve);
    hasFileTarget_ = true;
    fileName_->setText(QFileInfo(path).fileName());
    fromFile_->setEnabled(true);
    if (fromFile_->isChecked())
        Refit();
    else
        fromFile_->setChecked(true);  // refits
}

void CFitDlg::Refit()
{
    EqFitResult fitted;
    std::string error;
    hasResult_ = FitEqToTarget(measured_, Options(), fitted, error);
    if (hasResult_) {
        result_ = fitted;
        for (int k = 0; k < kEqBandCount; ++k) {
            preview_.designFrequency = result_.eq.frequency[k];
            preview_.designQ = static_cast<float>(result_.eq.q[k] / 10.0);
            preview_.designLevel = static_cast<float>(result_.eq.level[k] / 10.0);
            DesignPeakingSection(preview_, k);
        }
        const QString used = result_.usedBands == 1 ? tr("1 band") : tr("%1 bands").arg(result_.usedBands);
        SetStatusText(resultText_, tr("Deviation from the target, %1-%2 Hz: %3 dB before, %4 dB after, with %5")
                                       .arg(low_->value())
                                       .arg(high_->value())
                                       .arg(result_.rmsBefore, 0, 'f', 2)
                                       .arg(result_.rmsAfter, 0, 'f', 2)
                                       .arg(used));
    } else {
        SetStatusText(resultText_, tr("No fit: %1").arg(QString::fromStdString(error)));
    }
    apply_->setEnabled(hasResult_);
    graph_->update();
}
