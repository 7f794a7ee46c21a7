// The window for assistive technology and the keyboard: every control named
// after its label, the graphs described in words, and a tab order that
// follows the layout.
#include "app/korrivan_dlg.h"

#include "model/value_tables.h"
#include "platform/controls.h"
#include "plot/graph_description.h"
#include "resources/resource_ids.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <utility>

namespace {

// The keyboard's way through the window, region by region as the eye reads
// it: the settings of the column down the right-hand side, the EQ band
// under the plot, then the runs and saves at the bottom right. Spins, the
// hidden controls and the statics take no focus.
constexpr int kTabOrder[] = {
    IDC_NEXT,          IDC_PRESET,         IDC_VOLUME,         IDC_LOWPASS_FREQ,
    IDC_LOWPASS_SLOPE, IDC_SUBSONIC_FREQ,  IDC_SUBSONIC_SLOPE, IDC_PHASE,
    IDC_INVERT,        IDC_CONTOUR_FREQ,   IDC_CONTOUR_LEVEL,  IDC_THEATER_MUSIC,
    IDC_EQ_NUMBER,     IDC_EQ_FREQ,        IDC_EQ_Q,           IDC_EQ_LEVEL,
    IDC_EQ_RESET,      IDC_MUTE,           IDC_EQ_MODE_MANUAL, IDC_EQ_MODE_AUTO,
    IDC_EQ_MODE_SELF,  IDC_START,          IDC_SAVE_AND_EXIT,  IDC_EXIT_WITHOUT_SAVING,
    IDC_SAVE_TO_FILE,  IDC_SAVE_TO_DEVICE,
};

}  // namespace

void CKorrivanDlg::DescribeControls()
{
    // Edits, lists and spins by the label beside them, with the text the
    // initialisation gave it; each spin as the up-down of its edit.
    const auto label = [this](int id) {
        auto* l = FindControl<QLabel>(client, id);
        return l ? l->text() : QString();
    };
    const struct {
        int control;
        int spin;
        QString name;
    } named[] = {
        {IDC_PRESET, 0, label(IDC_LABEL_PRESET)},
        {IDC_VOLUME, IDC_VOLUME_SPIN, label(IDC_LABEL_VOLUME)},
        {IDC_LOWPASS_FREQ, IDC_LOWPASS_FREQ_SPIN, label(IDC_LABEL_LOWPASS_FREQ)},
        {IDC_LOWPASS_SLOPE, 0, label(IDC_LABEL_LOWPASS_SLOPE)},
        {IDC_SUBSONIC_FREQ, IDC_SUBSONIC_FREQ_SPIN, label(IDC_LABEL_SUBSONIC_FREQ)},
        {IDC_SUBSONIC_SLOPE, 0, label(IDC_LABEL_SUBSONIC_SLOPE)},
        {IDC_PHASE, IDC_PHASE_SPIN, label(IDC_LABEL_PHASE)},
        {IDC_CONTOUR_FREQ, IDC_CONTOUR_FREQ_SPIN, label(IDC_LABEL_CONTOUR_FREQ)},
        {IDC_CONTOUR_LEVEL, IDC_CONTOUR_LEVEL_SPIN, label(IDC_LABEL_CONTOUR_LEVEL)},
        {IDC_THEATER_MUSIC, IDC_THEATER_MUSIC_SPIN, label(IDC_LABEL_THEATER_MUSIC)},
        {IDC_VOLUME_SLIDER, 0, label(IDC_LABEL_VOLUME)},
        // Under the plot the captions read "EQ Number", "Frequency", "Q"
        // and "Level": heard alone, the last three could be any setting's.
        {IDC_EQ_NUMBER, 0, QStringLiteral("EQ Number")},
        {IDC_EQ_FREQ, IDC_EQ_FREQ_SPIN, QStringLiteral("EQ Frequency")},
        {IDC_EQ_Q, IDC_EQ_Q_SPIN, QStringLiteral("EQ Q")},
        {IDC_EQ_LEVEL, IDC_EQ_LEVEL_SPIN, QStringLiteral("EQ Level")},
        // Buttons say what they do; these two need their label's words.
        {IDC_INVERT, 0,
         FindControl<QAbstractButton>(client, IDC_INVERT)->text() + QLatin1Char(' ') + label(IDC_LABEL_POLARITY)},
        {IDC_EQ_RESET, 0, QStringLiteral("Reset EQ")},
        {IDC_GRAPH, 0, QStringLiteral("Measured Response")},
        {IDC_PLOT, 0, QStringLiteral("EQ Response")},
    };
    // Each label tied to its control, as assistive technology relates them.
    const std::pair<int, int> labelled[] = {
        {IDC_LABEL_PRESET, IDC_PRESET},
        {IDC_LABEL_VOLUME, IDC_VOLUME},
        {IDC_LABEL_LOWPASS_FREQ, IDC_LOWPASS_FREQ},
        {IDC_LABEL_LOWPASS_SLOPE, IDC_LOWPASS_SLOPE},
        {IDC_LABEL_SUBSONIC_FREQ, IDC_SUBSONIC_FREQ},
        {IDC_LABEL_SUBSONIC_SLOPE, IDC_SUBSONIC_SLOPE},
        {IDC_LABEL_PHASE, IDC_PHASE},
        {IDC_LABEL_POLARITY, IDC_INVERT},
        {IDC_LABEL_CONTOUR_FREQ, IDC_CONTOUR_FREQ},
        {IDC_LABEL_CONTOUR_LEVEL, IDC_CONTOUR_LEVEL},
        {IDC_LABEL_THEATER_MUSIC, IDC_THEATER_MUSIC},
    };
    for (auto [labelId, controlId] : labelled) {
        if (auto* l = FindControl<QLabel>(client, labelId)) l->setBuddy(FindControl<QWidget>(client, controlId));
    }
    for (const auto& n : named) {
        QWidget* w = FindControl<QWidget>(client, n.control);
        if (!w) continue;
        w->setAccessibleName(n.name);
        // An editable list's own field is named with it.
        if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit())
            combo->lineEdit()->setAccessibleName(n.name);
        if (n.spin == 0) continue;
        if (auto* spin = FindControl<QWidget>(client, n.spin)) {
            spin->setAccessibleName(n.name + QStringLiteral(" up-down"));
            spin->setAccessibleDescription(QStringLiteral("The arrow keys in the %1 edit step it too.").arg(n.name));
        }
    }

    QWidget* previous = nullptr;
    for (int id : kTabOrder) {
        QWidget* w = FindControl<QWidget>(client, id);
        if (!w) continue;
        if (previous) setTabOrder(previous, w);
        previous = w;
    }
    DescribeGraphs();
}

void CKorrivanDlg::DescribeGraphs()
{
    const std::string_view column = ColumnName(currentColumn);
    if (auto* plot = FindControl<QWidget>(client, IDC_PLOT))
        plot->setAccessibleDescription(QString::fromStdString(EqPlotDescription(column, eqBandValues, selectedBand)));
    if (auto* graph = FindControl<QWidget>(client, IDC_GRAPH))
        graph->setAccessibleDescription(QString::fromStdString(MeasuredResponseDescription(measuredResponse)));
}
