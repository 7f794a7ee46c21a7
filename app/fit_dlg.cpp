#include "app/fit_dlg.h"

#include "model/text_encoding.h"
#include "platform/accessibility.h"
#include "platform/controls.h"
#include "platform/file_names.h"
#include "platform/prompter.h"
#include "plot/graph.h"
#include "plot/graph_description.h"
#include "model/preset_file.h"
#include "resources/resource_ids.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <sstream>

namespace {

template <typename W> W* Named(W* w, int id)
{
    w->setObjectName(QString::number(id));
    return w;
}

// Target files are short text; anything far larger is not one.
constexpr qint64 kMaxTargetFileSize = 4 * 1024 * 1024;

}  // namespace

CFitDlg::CFitDlg(std::span<const float> measured, Prompter& prompter, QWidget* parent, std::vector<FitSeat> extraSeats,
                 double firstWeight)
    : QDialog(parent),
      measured_(measured.begin(), measured.end()),
      extraSeats_(std::move(extraSeats)),
      firstWeight_(firstWeight),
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

    // The seats: this measurement first, then those added from files.
    auto* seats = new QVBoxLayout;
    seatList_ = Named(new QListWidget, IDC_FIT_SEATS);
    seatList_->setMaximumHeight(4 * seatList_->fontMetrics().height() + 8);
    auto* seatButtons = new QHBoxLayout;
    auto* addSeat = Named(new QPushButton(tr("Add Seat...")), IDC_FIT_SEAT_ADD);
    removeSeat_ = Named(new QPushButton(tr("Remove Seat")), IDC_FIT_SEAT_REMOVE);
    weight_ = Named(new QDoubleSpinBox, IDC_FIT_SEAT_WEIGHT);
    weight_->setRange(0.1, 10.0);
    weight_->setDecimals(1);
    weight_->setSingleStep(0.5);
    auto* weightLabel = new QLabel(tr("&Weight:"));
    weightLabel->setBuddy(weight_);
    seatButtons->addWidget(addSeat);
    seatButtons->addWidget(removeSeat_);
    seatButtons->addSpacing(12);
    seatButtons->addWidget(weightLabel);
    seatButtons->addWidget(weight_);
    seatButtons->addStretch(1);
    seats->addWidget(seatList_);
    seats->addLayout(seatButtons);
    form->addRow(tr("Seats:"), seats);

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
    seatList_->setAccessibleName(tr("Seats"));
    seatList_->setAccessibleDescription(
        tr("The seats the EQ is fitted for, each with its weight; the first is this measurement."));
    addSeat->setAccessibleName(tr("Add a seat from a file"));
    removeSeat_->setAccessibleName(tr("Remove the selected seat"));
    weight_->setAccessibleName(tr("Weight of the selected seat"));
    graph_->setAccessibleName(tr("Measured and Predicted Response"));
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(target))) label->setBuddy(flat_);
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(range))) label->setBuddy(low_);
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(seats))) label->setBuddy(seatList_);
    ShowAsStatusForAssistiveTechnology(resultText_, tr("Fit result"));
    // The tab order of the form, then the graph under it and the buttons;
    // the graph, made first, would otherwise come first.
    QWidget* order[] = {flat_,       fromFile_, browse,   low_,      high_,
                        bands_,      maxBoost_, cutOnly_, seatList_, addSeat,
                        removeSeat_, weight_,   graph_,   apply_,    buttons->button(QDialogButtonBox::Cancel)};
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
    connect(addSeat, &QPushButton::clicked, this, &CFitDlg::OnAddSeat);
    connect(removeSeat_, &QPushButton::clicked, this, &CFitDlg::OnRemoveSeat);
    connect(seatList_, &QListWidget::currentRowChanged, this, &CFitDlg::OnSeatSelected);
    connect(weight_, &QDoubleSpinBox::valueChanged, this, &CFitDlg::OnWeightChanged);
    ShowSeats(0);
    Refit();
}

std::vector<GraphSeat> CFitDlg::ExtraSeats() const
{
    std::vector<GraphSeat> seats;
    for (const FitSeat& s : extraSeats_) seats.push_back({s.name.toStdString(), s.measured});
    return seats;
}

void CFitDlg::ShowSeats(int select)
{
    const QSignalBlocker blocker(seatList_);
    seatList_->clear();
    const auto row = [&](const QString& name, double weight) {
        seatList_->addItem(tr("%1, weight %2").arg(name).arg(weight, 0, 'f', 1));
    };
    row(FirstSeatText(), firstWeight_);
    for (const FitSeat& s : extraSeats_) row(s.name, s.weight);
    seatList_->setCurrentRow(std::clamp(select, 0, seatList_->count() - 1));
    OnSeatSelected();
}

void CFitDlg::OnSeatSelected()
{
    const int row = seatList_->currentRow();
    removeSeat_->setEnabled(row > 0);
    const QSignalBlocker blocker(weight_);
    weight_->setValue(row > 0 ? extraSeats_[static_cast<std::size_t>(row - 1)].weight : firstWeight_);
}

void CFitDlg::OnWeightChanged(double weight)
{
    const int row = std::max(seatList_->currentRow(), 0);
    (row > 0 ? extraSeats_[static_cast<std::size_t>(row - 1)].weight : firstWeight_) = weight;
    ShowSeats(row);
    Refit();
}

QString CFitDlg::LoadSeat(const QString& path, FitSeat& seat)
{
    std::string text;
    std::string error;
    const PresetFileResult read =
        ReadRegularFile(std::filesystem::path(FileNameToBytes(path).toStdString()), kPresetReadByteLimit, text);
    FitSeat loaded{QFileInfo(path).fileName(), {}, 1.0};
    if (!read) {
        error = read.reason.empty() ? "the file cannot be opened" : read.reason;
    } else if (text.size() > kPresetReadByteLimit) {
        error = "the file is too large for a measurement";
    } else if (IsLevelText(text)) {
        // A measurement program's export, or vizo response export's.
        TargetCurve points;
        if (ParseTargetCurve(text, points, error)) loaded.measured = MeasuredResponseFromPoints(points);
    } else if (const auto lines =
                   std::count(text.begin(), text.end(), '\n') + (text.empty() || text.back() == '\n' ? 0 : 1);
               lines < kPresetFileLineCount) {
        // The window's Open reads missing lines as 0; a seat's missing
        // levels would be taken for a measurement at the graph's top line.
        error = "the file ends after line " + std::to_string(lines) + "; a preset file has " +
                std::to_string(kPresetFileLineCount) + " lines";
    } else {
        DeviceSettings settings{};
        PresetResponse response{};
        std::istringstream in(text);
        const PresetFileResult parsed = ReadPresetStream(in, settings, response);
        if (parsed)
            loaded.measured.assign(response.begin(), response.end());
        else
            error = parsed.reason.empty() ? "it is not a preset file" : parsed.reason;
    }
    if (error.empty() &&
        std::none_of(loaded.measured.begin(), loaded.measured.end(), [](float v) { return v > -100.0f; }))
        error = "it holds no measurement";
    if (!error.empty()) return QString::fromStdString(error);
    seat = std::move(loaded);
    return QString();
}

void CFitDlg::OnAddSeat()
{
    Prompter::FileDialog d;
    d.title = tr("Seat Measurement");
    d.filter = tr("Measurements (*.qsp *.txt *.frd *.csv);;All files (*)");
    const QString path = prompter_.OpenFileName(this, d);
    if (path.isEmpty()) return;
    FitSeat seat;
    const QString error = LoadSeat(path, seat);
    if (!error.isEmpty()) {
        prompter_.MessageBox(this, tr("Can't use %1 as a seat: %2").arg(QFileInfo(path).fileName(), error),
                             Prompter::Ok, Prompter::Exclamation);
        return;
    }
    extraSeats_.push_back(std::move(seat));
    ShowSeats(static_cast<int>(extraSeats_.size()));
    Refit();
}

void CFitDlg::OnRemoveSeat()
{
    const int row = seatList_->currentRow();
    if (row <= 0 || row > static_cast<int>(extraSeats_.size())) return;
    extraSeats_.erase(extraSeats_.begin() + (row - 1));
    ShowSeats(row - 1);
    Refit();
}

void CFitDlg::Describe()
{
    QString text = QString::fromStdString(MeasuredResponseDescription(measured_));
    for (std::size_t i = 0; i < extraSeats_.size(); ++i)
        text += QLatin1Char(' ') +
                QString::fromStdString(SeatDescription(static_cast<int>(i) + 2, extraSeats_[i].name.toStdString(),
                                                       extraSeats_[i].measured));
    text += extraSeats_.empty() ? tr(" Dashed: the response predicted with the fitted EQ.")
                                : tr(" Dashed: each seat's response predicted with the fitted EQ.");
    graph_->setAccessibleDescription(text);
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
    std::vector<EqFitSeat> seats{{measured_, firstWeight_}};
    for (const FitSeat& s : extraSeats_) seats.push_back({s.measured, s.weight});
    int failed = -1;
    hasResult_ = FitEqToSeats(seats, Options(), fitted, error, &failed);
    if (hasResult_) {
        result_ = fitted;
        for (int k = 0; k < kEqBandCount; ++k) {
            preview_.designFrequency = result_.eq.frequency[k];
            preview_.designQ = static_cast<float>(result_.eq.q[k] / 10.0);
            preview_.designLevel = static_cast<float>(result_.eq.level[k] / 10.0);
            DesignPeakingSection(preview_, k);
        }
        const QString used = result_.usedBands == 1 ? tr("1 band") : tr("%1 bands").arg(result_.usedBands);
        QString text = tr("Deviation from the target, %1-%2 Hz: %3 dB before, %4 dB after, with %5")
                           .arg(low_->value())
                           .arg(high_->value())
                           .arg(result_.rmsBefore, 0, 'f', 2)
                           .arg(result_.rmsAfter, 0, 'f', 2)
                           .arg(used);
        if (!extraSeats_.empty()) {
            // The figures above are the seats' mean; each seat's follow.
            text = tr("Deviation from the target, %1-%2 Hz, mean of %3 seats: %4 dB before, %5 dB after, with %6")
                       .arg(low_->value())
                       .arg(high_->value())
                       .arg(seats.size())
                       .arg(result_.rmsBefore, 0, 'f', 2)
                       .arg(result_.rmsAfter, 0, 'f', 2)
                       .arg(used);
            for (std::size_t i = 0; i < result_.seats.size() && i < seats.size(); ++i)
                text += tr("\nSeat %1, %2: %3 dB before, %4 dB after")
                            .arg(i + 1)
                            .arg(i == 0 ? FirstSeatText() : extraSeats_[i - 1].name)
                            .arg(result_.seats[i].rmsBefore, 0, 'f', 2)
                            .arg(result_.seats[i].rmsAfter, 0, 'f', 2);
        }
        SetStatusText(resultText_, text);
    } else {
        const QString seat = failed <= 0 || failed > static_cast<int>(extraSeats_.size())
                                 ? QString()
                                 : extraSeats_[static_cast<std::size_t>(failed - 1)].name + QStringLiteral(": ");
        SetStatusText(resultText_, tr("No fit: %1%2").arg(seat, QString::fromStdString(error)));
    }
    Describe();
    apply_->setEnabled(hasResult_);
    graph_->update();
}
