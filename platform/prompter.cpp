/*
 * QtPrompter asks through Qt's message box and file dialog and maps the choice back to Prompter's
 * answers and paths. ScriptedPrompter records every request and answers from queues filled
 * beforehand, with a fixed answer per kind of box and an empty path once they run out. Opening and
 * saving share RunFileDialog, which differs only in accept mode.
 */
#include "platform/prompter.h"

#include "platform/file_names.h"
#include "resources/string_table.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

Prompter::Answer QtPrompter::MessageBox(QWidget* parent, const QString& text, Buttons buttons, Icon icon)
{
    QMessageBox::StandardButtons shown = QMessageBox::Ok;
    if (buttons == YesNoCancel) shown = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    if (buttons == YesNo) shown = QMessageBox::Yes | QMessageBox::No;
    QMessageBox box(icon == Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
                    QString::fromUtf8(Texts::kAppTitle), text, shown, parent);
    // A question whose Yes does something that cannot be taken back waits
    // for Yes to be chosen.
    box.setDefaultButton(buttons == YesNoCancel ? QMessageBox::Yes
                         : buttons == YesNo     ? QMessageBox::No
                                                : QMessageBox::Ok);
    // Escape gives Cancel, or No where there is no Cancel, the same answers ScriptedPrompter falls
    // back to.
    if (buttons == YesNoCancel) box.setEscapeButton(QMessageBox::Cancel);
    if (buttons == YesNo) box.setEscapeButton(QMessageBox::No);
    switch (box.exec()) {
    case QMessageBox::Yes: return AnswerYes;
    case QMessageBox::No: return AnswerNo;
    case QMessageBox::Ok: return AnswerOk;
    // Any other result counts as Cancel.
    default: return AnswerCancel;
    }
}

namespace {
QString RunFileDialog(QWidget* parent, const Prompter::FileDialog& spec, bool save)
{
    QFileDialog dialog(parent, spec.title);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A name that does not exist is accepted; opening it is what fails.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(spec.filter);
    dialog.setDefaultSuffix(spec.defaultSuffix);
    if (!spec.confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!spec.folder.isEmpty()) dialog.setDirectory(spec.folder);
    // A name with '*' in it is not preselected.
    if (!spec.fileName.isEmpty() && !spec.fileName.contains(QLatin1Char('*'))) dialog.selectFile(spec.fileName);
    // Cancelled, or accepted with nothing selected, gives the empty path that means cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    // A URL keeps the bytes of a name that are not text (percent-encoded),
    // where the plain path has replaced them already.
    const QList<QUrl> urls = dialog.selectedUrls();
    if (!urls.isEmpty() && urls.first().isLocalFile())
        return FileNameFromBytes(QByteArray::fromPercentEncoding(urls.first().path(QUrl::FullyEncoded).toLatin1()));
    // Without a local URL the dialog's plain path is returned.
    return dialog.selectedFiles().first();
}
}  // namespace

QString QtPrompter::OpenFileName(QWidget* parent, const FileDialog& dialog)
{
    return RunFileDialog(parent, dialog, false);
}

QString QtPrompter::SaveFileName(QWidget* parent, const FileDialog& dialog)
{
    return RunFileDialog(parent, dialog, true);
}

QStringList ScriptedPrompter::MessageTexts() const
{
    QStringList texts;
    for (const Message& m : messages) texts << m.text;
    return texts;
}

void ScriptedPrompter::Clear()
{
    answers.clear();
    files.clear();
    messages.clear();
    fileRequests.clear();
}

Prompter::Answer ScriptedPrompter::MessageBox(QWidget*, const QString& text, Buttons buttons, Icon icon)
{
    // Recorded before answering, so boxes answered from the queue also appear in Messages.
    messages.push_back({text, buttons, icon});
    if (!answers.empty()) {
        Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    if (buttons == YesNo) return AnswerNo;
    return buttons == Ok ? AnswerOk : AnswerCancel;
}

QString ScriptedPrompter::OpenFileName(QWidget*, const FileDialog& dialog)
{
    // Recorded whether or not a path is queued; open and save draw from one queue, so queued paths
    // go to the dialogs in the order these are asked.
    fileRequests.push_back({false, dialog});
    if (files.empty()) return QString();
    QString path = files.front();
    files.pop_front();
    return path;
}

QString ScriptedPrompter::SaveFileName(QWidget*, const FileDialog& dialog)
{
    fileRequests.push_back({true, dialog});
    if (files.empty()) return QString();
    QString path = files.front();
    files.pop_front();
    return path;
}
