// "Next ...": the presets dialog on a copy of the settings.
#include "app/korrivan_dlg.h"

#include "model/grid_fields.h"
#include "presets/presets_dlg.h"
#include "resources/resource_ids.h"

void CKorrivanDlg::OnNext()
{
    CPresetsDlg presets(this);
    presets.SetPrompter(prompter);
    const DeviceSettings original = worker.settings.Get();
    DeviceSettings copy = original;
    presets.settings = &copy;
    if (presets.exec() != QDialog::Accepted) return;
    // Only what the grid changed comes back: whatever the unit reported
    // while the dialog was open (a settings read, an EQ a run changed, its
    // identity after a reconnection) stays as the live record has it.
    // One step, taken from the record as it is now: what the unit reported
    // meanwhile is no part of it.
    const EditStart start = BeginEdit();
    worker.settings.Update([&](DeviceSettings& live) { CopyGridEdits(original, copy, live); });
    SelectColumn();
    RecordEdit(EditName(IDC_NEXT), start);
    // The unit plays the shown column's volume: a new one goes at once, as
    // the volume edit sends it.
    if (worker.settings.Get().volume[currentColumn] != start.record.volume[currentColumn]) SendVolume();
}
