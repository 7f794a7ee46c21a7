// The settings of the current column on the right of the window: what each
// edit, spin, list and button writes into the record, which other columns
// follow the Setup column, and the volume that goes to the unit at once.
#include "app/korrivan_dlg.h"

#include "model/setup_rules.h"
#include "model/typed_level.h"
#include "model/value_tables.h"
#include "platform/controls.h"
#include "platform/data_exchange.h"
#include "platform/up_down.h"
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
    FocusLossFilter(QObject* watched, std::function<void()> lost) : QObject(watched), lost_(std::move(lost))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut) lost_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> lost_;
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
    for (int id : {IDC_VOLUME, IDC_LOWPASS_FREQ, IDC_SUBSONIC_FREQ, IDC_PHASE, IDC_CONTOUR_FREQ, IDC_CONTOUR_LEVEL,
                   IDC_THEATER_MUSIC}) {
        // Putting the members into the edits changes their texts too; only
        // the user's changes count.
        connect(FindControl<QLineEdit>(client, id), &QLineEdit::textChanged, this, [this, id] {
            if (exchanging) return;
            AsEdit(
                EditName(id), [this, id] { OnSettingTyped(id); }, QStringLiteral("typed %1").arg(id),
                id == IDC_VOLUME ? kMarkVolumeSent : 0);
        });
    }
    for (int id : {IDC_LOWPASS_SLOPE, IDC_SUBSONIC_SLOPE}) {
        connect(FindControl<QComboBox>(client, id), &QComboBox::activated, this, [this, id] {
            if (!exchanging) AsEdit(EditName(id), [this, id] { OnSlopeChosen(id); });
        });
    }
    for (int id : {IDC_VOLUME_SPIN, IDC_LOWPASS_FREQ_SPIN, IDC_SUBSONIC_FREQ_SPIN, IDC_PHASE_SPIN,
                   IDC_CONTOUR_FREQ_SPIN, IDC_CONTOUR_LEVEL_SPIN, IDC_THEATER_MUSIC_SPIN}) {
        connect(FindControl<UpDown>(client, id), &UpDown::Scrolled, this, [this, id](int code) {
            AsEdit(
                EditName(id), [this, id, code] { OnSettingsSpin(id, code); }, QStringLiteral("spin %1").arg(id),
                id == IDC_VOLUME_SPIN ? kMarkVolumeSent : 0);
            if (code == UpDown::SB_ENDSCROLL) history.CloseMerge();
        });
    }
    connect(FindControl<QPushButton>(client, IDC_INVERT), &QPushButton::clicked, this,
            [this] { AsEdit(EditName(IDC_INVERT), [this] { OnInvert(); }); });
    // Only the user's moves notify; the program's own (on every change of
    // column) do not.
    connect(FindControl<QSlider>(client, IDC_VOLUME_SLIDER), &QAbstractSlider::actionTriggered, this, [this] {
        AsEdit(
            EditName(IDC_VOLUME_SLIDER), [this] { OnVolumeSlider(); }, {}, kMarkVolumeSent);
    });
    new FocusLossFilter(FindControl<QLineEdit>(client, IDC_VOLUME), [this] { OnVolumeFocusLost(); });
}

void CKorrivanDlg::DisconnectSettingsControls()
{
    // The focus leaves the volume edit while the window is torn down, when
    // nothing of it may run any more.
    auto* edit = FindControl<QLineEdit>(client, IDC_VOLUME);
    if (!edit) return;
    const QObjectList children = edit->children();
    for (QObject* child : children)
        if (dynamic_cast<FocusLossFilter*>(child)) delete child;
}

void CKorrivanDlg::OnSettingTyped(int id)
{
    // The contour level is the one setting below zero: its sign or point
    // typed first waits for the digits rather than bringing the message.
    if (id == IDC_CONTOUR_LEVEL && NumberUnderWay(FindControl<QLineEdit>(client, id)->text(), true)) return;
    // A text that is not a number has had its message; the rule goes on
    // with the members as the exchange left them.
    UpdateData(true);
    const int c = currentColumn;
    const bool setup = c == 0;
    int spinId = 0;
    int position = 0;
    // A typed number the 16-bit word cannot hold keeps its low 16 bits; the
    // edit then shows what was stored rather than what was typed.
    bool exact = true;
    worker.settings.Update([&](DeviceSettings& s) {
        switch (id) {
        case IDC_VOLUME:
            // The unit hears of it when the edit loses the focus.
            exact = StoreWordExact(s.volume[c], volume);
            volume = s.volume[c];
            spinId = IDC_VOLUME_SPIN;
            position = s.volume[c];
            break;
        case IDC_LOWPASS_FREQ:
            exact = StoreWordExact(s.lowPassFrequency[c], ParseLowPassFrequencyText(lowPassText.toStdString()));
            if (!exact) lowPassText = QString::fromStdString(LowPassFrequencyText(s.lowPassFrequency[c]));
            if (setup) CopySetupToPresets(s, SetupLed::LowPassFrequency);
            // The spin follows, so that its next step starts from what was typed.
            spinId = IDC_LOWPASS_FREQ_SPIN;
            position = s.lowPassFrequency[c];
            break;
        case IDC_SUBSONIC_FREQ:
            exact = StoreWordExact(s.subsonicFrequency[c], subsonicFrequency);
            subsonicFrequency = s.subsonicFrequency[c];
            if (setup) CopySetupToPresets(s, SetupLed::SubsonicFrequency);
            spinId = IDC_SUBSONIC_FREQ_SPIN;
            position = s.subsonicFrequency[c];
            break;
        case IDC_PHASE:
            exact = StoreWordExact(s.phase[c], phase);
            phase = s.phase[c];
            if (setup) CopySetupToPresets(s, SetupLed::Phase);
            spinId = IDC_PHASE_SPIN;
            position = PhaseSpinPosition(s.phase[c]);
            break;
        case IDC_CONTOUR_FREQ:
            exact = StoreWordExact(s.contourFrequency[c], contourFrequency);
            contourFrequency = s.contourFrequency[c];
            spinId = IDC_CONTOUR_FREQ_SPIN;
            position = s.contourFrequency[c];
            break;
        case IDC_CONTOUR_LEVEL: {
            // Tenths as typed: -1.4 is -14, not the -13 that 10 * -1.4f gives.
            const TypedLevelWord typed = TypedLevelToWord(contourLevel);
            s.contourLevel[c] = typed.word;
            exact = typed.exact;
            spinId = IDC_CONTOUR_LEVEL_SPIN;
            if (exact) {
                position = TypedContourPosition(contourLevel);
            } else {
                contourLevel = static_cast<float>(typed.word / 10.0);
                position = ContourLevelSpinPosition(typed.word);
            }
            break;
        }
        case IDC_THEATER_MUSIC:
            exact = StoreWordExact(s.theaterMusic[c], theaterMusic);
            theaterMusic = s.theaterMusic[c];
            spinId = IDC_THEATER_MUSIC_SPIN;
            position = s.theaterMusic[c];
            break;
        }
    });
    if (spinId != 0) FindControl<UpDown>(client, spinId)->SetPos(position);
    if (!exact) ShowStored(id);
}

void CKorrivanDlg::OnSlopeChosen(int id)
{
    UpdateData(true);
    auto* combo = FindControl<QComboBox>(client, id);
    const QVariant item = combo->currentData();
    if (!item.isValid()) return;
    const int code = SlopeCodeFromComboItem(item.toInt());
    const int c = currentColumn;
    const bool subsonic = id == IDC_SUBSONIC_SLOPE;
    worker.settings.Update([&](DeviceSettings& s) {
        StoreWord(subsonic ? s.subsonicSlope[c] : s.lowPassSlope[c], code);
        if (c == 0) CopySetupToPresets(s, subsonic ? SetupLed::SubsonicSlope : SetupLed::LowPassSlope);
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
    const std::string_view sign = PolarityText(polarity);
    SetControlText(IDC_POLARITY_SIGN, QString::fromUtf8(sign.data(), int(sign.size())));
}

void CKorrivanDlg::OnSettingsSpin(int id, int code)
{
    // The position as the up-down reports it: its low 16 bits, signed.
    const int p = static_cast<std::int16_t>(FindControl<UpDown>(client, id)->GetPos());
    const int c = currentColumn;
    const bool end = code == UpDown::SB_ENDSCROLL;
    const bool copy = end && c == 0;
    worker.settings.Update([&](DeviceSettings& s) {
        switch (id) {
        case IDC_VOLUME_SPIN:
            if (code == UpDown::SB_THUMBPOSITION && volumeSpinBase == -1) volumeSpinBase = s.volume[0];
            StoreWord(s.volume[c], p);
            volume = p;
            if (end) {
                // The presets follow the gesture's net change, once it is over.
                if (c == 0 && volumeSpinBase != -1) ShiftPresetVolumes(s, int(s.volume[0]) - volumeSpinBase);
                volumeSpinBase = -1;
            }
            break;
        case IDC_LOWPASS_FREQ_SPIN:
            StoreWord(s.lowPassFrequency[c], p);
            lowPassText = QString::fromStdString(LowPassFrequencyText(p));
            if (copy) CopySetupToPresets(s, SetupLed::LowPassFrequency);
            break;
        case IDC_SUBSONIC_FREQ_SPIN:
            StoreWord(s.subsonicFrequency[c], p);
            subsonicFrequency = p;
            if (copy) CopySetupToPresets(s, SetupLed::SubsonicFrequency);
            break;
        case IDC_PHASE_SPIN:
            StoreWord(s.phase[c], PhaseFromSpinPosition(p));
            phase = PhaseFromSpinPosition(p);
            if (copy) CopySetupToPresets(s, SetupLed::Phase);
            break;
        case IDC_CONTOUR_FREQ_SPIN:
            StoreWord(s.contourFrequency[c], p);
            contourFrequency = p;
            break;
        case IDC_CONTOUR_LEVEL_SPIN:
            StoreWord(s.contourLevel[c], ContourLevelFromSpinPosition(p));
            // Worked out exactly, then rounded once: in single precision
            // throughout, position 62 would show as -0.599999.
            contourLevel = static_cast<float>(p * 0.2 - 13.0);
            break;
        case IDC_THEATER_MUSIC_SPIN:
            StoreWord(s.theaterMusic[c], p);
            theaterMusic = p;
            break;
        }
    });
    StoreBandsToDevice();
    DesignSelectedBand();
    RepaintPlot();
    UpdateData(false);
    if (id == IDC_VOLUME_SPIN && end) OnVolumeFocusLost();
}

void CKorrivanDlg::OnVolumeSlider()
{
    auto* slider = FindControl<QSlider>(client, IDC_VOLUME_SLIDER);
    UpdateData(false);
    const int c = currentColumn;
    const int position = slider->sliderPosition();
    worker.settings.Update([&](DeviceSettings& s) { StoreWord(s.volume[c], position); });
    UpdateData(false);
}

void CKorrivanDlg::OnVolumeFocusLost()
{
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
