// The column shown by the window: loading it into the controls and choosing
// it, and the EQ working copy of its bands.
#include "app/korrivan_dlg.h"

#include "model/value_tables.h"
#include "platform/controls.h"
#include "platform/data_exchange.h"
#include "platform/slope_combo.h"
#include "platform/up_down.h"
#include "resources/resource_ids.h"

#include <QComboBox>
#include <QSlider>

#include <cmath>

namespace {

// A Q or a level as its device word: ten times the value as the edit shows
// it, cut towards zero. Working on the shown decimal text keeps 1.3 at 13
// where the float 1.3f times 10 would give 12.99...
int Tenths(float value) {
    const QString text = FormatFloat(value);
    double shown = 0;
    if (!text.contains(QLatin1Char('e'))) {
        const int point = text.indexOf(QLatin1Char('.'));
        if (point < 0) return text.toInt() * 10;
        // Move the point one place right and drop the rest.
        QString shifted = text.left(point) + text.mid(point + 1, 1);
        if (shifted == QLatin1String("-")) shifted = QStringLiteral("0");
        return shifted.toInt();
    }
    shown = text.toDouble();
    return static_cast<int>(std::trunc(shown * 10.0));
}

}  // namespace

void CKorrivanDlg::SetSpinPositions() {
    const int c = currentColumn;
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

void CKorrivanDlg::LoadMembersFromColumn() {
    const int c = currentColumn;
    volume = settings.volume[c];
    lowPassText = QString::fromStdString(LowPassFrequencyText(settings.lowPassFrequency[c]));
    subsonicFrequency = settings.subsonicFrequency[c];
    phase = settings.phase[c];
    contourFrequency = settings.contourFrequency[c];
    contourLevel = static_cast<float>(settings.contourLevel[c] / 10.0);
    theaterMusic = settings.theaterMusic[c];
}

void CKorrivanDlg::ShowColumnValues() {
    const int c = currentColumn;
    SetSpinPositions();
    LoadMembersFromColumn();
    SelectSlope(FindControl<QComboBox>(client, IDC_LOWPASS_SLOPE), settings.lowPassSlope[c], false);
    SelectSlope(FindControl<QComboBox>(client, IDC_SUBSONIC_SLOPE), settings.subsonicSlope[c], true);
    SetControlText(IDC_POLARITY_SIGN, QString::fromUtf8(settings.polarity[c] == 1 ? "+" : "-"));
    // The Setup column has no contour or theater/music of its own to edit.
    const bool preset = c >= 1 && c <= 5;
    for (int id : {IDC_THEATER_MUSIC, IDC_THEATER_MUSIC_SPIN, IDC_CONTOUR_FREQ, IDC_CONTOUR_FREQ_SPIN,
                   IDC_CONTOUR_LEVEL, IDC_CONTOUR_LEVEL_SPIN, IDC_LABEL_CONTOUR_FREQ, IDC_LABEL_CONTOUR_LEVEL,
                   IDC_LABEL_THEATER_MUSIC})
        FindControl<QWidget>(client, id)->setVisible(preset);
}

void CKorrivanDlg::SelectColumn() {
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
    if (connected) {
        worker.presetToSend = currentColumn;
        if (WorkerBusy()) worker.presetPending = 1;
        else StartJob(JobCode::SelectPreset);
    }
}

void CKorrivanDlg::ShowCurrentColumn() {
    LoadBandsFromDevice();
    ShowColumnValues();
    UpdateData(false);
}

void CKorrivanDlg::ResetEqModel() {
    // The response model joins when the EQ plot does.
}

void CKorrivanDlg::LoadBandsFromDevice() {
    const EqSet& eq = settings.eq[currentColumn];
    for (int i = 0; i < 8; ++i) {
        bandFrequency[i] = eq.frequency[i];
        bandQ[i] = static_cast<float>(eq.q[i] / 10.0);
        bandLevel[i] = static_cast<float>(eq.level[i] / 10.0);
    }
}

void CKorrivanDlg::RefreshBandControls() {
    const int sel = selectedBand;
    eqFrequency = static_cast<int>(std::trunc(bandFrequency[sel]));
    FindControl<UpDown>(client, IDC_EQ_FREQ_SPIN)->SetPos(EqFrequencySpinPosition(eqFrequency));
    eqQ = bandQ[sel];
    FindControl<UpDown>(client, IDC_EQ_Q_SPIN)->SetPos(Tenths(bandQ[sel]));
    eqLevel = bandLevel[sel];
    FindControl<UpDown>(client, IDC_EQ_LEVEL_SPIN)->SetPos(EqLevelSpinPosition(bandLevel[sel]));
}

void CKorrivanDlg::DesignAllBands() {
    RepaintGraphs();
    selectedBand = 0;
    FindControl<QComboBox>(client, IDC_EQ_NUMBER)->setCurrentIndex(0);
    RefreshBandControls();
    UpdateData(false);
}

void CKorrivanDlg::EqNumberChanged() {
    UpdateData(true);
    selectedBand = std::max(0, FindControl<QComboBox>(client, IDC_EQ_NUMBER)->currentIndex());
    RefreshBandControls();
    RepaintGraphs();
    UpdateData(false);
}

void CKorrivanDlg::RepaintGraphs() {
    if (auto* graph = FindControl<QWidget>(client, IDC_GRAPH)) graph->update();
    if (auto* plot = FindControl<QWidget>(client, IDC_PLOT)) plot->update();
}
