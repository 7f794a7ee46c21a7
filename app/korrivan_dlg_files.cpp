// Preset files from the window: File > Open, Save and Save As, the
// "Save To File" button, and the saves that the "Save Settings?" prompts ask for.
#include "app/korrivan_dlg.h"

#include "model/preset_file.h"
#include "platform/prompter.h"
#include "platform/strings.h"
#include "resources/string_table.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

static_assert(CKorrivanDlg::kPointCount == kPresetResponseCount);

Prompter::FileDialog PresetFileDialog(int titleId, bool save) {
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

std::filesystem::path FileSystemPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString FromStd(const std::string& text) { return QString::fromLocal8Bit(text.data(), qsizetype(text.size())); }

QString KeepFileQuestion(const QString& file) {
    return QStringLiteral("The subwoofer that was found holds other settings than %1.\n\n"
                          "Keep the values of %1? \"Save to QS+\" then sends them to the subwoofer.\n"
                          "No shows the subwoofer's own settings; %1 stays on disk as it is.")
        .arg(file);
}

}  // namespace

void CKorrivanDlg::OnFileOpen() {
    if (hasFile) {
        const auto answer = prompter->MessageBox(this, LoadString(IDS_SAVE_SETTINGS), Prompter::YesNoCancel,
                                                 Prompter::Exclamation);
        if (answer == Prompter::AnswerCancel) return;
        // Settings the user asked to keep are not replaced unless they were
        // saved.
        if (answer == Prompter::AnswerYes && !SavePresetFile()) return;
    }
    const QString path = prompter->OpenFileName(this, PresetFileDialog(IDS_SETTINGS_TO_LOAD, false));
    if (path.isEmpty()) return;
    LoadPresetFile(path);
}

bool CKorrivanDlg::LoadPresetFile(const QString& path) {
    DeviceSettings loaded = worker.settings.Get();
    PresetResponse response{};
    const PresetFileResult result = ReadPresetFile(FileSystemPath(path), loaded, response);
    if (result.status == PresetFileStatus::CantOpen) {
        Message(QString::fromUtf8(Texts::kCantOpenFile));
        return false;
    }
    if (!result) {
        Message(QStringLiteral("Can't read file \"%1\": %2.\nNothing was loaded.")
                    .arg(QFileInfo(path).fileName(), FromStd(result.reason)));
        return false;
    }
    worker.settings.Update([&](DeviceSettings& s) {
        // The unit's identity is not in the file.
        const auto model = s.model;
        const auto serial = s.serial;
        s = loaded;
        s.model = model;
        s.serial = serial;
    });
    std::copy(response.begin(), response.end(), measuredResponse.begin());
    unsentFile = worker.settings.Get();
    KeepFile(path);
    ShowCurrentColumn();
    DesignAllBands();
    ShowFileTitle();
    return true;
}

void CKorrivanDlg::KeepUnsentFile() {
    if (!unsentFile) return;
    const DeviceSettings read = worker.settings.Get();
    DeviceSettings kept = *unsentFile;
    kept.model = read.model;
    kept.serial = read.serial;
    if (kept == read) {
        unsentFile.reset();  // the unit has them already
        return;
    }
    Prompter::Answer answer = Prompter::AnswerCancel;
    if (!Closing()) {
        // Worker messages that come meanwhile wait for the answer, so the
        // window does not go on as if the unit's values were taken.
        waiting = true;
        answer = prompter->MessageBox(this, KeepFileQuestion(fileTitle), Prompter::YesNoCancel,
                                      Prompter::Exclamation);
        waiting = false;
    }
    if (answer == Prompter::AnswerNo) {
        unsentFile.reset();
        return;
    }
    // Yes, or no answer: nothing the person loaded is dropped.
    worker.settings.Set(kept);
}

void CKorrivanDlg::OnFileSave() { SavePresetFile(); }

void CKorrivanDlg::OnFileSaveAs() {
    saveAs = true;
    SavePresetFile();
    saveAs = false;
}

bool CKorrivanDlg::SavePresetFile() {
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
    if (!result) {
        Message(QStringLiteral("Can't write file \"%1\": %2.\nNothing on disk was changed.")
                    .arg(QFileInfo(path).fileName(), FromStd(result.reason)));
        return false;
    }
    KeepFile(path);
    ShowFileTitle();
    return true;
}

void CKorrivanDlg::KeepFile(const QString& path) {
    hasFile = true;
    const QFileInfo info(path);
    filePath = info.absoluteFilePath();
    // The title is the file's name with its extension.
    fileTitle = info.fileName();
}

void CKorrivanDlg::ShowFileTitle() {
    setWindowTitle(fileTitle + LoadString(connected ? IDS_TITLE_FILE_CONNECTED : IDS_TITLE_FILE_DISCONNECTED));
}
