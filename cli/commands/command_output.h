#pragma once
// What a command says, and where, for every command alike: errors on
// stderr on a clean line, notices unless -q, what a command did on stdout
// (on stderr when stdout carries a file; nothing with -q or --json, whose
// document says it), usage errors with their advice, the progress line's
// steps; Ctrl-C; and connecting to the unit with its progress and the
// reason it failed. Saying things only through these keeps -q, --json and
// -o - true for every command.

#include <chrono>
#include <ostream>
#include <string>

#include "cli/command_line.h"
#include "cli/context.h"

namespace cli {

class DeviceSession;
class Json;

// Ctrl-C came.
bool Interrupted(const Context& ctx);
// Sleeps unless Ctrl-C comes first; false when interrupted.
bool Pause(const Context& ctx, std::chrono::milliseconds duration);

// Writes nothing: what -q and --json leave unsaid.
std::ostream& Nowhere();
// Where errors go: stderr, on a clean line.
std::ostream& Error(Context& ctx);
// Warnings and notes: stderr, unless -q.
std::ostream& Notice(Context& ctx);
// What a command says it did ("Volume set to 7."): stdout, or stderr when
// stdout carries a file; nothing with -q, or with --json (the document
// says it).
std::ostream& Report(Context& ctx);
// The document of --json, null without it.
Json* Document(Context& ctx);
// The step under way, on the progress line.
void ShowStep(Context& ctx, const std::string& step);

// Text to a file, or to stdout when path is empty or "-", as WriteOutput
// writes it (cli/preset_io.h): checked up to the close, a failure said on
// stderr.
int WriteText(Context& ctx, const std::string& path, const std::string& text);
// Flushes stdout and tells whether everything written to it got out:
// kExitOk; kExitOutputFailed, said on stderr once, for a failed write (a
// full disk); kExitBrokenPipe, said nowhere, when its reader went away.
// Asked before a command says that it wrote to stdout, and at the end.
int CheckStdout(Context& ctx);

// "vizo CMD: message" and the advice to ask for the command's help;
// returns kExitBadInput.
int UsageError(Context& ctx, const Invocation& inv, const std::string& message);
// "vizo: message"; returns kExitUnitFailed.
int UnitFailed(Context& ctx, const std::string& message);

// Connects for a device command, with its progress on a terminal and its
// bytes counted (and kept for -v); false, said on stderr, when no unit
// answered or on Ctrl-C.
bool ConnectTo(DeviceSession& session, Context& ctx);

}  // namespace cli
