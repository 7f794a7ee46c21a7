#pragma once
// The application: reads the command line, builds the main window and runs
// it; the program ends when the window closes.

class CKorrivanApp {
public:
    // Returns the process's exit code.
    int Run(int argc, char** argv);
};
