// What the subwoofer holds: values it could not give back as they are sent,
// a backup of its settings before anything writes them, a save whose "#XS$"
// was not sent, and the check of what it holds once it answers again after
// "Save to QS+".
#include "app/korrivan_dlg.h"

#include "model/settings_diff.h"
#include "model/unit_backups.h"
#include "platform/file_names.h"
#include "platform/prompter.h"
#include "platform/strings.h"
#include "resources/resource_ids.h"
#include "resources/string_table.h"

#include <QFile>

namespace {

// A long list is cut here; the rest is counted.
constexpr std::size_t kListedValues = 12;

QString FromStd(const std::string& text) { return QString::fromLocal8Bit(text.data(), qsizetype(text.size())); }

QString Listed(const std::vector<FieldChange>& values, const char* arrow)
{
    QString list;
    for (std::size_t i = 0; i < values.size() && i < kListedValues; ++i) {
        const FieldChange& d = values[i];
        list += QStringLiteral("  %1: %2%3%4\n")
                    .arg(FromStd(PlaceName(d.place)), FromStd(DisplayValue(d.place.field, d.before)),
                         QString::fromUtf8(arrow), FromStd(DisplayValue(d.place.field, d.after)));
    }
    if (values.size() > kListedValues) list += QStringLiteral("  and %1 more\n").arg(values.size() - kListedValues);
    return list;
}

}  // namespace

bool CKorrivanDlg::SendAnythingTheUnitCannotHold()
{
    const std::vector<FieldChange> uncarried = UncarriedValues(worker.settings.Get());
    if (uncarried.empty()) return true;
    const QString text =
        QStringLiteral("The subwoofer cannot give these values back as they are; it would hold others:\n\n%1\n"
                       "Send them anyway?")
            .arg(Listed(uncarried, " would come back as "));
    // Worker messages that come meanwhile wait for the answer.
    const bool wasWaiting = waiting;
    waiting = true;
    const auto answer = prompter->MessageBox(this, text, Prompter::YesNo, Prompter::Exclamation);
    waiting = wasWaiting;
    return answer == Prompter::AnswerYes;
}

void CKorrivanDlg::KeepBackupOfUnit()
{
    // Without a connection the write cannot reach the unit.
    if (!connected) return;
    const std::optional<DeviceSettings> unit = worker.UnitValues();
    const BackupResult backup = unit ? KeepUnitBackup(*unit) : BackupResult{false, {}, "its settings were not read"};
    if (backup.kept) {
        qCDebug(lcKorrivan, "unit backup %s", qPrintable(FileSystemName(backup.file)));
        return;
    }
    prompter->MessageBox(this,
                         QStringLiteral("The subwoofer's settings could not be kept as a backup (%1).\n"
                                        "They are changed anyway.")
                             .arg(FromStd(backup.reason)),
                         Prompter::Ok, Prompter::Exclamation);
}

QString CKorrivanDlg::SaveRefusedText() const
{
    const WriteCheck check = worker.LastWriteCheck();
    const auto fault = [](LineFault f) {
        return f == LineFault::None ? QString() : QStringLiteral(" (%1)").arg(QString::fromUtf8(DescribeLineFault(f)));
    };
    QString why;
    switch (check.result) {
    case WriteCheck::Result::Unkept: {
        why = QStringLiteral("the subwoofer did not keep these values as they were sent:\n\n");
        for (std::size_t i = 0; i < check.unkept.size() && i < kListedValues; ++i)
            why += QStringLiteral("  %1\n").arg(FromStd(DescribeUnkeptByte(check.unkept[i], " sent, it holds ")));
        if (check.unkept.size() > kListedValues)
            why += QStringLiteral("  and %1 more\n").arg(check.unkept.size() - kListedValues);
        break;
    }
    case WriteCheck::Result::NothingWritten:
        why = QStringLiteral("no settings had been sent to the subwoofer since it was connected.\n");
        break;
    case WriteCheck::Result::Verified:
        why = QStringLiteral("the link to the subwoofer was lost before the save command could go out.\n");
        break;
    case WriteCheck::Result::NotRead:
        why = QStringLiteral("the link to the subwoofer was lost while its settings were read back%1.\n")
                  .arg(fault(check.fault));
        break;
    case WriteCheck::Result::NotRun:
        why = QStringLiteral("the link to the subwoofer was lost while the settings were sent%1.\n")
                  .arg(fault(worker.port.LastFault()));
        break;
    }
    return QStringLiteral("Nothing was saved: %1\n"
                          "\"#XS$\" (the save command) was not sent, so the subwoofer keeps the settings it had "
                          "saved; until it is restarted, its working memory may hold part of the new ones.\n\n"
                          "Your values are still in the window; \"Save to QS+\" sends them again.")
        .arg(why);
}

void CKorrivanDlg::OnSaveRefused()
{
    // A Manual run stopped for Save and Exit has ended without a loss: the
    // window is between runs again.
    if (liveMode != LiveMode::None) {
        liveMode = LiveMode::None;
        UpdateControlStates();
        SetControlText(IDC_START, QString::fromUtf8(Texts::kStart));
        EnableControl(IDC_START, connected);
        if (connected) SetStatus(LoadString(IDS_CONNECTED_NOT_SYNCED));
    }
    // Taken now, while the worker's check is this save's.
    const QString text = SaveRefusedText();
    // Nothing was saved to compare with; what was to be saved stays, and a
    // connection's read does not replace it.
    sentToUnit.reset();
    unsent = worker.settings.Get();
    unsentFromFile = false;
    unsentNotSaved = true;
    const auto tell = [this, text] {
        const bool wasWaiting = waiting;
        waiting = true;
        tellingSaveRefused = true;
        prompter->MessageBox(this, text, Prompter::Ok, Prompter::Exclamation);
        tellingSaveRefused = false;
        waiting = wasWaiting;
    };
    // A closing window waits for the answer; otherwise it comes in turn,
    // after a timed wait under way.
    if (Closing())
        tell();
    else
        RunOrHold(tell);
}

void CKorrivanDlg::CheckWhatTheUnitHolds()
{
    const DeviceSettings sent = *sentToUnit;
    sentToUnit.reset();
    const DeviceSettings read = worker.settings.Get();
    const std::vector<FieldChange> diffs = DiffSettings(sent, read, true);
    if (diffs.empty()) {
        KeepUnsentValues();  // edits made since the save are asked about as ever
        return;
    }
    // What the window held stays, to be sent again: what was sent, with
    // any edits made since; a reconnection asks before its read replaces it.
    const DeviceSettings kept = WithIdentityOf(unsent ? *unsent : sent, read);
    worker.settings.Set(kept);
    unsent = kept;
    unsentFromFile = false;
    unsentNotSaved = false;
    if (Closing()) return;
    const QString text =
        QStringLiteral("After \"Save to QS+\" the subwoofer holds other values than were sent:\n\n%1\n"
                       "The values sent (the file or your edits) are still in the window; \"Save to QS+\" sends "
                       "them again.")
            .arg(Listed(diffs, " sent, it holds "));
    const bool wasWaiting = waiting;
    waiting = true;
    prompter->MessageBox(this, text, Prompter::Ok, Prompter::Exclamation);
    waiting = wasWaiting;
}
