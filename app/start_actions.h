#pragma once
// What the command line asks of the window at start-up: a preset file is
// opened at once, as File > Open would; once the first connection attempt
// has ended (with the subwoofer or without), a column is shown, a band is
// chosen for editing, a live run is started or the presets dialog is
// opened, each through the window's own operations.

#include "app/start_options.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class CKorrivanDlg;

class StartActions : public QObject {
public:
    // `done` runs once the steps are done, with an empty text, or with why
    // one could not be done (a run needs a subwoofer). The presets dialog
    // opens just after it, so that `done` is not held up by the dialog.
    StartActions(CKorrivanDlg& dlg, StartOptions options, std::function<void(const QString& problem)> done);

    // Opens the file on the next turn of the event loop (the window is on
    // screen by then, for any message) and begins to watch the connection.
    void Start();

private:
    // True when no job runs or waits and the window has handled what the
    // last one reported.
    bool Settled();
    void Step();

    CKorrivanDlg& dlg;
    const StartOptions options;
    std::function<void(const QString&)> done;
    QTimer poll;
    int next = 0;         // the step to do when the window is settled
    QString seatProblem;  // why a --seat file was not added, for done
};
