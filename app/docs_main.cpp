// Writes vizo-setup's man page or a shell completion from its option table;
// the build runs it (desktop/CMakeLists.txt). Not installed.

#include "app/start_options.h"

int main(int argc, char** argv) { return cmdline::DocsMain(argc, argv, StartOptionsDoc(VIZO_VERSION)); }
