// The column shown by the window: loading it into the controls and choosing it.
#include "app/korrivan_dlg.h"

#include "model/value_tables.h"
#include "platform/controls.h"
#include "platform/data_exchange.h"
#include "platform/slope_combo.h"
#include "platform/up_down.h"
#include "resources/resource_ids.h"

#include <QComboBox>
#include <QSlider>

void CKorrivanDlg::SetSpinPositions()
{
    const int c = currentColumn;
    const DeviceSettings settings = worker.settings.Get();
    for (const FieldControls& controls : kMainFieldControls) {
        if (controls.spin == 0) continue;
        const int value = int(ReadSettingsField(settings, controls.field, c));
        Control<UpDown>(controls.spin)->SetPos(SpinPosition(FieldInfoOf(controls.field), value));
    }
    auto* slider = Control<QSlider>(IDC_VOLUME_SLIDER);
    const QSignalBlocker quiet(slider);  // the program's own moves do not notify
    slider->setValue(settings.volume[c]);
}

void CKorrivanDlg::LoadMembersFromColumn()
{
    const int c = currentColumn;
    const DeviceSettings settings = worker.settings.Get();
    for (const FieldControls& controls : kMainFieldControls)
        ShowInMember(controls.field, ReadSettingsField(settings, controls.field, c));
}

void CKorrivanDlg::ShowColumnValues()
{
    const int c = currentColumn;
    const DeviceSettings settings = worker.settings.Get();
    SetSpinPositions();
    LoadMembersFromColumn();
    // The Setup column has no contour or theater/music of its own to edit.
    const bool preset = c >= 1 && c <= 5;
    for (const FieldControls& controls : kMainFieldControls) {
        const FieldInfo& info = FieldInfoOf(controls.field);
        const int value = int(ReadSettingsField(settings, controls.field, c));
        if (info.edit == FieldEdit::Slope) SelectSlope(Control<QComboBox>(controls.control), value);
        if (info.edit == FieldEdit::Invert) ShowPolarity(value);
        if (!info.presetsOnly) continue;
        for (int id : {controls.control, controls.spin, controls.label})
            if (id != 0) Control<QWidget>(id)->setVisible(preset);
    }
}

void CKorrivanDlg::SelectColumn()
{
    UpdateData(true);
    auto* preset = Control<QComboBox>(IDC_PRESET);
    const QVariant data = preset->currentData();
    if (data.isValid()) currentColumn = data.toInt();
    ShowColumnValues();
    LoadBandsFromDevice();
    UpdateData(false);
    Control<QComboBox>(IDC_EQ_NUMBER)->setCurrentIndex(0);
    EqNumberChanged();
    DesignAllBands();
    TellUnitColumn();
}

void CKorrivanDlg::TellUnitColumn()
{
    if (!connected) return;
    // The column shows at once; telling the unit waits for a timed wait
    // under way, as every device command does, so that nothing comes
    // between the steps of a sequence on the wire. Not RunOrHold: run from
    // inside a held step (Start's Setup selection, say), it must go out
    // now, before the wait that step begins, not behind the steps still
    // held.
    const int column = currentColumn;
    const auto tell = [this, column] {
        if (!connected) return;
        worker.presetToSend = column;
        RequestDeviceCommand(JobCode::SelectPreset, worker.presetPending);
    };
    if (waiting)
        held.push_back(tell);
    else
        tell();
}

void CKorrivanDlg::ShowCurrentColumn()
{
    LoadBandsFromDevice();
    ShowColumnValues();
    UpdateData(false);
}
