// The EQ of the current column: the working copy of its bands, the response
// model behind the plot, band selection, the edits, spins and Reset of the
// EQ editor, and the plot's drag edits.
#include "app/korrivan_dlg.h"

#include "model/typed_level.h"
#include "model/value_tables.h"
#include "platform/controls.h"
#include "platform/data_exchange.h"
#include "platform/up_down.h"
#include "plot/graph.h"
#include "resources/resource_ids.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

// A value beyond what a 16-bit word holds keeps its low 16 bits, as every
// typed value of the window does.
std::int16_t Word(double value)
{
    if (!std::isfinite(value)) return 0;
    // From 2^40 on a float is a whole multiple of 2^16: nothing is left in
    // the low bits.
    if (std::fabs(value) >= 0x1p40) return 0;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::int64_t>(std::trunc(value))));
}

// A Q or a level as its device word: ten times the value as the edit shows
// it, cut towards zero. Working on the decimal keeps 1.3 at 13 where the
// float 1.3f times 10 would give 12.99...
std::int16_t Tenths(float value) { return TypedLevelToWord(value).word; }

// The device words of band i of the working copy: whole hertz, Q and level
// in tenths.
EqBand BandWords(const EqBandValues& bands, int i)
{
    return {Word(std::trunc(static_cast<double>(bands.frequency[i]))), Tenths(bands.q[i]), Tenths(bands.level[i])};
}

// The working copy of an EQ set as the words give it.
void BandsFromWords(const EqSet& eq, EqBandValues& bands)
{
    for (int i = 0; i < kEqBandCount; ++i) {
        bands.frequency[i] = eq.frequency[i];
        bands.q[i] = static_cast<float>(eq.q[i] / 10.0);
        bands.level[i] = static_cast<float>(eq.level[i] / 10.0);
    }
}

// value rounded to one decimal, as printing it with "%.1f" and reading it
// back does; independent of the locale.
float RoundToTenth(float value)
{
    char buffer[64];
    const auto printed =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, 1);
    double back = 0;
    std::from_chars(buffer, printed.ptr, back);
    return static_cast<float>(back);
}

}  // namespace

void CKorrivanDlg::ConnectEqCommands()
{
    // As the settings controls: every handler is an edit of the history.
    for (int id : {IDC_EQ_FREQ, IDC_EQ_Q, IDC_EQ_LEVEL}) {
        // The window's own writes into the edits are not edits.
        auto* edit = Control<QLineEdit>(id);
        connect(edit, &QLineEdit::textChanged, this, [this, id] {
            if (!exchanging)
                AsEdit(
                    EditName(id), [this, id] { OnEqTextChanged(id); }, QStringLiteral("typed %1").arg(id));
        });
        // Changes nothing in the record: no step of the history.
        connect(edit, &QLineEdit::editingFinished, this, [this, id] { OnTypingEnded(id); });
    }
    // Every step and the end of a gesture alike: the value is the position's.
    for (int id : {IDC_EQ_FREQ_SPIN, IDC_EQ_Q_SPIN, IDC_EQ_LEVEL_SPIN}) {
        connect(Control<UpDown>(id), &UpDown::Scrolled, this, [this, id](int code) {
            AsEdit(
                EditName(id), [this, id] { OnEqSpin(id); }, QStringLiteral("spin %1").arg(id));
            if (code == UpDown::SB_ENDSCROLL) history.CloseMerge();
        });
    }
    connect(Control<QPushButton>(IDC_EQ_RESET), &QPushButton::clicked, this,
            [this] { AsEdit(EditName(IDC_EQ_RESET), [this] { OnEqReset(); }); });
}

bool CKorrivanDlg::EqHeldByDevice() const
{
    // In Self and Auto EQ runs the device owns the bands and sends them
    // back every half-cycle.
    return liveMode == LiveMode::SelfEq || liveMode == LiveMode::AutoEq;
}

void CKorrivanDlg::ResetEqModel() { ResetFilterBank(eqFilterBank); }

void CKorrivanDlg::LoadBandsFromDevice() { BandsFromWords(worker.settings.Get().eq[currentColumn], eqBandValues); }

void CKorrivanDlg::StoreBandsToDevice()
{
    const int column = currentColumn;
    EqSet eq;
    for (int i = 0; i < kEqBandCount; ++i) eq.SetBand(i, BandWords(eqBandValues, i));
    worker.settings.Update([&](DeviceSettings& s) { s.eq[column] = eq; });
}

void CKorrivanDlg::RefreshBandControls()
{
    const int sel = selectedBand;
    eqFrequency = static_cast<int>(std::trunc(eqBandValues.frequency[sel]));
    Control<UpDown>(IDC_EQ_FREQ_SPIN)->SetPos(EqFrequencySpinPosition(eqFrequency));
    eqQ = eqBandValues.q[sel];
    Control<UpDown>(IDC_EQ_Q_SPIN)->SetPos(Tenths(eqBandValues.q[sel]));
    eqLevel = eqBandValues.level[sel];
    Control<UpDown>(IDC_EQ_LEVEL_SPIN)->SetPos(EqLevelSpinPosition(eqBandValues.level[sel]));
    DescribeGraphs();
}

void CKorrivanDlg::DesignSelectedBand()
{
    const int k = selectedBand;
    eqFilterBank.designFrequency = eqBandValues.frequency[k];
    eqFilterBank.designQ = eqBandValues.q[k];
    eqFilterBank.designLevel = eqBandValues.level[k];
    DesignPeakingSection(eqFilterBank, k);
}

void CKorrivanDlg::DesignAllBands()
{
    for (int k = 0; k < kEqBandCount; ++k) {
        eqFilterBank.designFrequency = eqBandValues.frequency[k];
        eqFilterBank.designQ = eqBandValues.q[k];
        eqFilterBank.designLevel = eqBandValues.level[k];
        DesignPeakingSection(eqFilterBank, k);
    }
    RepaintGraphs();
    selectedBand = 0;
    Control<QComboBox>(IDC_EQ_NUMBER)->setCurrentIndex(0);
    RefreshBandControls();
    UpdateData(false);
}

void CKorrivanDlg::EqNumberChanged()
{
    UpdateData(true);
    selectedBand = std::max(0, Control<QComboBox>(IDC_EQ_NUMBER)->currentIndex());
    RefreshBandControls();
    RepaintGraphs();
    UpdateData(false);
}

void CKorrivanDlg::SelectBandFromPlot(int band)
{
    // A press on a marker or handle starts a drag: a step of its own.
    history.CloseMerge();
    selectedBand = band;
    auto* combo = Control<QComboBox>(IDC_EQ_NUMBER);
    if (combo->currentIndex() != band) {
        combo->setCurrentIndex(band);
        UpdateData(false);
        EqNumberChanged();
    }
}

void CKorrivanDlg::ApplyDragEdit(float value, float level, int mode)
{
    // The moves of one drag make one step.
    const QString name =
        EditName(IDC_EQ_FREQ).section(QLatin1Char(' '), 0, 2) + (mode == kDragEditQ ? QStringLiteral(" Q") : QString());
    AsEdit(
        name, [&] { DragEdit(value, level, mode); }, QStringLiteral("drag"));
}

void CKorrivanDlg::DragEdit(float value, float level, int mode)
{
    level = RoundToTenth(level);
    if (EqHeldByDevice()) return;
    const int sel = selectedBand;
    if (mode == kDragEditMove) {
        if (static_cast<int>(std::trunc(value)) == eqFrequency && level == eqLevel) return;
        value = std::clamp(value, 15.0f, 120.0f);
        eqFrequency = static_cast<int>(std::trunc(value));
        eqLevel = std::clamp(level, -13.0f, 6.0f);
        eqBandValues.frequency[sel] = static_cast<float>(eqFrequency);
        Control<UpDown>(IDC_EQ_FREQ_SPIN)->SetPos(EqFrequencySpinPosition(eqBandValues.frequency[sel]));
        // Half-dB steps, towards zero.
        eqLevel = std::trunc(eqLevel * 2.0f) * 0.5f;
        eqBandValues.level[sel] = eqLevel;
        Control<UpDown>(IDC_EQ_LEVEL_SPIN)->SetPos(EqLevelSpinPosition(eqBandValues.level[sel]));
        StoreDraggedBand(kDragEditMove);
        UpdateData(false);
    } else {
        if (value == eqQ) return;
        float q = std::trunc(value * 10.0f) / 10.0f;
        eqQ = std::clamp(q, 0.1f, 20.0f);
        UpdateData(false);
        eqBandValues.q[sel] = eqQ;
        StoreDraggedBand(kDragEditQ);
        Control<UpDown>(IDC_EQ_Q_SPIN)->SetPos(Tenths(eqBandValues.q[sel]));
    }
    DesignSelectedBand();
    RepaintPlot();
}

void CKorrivanDlg::StoreDraggedBand(int mode)
{
    // A drag changes one band, and only the words it moves: frequency and
    // level for the marker, Q for a handle. The others keep what the record
    // holds, which a device read may have changed since the window's copy.
    const int column = currentColumn;
    const int sel = selectedBand;
    const EqBand words = BandWords(eqBandValues, sel);
    worker.settings.Update([&](DeviceSettings& s) {
        EqSet& eq = s.eq[column];
        if (mode == kDragEditMove) {
            eq.frequency[sel] = words.frequency;
            eq.level[sel] = words.level;
        } else {
            eq.q[sel] = words.q;
        }
    });
}

void CKorrivanDlg::ApplyFittedBands(const EqSet& eq)
{
    if (EqHeldByDevice()) return;
    const EditStart start = BeginEdit();
    // The same path as a typed edit, for all eight bands at once.
    BandsFromWords(eq, eqBandValues);
    StoreBandsToDevice();
    // Designs every band, repaints both graphs and shows band 1.
    DesignAllBands();
    RecordEdit(QStringLiteral("Fit to Target"), start);
}

void CKorrivanDlg::OnEqTextChanged(int id)
{
    if (EqHeldByDevice()) return;
    // A sign (or, for Q and level, a decimal point) typed first is a number
    // on its way: refusing it would make a negative level impossible to
    // type from the left. The band waits for the rest of it.
    if (NumberUnderWay(Control<QLineEdit>(id)->text(), id != IDC_EQ_FREQ)) return;
    // A text that does not parse is refused with its message; its variable,
    // and with it the band, keeps the previous value.
    UpdateData(true);
    const int sel = selectedBand;
    // A value its word cannot hold keeps the word's low 16 bits: the band,
    // the plot and the record take what the word holds, and the edit shows
    // it once the typing ends.
    bool exact = true;
    switch (id) {
    case IDC_EQ_FREQ: {
        const std::int16_t word = Word(eqFrequency);
        exact = word == eqFrequency;
        eqBandValues.frequency[sel] = static_cast<float>(word);
        Control<UpDown>(IDC_EQ_FREQ_SPIN)->SetPos(EqFrequencySpinPosition(word));
        break;
    }
    case IDC_EQ_Q: {
        const TypedLevelWord typed = TypedLevelToWord(eqQ);
        exact = typed.exact;
        eqBandValues.q[sel] = exact ? eqQ : static_cast<float>(typed.word / 10.0);
        Control<UpDown>(IDC_EQ_Q_SPIN)->SetPos(Tenths(eqBandValues.q[sel]));
        break;
    }
    case IDC_EQ_LEVEL: {
        const TypedLevelWord typed = TypedLevelToWord(eqLevel);
        exact = typed.exact;
        eqBandValues.level[sel] = exact ? eqLevel : static_cast<float>(typed.word / 10.0);
        Control<UpDown>(IDC_EQ_LEVEL_SPIN)->SetPos(EqLevelSpinPosition(eqBandValues.level[sel]));
        break;
    }
    default: return;
    }
    StoreBandsToDevice();
    DesignSelectedBand();
    RepaintPlot();
    HoldTypedText(id, !exact);
}

void CKorrivanDlg::OnEqSpin(int id)
{
    if (EqHeldByDevice()) return;
    const int pos = static_cast<std::int16_t>(Control<UpDown>(id)->GetPos());
    const int sel = selectedBand;
    switch (id) {
    case IDC_EQ_FREQ_SPIN:
        eqFrequency = EqFrequencyFromSpinPosition(pos);
        UpdateData(false);
        eqBandValues.frequency[sel] = static_cast<float>(eqFrequency);
        break;
    case IDC_EQ_Q_SPIN:
        eqQ = EqQFromSpinPosition(pos);
        UpdateData(false);
        eqBandValues.q[sel] = eqQ;
        break;
    case IDC_EQ_LEVEL_SPIN:
        eqLevel = EqLevelFromSpinPosition(pos);
        UpdateData(false);
        eqBandValues.level[sel] = eqLevel;
        break;
    default: return;
    }
    StoreBandsToDevice();
    DesignSelectedBand();
    RepaintPlot();
    UpdateData(false);
}

void CKorrivanDlg::OnEqReset()
{
    if (EqHeldByDevice()) return;
    // The current column only, back to the bands it starts with.
    const int column = currentColumn;
    const EqSet defaults = DefaultPresetSettings().eq;
    worker.settings.Update([&](DeviceSettings& s) { s.eq[column] = defaults; });
    LoadBandsFromDevice();
    DesignAllBands();
    UpdateData(false);
    Control<QComboBox>(IDC_EQ_NUMBER)->setCurrentIndex(0);
    EqNumberChanged();
}

void CKorrivanDlg::RepaintGraphs()
{
    if (auto* graph = Control<QWidget>(IDC_GRAPH)) graph->update();
    RepaintPlot();
}

void CKorrivanDlg::RepaintPlot()
{
    if (auto* plot = Control<QWidget>(IDC_PLOT)) plot->update();
    // The predicted response follows every EQ change.
    if (auto* graph = Control<CGraph>(IDC_GRAPH); graph && graph->ShowsPredicted()) graph->update();
    DescribeGraphs();
}
