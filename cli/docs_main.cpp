// Writes vizo's man page or a shell completion from its command table; the
// build runs it (desktop/CMakeLists.txt). Not installed.

#include "cli/command_line.h"
#include "cli/commands.h"

int main(int argc, char** argv) { return cmdline::DocsMain(argc, argv, cli::VizoDoc(cli::Commands(), VIZO_VERSION)); }
