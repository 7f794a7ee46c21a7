/*
 * Lets the user fit one EQ to the window's measurement and to more seats read from files, and
 * shows the result with a predicted response. Every input change calls Refit. Refit gathers the
 * seats in list order and the options from the controls, runs FitEqToSeats, and on success designs
 * the preview filter bank from the fitted bands. The seat list mirrors the seats: row 0 is the
 * first seat with firstWeight, and row r is extraSeats[r-1]. ShowSeats rebuilds the list after
 * each change, and hasResult decides whether Apply is enabled and whether a prediction is offered.
 */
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

// Gives the widget its resource id, written in decimal, as its object name and returns it, so
// creating and naming fit in one expression.
template <typename W> W* Named(W* w, int id)
{
    w->setObjectName(QString::number(id));
    return w;
}

// Target files are short text; anything far larger is not one.
constexpr qint64 kMaxTargetFileSize = 4 * 1024 * 1024;

}  // namespace

CFitDlg::CFitDlg(std::span<const float> response, Prompter& asker, QWidget* parent, std::vector<FitSeat> otherSeats,
                 double weightOfFirst)
    : QDialog(parent),
      measured(response.begin(), response.end()),
      extraSeats(std::move(otherSeats)),
      firstWeight(weightOfFirst),
      prompter(asker)
{
    setWindowTitle(tr("Fit EQ to Target"));
    // The preview bank starts reset; Refit designs its sections only after a fit succeeds, and
    // PredictionModel hands it out only then.
    ResetFilterBank(preview);

    auto* form = new QFormLayout;
    auto* target = new QHBoxLayout;
    flat = Named(new QRadioButton(tr("Flat")), IDC_FIT_TARGET_FLAT);
    fromFile = Named(new QRadioButton(tr("Curve from file")), IDC_FIT_TARGET_FILE);
    // Every value here is set before any signal is connected, so building the controls triggers no
    // fit; the first fit is the Refit call at the end.
    flat->setChecked(true);
    fromFile->setEnabled(false);  // until a file has been read
    auto* browse = Named(new QPushButton(tr("Browse...")), IDC_FIT_TARGET_BROWSE);
    fileName = Named(new QLabel, IDC_FIT_TARGET_NAME);
    target->addWidget(flat);
    target->addWidget(fromFile);
    target->addWidget(browse);
    target->addWidget(fileName, 1);
    form->addRow(tr("Target:"), target);

    auto* range = new QHBoxLayout;
    low = Named(new QSpinBox, IDC_FIT_LOW);
    high = Named(new QSpinBox, IDC_FIT_HIGH);
    for (QSpinBox* s : {low, high}) {
        s->setRange(15, 200);
        s->setSuffix(tr(" Hz"));
    }
    low->setValue(20);
    high->setValue(120);
    range->addWidget(low);
    range->addWidget(new QLabel(tr("to")));
    range->addWidget(high);
    range->addStretch(1);
    form->addRow(tr("Range:"), range);

    bands = Named(new QSpinBox, IDC_FIT_BANDS);
    bands->setRange(1, kBandCount);
    bands->setValue(kBandCount);
    form->addRow(tr("Bands:"), bands);

    maxBoost = Named(new QDoubleSpinBox, IDC_FIT_MAX_BOOST);
    maxBoost->setRange(0.0, 6.0);
    maxBoost->setDecimals(1);
    maxBoost->setSingleStep(0.5);
    maxBoost->setSuffix(tr(" dB"));
    maxBoost->setValue(3.0);
    form->addRow(tr("Maximum boost:"), maxBoost);

    cutOnly = Named(new QCheckBox(tr("Cut only")), IDC_FIT_CUT_ONLY);
    form->addRow(QString(), cutOnly);

    // The seats: this measurement first, then those added from files.
    auto* seats = new QVBoxLayout;
    seatList = Named(new QListWidget, IDC_FIT_SEATS);
    seatList->setMaximumHeight(4 * seatList->fontMetrics().height() + 8);
    auto* seatButtons = new QHBoxLayout;
    auto* addSeat = Named(new QPushButton(tr("Add Seat...")), IDC_FIT_SEAT_ADD);
    removeSeat = Named(new QPushButton(tr("Remove Seat")), IDC_FIT_SEAT_REMOVE);
    weight = Named(new QDoubleSpinBox, IDC_FIT_SEAT_WEIGHT);
    weight->setRange(0.1, 10.0);
    weight->setDecimals(1);
    weight->setSingleStep(0.5);
    auto* weightLabel = new QLabel(tr("&Weight:"));
    weightLabel->setBuddy(weight);
    seatButtons->addWidget(addSeat);
    seatButtons->addWidget(removeSeat);
    seatButtons->addSpacing(12);
    seatButtons->addWidget(weightLabel);
    seatButtons->addWidget(weight);
    seatButtons->addStretch(1);
    seats->addWidget(seatList);
    seats->addLayout(seatButtons);
    form->addRow(tr("Seats:"), seats);

    resultText = Named(new QLabel, IDC_FIT_RESULT);
    graph = Named(new CGraph(this), IDC_FIT_GRAPH);
    graph->setFixedSize(579, 263);
    graph->SetShowPredicted(true);

    auto* buttons = new QDialogButtonBox;
    apply = Named(buttons->addButton(tr("Apply"), QDialogButtonBox::AcceptRole), IDOK);
    Named(buttons->addButton(QDialogButtonBox::Cancel), IDCANCEL);
    apply->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(graph);
    layout->addWidget(resultText);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // For assistive technology: every field by what it sets, the row label
    // tied to the fields of its row; the result is announced as each fit
    // changes it.
    flat->setAccessibleName(tr("Flat target"));
    fromFile->setAccessibleName(tr("Target curve from file"));
    browse->setAccessibleName(tr("Browse for a target curve"));
    low->setAccessibleName(tr("Range from"));
    high->setAccessibleName(tr("Range to"));
    bands->setAccessibleName(tr("Bands"));
    maxBoost->setAccessibleName(tr("Maximum boost"));
    seatList->setAccessibleName(tr("Seats"));
    seatList->setAccessibleDescription(
        tr("The seats the EQ is fitted for, each with its weight; the first is this measurement."));
    addSeat->setAccessibleName(tr("Add a seat from a file"));
    removeSeat->setAccessibleName(tr("Remove the selected seat"));
    weight->setAccessibleName(tr("Weight of the selected seat"));
    graph->setAccessibleName(tr("Measured and Predicted Response"));
    // Each row label becomes the buddy of its row's first field, so the label's mnemonic and its
    // accessible relation point at that field.
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(target))) label->setBuddy(flat);
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(range))) label->setBuddy(low);
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(seats))) label->setBuddy(seatList);
    ShowAsStatusForAssistiveTechnology(resultText, tr("Fit result"));
    // The tab order of the form, then the graph under it and the buttons;
    // the graph, made first, would otherwise come first.
    QWidget* order[] = {flat,       fromFile, browse,  low,      high,
                        bands,      maxBoost, cutOnly, seatList, addSeat,
                        removeSeat, weight,   graph,   apply,    buttons->button(QDialogButtonBox::Cancel)};
    // Chains each widget to the next, pair (0,1), then (1,2), and so on up to the Cancel button.
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &CFitDlg::OnBrowse);
    // Only the button that turns on refits, so switching between the two radios fits once, not
    // twice.
    for (QRadioButton* r : {flat, fromFile})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on) Refit();
        });
    for (QSpinBox* s : {low, high, bands}) connect(s, &QSpinBox::valueChanged, this, &CFitDlg::Refit);
    connect(maxBoost, &QDoubleSpinBox::valueChanged, this, &CFitDlg::Refit);
    connect(cutOnly, &QCheckBox::toggled, this, &CFitDlg::Refit);
    connect(addSeat, &QPushButton::clicked, this, &CFitDlg::OnAddSeat);
    connect(removeSeat, &QPushButton::clicked, this, &CFitDlg::OnRemoveSeat);
    connect(seatList, &QListWidget::currentRowChanged, this, &CFitDlg::OnSeatSelected);
    connect(weight, &QDoubleSpinBox::valueChanged, this, &CFitDlg::OnWeightChanged);
    // Fills the list with the first seat selected, then makes the first fit so the graph and the
    // result show at once.
    ShowSeats(0);
    Refit();
}

// The graph's extra seats in list order, with their names converted to std::string; the first seat
// is not among them, it comes from MeasuredResponse and FirstSeatName.
std::vector<GraphSeat> CFitDlg::ExtraSeats() const
{
    std::vector<GraphSeat> seats;
    for (const FitSeat& s : extraSeats) seats.push_back({s.name.toStdString(), s.measured});
    return seats;
}

void CFitDlg::ShowSeats(int select)
{
    // Clearing and refilling would move the current row and fire OnSeatSelected on a half-built
    // list; signals are held here, and it is called once at the end instead.
    const QSignalBlocker blocker(seatList);
    seatList->clear();
    const auto row = [&](const QString& name, double seatWeight) {
        seatList->addItem(tr("%1, weight %2").arg(name).arg(seatWeight, 0, 'f', 1));
    };
    row(FirstSeatText(), firstWeight);
    for (const FitSeat& s : extraSeats) row(s.name, s.weight);
    // select may be negative or past the end and is clamped, so removing the last row still
    // selects a row. The list always holds row 0, so count-1 is never below 0.
    seatList->setCurrentRow(std::clamp(select, 0, seatList->count() - 1));
    OnSeatSelected();
}

void CFitDlg::OnSeatSelected()
{
    const int row = seatList->currentRow();
    // Row 0 is the window's own measurement, which cannot be removed; row -1 (no selection) also
    // disables Remove.
    removeSeat->setEnabled(row > 0);
    // Without the blocker, setting the box would call OnWeightChanged, which would rebuild the
    // list and refit for a value that did not change.
    const QSignalBlocker blocker(weight);
    weight->setValue(row > 0 ? extraSeats[static_cast<std::size_t>(row - 1)].weight : firstWeight);
}

void CFitDlg::OnWeightChanged(double value)
{
    // With no selection (-1) the edit goes to the first seat's weight, which is the weight the box
    // shows in that case.
    const int row = std::max(seatList->currentRow(), 0);
    (row > 0 ? extraSeats[static_cast<std::size_t>(row - 1)].weight : firstWeight) = value;
    // Rebuilds the rows so the edited row shows its new weight, and keeps that row selected.
    ShowSeats(row);
    Refit();
}

QString CFitDlg::LoadSeat(const QString& path, FitSeat& seat)
{
    std::string text;
    std::string error;
    const PresetFileResult read =
        ReadRegularFile(std::filesystem::path(FileNameToBytes(path).toStdString()), kPresetReadByteLimit, text);
    // The seat is built apart and moved into seat only on success, so a failure leaves the
    // caller's seat as it was; its weight starts at 1.
    FitSeat loaded{QFileInfo(path).fileName(), {}, 1.0};
    if (!read) {
        error = read.reason.empty() ? "the file cannot be opened" : read.reason;
    } else if (text.size() > kPresetReadByteLimit) {
        error = "the file is too large for a measurement";
    } else if (IsLevelText(text)) {
        // A measurement program's export, or vizo response export's.
        TargetCurve points;
        // A parse failure leaves its reason in error and measured empty.
        if (ParseTargetCurve(text, points, error)) loaded.measured = MeasuredResponseFromPoints(points);
    } else if (const auto lines =
                   std::count(text.begin(), text.end(), '\n') + (text.empty() || text.back() == '\n' ? 0 : 1);
               lines < kPresetFileLineCount) {
        // The window's Open reads missing lines as 0; a seat's missing
        // levels would be taken for a measurement at the graph's top line.
        error = "the file ends after line " + std::to_string(lines) + "; a preset file has " +
                std::to_string(kPresetFileLineCount) + " lines";
    } else {
        // Only a complete preset reaches here. The line count is the number of newlines plus one
        // for an unterminated last line, so "a\nb" and "a\nb\n" both count 2, and an empty text
        // counts 0.
        DeviceSettings settings{};
        PresetResponse response{};
        std::istringstream in(text);
        const PresetFileResult parsed = ReadPresetStream(in, settings, response);
        if (parsed)
            loaded.measured.assign(response.begin(), response.end());
        else
            error = parsed.reason.empty() ? "it is not a preset file" : parsed.reason;
    }
    // A seat with no levels at all, or with every level at -100 or below, has nothing to fit.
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
    const QString path = prompter.OpenFileName(this, d);
    // An empty path means the file dialog was cancelled; nothing changes and no message shows.
    if (path.isEmpty()) return;
    FitSeat seat;
    const QString error = LoadSeat(path, seat);
    if (!error.isEmpty()) {
        prompter.MessageBox(this, tr("Can't use %1 as a seat: %2").arg(QFileInfo(path).fileName(), error), Prompter::Ok,
                            Prompter::Exclamation);
        return;
    }
    extraSeats.push_back(std::move(seat));
    // The new seat is the last row: with two seats added before it, extraSeats has size 3, and row
    // 3 is selected because row 0 is the first seat.
    ShowSeats(static_cast<int>(extraSeats.size()));
    Refit();
}

void CFitDlg::OnRemoveSeat()
{
    const int row = seatList->currentRow();
    // Row 0 and rows past the list are ignored, so the first seat can never be erased.
    if (row <= 0 || row > static_cast<int>(extraSeats.size())) return;
    extraSeats.erase(extraSeats.begin() + (row - 1));
    // Selects the row above the removed one, which is at worst row 0.
    ShowSeats(row - 1);
    Refit();
}

void CFitDlg::Describe()
{
    QString text = QString::fromStdString(MeasuredResponseDescription(measured));
    // Added seats are numbered from 2, since number 1 is this measurement.
    for (std::size_t i = 0; i < extraSeats.size(); ++i)
        text += QLatin1Char(' ') +
                QString::fromStdString(
                    SeatDescription(static_cast<int>(i) + 2, extraSeats[i].name.toStdString(), extraSeats[i].measured));
    text += extraSeats.empty() ? tr(" Dashed: the response predicted with the fitted EQ.")
                               : tr(" Dashed: each seat's response predicted with the fitted EQ.");
    graph->setAccessibleDescription(text);
}

EqFitOptions CFitDlg::Options() const
{
    EqFitOptions o;
    // The file target is used only once a file has been read and its radio is chosen; otherwise o
    // keeps its default target.
    if (fromFile->isChecked() && hasFileTarget) o.target = fileTarget;
    o.lowHz = low->value();
    o.highHz = high->value();
    o.bands = bands->value();
    o.maxBoostDb = maxBoost->value();
    o.cutOnly = cutOnly->isChecked();
    return o;
}

void CFitDlg::OnBrowse()
{
    Prompter::FileDialog d;
    d.title = tr("Target Curve");
    d.filter = tr("Frequency response (*.txt *.frd *.csv);;All files (*)");
    const QString path = prompter.OpenFileName(this, d);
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
        // The return value is not used: a failed parse shows only through the reason it leaves in
        // error.
        ParseTargetCurve(text, curve, error);
    }
    if (!error.empty()) {
        prompter.MessageBox(
            this, tr("Can't use %1 as a target: %2").arg(QFileInfo(path).fileName(), QString::fromStdString(error)),
            Prompter::Ok, Prompter::Exclamation);
        return;
    }
    // Only a usable curve replaces the target; every failure above has already returned.
    fileTarget = std::move(curve);
    hasFileTarget = true;
    fileName->setText(QFileInfo(path).fileName());
    fromFile->setEnabled(true);
    // setChecked on an unchecked radio fires toggled, whose handler refits; an already checked
    // radio fires nothing, so this branch refits itself.
    if (fromFile->isChecked())
        Refit();
    else
        fromFile->setChecked(true);  // refits
}

void CFitDlg::Refit()
{
    EqFitResult fitted;
    std::string error;
    // Seat i of this vector is row i of the list: the window's measurement first, then each added
    // seat with its weight.
    std::vector<EqFitSeat> seats{{measured, firstWeight}};
    for (const FitSeat& s : extraSeats) seats.push_back({s.measured, s.weight});
    // Stays -1 unless FitEqToSeats names a failing seat's index here.
    int failed = -1;
    hasResult = FitEqToSeats(seats, Options(), fitted, error, &failed);
    if (hasResult) {
        // Copied only on success. After a failure the last good fit stays in fitResult, but
        // hasResult hides it from the graph and disables Apply.
        fitResult = fitted;
        for (int k = 0; k < kEqBandCount; ++k) {
            preview.designFrequency = fitResult.eq.frequency[k];
            // The fitted EQ holds Q and level in tenths: a stored q of 14 designs a Q of 1.4, and
            // a level of -35 designs -3.5.
            preview.designQ = static_cast<float>(fitResult.eq.q[k] / 10.0);
            preview.designLevel = static_cast<float>(fitResult.eq.level[k] / 10.0);
            DesignPeakingSection(preview, k);
        }
        const QString used = fitResult.usedBands == 1 ? tr("1 band") : tr("%1 bands").arg(fitResult.usedBands);
        QString text = tr("Deviation from the target, %1-%2 Hz: %3 dB before, %4 dB after, with %5")
                           .arg(low->value())
                           .arg(high->value())
                           .arg(fitResult.rmsBefore, 0, 'f', 2)
                           .arg(fitResult.rmsAfter, 0, 'f', 2)
                           .arg(used);
        if (!extraSeats.empty()) {
            // The figures above are the seats' mean; each seat's follow.
            text = tr("Deviation from the target, %1-%2 Hz, mean of %3 seats: %4 dB before, %5 dB after, with %6")
                       .arg(low->value())
                       .arg(high->value())
                       .arg(seats.size())
                       .arg(fitResult.rmsBefore, 0, 'f', 2)
                       .arg(fitResult.rmsAfter, 0, 'f', 2)
                       .arg(used);
            // Bounded by both sizes, so a result with fewer seat figures than seats shows only the
            // figures it has.
            for (std::size_t i = 0; i < fitResult.seats.size() && i < seats.size(); ++i)
                text += tr("\nSeat %1, %2: %3 dB before, %4 dB after")
                            .arg(i + 1)
                            .arg(i == 0 ? FirstSeatText() : extraSeats[i - 1].name)
                            .arg(fitResult.seats[i].rmsBefore, 0, 'f', 2)
                            .arg(fitResult.seats[i].rmsAfter, 0, 'f', 2);
        }
        SetStatusText(resultText, text);
    } else {
        // A failed index k of 1 or more is added seat k-1, whose name goes in front of the reason;
        // 0, -1 and out-of-range indices get no name.
        const QString seat = failed <= 0 || failed > static_cast<int>(extraSeats.size())
                                 ? QString()
                                 : extraSeats[static_cast<std::size_t>(failed - 1)].name + QStringLiteral(": ");
        SetStatusText(resultText, tr("No fit: %1%2").arg(seat, QString::fromStdString(error)));
    }
    // Runs on failure too, so the graph's accessible description always follows the current seats.
    Describe();
    apply->setEnabled(hasResult);
    graph->update();
}
