// Preset files from the window: File > Open, Save and Save As, the
// "Save To File" button, and the saves that the "Save Settings?" prompts ask for.
#include "app/korrivan_dlg.h"

#include "model/preset_file.h"
#include "platform/file_names.h"
#include "model/unit_backups.h"
#include "platform/prompter.h"
#include "platform/strings.h"
#include "resources/string_table.h"

#include <algorithm>

namespace {

static_assert(CKorrivanDlg::kPointCount == kPresetResponseCount);

Prompter::FileDialog PresetFileDialog(int titleId, bool save)
{
    Prompter::FileDialog dialog;
    dialog.title = LoadString(titleId);
    // Lower case, so that a name typed without an extension gets one the
    // "*.qsp" filter shows on a case-sensitive file system.
    dialog.defaultSuffix = QStringLiteral("qsp");
    dialog.fileName = QStringLiteral("*.qsp");
    dialog.filter = QStringLiteral("QSP files (*.qsp)");
    dialog.confirmOverwrite = save;
    return dialog;
}

// The file's name as a title or message shows it.
QString ShownName(const QString& path) { return DisplayFileName(FileSystemName(FileSystemPath(path).filename())); }

QString FromStd(const std::string& text) { return QString::fromLocal8Bit(text.data(), qsizetype(text.size())); }

QString KeepFileQuestion(const QString& file)
{
    return QStringLiteral("The subwoofer that was found holds other settings than %1.\n\n"
                          "Keep the values of %1? \"Save to QS+\" then sends them to the subwoofer.\n"
                          "No shows the subwoofer's own settings; %1 stays on disk as it is.")
        .arg(file);
}

const char* const kKeepEditsQuestion =
    "The subwoofer was reconnected. Keep the changes you made that were not yet sent to it?\n\n"
    "Yes keeps them; \"Save to QS+\" then sends them to the subwoofer.\n"
    "No shows the subwoofer's own settings, and your changes are dropped.";

}  // namespace

void CKorrivanDlg::OnFileOpen() { OpenPresetFile(false); }

void CKorrivanDlg::OnRestoreUnitBackup() { OpenPresetFile(true); }

void CKorrivanDlg::OpenPresetFile(bool unitBackup)
{
    if (hasFile) {
        const auto answer =
            prompter->MessageBox(this, LoadString(IDS_SAVE_SETTINGS), Prompter::YesNoCancel, Prompter::Exclamation);
        if (answer == Prompter::AnswerCancel) return;
        // Settings the user asked to keep are not replaced unless they were
        // saved.
        if (answer == Prompter::AnswerYes && !SavePresetFile()) return;
    }
    Prompter::FileDialog dialog = PresetFileDialog(IDS_SETTINGS_TO_LOAD, false);
    if (unitBackup) {
        // The backups of the unit found last (still known once it is
        // gone), or of every unit before one was found.
        const DeviceSettings unit = worker.settings.Get();
        const std::filesystem::path folder =
            unit.serial.empty() ? BackupsRoot() : UnitBackupFolder(unit.model.view(), unit.serial.view());
        dialog.title = QStringLiteral("Unit Backup To Load");
        dialog.folder = FileSystemName(folder);
    }
    const QString path = prompter->OpenFileName(this, dialog);
    if (path.isEmpty()) return;
    LoadPresetFile(path);
}

bool CKorrivanDlg::LoadPresetFile(const QString& path)
{
    DeviceSettings loaded = worker.settings.Get();
    PresetResponse response{};
    const PresetFileResult result = ReadPresetFile(FileSystemPath(path), loaded, response);
    if (result.status == PresetFileStatus::CantOpen) {
        Message(QString::fromUtf8(Texts::kCantOpenFile));
        return false;
    }
    if (!result) {
        Message(QStringLiteral("Can't read file \"%1\": %2.\nNothing was loaded.")
                    .arg(ShownName(path), FromStd(result.reason)));
        return false;
    }
    EditStep step;
    step.what = (QStringLiteral("Open ") + ShownName(path)).toStdString();
    step.bandBefore = selectedBand;
    const DeviceSettings before = worker.settings.Get();
    step.responseBefore = measuredResponse;
    step.fileBefore = hasFile ? FileNameToBytes(filePath).toStdString() : std::string();
    // The unit's identity is not in the file.
    worker.settings.Update([&](DeviceSettings& s) { s = WithIdentityOf(loaded, s); });
    std::copy(response.begin(), response.end(), measuredResponse.begin());
    unsent = worker.settings.Get();
    unsentFromFile = true;
    unsentNotSaved = false;
    sentToUnit.reset();  // what the unit is compared with is now the file
    KeepFile(path);
    // One step, the response and the file with the values.
    step.changes = DiffSettings(before, worker.settings.Get());
    step.responseAfter = measuredResponse;
    step.fileAfter = FileNameToBytes(filePath).toStdString();
    if (step.responseAfter == step.responseBefore) {
        step.responseBefore.clear();
        step.responseAfter.clear();
    }
    ShowCurrentColumn();
    DesignAllBands();
    ShowFileTitle();
    RecordStep(std::move(step));
    return true;
}

void CKorrivanDlg::HoldUnsentValues()
{
    const DeviceSettings record = worker.settings.Get();
    if (unsent && (unsentFromFile || unsentNotSaved)) {
        unsent = record;  // the file's or the save's values with the edits made since
        return;
    }
    // Edits count once the unit's values are known: before that (the first
    // connection) there is nothing of the unit's that they changed.
    const std::optional<DeviceSettings> unit = worker.UnitValues();
    if (unit && !SameValues(record, *unit)) {
        unsent = record;
        unsentFromFile = false;
        unsentNotSaved = false;
    } else {
        unsent.reset();
    }
}

void CKorrivanDlg::KeepUnsentValues()
{
    if (!unsent) return;
    // What the connection read: the record may already hold a file opened
    // after the worker read the unit but before its message came here.
    const std::optional<DeviceSettings> unit = worker.UnitValues();
    const DeviceSettings read = unit ? *unit : worker.settings.Get();
    if (SameValues(*unsent, read)) {
        unsent.reset();  // the unit has them already
        return;
    }
    const DeviceSettings kept = WithIdentityOf(*unsent, read);
    if (unsentNotSaved) {
        // The person was told they stay: nothing to ask.
        worker.settings.Set(kept);
        return;
    }
    Prompter::Answer answer = Prompter::AnswerCancel;
    if (!Closing()) {
        // Worker messages that come meanwhile wait for the answer, so the
        // window does not go on as if the unit's values were taken.
        waiting = true;
        const QString question = unsentFromFile ? KeepFileQuestion(fileTitle) : QString::fromUtf8(kKeepEditsQuestion);
        answer = prompter->MessageBox(this, question, Prompter::YesNoCancel, Prompter::Exclamation);
        waiting = false;
    }
    if (answer == Prompter::AnswerNo) {
        worker.settings.Set(read);
        unsent.reset();
        return;
    }
    // Yes, or no answer: nothing the person loaded or typed is dropped.
    worker.settings.Set(kept);
}

void CKorrivanDlg::OnFileSave() { SavePresetFile(); }

void CKorrivanDlg::OnFileSaveAs()
{
    saveAs = true;
    SavePresetFile();
    saveAs = false;
}

bool CKorrivanDlg::SavePresetFile()
{
    QString path = filePath;
    if (!hasFile || saveAs) {
        path = prompter->SaveFileName(this, PresetFileDialog(IDS_SETTINGS_TO_SAVE, true));
        if (path.isEmpty()) return false;
    }
    const PresetFileResult result =
        WritePresetFile(FileSystemPath(path), worker.settings.Get(),
                        std::span<const float, kPresetResponseCount>(measuredResponse.data(), kPresetResponseCount));
    if (result.status == PresetFileStatus::CantCreate) {
        Message(QString::fromUtf8(Texts::kCantCreateFile));
        return false;
    }
    if (result.status == PresetFileStatus::NotRestored) {
        Message(QStringLiteral("Can't write file \"%1\": %2.\nThe file may be incomplete: save the settings again, "
                               "or under another name.")
                    .arg(ShownName(path), FromStd(result.reason)));
        return false;
    }
    if (!result) {
        Message(QStringLiteral("Can't write file \"%1\": %2.\nNothing on disk was changed.")
                    .arg(ShownName(path), FromStd(result.reason)));
        return false;
    }
    KeepFile(path);
    ShowFileTitle();
    return true;
}

void CKorrivanDlg::KeepFile(const QString& path)
{
    hasFile = true;
    // By its bytes, so that a name that is no valid UTF-8 is kept as it is.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(FileSystemPath(path), ec).lexically_normal();
    if (!ec)
        filePath = FileSystemName(absolute);
    else
        filePath = path;
    // The title is the file's name with its extension.
    fileTitle = ShownName(filePath);
}

void CKorrivanDlg::ShowFileTitle()
{
    setWindowTitle(fileTitle + LoadString(connected ? IDS_TITLE_FILE_CONNECTED : IDS_TITLE_FILE_DISCONNECTED));
}
