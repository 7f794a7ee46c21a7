// The window for assistive technology and the keyboard: every control named
// after its label and tied to it, the graphs described in words, the status
// line announced, and a tab order that follows the layout.
#include "app/korrivan_dlg.h"

#include "model/value_tables.h"
#include "platform/accessibility.h"
#include "platform/controls.h"
#include "plot/graph_description.h"
#include "resources/resource_ids.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The keyboard's way through the window, region by region as the eye reads
// it: the settings of the column down the right-hand side (kSettingsInTabOrder,
// top to bottom), the two graphs on the left from the top and the EQ band
// under them, then the runs and saves at the bottom right. Spins, the
// hidden controls and the statics take no focus.
constexpr int kSettingsInTabOrder = 0;
constexpr int kTabOrder[] = {
    IDC_NEXT,
    IDC_PRESET,
    kSettingsInTabOrder,
    IDC_GRAPH,
    IDC_PLOT,
    IDC_EQ_NUMBER,
    IDC_EQ_FREQ,
    IDC_EQ_Q,
    IDC_EQ_LEVEL,
    IDC_EQ_RESET,
    IDC_MUTE,
    IDC_EQ_MODE_MANUAL,
    IDC_EQ_MODE_AUTO,
    IDC_EQ_MODE_SELF,
    IDC_START,
    IDC_SAVE_AND_EXIT,
    IDC_EXIT_WITHOUT_SAVING,
    IDC_SAVE_TO_FILE,
    IDC_SAVE_TO_DEVICE,
};

// The captions without an id and the control each stands by.
struct Caption {
    const char* text;
    int control;
};
constexpr Caption kCaptions[] = {
    {"EQ Number", IDC_EQ_NUMBER}, {"Frequency", IDC_EQ_FREQ}, {"Q", IDC_EQ_Q},
    {"Level", IDC_EQ_LEVEL},      {"Status :", IDC_STATUS},
};

}  // namespace

void CKorrivanDlg::DescribeControls()
{
    // Edits, lists and spins by the label beside them, with the text the
    // initialisation gave it; each spin as the up-down of its edit.
    const auto label = [this](int id) {
        auto* l = Control<QLabel>(id);
        return l ? l->text() : QString();
    };
    struct Named {
        int control;
        int spin;
        QString name;
    };
    std::vector<Named> named = {{IDC_PRESET, 0, label(IDC_LABEL_PRESET)}};
    // Each label tied to its control, as assistive technology relates them.
    std::vector<std::pair<int, int>> labelled = {{IDC_LABEL_PRESET, IDC_PRESET}};
    // The settings of the column, top to bottom as the window shows them.
    std::vector<QWidget*> settings;
    for (const FieldControls& row : kMainFieldControls) {
        // Buttons say what they do; Invert needs its label's words.
        const QString name = FieldInfoOf(row.field).edit == FieldEdit::Invert
                                 ? Control<QAbstractButton>(row.control)->text() + QLatin1Char(' ') + label(row.label)
                                 : label(row.label);
        named.push_back({row.control, row.spin, name});
        labelled.emplace_back(row.label, row.control);
        if (QWidget* w = Control<QWidget>(row.control)) settings.push_back(w);
    }
    std::stable_sort(settings.begin(), settings.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    named.insert(named.end(), {
                                  {IDC_VOLUME_SLIDER, 0, label(IDC_LABEL_VOLUME)},
                                  // Under the plot the captions read "EQ Number", "Frequency", "Q"
                                  // and "Level": heard alone, the last three could be any setting's.
                                  {IDC_EQ_NUMBER, 0, QStringLiteral("EQ Number")},
                                  {IDC_EQ_FREQ, IDC_EQ_FREQ_SPIN, QStringLiteral("EQ Frequency")},
                                  {IDC_EQ_Q, IDC_EQ_Q_SPIN, QStringLiteral("EQ Q")},
                                  {IDC_EQ_LEVEL, IDC_EQ_LEVEL_SPIN, QStringLiteral("EQ Level")},
                                  {IDC_EQ_RESET, 0, QStringLiteral("Reset EQ")},
                                  {IDC_GRAPH, 0, QStringLiteral("Measured Response")},
                                  {IDC_PLOT, 0, QStringLiteral("EQ Response")},
                              });
    // A label tells assistive technology whose label it is; the control
    // then has it as its label too.
    for (const auto& [label, control] : labelled) {
        auto* l = Control<QLabel>(label);
        if (l) l->setBuddy(Control<QWidget>(control));
    }
    for (QWidget* w : controlTable.All()) {
        auto* l = qobject_cast<QLabel*>(w);
        if (!l || controlTable.IdOf(l) != -1) continue;
        for (const Caption& caption : kCaptions)
            if (l->text() == QLatin1String(caption.text)) l->setBuddy(Control<QWidget>(caption.control));
    }
    // The radios of the EQ mode inside their group, named for what they
    // choose (the box reads "EQ").
    if (auto* group = qobject_cast<QGroupBox*>(Control<QWidget>(IDC_EQ_MODE_MANUAL)->parentWidget()))
        group->setAccessibleName(QStringLiteral("EQ Mode"));
    ShowAsStatusForAssistiveTechnology(Control<QLabel>(IDC_STATUS), QStringLiteral("Status"));

    for (const auto& n : named) {
        QWidget* w = Control<QWidget>(n.control);
        if (!w) continue;
        w->setAccessibleName(n.name);
        // An editable list's own field is named with it.
        if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit())
            combo->lineEdit()->setAccessibleName(n.name);
        if (n.spin == 0) continue;
        if (auto* spin = Control<QWidget>(n.spin)) {
            spin->setAccessibleName(n.name + QStringLiteral(" up-down"));
            spin->setAccessibleDescription(QStringLiteral("The arrow keys in the %1 edit step it too.").arg(n.name));
        }
    }

    QWidget* previous = nullptr;
    const auto next = [&](QWidget* w) {
        if (previous) setTabOrder(previous, w);
        previous = w;
    };
    for (int id : kTabOrder) {
        if (id == kSettingsInTabOrder) {
            for (QWidget* w : settings) next(w);
        } else if (QWidget* w = Control<QWidget>(id)) {
            next(w);
        }
    }
    DescribeGraphs();
}

void CKorrivanDlg::DescribeGraphs()
{
    const std::string_view column = ColumnName(currentColumn);
    std::vector<std::string> compared;
    for (const EqPlotOverlay& o : ComparedColumns()) compared.push_back(o.name);
    if (auto* plot = Control<QWidget>(IDC_PLOT))
        plot->setAccessibleDescription(
            QString::fromStdString(EqPlotDescription(column, eqBandValues, selectedBand, compared)));
    if (auto* graph = Control<QWidget>(IDC_GRAPH)) {
        std::string text = MeasuredResponseDescription(measuredResponse);
        for (std::size_t i = 0; i < fitSeats.size(); ++i)
            text +=
                " " + SeatDescription(static_cast<int>(i) + 2, fitSeats[i].name.toStdString(), fitSeats[i].measured);
        graph->setAccessibleDescription(QString::fromStdString(text));
    }
}
