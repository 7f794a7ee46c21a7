#pragma once
// The commands of `vizo`: one table (name, arguments, options, help, the
// function that runs it; cli/commands/command_table.cpp) and the entry point
// that parses a command line and runs its command (cli/commands.cpp). Each
// command's code is in its family's file under cli/commands/ (scan, device,
// measure, files, write, eq, eq_fit, response, sim); a new command is its
// function there, or a file of its own, and its row in the table.

#include <span>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/context.h"

namespace cli {

std::span<const CommandSpec> Commands();

// Runs `vizo` with the arguments after the program name; what it wrote to
// context.out is flushed and checked (CheckStdout) before it returns.
int RunVizo(const std::vector<std::string>& args, Context& context);
// Closes the program's stdout after RunVizo, and the exit code with what
// the close found: a failure not said before is said on stderr
// (kExitOutputFailed), a closed pipe is kExitBrokenPipe.
int CloseStdout(Context& context, StdioOutput& stdoutFile, int code);

}  // namespace cli
