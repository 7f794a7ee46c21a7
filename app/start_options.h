#pragma once
// The program's command line.

#include <QString>
#include <QStringList>

struct StartOptions {
    bool demo = false;        // --demo: the virtual subwoofer, in-process
    QString port;             // --port PATH: scan only this port
    QString screenshot;       // --screenshot FILE: render the window and exit
    int afterMs = 0;          // --after MS: wait this long before the screenshot
    bool help = false;        // --help
    bool version = false;     // --version
    QString error;            // set when the command line is not understood
};

// args without the program name.
StartOptions ParseStartOptions(const QStringList& args);
QString StartOptionsHelp();
