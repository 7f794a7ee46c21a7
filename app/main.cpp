#include "app/korrivan_app.h"
#include "cmdline/standard_streams.h"

int main(int argc, char** argv)
{
    // Before anything opens a file (Qt, the serial port).
    cmdline::OpenClosedStandardStreams();
    CKorrivanApp app;
    return app.Run(argc, argv);
}
