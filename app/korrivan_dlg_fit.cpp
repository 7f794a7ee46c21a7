// The window's side of the predicted response and of fitting the EQ to a
// target: the added menus and when fitting is offered. The fitted bands go
// into the current column by the EQ editor's own path (ApplyFittedBands).
#include "app/korrivan_dlg.h"

#include "app/fit_dlg.h"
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
    BuildMenuBar(menuBar, AddedMenuTemplate(), menuBar->actions().isEmpty() ? nullptr : menuBar->actions().last());
    if (QAction* fit = FindAction(menuBar, ID_EQ_FIT_TO_TARGET)) {
        connect(fit, &QAction::triggered, this, [this] { OnFitToTarget(); });
        // A measurement may have arrived by a way that does not pass the
        // enable rules (a file); the menu looks again before it opens.
        if (auto* menu = qobject_cast<QMenu*>(fit->parent()))
            connect(menu, &QMenu::aboutToShow, this, [this] { RefreshFitCommand(); });
    }
    if (QAction* view = FindAction(menuBar, ID_VIEW_PREDICTED_RESPONSE)) {
        connect(view, &QAction::toggled, this, [this](bool on) {
            if (auto* graph = FindControl<CGraph>(client, IDC_GRAPH)) graph->SetShowPredicted(on);
        });
    }
    RefreshFitCommand();
}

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
    CFitDlg dialog(measuredResponse, *prompter, this);
    if (dialog.exec() != QDialog::Accepted || !dialog.HasResult()) return;
    // A run may have started while the dialog was open.
    if (!CanFit()) return;
    ApplyFittedBands(dialog.Result().eq);
}
