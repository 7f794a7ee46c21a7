#include "presets/presets_dlg.h"

#include "model/setup_rules.h"
#include "model/typed_level.h"
#include "model/value_tables.h"
#include "platform/accessibility.h"
#include "platform/controls.h"
#include "platform/data_exchange.h"
#include "platform/prompter.h"
#include "platform/slope_combo.h"
#include "platform/strings.h"
#include "platform/up_down.h"
#include "resources/presets_ids.h"
#include "resources/resource_ids.h"
#include "resources/string_table.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <cstdint>

namespace {

namespace ids = PresetsIds;

QString FromStd(std::string_view s) { return QString::fromUtf8(s.data(), int(s.size())); }

QString LowPassText(int value) { return QString::fromStdString(LowPassFrequencyText(value)); }

// The columns a field has in the grid: six, or the first alone for a
// device-wide value.
int ColumnsOf(SettingsField field) { return FieldInfoOf(field).scope == FieldScope::Device ? 1 : kColumnCount; }

// Fields whose cells are edits with an up-down.
bool Numeric(SettingsField field)
{
    const FieldEdit edit = FieldInfoOf(field).edit;
    return edit == FieldEdit::Integer || edit == FieldEdit::LowPass || edit == FieldEdit::Level;
}

class ExchangeGuard {
public:
    explicit ExchangeGuard(bool& guarded) : flag(guarded), was(guarded) { flag = true; }
    ~ExchangeGuard() { flag = was; }

private:
    bool& flag;
    bool was;
};

}  // namespace

CPresetsDlg::CPresetsDlg(QWidget* parent) : QDialog(parent)
{
    ownPrompter = std::make_unique<QtPrompter>();
    prompter = ownPrompter.get();
    const DialogTemplate& t = PresetsDialogTemplate();
    setWindowTitle(QString::fromUtf8(t.caption));
    setWindowIcon(AppIcon());
    setFixedSize(BuildControls(this, t, &controlTable));
    BindControls();
    ConnectControls();
}

CPresetsDlg::~CPresetsDlg()
{
    // Hiding the dialog as it goes ends the typing of the edit with the
    // focus, when the cells are gone already.
    for (QLineEdit* edit : findChildren<QLineEdit*>()) disconnect(edit, &QLineEdit::editingFinished, this, nullptr);
}

void CPresetsDlg::SetPrompter(Prompter* p)
{
    if (!p) return;
    prompter = p;
    ownPrompter.reset();
}

void CPresetsDlg::BindControls()
{
    for (const ids::GridFieldControls& row : ids::kGridFieldControls) {
        const std::size_t f = std::size_t(row.field);
        for (int c = 0; c < ColumnsOf(row.field); ++c) {
            if (Numeric(row.field)) spins[f][std::size_t(c)] = controlTable.Get<UpDown>(row.spins[c]);
            if (FieldInfoOf(row.field).edit == FieldEdit::Slope)
                slopeLists[f][std::size_t(c)] = controlTable.Get<QComboBox>(row.controls[c]);
        }
    }
    for (int c = 0; c < kColumnCount; ++c) {
        sliderVolume[c] = controlTable.Get<QSlider>(ids::kTrackbar[c]);
        signs[c] = controlTable.Get<QLabel>(ids::kSign[c]);
    }
    comboAutoOn = controlTable.Get<QComboBox>(ids::kAutoOn);
    // Text typed into the auto-on box's own field chooses nothing: no
    // completion, and neither Enter nor leaving the field picks the item
    // that the text names.
    comboAutoOn->setCompleter(nullptr);
    comboAutoOn->setDuplicatesEnabled(true);
    if (QLineEdit* field = comboAutoOn->lineEdit())
        disconnect(field, &QLineEdit::editingFinished, comboAutoOn, nullptr);

    auto* previous = controlTable.Get<QPushButton>(IDOK);
    previous->setDefault(true);
    // A push button that has the focus takes Enter itself, as a dialog's
    // buttons do: Enter on a focused Invert inverts; everywhere else Enter
    // acts as "Previous".
    for (int c = 0; c < kColumnCount; ++c) controlTable.Get<QPushButton>(ids::kInvert[c])->setAutoDefault(true);
}

void CPresetsDlg::ConnectControls()
{
    for (const ids::GridFieldControls& row : ids::kGridFieldControls) {
        const SettingsField field = row.field;
        for (int c = 0; c < ColumnsOf(field); ++c) {
            switch (FieldInfoOf(field).edit) {
            case FieldEdit::Integer:
            case FieldEdit::LowPass:
            case FieldEdit::Level:
                connect(controlTable.Get<QLineEdit>(row.controls[c]), &QLineEdit::textChanged, this,
                        [this, field, c] { OnEditChanged(field, c); });
                // Enter (before "Previous" takes it) or the focus leaving.
                connect(controlTable.Get<QLineEdit>(row.controls[c]), &QLineEdit::editingFinished, this,
                        [this, field, c] { OnTypingEnded(field, c); });
                connect(Spin(field, c), &UpDown::Scrolled, this,
                        [this, field, c](int code) { OnSpin(field, c, code); });
                break;
            case FieldEdit::Slope:
                connect(slopeLists[std::size_t(field)][std::size_t(c)], &QComboBox::activated, this,
                        [this, field, c](int item) { OnSlopeChosen(field, c, item); });
                break;
            case FieldEdit::Invert:
                connect(controlTable.Get<QPushButton>(row.controls[c]), &QPushButton::clicked, this,
                        [this, c] { OnInvert(c); });
                break;
            case FieldEdit::None:
            case FieldEdit::AutoOn:
            case FieldEdit::EqBand: break;  // the auto-on list, below
            }
        }
    }
    for (int c = 0; c < kColumnCount; ++c) {
        connect(sliderVolume[c], &QSlider::valueChanged, this, [this, c] {
            if (!exchanging) OnTrackbar(c);
        });
    }
    connect(comboAutoOn, &QComboBox::activated, this, [this](int item) { OnAutoOnChosen(item); });

    connect(controlTable.Get<QPushButton>(IDOK), &QPushButton::clicked, this, &CPresetsDlg::accept);
    connect(controlTable.Get<QPushButton>(IDCANCEL), &QPushButton::clicked, this, &CPresetsDlg::reject);
}

void CPresetsDlg::showEvent(QShowEvent* event)
{
    if (!initialised) {
        initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CPresetsDlg::OnInitDialog()
{
    if (!settings) {
        ApplyDefaults(ownSettings);
        settings = &ownSettings;
    }
    const DeviceSettings& s = *settings;
    for (const ids::GridFieldControls& row : ids::kGridFieldControls) {
        const FieldInfo& info = FieldInfoOf(row.field);
        for (int c = 0; c < ColumnsOf(row.field); ++c) {
            const int value = int(ReadSettingsField(s, row.field, c));
            if (info.edit == FieldEdit::Slope)
                // The subsonic list offers fewer slopes than there are.
                FillSlopeCombo(slopeLists[std::size_t(row.field)][std::size_t(c)], value,
                               info.max < int(kSlopeTexts.size()));
            if (!Numeric(row.field)) continue;
            ShowInCell(row.field, c, value);
            Spin(row.field, c)->SetRange(SpinLower(info), SpinUpper(info));
            Spin(row.field, c)->SetPos(SpinPosition(info, value));
        }
    }
    for (int c = 0; c < kColumnCount; ++c) {
        const QSignalBlocker quiet(sliderVolume[c]);
        sliderVolume[c]->setRange(1, 99);
        sliderVolume[c]->setValue(s.volume[c]);
        sliderVolume[c]->setTickPosition(QSlider::TicksBelow);
        sliderVolume[c]->setTickInterval(10);
    }

    for (int i = 0; i < int(kAutoOnTexts.size()); ++i) comboAutoOn->addItem(LoadString(IDS_AUTO_ON_INACTIVE + i), i);
    FitFontToEntries(comboAutoOn);
    const int autoOn = s.autoOn;
    comboAutoOn->setCurrentIndex(autoOn >= 0 && autoOn < comboAutoOn->count() ? autoOn : -1);

    for (int c = 0; c < kColumnCount; ++c) ShowSign(c);

    auto caption = [this](int id, const QString& text) {
        QWidget* w = controlTable.Get<QWidget>(id);
        if (auto* label = qobject_cast<QLabel*>(w)) {
            label->setText(text);
            FitFontToBox(label);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w))
            button->setText(text);
    };
    for (int c = 0; c < kColumnCount; ++c) caption(ids::kHeading[c], LoadString(IDS_COLUMN_SETUP + c));
    // The rows' labels are the field table's.
    for (const ids::GridFieldControls& row : ids::kGridFieldControls)
        caption(row.label, FromStd(FieldInfoOf(row.field).label));
    caption(IDOK, LoadString(IDS_PREVIOUS));
    for (int c = 0; c < kColumnCount; ++c) caption(ids::kInvert[c], LoadString(IDS_INVERT));
    NameControls();

    UpdateData(false);
    controlTable.Get<QWidget>(IDOK)->setFocus(Qt::OtherFocusReason);
}

void CPresetsDlg::NameControls()
{
    // For assistive technology: each cell by its column's heading and its
    // row's label, as the eye reads the grid ("2 - Rock, Volume").
    const auto text = [this](int id) {
        auto* w = controlTable.Get<QWidget>(id);
        if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
        return QString();
    };
    const QString invert = text(ids::kInvert[0]) + QLatin1Char(' ') + text(ids::kLabelPolarity);
    for (const ids::GridFieldControls& row : ids::kGridFieldControls) {
        const FieldEdit edit = FieldInfoOf(row.field).edit;
        const bool device = ColumnsOf(row.field) == 1;
        for (int c = 0; c < ColumnsOf(row.field); ++c) {
            // Device-wide values have no column to name.
            const QString column = device ? QString() : text(ids::kHeading[c]) + QStringLiteral(", ");
            if (edit == FieldEdit::Invert) {
                controlTable.Get<QWidget>(row.controls[c])->setAccessibleName(column + invert);
                continue;
            }
            // Row labels may break over two lines; a name is one line.
            const QString name = column + text(row.label).simplified();
            controlTable.Get<QWidget>(row.controls[c])->setAccessibleName(name);
            if (row.spins[c] != 0)
                controlTable.Get<QWidget>(row.spins[c])->setAccessibleName(name + QStringLiteral(" up-down"));
        }
    }
    if (QLineEdit* field = comboAutoOn->lineEdit()) field->setAccessibleName(comboAutoOn->accessibleName());
    for (int c = 0; c < kColumnCount; ++c)
        controlTable.Get<QWidget>(ids::kTrackbar[c])
            ->setAccessibleName(text(ids::kHeading[c]) + QStringLiteral(", ") + text(ids::kLabelVolume).simplified());
}

bool CPresetsDlg::UpdateData(bool take)
{
    const ExchangeGuard guard(exchanging);
    DataExchange dx(this, controlTable, *prompter,
                    take ? DataExchange::kTakeFromControls : DataExchange::kPutIntoControls);
    // "80 Hz" reads as 80: what follows the number is ignored.
    dx.SetAllowTrailingText(true);
    DoDataExchange(dx);
    return dx.Ok();
}

void CPresetsDlg::DoDataExchange(DataExchange& dx)
{
    // Row by row, in the order of the grid's table: a refused text stops
    // the rest.
    for (const ids::GridFieldControls& row : ids::kGridFieldControls) {
        for (int c = 0; c < ColumnsOf(row.field); ++c) {
            Cell& cell = CellOf(row.field, c);
            switch (FieldInfoOf(row.field).edit) {
            case FieldEdit::Integer: dx.Int(row.controls[c], cell.number); break;
            case FieldEdit::LowPass: dx.Text(row.controls[c], cell.text); break;
            case FieldEdit::Level: dx.Float(row.controls[c], cell.level); break;
            case FieldEdit::None:
            case FieldEdit::Slope:
            case FieldEdit::Invert:
            case FieldEdit::AutoOn:
            case FieldEdit::EqBand: break;  // lists and buttons are no part of the exchange
            }
        }
    }
}

void CPresetsDlg::accept()
{
    // The record holds every change already; this pull only validates.
    if (UpdateData(true)) QDialog::accept();
}

void CPresetsDlg::ShowInCell(SettingsField field, int column, std::int64_t value)
{
    Cell& cell = CellOf(field, column);
    switch (FieldInfoOf(field).edit) {
    case FieldEdit::LowPass: cell.text = LowPassText(int(value)); break;
    case FieldEdit::Level: cell.level = static_cast<float>(int(value) / 10.0); break;
    case FieldEdit::None:
    case FieldEdit::Integer:
    case FieldEdit::Slope:
    case FieldEdit::Invert:
    case FieldEdit::AutoOn:
    case FieldEdit::EqBand: cell.number = int(value); break;
    }
}

void CPresetsDlg::ShowSign(int column)
{
    const int polarity = settings->polarity[column];
    signs[column]->setText(FromStd(PolarityText(polarity)));
    // The column's Invert button says it too, as the sign is no control.
    controlTable.Get<QWidget>(ids::kInvert[column])->setAccessibleDescription(InvertDescription(polarity));
}

// A. Spin step or gesture end.
void CPresetsDlg::OnSpin(SettingsField field, int column, int code)
{
    if (exchanging || !initialised) return;
    UpdateData(false);
    const int p = static_cast<std::int16_t>(Spin(field, column)->GetPos());
    const bool setupVolume = field == SettingsField::Volume && column == 0;
    if (setupVolume && code == UpDown::SB_THUMBPOSITION && volumeGestureBase == -1)
        volumeGestureBase = settings->volume[0];
    ApplySpinPosition(field, column, p);
    if (column == 0 && FieldInfoOf(field).scope != FieldScope::Device && code == UpDown::SB_ENDSCROLL) {
        if (setupVolume) {
            // The presets follow the gesture's net change, only now that it
            // is over; an end with no noted start shifts nothing.
            if (volumeGestureBase != -1) ShiftPresetVolumes(int(settings->volume[0]) - volumeGestureBase);
            volumeGestureBase = -1;
        } else {
            CopySetupToPresets(field);
        }
    }
    UpdateData(false);
}

void CPresetsDlg::ApplySpinPosition(SettingsField field, int c, int p)
{
    const int value = SpinValue(FieldInfoOf(field), p);
    WriteSettingsField(*settings, field, c, 0, value);
    ShowInCell(field, c, value);
    // The edit shows the spin's value, which the record holds.
    if (typedBeyondWord == ids::GridControls(field)->controls[c]) typedBeyondWord = 0;
}

void CPresetsDlg::CopySetupToPresets(SettingsField field)
{
    // Volume has a rule of its own; the Setup column's contour and
    // theater/music cells are never shown and lead nothing.
    const FieldInfo& info = FieldInfoOf(field);
    if (!info.setupLeads) return;
    DeviceSettings& s = *settings;
    ::CopySetupToPresets(s, field);
    // A Setup text still being typed beyond its word is not what the presets
    // hold: they show what was stored.
    const bool setupAsTyped = typedBeyondWord == ids::GridControls(field)->controls[0];
    for (int c = 1; c < kColumnCount; ++c) {
        const int value = int(ReadSettingsField(s, field, c));
        if (setupAsTyped)
            ShowInCell(field, c, value);
        else
            CellOf(field, c) = CellOf(field, 0);
        Spin(field, c)->SetPos(SpinPosition(info, value));
    }
}

void CPresetsDlg::ShiftPresetVolumes(int shift)
{
    ::ShiftPresetVolumes(*settings, shift);
    for (int c = 1; c < kColumnCount; ++c) {
        CellOf(SettingsField::Volume, c).number = settings->volume[c];
        Spin(SettingsField::Volume, c)->SetPos(settings->volume[c]);
    }
}

// B. Text changed by the user.
void CPresetsDlg::OnEditChanged(SettingsField field, int column)
{
    if (exchanging || !initialised) return;
    const FieldInfo& info = FieldInfoOf(field);
    const ids::GridFieldControls& row = *ids::GridControls(field);
    // A sign or a point typed first is a negative level on its way: it waits
    // for its digits, and a pull says what is wrong with it if it is left so.
    if (info.edit == FieldEdit::Level &&
        NumberUnderWay(controlTable.Get<QLineEdit>(row.controls[column])->text(), true))
        return;
    // A refused edit has had its message; the rule goes on with the cells
    // as they now are, so a later edit's change gives way to its old value.
    UpdateData(true);
    Cell& setupVolume = CellOf(SettingsField::Volume, 0);
    if (field == SettingsField::Volume && column == 0 && static_cast<std::uint32_t>(setupVolume.number) > 99) {
        // The Setup volume refuses what the unit cannot take; the typed text
        // gives way to the value the record holds.
        setupVolume.number = settings->volume[0];
        UpdateData(false);
        return;
    }
    ApplyCell(field, column);
    if (column == 0 && info.setupLeads) {
        CopySetupToPresets(field);
        UpdateData(false);
    }
}

void CPresetsDlg::ApplyCell(SettingsField field, int c)
{
    DeviceSettings& s = *settings;
    const FieldInfo& info = FieldInfoOf(field);
    const Cell& cell = CellOf(field, c);
    // A typed number its word cannot hold keeps its low 16 bits. The cell
    // keeps what the edit shows ("--", "120 Hz" as typed), and the edit
    // shows what was stored once the typing ends.
    bool exact = true;
    if (info.edit == FieldEdit::Level) {
        const TypedLevelWord typed = TypedLevelToWord(cell.level);
        WriteSettingsField(s, field, c, 0, typed.word);
        exact = typed.exact;
        Spin(field, c)->SetPos(exact ? int(TypedContourLevelSpinPosition(cell.level)) : SpinPosition(info, typed.word));
    } else {
        const std::int64_t typed =
            info.edit == FieldEdit::LowPass ? ParseLowPassFrequencyText(cell.text.toStdString()) : cell.number;
        WriteSettingsField(s, field, c, 0, typed);
        const std::int64_t stored = ReadSettingsField(s, field, c);
        exact = stored == typed;
        Spin(field, c)->SetPos(SpinPosition(info, int(stored)));
    }
    const int id = ids::GridControls(field)->controls[c];
    if (!exact)
        typedBeyondWord = id;
    else if (typedBeyondWord == id)
        typedBeyondWord = 0;
}

void CPresetsDlg::OnTypingEnded(SettingsField field, int column)
{
    const int id = ids::GridControls(field)->controls[column];
    if (!initialised || typedBeyondWord != id) return;
    typedBeyondWord = 0;
    // Typed on into text that is not a number: that has had its message,
    // and the text stays as it is.
    const QString text = controlTable.Get<QLineEdit>(id)->text();
    int whole = 0;
    float real = 0;
    const FieldEdit edit = FieldInfoOf(field).edit;
    if (edit == FieldEdit::Integer && !ParseIntText(text, whole, true)) return;
    if (edit == FieldEdit::Level && !ParseFloatText(text, real, true)) return;
    // What the record holds now, which a spin may have changed since.
    ShowInCell(field, column, ReadSettingsField(*settings, field, column));
    PushCell(field, column);
}

void CPresetsDlg::PushCell(SettingsField field, int column)
{
    const ExchangeGuard guard(exchanging);
    DataExchange dx(this, controlTable, *prompter, DataExchange::kPutIntoControls);
    dx.SetOnly(ids::GridControls(field)->controls[column]);
    DoDataExchange(dx);
}

// C. A slope chosen from a list.
void CPresetsDlg::OnSlopeChosen(SettingsField field, int column, int item)
{
    if (exchanging || !initialised) return;
    UpdateData(true);
    const Columns<QComboBox*>& boxes = slopeLists[std::size_t(field)];
    WriteSettingsField(*settings, field, column, 0, SlopeCodeFromComboItem(boxes[column]->itemData(item).toInt()));
    if (column != 0) return;
    ::CopySetupToPresets(*settings, field);
    for (int c = 1; c < kColumnCount; ++c) SelectSlope(boxes[c], int(ReadSettingsField(*settings, field, c)));
    UpdateData(false);
}

// D. Auto-on chosen: the item data is the value itself.
void CPresetsDlg::OnAutoOnChosen(int item)
{
    if (exchanging || !initialised) return;
    UpdateData(true);
    StoreWord(settings->autoOn, comboAutoOn->itemData(item).toInt());
}

// E. Invert: no pull, no push.
void CPresetsDlg::OnInvert(int column)
{
    if (!initialised) return;
    InvertPolarity(*settings, column);
    if (column == 0) {
        for (int c = 0; c < kColumnCount; ++c) ShowSign(c);
    } else {
        ShowSign(column);
    }
}

// F. A (never shown) volume trackbar moved: the record alone follows it.
void CPresetsDlg::OnTrackbar(int column)
{
    if (!initialised) return;
    UpdateData(false);
    StoreWord(settings->volume[column], sliderVolume[column]->value());
    UpdateData(false);
}
