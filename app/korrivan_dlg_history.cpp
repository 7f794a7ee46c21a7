// Undo and redo of the person's edits: the Edit menu and its keys, the steps
// the edits make, and the window shown again as it was after each step.
#include "app/korrivan_dlg.h"

#include "platform/controls.h"
#include "platform/data_exchange.h"
#include "platform/file_names.h"
#include "platform/strings.h"
#include "resources/dialog_template.h"
#include "resources/resource_ids.h"
#include "resources/string_table.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>

#include <algorithm>

namespace {

bool IsUndoRedoKey(const QKeyEvent* key)
{
    return key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
           key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Y) ||
           key->keyCombination() == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z);
}

// An edit keeps an undo of its own text, which would take the keys before
// the window's Edit menu sees them; here the window's undo is the one.
class UndoKeysToWindow : public QObject {
public:
    explicit UndoKeysToWindow(QObject* parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride && IsUndoRedoKey(static_cast<QKeyEvent*>(event))) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// A menu text shows '&' as a mnemonic; a file's name may hold one.
QString MenuText(const QString& text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

void CKorrivanDlg::BuildEditMenu()
{
    // After "File", as every program has it.
    const QList<QAction*> menus = menuBar->actions();
    BuildMenuBar(menuBar, EditMenuTemplate(), menus.size() > 1 ? menus[1] : nullptr, &controlTable);
    QAction* undo = controlTable.Action(ID_EDIT_UNDO);
    QAction* redo = controlTable.Action(ID_EDIT_REDO);
    undo->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Z));
    redo->setShortcuts({QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Z),
                        QKeySequence(Qt::ControlModifier | Qt::Key_Y)});
    // The keys work wherever the focus is in the window, the menu closed.
    for (QAction* action : {undo, redo}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
    connect(undo, &QAction::triggered, this, [this] { OnUndo(); });
    connect(redo, &QAction::triggered, this, [this] { OnRedo(); });

    auto* keys = new UndoKeysToWindow(this);
    for (QLineEdit* edit : client->findChildren<QLineEdit*>()) edit->installEventFilter(keys);
    // A typing ends when the focus moves on: the next one is a step of its own.
    focusWatch = connect(qApp, &QApplication::focusChanged, this, [this] { history.CloseMerge(); });
    RefreshEditCommands();
}

QString CKorrivanDlg::EditName(int id) const
{
    const QString band = QString::number(selectedBand + 1);
    for (const FieldControls& row : kMainFieldControls) {
        if (id != row.control && id != row.spin) continue;
        // A button is named by what it does.
        if (FieldInfoOf(row.field).edit == FieldEdit::Invert) return LoadString(IDS_INVERT);
        const std::string_view label = FieldInfoOf(row.field).label;
        return QString::fromUtf8(label.data(), qsizetype(label.size()));
    }
    switch (id) {
    case IDC_VOLUME_SLIDER: return EditName(IDC_VOLUME);
    case IDC_EQ_FREQ:
    case IDC_EQ_FREQ_SPIN: return QStringLiteral("EQ Band %1 Frequency").arg(band);
    case IDC_EQ_Q:
    case IDC_EQ_Q_SPIN: return QStringLiteral("EQ Band %1 Q").arg(band);
    case IDC_EQ_LEVEL:
    case IDC_EQ_LEVEL_SPIN: return QStringLiteral("EQ Band %1 Level").arg(band);
    case IDC_EQ_RESET: return QStringLiteral("EQ Reset");
    case IDC_NEXT: return QStringLiteral("Presets");
    default: return QString();
    }
}

void CKorrivanDlg::AsEdit(const QString& what, const std::function<void()>& edit, const QString& mergeKey)
{
    const EditStart start = BeginEdit();
    edit();
    // A gesture joins its step only in the column and band it began in.
    const QString key =
        mergeKey.isEmpty() ? mergeKey : mergeKey + QStringLiteral(" in %1.%2").arg(currentColumn).arg(start.band);
    RecordEdit(what, start, key);
}

void CKorrivanDlg::RecordEdit(const QString& what, const EditStart& start, const QString& mergeKey)
{
    EditStep step;
    step.what = what.toStdString();
    step.bandBefore = start.band;
    step.changes = DiffSettings(start.record, worker.settings.Get());
    const std::string file = hasFile ? FileNameToBytes(filePath).toStdString() : std::string();
    step.fileBefore = file;
    step.fileAfter = file;
    RecordStep(std::move(step), mergeKey);
}

void CKorrivanDlg::RecordStep(EditStep step, const QString& mergeKey)
{
    step.column = currentColumn;
    step.bandAfter = selectedBand;
    history.Record(std::move(step), mergeKey.toStdString());
    RefreshEditCommands();
}

bool CKorrivanDlg::CanTakeHistoryStep() const
{
    // In Self and Auto EQ runs the unit holds the settings and sends them
    // back every half-cycle; a closing window takes nothing more.
    return !EqHeldByDevice() && !Closing();
}

void CKorrivanDlg::RefreshEditCommands()
{
    QAction* undo = controlTable.Action(ID_EDIT_UNDO);
    QAction* redo = controlTable.Action(ID_EDIT_REDO);
    if (!undo || !redo) return;
    const EditStep* next = history.NextUndo();
    // The underlined letter stays that of the template's "&Undo".
    undo->setText(next ? QStringLiteral("&Undo ") + MenuText(QString::fromStdString(next->what))
                       : QStringLiteral("&Undo"));
    undo->setEnabled(next && CanTakeHistoryStep());
    const EditStep* again = history.NextRedo();
    redo->setText(again ? QStringLiteral("&Redo ") + MenuText(QString::fromStdString(again->what))
                        : QStringLiteral("&Redo"));
    redo->setEnabled(again && CanTakeHistoryStep());
}

void CKorrivanDlg::OnUndo() { TakeHistoryStep(false); }

void CKorrivanDlg::OnRedo() { TakeHistoryStep(true); }

void CKorrivanDlg::TakeHistoryStep(bool forward)
{
    if (!CanTakeHistoryStep()) return;
    const EditStep* taken = nullptr;
    worker.settings.Update([&](DeviceSettings& s) {
        taken = forward ? history.Redo(s, measuredResponse) : history.Undo(s, measuredResponse);
    });
    if (!taken) return;
    const EditStep step = *taken;

    // A load undone or redone: the file the values belong to goes with them,
    // so that Save writes where they came from.
    if (step.fileBefore != step.fileAfter) {
        const std::string& file = forward ? step.fileAfter : step.fileBefore;
        if (file.empty()) {
            hasFile = false;
            filePath.clear();
            fileTitle.clear();
            if (connected)
                setWindowTitle(QString::fromUtf8(Texts::kTitleUntitled) + QString::fromUtf8(Texts::kTitleSeparator) +
                               QString::fromUtf8(Texts::kTitleConnected));
            else
                SetTitleDisconnected();
        } else {
            KeepFile(FileNameFromBytes(QByteArray::fromStdString(file)));
            ShowFileTitle();
        }
    }

    // The window as it was when the change was made: its column, its band.
    const bool otherColumn = step.column != currentColumn;
    currentColumn = step.column;
    Control<QComboBox>(IDC_PRESET)->setCurrentIndex(currentColumn);
    ShowCurrentColumn();
    DesignAllBands();
    selectedBand = std::clamp(forward ? step.bandAfter : step.bandBefore, 0, kEqBandCount - 1);
    Control<QComboBox>(IDC_EQ_NUMBER)->setCurrentIndex(selectedBand);
    RefreshBandControls();
    UpdateData(false);
    RepaintGraphs();
    if (otherColumn) TellUnitColumn();

    // The unit plays the shown column's volume: whatever step changed it
    // (a typing, a file opened, the presets dialog), it goes at once, as the
    // edit itself sends it.
    const bool volumeChanged = std::any_of(step.changes.begin(), step.changes.end(), [&](const FieldChange& c) {
        return c.place.field == SettingsField::Volume && c.place.column == currentColumn;
    });
    if (volumeChanged) SendVolume();
    RefreshEditCommands();
}
