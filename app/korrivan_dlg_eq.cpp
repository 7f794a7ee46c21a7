// The EQ of the current column: the working copy of its bands, the response
// model behind the plot, band selection and the plot's drag edits.
#include "app/korrivan_dlg.h"

#include "model/value_tables.h"
#include "platform/controls.h"
#include "platform/data_exchange.h"
#include "platform/up_down.h"
#include "plot/graph.h"
#include "resources/resource_ids.h"

#include <QComboBox>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// A Q or a level as its device word: ten times the value as the edit shows
// it, cut towards zero. Working on the shown decimal text keeps 1.3 at 13
// where the float 1.3f times 10 would give 12.99...
int Tenths(float value) {
    const QString text = FormatFloat(value);
    const int point = text.indexOf(QLatin1Char('.'));
    if (text.contains(QLatin1Char('e')))
        return static_cast<int>(std::trunc(text.toDouble() * 10.0));
    if (point < 0) return text.toInt() * 10;
    // Move the point one place right and drop the rest.
    QString shifted = text.left(point) + text.mid(point + 1, 1);
    return shifted == QLatin1String("-") ? 0 : shifted.toInt();
}

// value rounded to one decimal, as printing it with "%.1f" and reading it
// back does; independent of the locale.
float RoundToTenth(float value) {
    char buffer[64];
    const auto printed = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                       std::chars_format::fixed, 1);
    double back = 0;
    std::from_chars(buffer, printed.ptr, back);
    return static_cast<float>(back);
}

}  // namespace

void CKorrivanDlg::ResetEqModel() { ResetFilterBank(eqFilterBank); }

void CKorrivanDlg::LoadBandsFromDevice() {
    const EqSet eq = worker.settings.Get().eq[currentColumn];
    for (int i = 0; i < kEqBandCount; ++i) {
        eqBandValues.frequency[i] = eq.frequency[i];
        eqBandValues.q[i] = static_cast<float>(eq.q[i] / 10.0);
        eqBandValues.level[i] = static_cast<float>(eq.level[i] / 10.0);
    }
}

void CKorrivanDlg::RefreshBandControls() {
    const int sel = selectedBand;
    eqFrequency = static_cast<int>(std::trunc(eqBandValues.frequency[sel]));
    FindControl<UpDown>(client, IDC_EQ_FREQ_SPIN)->SetPos(EqFrequencySpinPosition(eqFrequency));
    eqQ = eqBandValues.q[sel];
    FindControl<UpDown>(client, IDC_EQ_Q_SPIN)->SetPos(Tenths(eqBandValues.q[sel]));
    eqLevel = eqBandValues.level[sel];
    FindControl<UpDown>(client, IDC_EQ_LEVEL_SPIN)->SetPos(EqLevelSpinPosition(eqBandValues.level[sel]));
}

void CKorrivanDlg::DesignSelectedBand() {
    const int k = selectedBand;
    eqFilterBank.designFrequency = eqBandValues.frequency[k];
    eqFilterBank.designQ = eqBandValues.q[k];
    eqFilterBank.designLevel = eqBandValues.level[k];
    DesignPeakingSection(eqFilterBank, k);
}

void CKorrivanDlg::DesignAllBands() {
    for (int k = 0; k < kEqBandCount; ++k) {
        eqFilterBank.designFrequency = eqBandValues.frequency[k];
        eqFilterBank.designQ = eqBandValues.q[k];
        eqFilterBank.designLevel = eqBandValues.level[k];
        DesignPeakingSection(eqFilterBank, k);
    }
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

void CKorrivanDlg::SelectBandFromPlot(int band) {
    selectedBand = band;
    auto* combo = FindControl<QComboBox>(client, IDC_EQ_NUMBER);
    if (combo->currentIndex() != band) {
        combo->setCurrentIndex(band);
        UpdateData(false);
        EqNumberChanged();
    }
}

void CKorrivanDlg::ApplyDragEdit(float value, float level, int mode) {
    level = RoundToTenth(level);
    // In Self and Auto EQ runs the device owns the bands.
    if (liveMode == 1 || liveMode == 2) return;
    const int sel = selectedBand;
    const int column = currentColumn;
    if (mode == kDragEditMove) {
        if (static_cast<int>(std::trunc(value)) == eqFrequency && level == eqLevel) return;
        value = std::clamp(value, 15.0f, 120.0f);
        eqFrequency = static_cast<int>(std::trunc(value));
        eqLevel = std::clamp(level, -13.0f, 6.0f);
        eqBandValues.frequency[sel] = static_cast<float>(eqFrequency);
        const auto frequencyWord = static_cast<std::int16_t>(std::trunc(eqBandValues.frequency[sel]));
        FindControl<UpDown>(client, IDC_EQ_FREQ_SPIN)->SetPos(EqFrequencySpinPosition(eqBandValues.frequency[sel]));
        // Half-dB steps, towards zero.
        eqLevel = std::trunc(eqLevel * 2.0f) * 0.5f;
        eqBandValues.level[sel] = eqLevel;
        const auto levelWord = static_cast<std::int16_t>(Tenths(eqBandValues.level[sel]));
        worker.settings.Update([&](DeviceSettings& s) {
            s.eq[column].frequency[sel] = frequencyWord;
            s.eq[column].level[sel] = levelWord;
        });
        FindControl<UpDown>(client, IDC_EQ_LEVEL_SPIN)->SetPos(EqLevelSpinPosition(eqBandValues.level[sel]));
        UpdateData(false);
    } else {
        if (value == eqQ) return;
        float q = std::trunc(value * 10.0f) / 10.0f;
        eqQ = std::clamp(q, 0.1f, 20.0f);
        UpdateData(false);
        eqBandValues.q[sel] = eqQ;
        const auto qWord = static_cast<std::int16_t>(Tenths(eqBandValues.q[sel]));
        worker.settings.Update([&](DeviceSettings& s) { s.eq[column].q[sel] = qWord; });
        FindControl<UpDown>(client, IDC_EQ_Q_SPIN)->SetPos(Tenths(eqBandValues.q[sel]));
    }
    DesignSelectedBand();
    RepaintPlot();
}

void CKorrivanDlg::RepaintGraphs() {
    if (auto* graph = FindControl<QWidget>(client, IDC_GRAPH)) graph->update();
    RepaintPlot();
}

void CKorrivanDlg::RepaintPlot() {
    if (auto* plot = FindControl<QWidget>(client, IDC_PLOT)) plot->update();
    // The predicted response follows every EQ change.
    if (auto* graph = FindControl<CGraph>(client, IDC_GRAPH); graph && graph->ShowsPredicted()) graph->update();
}
