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
    FindControl<UpDown>(client, IDC_VOLUME_SPIN)->SetPos(settings.volume[c]);
    FindControl<UpDown>(client, IDC_SUBSONIC_FREQ_SPIN)->SetPos(settings.subsonicFrequency[c]);
    FindControl<UpDown>(client, IDC_LOWPASS_FREQ_SPIN)->SetPos(settings.lowPassFrequency[c]);
    FindControl<UpDown>(client, IDC_PHASE_SPIN)->SetPos(PhaseSpinPosition(settings.phase[c]));
    FindControl<UpDown>(client, IDC_CONTOUR_FREQ_SPIN)->SetPos(settings.contourFrequency[c]);
    FindControl<UpDown>(client, IDC_CONTOUR_LEVEL_SPIN)->SetPos(ContourLevelSpinPosition(settings.contourLevel[c]));
    FindControl<UpDown>(client, IDC_THEATER_MUSIC_SPIN)->SetPos(settings.theaterMusic[c]);
    auto* slider = FindControl<QSlider>(client, IDC_VOLUME_SLIDER);
    const QSignalBlocker quiet(slider);  // the program's own moves do not notify
    slider->setValue(settings.volume[c]);
}

void CKorrivanDlg::LoadMembersFromColumn()
{
    const int c = currentColumn;
    const DeviceSettings settings = worker.settings.Get();
    volume = settings.volume[c];
    lowPassText = QString::fromStdString(LowPassFrequencyText(settings.lowPassFrequency[c]));
    subsonicFrequency = settings.subsonicFrequency[c];
    phase = settings.phase[c];
    contourFrequency = settings.contourFrequency[c];
    contourLevel = static_cast<float>(settings.contourLevel[c] / 10.0);
    theaterMusic = settings.theaterMusic[c];
}

void CKorrivanDlg::ShowColumnValues()
{
    const int c = currentColumn;
    const DeviceSettings settings = worker.settings.Get();
    SetSpinPositions();
    LoadMembersFromColumn();
    SelectSlope(FindControl<QComboBox>(client, IDC_LOWPASS_SLOPE), settings.lowPassSlope[c]);
    SelectSlope(FindControl<QComboBox>(client, IDC_SUBSONIC_SLOPE), settings.subsonicSlope[c]);
    SetControlText(IDC_POLARITY_SIGN, QString::fromUtf8(settings.polarity[c] == 1 ? "+" : "-"));
    // The Setup column has no contour or theater/music of its own to edit.
    const bool preset = c >= 1 && c <= 5;
    for (int id :
         {IDC_THEATER_MUSIC, IDC_THEATER_MUSIC_SPIN, IDC_CONTOUR_FREQ, IDC_CONTOUR_FREQ_SPIN, IDC_CONTOUR_LEVEL,
          IDC_CONTOUR_LEVEL_SPIN, IDC_LABEL_CONTOUR_FREQ, IDC_LABEL_CONTOUR_LEVEL, IDC_LABEL_THEATER_MUSIC})
        FindControl<QWidget>(client, id)->setVisible(preset);
}

void CKorrivanDlg::SelectColumn()
{
    UpdateData(true);
    auto* preset = FindControl<QComboBox>(client, IDC_PRESET);
    const QVariant data = preset->currentData();
    if (data.isValid()) currentColumn = data.toInt();
    ShowColumnValues();
    LoadBandsFromDevice();
    UpdateData(false);
    FindControl<QComboBox>(client, IDC_EQ_NUMBER)->setCurrentIndex(0);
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
