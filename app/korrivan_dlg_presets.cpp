// "Next ...": the presets dialog on a copy of the settings.
#include "app/korrivan_dlg.h"

#include "model/grid_fields.h"
#include "presets/presets_dlg.h"

void CKorrivanDlg::OnNext() {
    CPresetsDlg presets(this);
    presets.SetPrompter(prompter);
    DeviceSettings copy = worker.settings.Get();
    presets.settings = &copy;
    if (presets.exec() != QDialog::Accepted) return;
    // Only what the grid edits comes back: whatever the unit reported while
    // the dialog was open (a settings read, an EQ a run changed, its
    // identity after a reconnection) stays as the live record has it.
    worker.settings.Update([&copy](DeviceSettings& live) { CopyGridFields(copy, live); });
    SelectColumn();
}
