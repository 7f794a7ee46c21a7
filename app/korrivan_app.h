#pragma once
// The application: reads the command line, builds the main window and runs
// it; the program ends when the window closes.

// The application's name, version, style and font. No display name: the
// window system gets each window's title as it stands.
void ConfigureApplication();

class CKorrivanApp {
public:
    // Returns the process's exit code.
    int Run(int argc, char** argv);
};
