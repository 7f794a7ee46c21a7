#pragma once
// The program's command line: a table of options (app/start_options.cpp),
// read by the parser the three programs share (cmdline/), from which the
// help, the manual and the shell completions are made too.

#include <QString>
#include <QStringList>
#include <string>

#include "cmdline/program_doc.h"

struct StartOptions {
    bool demo = false;   // --demo: the virtual subwoofer, in-process
    QString port;        // --port PATH: scan only this port
    QString screenshot;  // --screenshot FILE: render the window and exit
    int afterMs = 0;     // --after MS: wait this long before the screenshot
    int control = 0;     // --control ID: render only this control (0: the window)
    QString file;        // FILE: a preset file to open at start-up, as File > Open
    QStringList seats;   // --seat FILE, each time: a seat for the fit, drawn on the measured graph
    QList<int> compare;  // --compare N, each time: a column drawn over the current one in the EQ graph
    // What the window does once the first connection attempt has ended, in
    // this order; pictures of each view are made with them.
    int column = -1;       // --column N: show column N (0 Setup, 1..5 the presets)
    int band = 0;          // --band N: edit EQ band N (1..8)
    int run = -1;          // --run manual|auto|self: press Start in this EQ mode (an index into kLiveRuns)
    bool presets = false;  // --presets: open the presets dialog ("Next")
    bool help = false;     // --help
    bool version = false;  // --version
    QString error;         // set when the command line is not understood

    // True when the window is asked to do something once connected.
    bool HasActions() const { return column >= 0 || band > 0 || run >= 0 || presets; }
};

// args without the program name.
StartOptions ParseStartOptions(const QStringList& args);
QString StartOptionsHelp();
// What the manual and the completions of vizo-setup are made from.
cmdline::ProgramDoc StartOptionsDoc(const std::string& version);
// The name --run takes for the EQ mode radio `radio` (an index into
// kLiveRuns): "manual", "auto" or "self".
QString RunModeName(int radio);
