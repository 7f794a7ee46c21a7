// Writes vizo-sim's man page or a shell completion from its option table;
// the build runs it (desktop/CMakeLists.txt). Not installed.

#include "sim/command_line.h"

int main(int argc, char** argv) { return cmdline::DocsMain(argc, argv, sim::SimDoc(VIZO_VERSION)); }
