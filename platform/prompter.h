#pragma once
// Everything that asks the user something: message boxes and file dialogs.
// The program uses QtPrompter; tests plug in a ScriptedPrompter that answers
// from a script and records what was asked.

#include <QString>
#include <QWidget>

#include <deque>
#include <vector>

class Prompter {
public:
    enum Buttons { Ok, YesNoCancel, YesNo };
    enum Icon { NoIcon, Exclamation };
    // The numbers of the classic dialog results.
    enum Answer { AnswerOk = 1, AnswerCancel = 2, AnswerYes = 6, AnswerNo = 7 };

    struct FileDialog {
        QString title;
        QString defaultSuffix;  // added to a name typed without one
        QString fileName;       // initial name
        QString filter;         // e.g. "QSP files (*.qsp)"
        bool confirmOverwrite = false;
        QString folder;  // where the dialog starts; empty: its own choice
    };

    virtual ~Prompter() = default;
    virtual Answer MessageBox(QWidget* parent, const QString& text, Buttons buttons, Icon icon) = 0;
    // The chosen path, or an empty text when the user cancelled.
    virtual QString OpenFileName(QWidget* parent, const FileDialog& dialog) = 0;
    virtual QString SaveFileName(QWidget* parent, const FileDialog& dialog) = 0;
};

class QtPrompter : public Prompter {
public:
    Answer MessageBox(QWidget* parent, const QString& text, Buttons buttons, Icon icon) override;
    QString OpenFileName(QWidget* parent, const FileDialog& dialog) override;
    QString SaveFileName(QWidget* parent, const FileDialog& dialog) override;
};

class ScriptedPrompter : public Prompter {
public:
    struct Message {
        QString text;
        Buttons buttons;
        Icon icon;
    };
    struct FileRequest {
        bool save;
        FileDialog dialog;
    };

    // Queued answers, used in order. With none left, a box is answered with
    // OK (Ok boxes), Cancel (YesNoCancel boxes) or No (YesNo boxes) and a
    // file dialog is cancelled.
    void QueueAnswer(Answer answer) { answers.push_back(answer); }
    void QueueFile(const QString& path) { files.push_back(path); }

    const std::vector<Message>& Messages() const { return messages; }
    const std::vector<FileRequest>& FileRequests() const { return fileRequests; }
    // The texts of the boxes shown so far, in order.
    QStringList MessageTexts() const;
    void Clear();

    Answer MessageBox(QWidget* parent, const QString& text, Buttons buttons, Icon icon) override;
    QString OpenFileName(QWidget* parent, const FileDialog& dialog) override;
    QString SaveFileName(QWidget* parent, const FileDialog& dialog) override;

private:
    std::deque<Answer> answers;
    std::deque<QString> files;
    std::vector<Message> messages;
    std::vector<FileRequest> fileRequests;
};
