// The window's side of the predicted response, of the compared columns and
// of fitting the EQ to a target: the added menus and when fitting is
// offered. The fitted bands go into the current column by the EQ editor's
// own path (ApplyFittedBands).
#include "app/korrivan_dlg.h"

#include "app/fit_dlg.h"
#include "model/value_tables.h"
#include "platform/controls.h"
#include "plot/graph.h"
#include "plot/plot_mapping.h"
#include "resources/dialog_template.h"
#include "resources/resource_ids.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

void CKorrivanDlg::BuildAddedMenus()
{
    // Before "Help", so that it stays last.
    BuildMenuBar(menuBar, AddedMenuTemplate(), menuBar->actions().isEmpty() ? nullptr : menuBar->actions().last(),
                 &controlTable);
    if (QAction* fit = controlTable.Action(ID_EQ_FIT_TO_TARGET)) {
        connect(fit, &QAction::triggered, this, [this] { OnFitToTarget(); });
        // A measurement may have arrived by a way that does not pass the
        // enable rules (a file); the menu looks again before it opens.
        if (auto* menu = qobject_cast<QMenu*>(fit->parent()))
            connect(menu, &QMenu::aboutToShow, this, [this] { RefreshFitCommand(); });
    }
    if (QAction* view = controlTable.Action(ID_VIEW_PREDICTED_RESPONSE)) {
        connect(view, &QAction::toggled, this, [this](bool on) {
            if (auto* graph = Control<CGraph>(IDC_GRAPH)) graph->SetShowPredicted(on);
        });
    }
    if (QAction* compare = controlTable.Action(ID_VIEW_COMPARE_COLUMNS)) {
        // A submenu of the columns, each checked on its own; the keyboard
        // reaches it as any menu (its letters are the columns' first signs).
        auto* columns = new QMenu(compare->text(), menuBar);
        for (int c = 0; c < kColumnCount; ++c) {
            QAction* item = columns->addAction(QLatin1Char('&') +
                                               QString::fromUtf8(ColumnName(c).data(), int(ColumnName(c).size())));
            item->setObjectName(QString::number(ID_VIEW_COMPARE_COLUMN_FIRST + c));
            item->setCheckable(true);
            connect(item, &QAction::toggled, this, [this, c](bool on) { SetColumnCompared(c, on); });
        }
        compare->setMenu(columns);
    }
    RefreshFitCommand();
}

void CKorrivanDlg::SetColumnCompared(int column, bool compared)
{
    if (column < 0 || column >= kColumnCount) return;
    comparedColumns[static_cast<std::size_t>(column)] = compared;
    if (QAction* item = controlTable.Action(ID_VIEW_COMPARE_COLUMN_FIRST + column);
        item && item->isChecked() != compared)
        item->setChecked(compared);
    RepaintPlot();
}

std::vector<EqPlotOverlay> CKorrivanDlg::ComparedColumns() const
{
    std::vector<EqPlotOverlay> overlays;
    const DeviceSettings settings = worker.settings.Get();
    for (int c = 0; c < kColumnCount; ++c) {
        if (!comparedColumns[static_cast<std::size_t>(c)] || c == currentColumn) continue;
        EqPlotOverlay overlay{std::string(ColumnName(c)), {}};
        ResetFilterBank(overlay.bank);
        // As the column's bands load into the editor: whole hertz, tenths.
        const EqSet& eq = settings.eq[static_cast<std::size_t>(c)];
        for (int k = 0; k < kEqBandCount; ++k) {
            overlay.bank.designFrequency = eq.frequency[k];
            overlay.bank.designQ = static_cast<float>(eq.q[k] / 10.0);
            overlay.bank.designLevel = static_cast<float>(eq.level[k] / 10.0);
            DesignPeakingSection(overlay.bank, k);
        }
        overlays.push_back(std::move(overlay));
    }
    return overlays;
}

std::string CKorrivanDlg::CurrentName() const { return std::string(ColumnName(currentColumn)); }

bool CKorrivanDlg::HasMeasurement() const
{
    const auto first = measuredResponse.begin() + std::min<std::size_t>(kMeasuredFirstShown, measuredResponse.size());
    const auto last = measuredResponse.begin() +
                      std::min<std::size_t>(kMeasuredFirstShown + kMeasuredShownCount, measuredResponse.size());
    return std::any_of(first, last, [](float v) { return v > -100.0f; });
}

bool CKorrivanDlg::CanFit() const
{
    // In Self and Auto EQ runs the device owns the bands.
    return liveMode != LiveMode::SelfEq && liveMode != LiveMode::AutoEq && HasMeasurement();
}

void CKorrivanDlg::RefreshFitCommand() { EnableCommand(ID_EQ_FIT_TO_TARGET, CanFit()); }

void CKorrivanDlg::OnFitToTarget()
{
    RefreshFitCommand();
    if (!CanFit()) return;
    CFitDlg dialog(measuredResponse, *prompter, this, fitSeats, firstSeatWeight);
    if (dialog.exec() != QDialog::Accepted || !dialog.HasResult()) return;
    // A run may have started while the dialog was open.
    if (!CanFit()) return;
    fitSeats = dialog.AddedSeats();
    firstSeatWeight = dialog.FirstWeight();
    ApplyFittedBands(dialog.Result().eq);
    if (auto* graph = Control<QWidget>(IDC_GRAPH)) graph->update();
    DescribeGraphs();
}

QString CKorrivanDlg::AddFitSeat(const QString& path)
{
    FitSeat seat;
    const QString error = CFitDlg::LoadSeat(path, seat);
    if (!error.isEmpty()) return error;
    fitSeats.push_back(std::move(seat));
    if (auto* graph = Control<QWidget>(IDC_GRAPH)) graph->update();
    DescribeGraphs();
    return QString();
}

std::vector<GraphSeat> CKorrivanDlg::ExtraSeats() const
{
    std::vector<GraphSeat> seats;
    for (const FitSeat& s : fitSeats) seats.push_back({s.name.toStdString(), s.measured});
    return seats;
}
