#pragma once
// The bash, zsh and fish completions. All three know the same things, made
// from the doc: for the program before a command and for each command the
// options it takes, what the value of each option that takes one is, and
// what its arguments are, in the scripts' own words ("items"):
//   =WORD     the word itself (a choice: --mode auto)
//   files     any file
//   qsp       preset files, and folders to reach them
//   ports     the serial ports the programs scan (then any file: a
//             pseudo-terminal's link is one)
//   commands  the program's command names
//   none      nothing (a number, a name)
// Words are walked as the parser walks them: a value after an option that
// takes one, "--opt=value", "--" ending the options, and vizo's commands of
// one or two words.
//
// This header is the generators' own: what the three scripts share (the
// items of each place on the line, the texts said beside the words, the
// quoting and the filling of the scripts' templates). Each shell's script
// is written in its own file (program_doc_bash.cpp, _zsh, _fish).

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmdline/program_doc.h"

namespace cmdline::completion {

// What one place on the line takes: the program before its command (""),
// the first word of two-word commands ("eq"), a command, or the command
// that help is asked for ("help eq").
struct Spec {
    std::string command;
    std::vector<std::string> options;                         // as typed, long and short
    std::vector<std::pair<std::string, std::string>> values;  // option -> items, for those with a value
    std::string arguments;                                    // items
    // What the words offered here mean, for the shells that show it beside
    // them: each option, and each command word.
    std::vector<std::pair<std::string, std::string>> about = {};
};

std::vector<std::string> Split(std::string_view text, char separator);
std::string Join(const std::vector<std::string>& parts, std::string_view separator);
std::string FirstLine(std::string_view text);
// The items of a value of an option, of a Completion, and of a command's
// arguments.
std::string ValueItems(const OptionSpec& o);
std::string ItemsOf(Completion c);
std::string ArgumentItems(const CommandDoc& c);
// The places on the line: the program's, each two-word command's first
// word's (and help's on it), and each command's.
std::vector<Spec> Specs(const ProgramDoc& doc);
// The first words of the commands, each with its second words, in the
// table's order.
std::vector<std::pair<std::string, std::vector<std::string>>> CommandWords(const ProgramDoc& doc);
// What a command word offered stands for.
std::string CommandAbout(const ProgramDoc& doc, const std::string& first, const std::vector<std::string>& seconds);
// The command that takes command names as its argument (vizo help), or null.
const CommandDoc* HelpCommand(const ProgramDoc& doc);
// The commands after which a word is a second one, joined by `separator`.
std::string Groups(const ProgramDoc& doc, std::string_view separator);
std::string FirstWords(const ProgramDoc& doc);
// What the script completes, for its opening line: ", commands, preset
// files, ports".
std::string What(const ProgramDoc& doc);
// Single quotes for bash and zsh.
std::string Quote(std::string_view text);
// Each key of `fields` in `text` replaced by its value.
std::string Fill(std::string text, std::initializer_list<std::pair<std::string_view, std::string>> fields);
// The script's function name: "_" and the program's, "-" as "_".
std::string FunctionName(const std::string& program);
// The bash and zsh walk's step for a word that is no option, for programs
// with commands.
std::string Step(const ProgramDoc& doc, std::string_view step, std::string_view groupStep, std::string_view separator);

}  // namespace cmdline::completion
