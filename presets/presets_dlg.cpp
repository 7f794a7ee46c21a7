#include "presets/presets_dlg.h"

#include "model/setup_rules.h"
#include "model/typed_level.h"
#include "model/value_tables.h"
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

class ExchangeGuard {
public:
    explicit ExchangeGuard(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    ~ExchangeGuard() { flag_ = was_; }

private:
    bool& flag_;
    bool was_;
};

}  // namespace

CPresetsDlg::CPresetsDlg(QWidget* parent) : QDialog(parent)
{
    ownPrompter = std::make_unique<QtPrompter>();
    prompter = ownPrompter.get();
    const DialogTemplate& t = PresetsDialogTemplate();
    setWindowTitle(QString::fromUtf8(t.caption));
    setWindowIcon(AppIcon());
    setFixedSize(BuildControls(this, t));
    BindControls();
    ConnectControls();
}

CPresetsDlg::~CPresetsDlg() = default;

void CPresetsDlg::SetPrompter(Prompter* p)
{
    if (!p) return;
    prompter = p;
    ownPrompter.reset();
}

void CPresetsDlg::BindControls()
{
    auto spins = [this](Columns<UpDown*>& wrappers, const ids::Row& row) {
        for (int c = 0; c < kColumnCount; ++c) wrappers[c] = FindControl<UpDown>(this, row[c]);
    };
    spins(spinVolume, ids::kVolumeSpin);
    spins(spinLpFreq, ids::kLowPassSpin);
    spins(spinSubsonicFreq, ids::kSubsonicSpin);
    spins(spinPhase, ids::kPhaseSpin);
    spins(spinContourFreq, ids::kContourFreqSpin);
    spins(spinContourLevel, ids::kContourLevelSpin);
    spins(spinTheaterMusic, ids::kTheaterMusicSpin);
    spinNightMode = FindControl<UpDown>(this, ids::kNightModeSpin);
    for (int c = 0; c < kColumnCount; ++c) {
        sliderVolume[c] = FindControl<QSlider>(this, ids::kTrackbar[c]);
        comboLpSlope[c] = FindControl<QComboBox>(this, ids::kLowPassSlope[c]);
        comboSubsonicSlope[c] = FindControl<QComboBox>(this, ids::kSubsonicSlope[c]);
        signs[c] = FindControl<QLabel>(this, ids::kSign[c]);
    }
    comboAutoOn = FindControl<QComboBox>(this, ids::kAutoOn);
    // Text typed into the auto-on box's own field chooses nothing: no
    // completion, and neither Enter nor leaving the field picks the item
    // that the text names.
    comboAutoOn->setCompleter(nullptr);
    comboAutoOn->setDuplicatesEnabled(true);
    if (QLineEdit* field = comboAutoOn->lineEdit())
        disconnect(field, &QLineEdit::editingFinished, comboAutoOn, nullptr);

    auto* previous = FindControl<QPushButton>(this, IDOK);
    previous->setDefault(true);
    // A push button that has the focus takes Enter itself, as a dialog's
    // buttons do: Enter on a focused Invert inverts; everywhere else Enter
    // acts as "Previous".
    for (int c = 0; c < kColumnCount; ++c) FindControl<QPushButton>(this, ids::kInvert[c])->setAutoDefault(true);
}

void CPresetsDlg::ConnectControls()
{
    struct NumericRow {
        Row row;
        const ids::Row& edits;
        const ids::Row& spins;
    };
    const NumericRow rows[] = {
        {Row::Volume, ids::kVolume, ids::kVolumeSpin},
        {Row::LowPass, ids::kLowPass, ids::kLowPassSpin},
        {Row::Subsonic, ids::kSubsonic, ids::kSubsonicSpin},
        {Row::Phase, ids::kPhase, ids::kPhaseSpin},
        {Row::ContourFreq, ids::kContourFreq, ids::kContourFreqSpin},
        {Row::ContourLevel, ids::kContourLevel, ids::kContourLevelSpin},
        {Row::TheaterMusic, ids::kTheaterMusic, ids::kTheaterMusicSpin},
    };
    for (const NumericRow& r : rows) {
        for (int c = 0; c < kColumnCount; ++c) {
            const Row row = r.row;
            connect(FindControl<QLineEdit>(this, r.edits[c]), &QLineEdit::textChanged, this,
                    [this, row, c] { OnEditChanged(row, c); });
            connect(FindControl<UpDown>(this, r.spins[c]), &UpDown::Scrolled, this,
                    [this, row, c](int code) { OnSpin(row, c, code); });
        }
    }
    connect(FindControl<QLineEdit>(this, ids::kNightMode), &QLineEdit::textChanged, this,
            [this] { OnEditChanged(Row::NightMode, 0); });
    connect(spinNightMode, &UpDown::Scrolled, this, [this](int code) { OnSpin(Row::NightMode, 0, code); });

    for (int c = 0; c < kColumnCount; ++c) {
        connect(comboLpSlope[c], &QComboBox::activated, this, [this, c](int item) { OnSlopeChosen(false, c, item); });
        connect(comboSubsonicSlope[c], &QComboBox::activated, this,
                [this, c](int item) { OnSlopeChosen(true, c, item); });
        connect(FindControl<QPushButton>(this, ids::kInvert[c]), &QPushButton::clicked, this,
                [this, c] { OnInvert(c); });
        connect(sliderVolume[c], &QSlider::valueChanged, this, [this, c] {
            if (!exchanging) OnTrackbar(c);
        });
    }
    connect(comboAutoOn, &QComboBox::activated, this, [this](int item) { OnAutoOnChosen(item); });

    connect(FindControl<QPushButton>(this, IDOK), &QPushButton::clicked, this, &CPresetsDlg::accept);
    connect(FindControl<QPushButton>(this, IDCANCEL), &QPushButton::clicked, this, &CPresetsDlg::reject);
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
    for (int c = 0; c < kColumnCount; ++c) {
        volumeCells[c] = s.volume[c];
        lpFreqTextCells[c] = LowPassText(s.lowPassFrequency[c]);
        subsonicFreqCells[c] = s.subsonicFrequency[c];
        phaseCells[c] = s.phase[c];
        contourFreqCells[c] = s.contourFrequency[c];
        contourLevelCells[c] = static_cast<float>(s.contourLevel[c] / 10.0);
        theaterMusicCells[c] = s.theaterMusic[c];

        spinVolume[c]->SetRange(0, 99);
        spinLpFreq[c]->SetRange(40, 200);
        spinSubsonicFreq[c]->SetRange(15, 35);
        spinPhase[c]->SetRange(0, 12);
        spinContourFreq[c]->SetRange(15, 200);
        spinContourLevel[c]->SetRange(0, 95);
        spinTheaterMusic[c]->SetRange(1, 8);

        spinVolume[c]->SetPos(s.volume[c]);
        spinLpFreq[c]->SetPos(s.lowPassFrequency[c]);
        spinSubsonicFreq[c]->SetPos(s.subsonicFrequency[c]);
        spinPhase[c]->SetPos(PhaseSpinPosition(s.phase[c]));
        spinContourFreq[c]->SetPos(s.contourFrequency[c]);
        spinContourLevel[c]->SetPos(ContourLevelSpinPosition(s.contourLevel[c]));
        spinTheaterMusic[c]->SetPos(s.theaterMusic[c]);

        const QSignalBlocker quiet(sliderVolume[c]);
        sliderVolume[c]->setRange(1, 99);
        sliderVolume[c]->setValue(s.volume[c]);
        sliderVolume[c]->setTickPosition(QSlider::TicksBelow);
        sliderVolume[c]->setTickInterval(10);
    }
    nightModeCell = s.nightMode;
    spinNightMode->SetRange(10, 100);
    spinNightMode->SetPos(s.nightMode);

    for (int c = 0; c < kColumnCount; ++c) {
        FillSlopeCombo(comboLpSlope[c], s.lowPassSlope[c], false);
        FillSlopeCombo(comboSubsonicSlope[c], s.subsonicSlope[c], true);
    }

    for (int i = 0; i < int(kAutoOnTexts.size()); ++i) comboAutoOn->addItem(LoadString(IDS_AUTO_ON_INACTIVE + i), i);
    FitFontToEntries(comboAutoOn);
    const int autoOn = s.autoOn;
    comboAutoOn->setCurrentIndex(autoOn >= 0 && autoOn < comboAutoOn->count() ? autoOn : -1);

    for (int c = 0; c < kColumnCount; ++c) ShowSign(c);

    auto caption = [this](int id, int string) {
        QWidget* w = FindControl<QWidget>(this, id);
        if (auto* label = qobject_cast<QLabel*>(w)) {
            label->setText(LoadString(string));
            FitFontToBox(label);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w))
            button->setText(LoadString(string));
    };
    for (int c = 0; c < kColumnCount; ++c) caption(ids::kHeading[c], IDS_COLUMN_SETUP + c);
    const struct {
        int control, string;
    } labels[] = {{ids::kLabelVolume, IDS_LABEL_VOLUME},
                  {ids::kLabelLowPass, IDS_LABEL_LOWPASS_FREQ},
                  {ids::kLabelLowPassSlope, IDS_LABEL_LOWPASS_SLOPE},
                  {ids::kLabelSubsonic, IDS_LABEL_SUBSONIC_FREQ},
                  {ids::kLabelSubsonicSlope, IDS_LABEL_SUBSONIC_SLOPE},
                  {ids::kLabelPhase, IDS_LABEL_PHASE},
                  {ids::kLabelPolarity, IDS_LABEL_POLARITY},
                  {ids::kLabelContourFreq, IDS_LABEL_CONTOUR_FREQ},
                  {ids::kLabelContourLevel, IDS_LABEL_CONTOUR_LEVEL},
                  {ids::kLabelTheaterMusic, IDS_LABEL_THEATER_MUSIC},
                  {ids::kLabelAutoOn, IDS_LABEL_AUTO_ON},
                  {ids::kLabelNightMode, IDS_LABEL_NIGHT_MODE},
                  {IDOK, IDS_PREVIOUS}};
    for (auto l : labels) caption(l.control, l.string);
    for (int c = 0; c < kColumnCount; ++c) caption(ids::kInvert[c], IDS_INVERT);
    NameControls();

    UpdateData(false);
    FindControl<QWidget>(this, IDOK)->setFocus(Qt::OtherFocusReason);
}

void CPresetsDlg::NameControls()
{
    // For assistive technology: each cell by its column's heading and its
    // row's label, as the eye reads the grid ("2 - Rock, Volume").
    const auto text = [this](int id) {
        auto* w = FindControl<QWidget>(this, id);
        if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
        return QString();
    };
    const struct {
        const ids::Row& controls;
        const ids::Row* spins;
        int label;
    } rows[] = {
        {ids::kVolume, &ids::kVolumeSpin, ids::kLabelVolume},
        {ids::kLowPass, &ids::kLowPassSpin, ids::kLabelLowPass},
        {ids::kLowPassSlope, nullptr, ids::kLabelLowPassSlope},
        {ids::kSubsonic, &ids::kSubsonicSpin, ids::kLabelSubsonic},
        {ids::kSubsonicSlope, nullptr, ids::kLabelSubsonicSlope},
        {ids::kPhase, &ids::kPhaseSpin, ids::kLabelPhase},
        {ids::kContourFreq, &ids::kContourFreqSpin, ids::kLabelContourFreq},
        {ids::kContourLevel, &ids::kContourLevelSpin, ids::kLabelContourLevel},
        {ids::kTheaterMusic, &ids::kTheaterMusicSpin, ids::kLabelTheaterMusic},
        {ids::kTrackbar, nullptr, ids::kLabelVolume},
    };
    const QString invert = text(ids::kInvert[0]) + QLatin1Char(' ') + text(ids::kLabelPolarity);
    for (int c = 0; c < kColumnCount; ++c) {
        const QString column = text(ids::kHeading[c]) + QStringLiteral(", ");
        for (const auto& row : rows) {
            // Row labels may break over two lines; a name is one line.
            const QString name = column + text(row.label).simplified();
            FindControl<QWidget>(this, row.controls[c])->setAccessibleName(name);
            if (row.spins)
                FindControl<QWidget>(this, (*row.spins)[c])->setAccessibleName(name + QStringLiteral(" up-down"));
        }
        FindControl<QWidget>(this, ids::kInvert[c])->setAccessibleName(column + invert);
    }
    comboAutoOn->setAccessibleName(text(ids::kLabelAutoOn));
    if (QLineEdit* field = comboAutoOn->lineEdit()) field->setAccessibleName(text(ids::kLabelAutoOn));
    FindControl<QWidget>(this, ids::kNightMode)->setAccessibleName(text(ids::kLabelNightMode));
    spinNightMode->setAccessibleName(text(ids::kLabelNightMode) + QStringLiteral(" up-down"));
}

bool CPresetsDlg::UpdateData(bool take)
{
    const ExchangeGuard guard(exchanging);
    DataExchange dx(this, *prompter, take ? DataExchange::kTakeFromControls : DataExchange::kPutIntoControls);
    // "80 Hz" reads as 80: what follows the number is ignored.
    dx.SetAllowTrailingText(true);
    DoDataExchange(dx);
    return dx.Ok();
}

void CPresetsDlg::DoDataExchange(DataExchange& dx)
{
    for (int c = 0; c < kColumnCount; ++c) dx.Int(ids::kVolume[c], volumeCells[c]);
    for (int c = 0; c < kColumnCount; ++c) dx.Text(ids::kLowPass[c], lpFreqTextCells[c]);
    for (int c = 0; c < kColumnCount; ++c) dx.Int(ids::kSubsonic[c], subsonicFreqCells[c]);
    for (int c = 0; c < kColumnCount; ++c) dx.Int(ids::kPhase[c], phaseCells[c]);
    for (int c = 0; c < kColumnCount; ++c) dx.Int(ids::kContourFreq[c], contourFreqCells[c]);
    for (int c = 0; c < kColumnCount; ++c) dx.Float(ids::kContourLevel[c], contourLevelCells[c]);
    for (int c = 0; c < kColumnCount; ++c) dx.Int(ids::kTheaterMusic[c], theaterMusicCells[c]);
    dx.Int(ids::kNightMode, nightModeCell);
}

void CPresetsDlg::accept()
{
    // The record holds every change already; this pull only validates.
    if (UpdateData(true)) QDialog::accept();
}

UpDown* CPresetsDlg::Spin(Row row, int column) const
{
    switch (row) {
    case Row::Volume: return spinVolume[column];
    case Row::LowPass: return spinLpFreq[column];
    case Row::Subsonic: return spinSubsonicFreq[column];
    case Row::Phase: return spinPhase[column];
    case Row::ContourFreq: return spinContourFreq[column];
    case Row::ContourLevel: return spinContourLevel[column];
    case Row::TheaterMusic: return spinTheaterMusic[column];
    case Row::NightMode: return spinNightMode;
    }
    return nullptr;
}

void CPresetsDlg::ShowSign(int column) { signs[column]->setText(FromStd(PolarityText(settings->polarity[column]))); }

// A. Spin step or gesture end.
void CPresetsDlg::OnSpin(Row row, int column, int code)
{
    if (exchanging || !initialised) return;
    UpdateData(false);
    const int p = static_cast<std::int16_t>(Spin(row, column)->GetPos());
    const bool setupVolume = row == Row::Volume && column == 0;
    if (setupVolume && code == UpDown::SB_THUMBPOSITION && volumeGestureBase == -1)
        volumeGestureBase = settings->volume[0];
    ApplySpinPosition(row, column, p);
    if (column == 0 && row != Row::NightMode && code == UpDown::SB_ENDSCROLL) {
        if (setupVolume) {
            // The presets follow the gesture's net change, only now that it
            // is over; an end with no noted start shifts nothing.
            if (volumeGestureBase != -1) ShiftPresetVolumes(int(settings->volume[0]) - volumeGestureBase);
            volumeGestureBase = -1;
        } else {
            CopySetupToPresets(row);
        }
    }
    UpdateData(false);
}

void CPresetsDlg::ApplySpinPosition(Row row, int c, int p)
{
    DeviceSettings& s = *settings;
    switch (row) {
    case Row::Volume:
        StoreWord(s.volume[c], p);
        volumeCells[c] = p;
        break;
    case Row::LowPass:
        StoreWord(s.lowPassFrequency[c], p);
        lpFreqTextCells[c] = LowPassText(p);
        break;
    case Row::Subsonic:
        StoreWord(s.subsonicFrequency[c], p);
        subsonicFreqCells[c] = p;
        break;
    case Row::Phase:
        StoreWord(s.phase[c], PhaseFromSpinPosition(p));
        phaseCells[c] = PhaseFromSpinPosition(p);
        break;
    case Row::ContourFreq:
        StoreWord(s.contourFrequency[c], p);
        contourFreqCells[c] = p;
        break;
    case Row::ContourLevel:
        StoreWord(s.contourLevel[c], ContourLevelFromSpinPosition(p));
        contourLevelCells[c] = static_cast<float>(ContourLevelFromSpinPosition(p) / 10.0);
        break;
    case Row::TheaterMusic:
        StoreWord(s.theaterMusic[c], p);
        theaterMusicCells[c] = p;
        break;
    case Row::NightMode:
        StoreWord(s.nightMode, p);
        nightModeCell = p;
        break;
    }
}

void CPresetsDlg::CopySetupToPresets(Row row)
{
    DeviceSettings& s = *settings;
    switch (row) {
    case Row::LowPass:
        ::CopySetupToPresets(s, SettingsField::LowPassFrequency);
        for (int c = 1; c < kColumnCount; ++c) {
            lpFreqTextCells[c] = lpFreqTextCells[0];
            spinLpFreq[c]->SetPos(s.lowPassFrequency[c]);
        }
        break;
    case Row::Subsonic:
        ::CopySetupToPresets(s, SettingsField::SubsonicFrequency);
        for (int c = 1; c < kColumnCount; ++c) {
            subsonicFreqCells[c] = subsonicFreqCells[0];
            spinSubsonicFreq[c]->SetPos(s.subsonicFrequency[c]);
        }
        break;
    case Row::Phase:
        ::CopySetupToPresets(s, SettingsField::Phase);
        for (int c = 1; c < kColumnCount; ++c) {
            phaseCells[c] = phaseCells[0];
            spinPhase[c]->SetPos(PhaseSpinPosition(s.phase[c]));
        }
        break;
    default:
        // Volume has a rule of its own; the Setup column's contour and
        // theater/music cells are never shown and lead nothing.
        break;
    }
}

void CPresetsDlg::ShiftPresetVolumes(int shift)
{
    ::ShiftPresetVolumes(*settings, shift);
    for (int c = 1; c < kColumnCount; ++c) {
        volumeCells[c] = settings->volume[c];
        spinVolume[c]->SetPos(settings->volume[c]);
    }
}

// B. Text changed by the user.
void CPresetsDlg::OnEditChanged(Row row, int column)
{
    if (exchanging || !initialised) return;
    // A sign or a point typed first is a negative level on its way: it waits
    // for its digits, and a pull says what is wrong with it if it is left so.
    if (row == Row::ContourLevel &&
        NumberUnderWay(FindControl<QLineEdit>(this, ids::kContourLevel[column])->text(), true))
        return;
    // A refused edit has had its message; the rule goes on with the cells
    // as they now are, so a later edit's change gives way to its old value.
    UpdateData(true);
    if (row == Row::Volume && column == 0 && static_cast<std::uint32_t>(volumeCells[0]) > 99) {
        // The Setup volume refuses what the unit cannot take; the typed text
        // gives way to the value the record holds.
        volumeCells[0] = settings->volume[0];
        UpdateData(false);
        return;
    }
    ApplyCell(row, column);
    if (column == 0 && (row == Row::LowPass || row == Row::Subsonic || row == Row::Phase)) {
        CopySetupToPresets(row);
        UpdateData(false);
    }
}

void CPresetsDlg::ApplyCell(Row row, int c)
{
    DeviceSettings& s = *settings;
    // A typed number its word cannot hold keeps its low 16 bits, and the
    // cell and its edit then show what was stored.
    bool exact = true;
    int edit = 0;
    switch (row) {
    case Row::Volume:
        exact = StoreWordExact(s.volume[c], volumeCells[c]);
        volumeCells[c] = s.volume[c];
        spinVolume[c]->SetPos(s.volume[c]);
        edit = ids::kVolume[c];
        break;
    case Row::LowPass:
        exact = StoreWordExact(s.lowPassFrequency[c], ParseLowPassFrequencyText(lpFreqTextCells[c].toStdString()));
        if (!exact) lpFreqTextCells[c] = LowPassText(s.lowPassFrequency[c]);
        spinLpFreq[c]->SetPos(s.lowPassFrequency[c]);
        edit = ids::kLowPass[c];
        break;
    case Row::Subsonic:
        exact = StoreWordExact(s.subsonicFrequency[c], subsonicFreqCells[c]);
        subsonicFreqCells[c] = s.subsonicFrequency[c];
        spinSubsonicFreq[c]->SetPos(s.subsonicFrequency[c]);
        edit = ids::kSubsonic[c];
        break;
    case Row::Phase:
        exact = StoreWordExact(s.phase[c], phaseCells[c]);
        phaseCells[c] = s.phase[c];
        spinPhase[c]->SetPos(s.phase[c] / 15);
        edit = ids::kPhase[c];
        break;
    case Row::ContourFreq:
        exact = StoreWordExact(s.contourFrequency[c], contourFreqCells[c]);
        contourFreqCells[c] = s.contourFrequency[c];
        spinContourFreq[c]->SetPos(s.contourFrequency[c]);
        edit = ids::kContourFreq[c];
        break;
    case Row::ContourLevel: {
        const TypedLevelWord typed = TypedLevelToWord(contourLevelCells[c]);
        s.contourLevel[c] = typed.word;
        exact = typed.exact;
        if (exact) {
            spinContourLevel[c]->SetPos(int(TypedContourLevelSpinPosition(contourLevelCells[c])));
        } else {
            contourLevelCells[c] = static_cast<float>(typed.word / 10.0);
            spinContourLevel[c]->SetPos(ContourLevelSpinPosition(typed.word));
        }
        edit = ids::kContourLevel[c];
        break;
    }
    case Row::TheaterMusic:
        exact = StoreWordExact(s.theaterMusic[c], theaterMusicCells[c]);
        theaterMusicCells[c] = s.theaterMusic[c];
        spinTheaterMusic[c]->SetPos(s.theaterMusic[c]);
        edit = ids::kTheaterMusic[c];
        break;
    case Row::NightMode:
        exact = StoreWordExact(s.nightMode, nightModeCell);
        nightModeCell = s.nightMode;
        spinNightMode->SetPos(s.nightMode);
        edit = ids::kNightMode;
        break;
    }
    if (!exact) {
        // That edit alone: another may hold a number still being typed.
        const ExchangeGuard guard(exchanging);
        DataExchange dx(this, *prompter, DataExchange::kPutIntoControls);
        dx.SetOnly(edit);
        DoDataExchange(dx);
    }
}

// C. A slope chosen from a list.
void CPresetsDlg::OnSlopeChosen(bool subsonic, int column, int item)
{
    if (exchanging || !initialised) return;
    UpdateData(true);
    const Columns<QComboBox*>& boxes = subsonic ? comboSubsonicSlope : comboLpSlope;
    auto& slopes = subsonic ? settings->subsonicSlope : settings->lowPassSlope;
    StoreWord(slopes[column], SlopeCodeFromComboItem(boxes[column]->itemData(item).toInt()));
    if (column != 0) return;
    ::CopySetupToPresets(*settings, subsonic ? SettingsField::SubsonicSlope : SettingsField::LowPassSlope);
    for (int c = 1; c < kColumnCount; ++c) SelectSlope(boxes[c], slopes[c]);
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
