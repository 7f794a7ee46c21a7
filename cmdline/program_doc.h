#pragma once
// What a program's manual and shell completions are made from: its option
// table (and vizo's command table) with the few texts around them. Each
// program builds its ProgramDoc from the tables its parser and --help use,
// and a small generator of its own (DocsMain) writes the man page and the
// bash, zsh and fish completions from it at build time.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cmdline/option_parser.h"

namespace cmdline {

struct ProgramDoc;

struct CommandDoc {
    std::string name;      // one or two words: "read", "eq export"
    std::string synopsis;  // what follows the name
    std::string summary;   // one line, as the overview lists it
    std::string details;   // the rest of its help
    std::vector<OptionSpec> options;
    // What the arguments are; kAuto reads them off the synopsis.
    Completion arguments = Completion::kAuto;
    // Everything after the name goes to this program (vizo sim).
    std::shared_ptr<const ProgramDoc> passThrough = nullptr;
    // The words the shells offer for its arguments, blank-separated ("0 1
    // 2"); empty: as `arguments` says.
    std::string argumentChoices = {};
};

struct ProgramDoc {
    std::string name;                          // "vizo"
    std::string version;                       // "1.0.1"
    std::string date;                          // of the release, "2026-12-13", for the man page
    std::string title;                         // what it is, for the NAME line: "set-up tool for ..."
    std::string synopsis;                      // what follows the name: "[options] [FILE.qsp]"
    std::string description;                   // paragraphs
    std::vector<OptionSpec> options;           // the program's own, as its help lists them
    std::vector<CommandDoc> commands;          // empty for a program without commands
    Completion arguments = Completion::kNone;  // without commands: what the arguments are
    std::string exitStatus;
    std::vector<std::pair<std::string, std::string>> environment;  // variable, what it does
    std::vector<std::string> seeAlso;                              // "vizo-sim(1)"
};

// The manual page, section 1, in roff.
std::string ManPage(const ProgramDoc& doc);
// The completion scripts: bash (share/bash-completion/completions/NAME),
// zsh (share/zsh/vendor-completions/_NAME) and fish
// (share/fish/vendor_completions.d/NAME.fish).
std::string BashCompletion(const ProgramDoc& doc);
std::string ZshCompletion(const ProgramDoc& doc);
std::string FishCompletion(const ProgramDoc& doc);

// The generator's main: "man|bash|zsh|fish OUT [DATE]" writes that file;
// DATE (YYYY-MM-DD, the release's, from desktop/changelog) dates the man
// page.
int DocsMain(int argc, char** argv, const ProgramDoc& doc);

}  // namespace cmdline
