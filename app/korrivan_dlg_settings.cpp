// The settings of the current column on the right of the window: what each
// edit, spin, list and button writes into the record, which other columns
// follow the Setup column, and the volume that goes to the unit at once.
#include "app/korrivan_dlg.h"

#include "model/setup_rules.h"
#include "model/typed_level.h"
#include "model/value_tables.h"
#include "platform/accessibility.h"
#include "platform/controls.h"
#include "platform/data_exchange.h"
#include "platform/up_down.h"
#include "model/settings_field.h"
#include "resources/resource_ids.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

namespace {

// Calls back when the watched edit loses the keyboard focus.
class FocusLossFilter : public QObject {
public:
    FocusLossFilter(QObject* watched, std::function<void()> onLost) : QObject(watched), lost(std::move(onLost))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut) lost();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> lost;
};

// The contour level spin's position for a typed level: whole dB from
// -13 dB, five positions each. Any float gives a position; the spin then
// brings one beyond its range to the nearer end.
int TypedContourPosition(float db)
{
    const double whole = std::trunc(static_cast<double>(db) + 13.0);
    constexpr double limit = std::numeric_limits<int>::max() / 5;
    return 5 * static_cast<int>(std::clamp(whole, -limit, limit));
}

}  // namespace

void CKorrivanDlg::ConnectSettingsControls()
{
    // Each handler runs as an edit: what it changes in the record is a step
    // of the history. The keystrokes of one typing and the clicks of one spin
    // gesture make one step.
    for (const FieldControls& controls : kMainFieldControls) {
        const FieldControls* row = &controls;
        const bool volume = row->field == SettingsField::Volume;
        switch (FieldInfoOf(row->field).edit) {
        case FieldEdit::Integer:
        case FieldEdit::LowPass:
        case FieldEdit::Level:
            // Putting the members into the edits changes their texts too;
            // only the user's changes count.
            connect(Control<QLineEdit>(row->control), &QLineEdit::textChanged, this, [this, row, volume] {
                if (exchanging) return;
                if (volume) volumeTyped = true;
                AsEdit(
                    EditName(row->control), [this, row] { OnSettingTyped(*row); },
                    QStringLiteral("typed %1").arg(row->control));
            });
            // Changes nothing in the record: no step of the history.
            connect(Control<QLineEdit>(row->control), &QLineEdit::editingFinished, this,
                    [this, row] { OnTypingEnded(row->control); });
            connect(Control<UpDown>(row->spin), &UpDown::Scrolled, this, [this, row](int code) {
                AsEdit(
                    EditName(row->spin), [this, row, code] { OnSettingsSpin(*row, code); },
                    QStringLiteral("spin %1").arg(row->spin));
                if (code == UpDown::SB_ENDSCROLL) history.CloseMerge();
            });
            break;
        case FieldEdit::Slope:
            connect(Control<QComboBox>(row->control), &QComboBox::activated, this, [this, row] {
                if (!exchanging) AsEdit(EditName(row->control), [this, row] { OnSlopeChosen(*row); });
            });
            break;
        case FieldEdit::Invert:
            connect(Control<QPushButton>(row->control), &QPushButton::clicked, this,
                    [this, row] { AsEdit(EditName(row->control), [this] { OnInvert(); }); });
            break;
        case FieldEdit::None:
        case FieldEdit::AutoOn:
        case FieldEdit::EqBand: break;
        }
    }
    // Only the user's moves notify; the program's own (on every change of
    // column) do not.
    connect(Control<QSlider>(IDC_VOLUME_SLIDER), &QAbstractSlider::actionTriggered, this,
            [this] { AsEdit(EditName(IDC_VOLUME_SLIDER), [this] { OnVolumeSlider(); }); });
    new FocusLossFilter(Control<QLineEdit>(IDC_VOLUME), [this] { OnVolumeTypingEnded(); });
}

void CKorrivanDlg::DisconnectSettingsControls()
{
    // The focus leaves the edits while the window is torn down, when nothing
    // of it may run any more.
    for (QLineEdit* typed : client->findChildren<QLineEdit*>())
        disconnect(typed, &QLineEdit::editingFinished, this, nullptr);
    auto* edit = Control<QLineEdit>(IDC_VOLUME);
    if (!edit) return;
    const QObjectList children = edit->children();
    for (QObject* child : children)
        if (dynamic_cast<FocusLossFilter*>(child)) delete child;
}

void CKorrivanDlg::ShowInMember(SettingsField field, std::int64_t value)
{
    BoundValue& member = Bound(field);
    switch (FieldInfoOf(field).edit) {
    case FieldEdit::LowPass: member.text = QString::fromStdString(LowPassFrequencyText(int(value))); break;
    case FieldEdit::Level: member.level = static_cast<float>(int(value) / 10.0); break;
    case FieldEdit::None:
    case FieldEdit::Integer:
    case FieldEdit::Slope:
    case FieldEdit::Invert:
    case FieldEdit::AutoOn:
    case FieldEdit::EqBand: member.number = int(value); break;
    }
}

void CKorrivanDlg::OnSettingTyped(const FieldControls& controls)
{
    const SettingsField field = controls.field;
    const FieldInfo& info = FieldInfoOf(field);
    // A level is the one setting below zero: its sign or point typed first
    // waits for the digits rather than bringing the message.
    if (info.edit == FieldEdit::Level && NumberUnderWay(Control<QLineEdit>(controls.control)->text(), true)) return;
    // A text that is not a number has had its message; the rule goes on
    // with the members as the exchange left them.
    UpdateData(true);
    const int c = currentColumn;
    BoundValue& member = Bound(field);
    int position = 0;
    // A typed number the 16-bit word cannot hold keeps its low 16 bits. The
    // member keeps what the edit shows ("--", "120 Hz" as typed), and the
    // edit shows what was stored once the typing ends.
    bool exact = true;
    worker.settings.Update([&](DeviceSettings& s) {
        if (info.edit == FieldEdit::Level) {
            // Tenths as typed: -1.4 is -14, not the -13 that 10 * -1.4f gives.
            const TypedLevelWord typed = TypedLevelToWord(member.level);
            WriteSettingsField(s, field, c, 0, typed.word);
            exact = typed.exact;
            position = exact ? TypedContourPosition(member.level) : SpinPosition(info, typed.word);
            return;
        }
        const std::int64_t typed = info.edit == FieldEdit::LowPass
                                       ? ParseLowPassFrequencyText(member.text.toStdString())
                                       : std::int64_t{member.number};
        WriteSettingsField(s, field, c, 0, typed);
        const std::int64_t stored = ReadSettingsField(s, field, c);
        exact = stored == typed;
        // The volume is the unit's at once; the presets follow a Setup spin
        // gesture only.
        if (c == 0) CopySetupToPresets(s, field);
        // The spin follows, so that its next step starts from what was typed.
        position = SpinPosition(info, int(stored));
    });
    Control<UpDown>(controls.spin)->SetPos(position);
    HoldTypedText(controls.control, !exact);
}

void CKorrivanDlg::OnSlopeChosen(const FieldControls& controls)
{
    UpdateData(true);
    auto* combo = Control<QComboBox>(controls.control);
    const QVariant item = combo->currentData();
    if (!item.isValid()) return;
    const int code = SlopeCodeFromComboItem(item.toInt());
    const int c = currentColumn;
    worker.settings.Update([&](DeviceSettings& s) {
        WriteSettingsField(s, controls.field, c, 0, code);
        if (c == 0) CopySetupToPresets(s, controls.field);
    });
}

void CKorrivanDlg::OnInvert()
{
    // The controls are not read: nothing typed is involved.
    const int c = currentColumn;
    const int polarity = worker.settings.Update([&](DeviceSettings& s) {
        InvertPolarity(s, c);
        return int(s.polarity[c]);
    });
    ShowPolarity(polarity);
}

void CKorrivanDlg::ShowPolarity(int polarity)
{
    const FieldControls* row = MainFieldControls(SettingsField::Polarity);
    const std::string_view sign = PolarityText(polarity);
    SetControlText(row->sign, QString::fromUtf8(sign.data(), int(sign.size())));
    if (auto* invert = Control<QWidget>(row->control)) invert->setAccessibleDescription(InvertDescription(polarity));
}

void CKorrivanDlg::OnSettingsSpin(const FieldControls& controls, int code)
{
    const SettingsField field = controls.field;
    const FieldInfo& info = FieldInfoOf(field);
    // The position as the up-down reports it: its low 16 bits, signed.
    const int p = static_cast<std::int16_t>(Control<UpDown>(controls.spin)->GetPos());
    const int c = currentColumn;
    const bool end = code == UpDown::SB_ENDSCROLL;
    const bool volume = field == SettingsField::Volume;
    worker.settings.Update([&](DeviceSettings& s) {
        if (volume && code == UpDown::SB_THUMBPOSITION && volumeSpinBase == -1) volumeSpinBase = s.volume[0];
        const int value = SpinValue(info, p);
        WriteSettingsField(s, field, c, 0, value);
        if (info.edit == FieldEdit::Level)
            // Worked out exactly, then rounded once: in single precision
            // throughout, position 62 would show as -0.599999.
            Bound(field).level = static_cast<float>(p * (info.spinStep / 10.0) + info.spinOrigin / 10.0);
        else
            ShowInMember(field, value);
        if (!end) return;
        if (volume) {
            // The presets follow the gesture's net change, once it is over.
            if (c == 0 && volumeSpinBase != -1) ShiftPresetVolumes(s, int(s.volume[0]) - volumeSpinBase);
            volumeSpinBase = -1;
        } else if (c == 0) {
            CopySetupToPresets(s, field);
        }
    });
    StoreBandsToDevice();
    DesignSelectedBand();
    RepaintPlot();
    UpdateData(false);
    if (volume && end) SendVolume();
}

void CKorrivanDlg::OnVolumeSlider()
{
    auto* slider = Control<QSlider>(IDC_VOLUME_SLIDER);
    UpdateData(false);
    const int c = currentColumn;
    const int position = slider->sliderPosition();
    worker.settings.Update([&](DeviceSettings& s) { StoreWord(s.volume[c], position); });
    UpdateData(false);
}

void CKorrivanDlg::OnVolumeTypingEnded()
{
    if (volumeTyped) SendVolume();
}

void CKorrivanDlg::SendVolume()
{
    // What was typed goes now, or has gone with what replaced it.
    volumeTyped = false;
    // Like the other device commands it waits for a timed wait under way,
    // with the volume as it is now: another column chosen during the wait
    // must not lend it its own.
    const int volume = int(worker.settings.Get().volume[currentColumn]);
    RunOrHold([this, volume] {
        if (!connected) return;
        worker.volumeToSend = volume;
        RequestDeviceCommand(JobCode::SendVolume, worker.volumePending);
    });
}
