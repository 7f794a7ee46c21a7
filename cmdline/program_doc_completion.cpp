// What the bash, zsh and fish completions share (program_doc_completion.h).

#include "cmdline/program_doc_completion.h"

#include <algorithm>
#include <cctype>

namespace cmdline::completion {

// Empty pieces are dropped, so repeated, leading or trailing separators give no empty strings: "a
// b" split on ' ' gives a and b, and empty text gives no parts.
std::vector<std::string> Split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    while (!text.empty()) {
        const auto end = text.find(separator);
        if (end != 0) parts.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return parts;
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string out;
    // The separator goes only between parts: {"a", "b"} joined with " " gives "a b".
    for (const std::string& p : parts) out += (out.empty() ? "" : std::string(separator)) + p;
    return out;
}

namespace {

std::string Lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool IsChoice(std::string_view word)
{
    // Only lowercase letters and digits make a choice word, so "flat" is offered literally, while
    // "FILE" or "NAME.ext" are read as names.
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c));
    });
}

bool EndsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// What a value name or an argument name says it is: "FILE.qsp", "FILE",
// "PATH", "FILTERS.txt" are files; "flat|FILE" is the word flat or a file.
std::vector<std::string> ItemsOfName(std::string_view name)
{
    std::vector<std::string> items;
    for (const std::string& alternative : Split(name, '|')) {
        // Each '|' alternative is classified in turn. A choice word becomes "=word", a name ending
        // in .qsp in any case becomes qsp, and FILE, PATH or any dotted name becomes files;
        // anything else adds nothing. So "flat|FILE" gives "=flat" and "files".
        if (IsChoice(alternative))
            items.push_back("=" + alternative);
        else if (EndsWith(Lower(alternative), ".qsp"))
            items.push_back("qsp");
        else if (alternative == "FILE" || alternative == "PATH" || alternative.find('.') != std::string::npos)
            items.push_back("files");
    }
    return items;
}

}  // namespace

std::string ItemsOf(Completion c)
{
    // kAuto and kNone both give none here; ValueItems and ArgumentItems deal with kAuto before
    // calling this.
    switch (c) {
    case Completion::kFiles: return "files";
    case Completion::kPresetFiles: return "qsp";
    case Completion::kPorts: return "ports";
    case Completion::kCommands: return "commands";
    case Completion::kAuto:
    case Completion::kNone: break;
    }
    return "none";
}

std::string ValueItems(const OptionSpec& o)
{
    std::vector<std::string> items;
    // Listed choices come first, then either the explicit kind or, for kAuto without choices, what
    // the value name says. Choices "on off" with kFiles give "=on =off files".
    for (const std::string& word : Split(o.choices, ' ')) items.push_back("=" + word);
    if (o.values != Completion::kAuto)
        items.push_back(ItemsOf(o.values));
    else if (o.choices.empty())
        items = ItemsOfName(o.valueName);
    // none matches no case in the bash offer function, so it adds nothing.
    return items.empty() ? "none" : Join(items, " ");
}

namespace {

const OptionSpec* Find(const std::vector<OptionSpec>& options, std::string_view name)
{
    // Matches long and short names only; aliases are not looked at here.
    for (const OptionSpec& o : options)
        if (o.name == name || (!o.shortName.empty() && o.shortName == name)) return &o;
    return nullptr;
}

}  // namespace

// The arguments of a command, read off its synopsis: the names that are
// neither options, nor their values, nor in brackets.
std::string ArgumentItems(const CommandDoc& c)
{
    // Order of precedence: the pass-through program's argument kind, then listed choices, then an
    // explicit kind, and only then the synopsis.
    if (c.passThrough) return ItemsOf(c.passThrough->arguments);
    if (!c.argumentChoices.empty()) {
        std::vector<std::string> items;
        for (const std::string& word : Split(c.argumentChoices, ' ')) items.push_back("=" + word);
        return Join(items, " ");
    }
    if (c.arguments != Completion::kAuto) return ItemsOf(c.arguments);
    std::vector<std::string> names;
    int depth = 0;
    bool value = false;
    for (const std::string& word : Split(c.synopsis, ' ')) {
        // A word is bracketed if it starts with '[' or an earlier bracket is still open. Depth
        // counts every bracket in the word, so "[FILE]" opens and closes in one word. Split drops
        // empty words, so front() always has a character.
        const bool bracketed = depth > 0 || word.front() == '[';
        depth += static_cast<int>(std::count(word.begin(), word.end(), '[')) -
                 static_cast<int>(std::count(word.begin(), word.end(), ']'));
        // The word after a value-taking option is that option's value name, not an argument: in
        // "-o FILE NAME.qsp", with -o among the command's options, FILE is skipped and NAME.qsp
        // kept.
        if (value) {
            value = false;
        } else if (word.front() == '-') {
            const OptionSpec* o = Find(c.options, word);
            value = o && !o->valueName.empty();
        } else if (!bracketed && word != "|") {
            names.push_back(word);
        }
    }
    if (names.empty()) return "none";
    std::vector<std::string> items;
    for (const std::string& name : names) {
        // Items are merged without repeats, in first-seen order.
        for (const std::string& item : ItemsOfName(name))
            if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(item);
    }
    // A command that takes a preset file and another file offers any file.
    if (std::find(items.begin(), items.end(), "files") != items.end())
        items.erase(std::remove(items.begin(), items.end(), "qsp"), items.end());
    return items.empty() ? "none" : Join(items, " ");
}

// The text up to the first newline, or all of it when there is none.
std::string FirstLine(std::string_view text) { return std::string(text.substr(0, text.find('\n'))); }

namespace {

void AddOptions(Spec& spec, const std::vector<OptionSpec>& options)
{
    for (const OptionSpec& o : options) {
        // Both spellings are offered, each with the help's first line. Each also gets its own
        // value entry, so the walk recognises either form.
        for (std::string_view name : {o.name, o.shortName}) {
            if (name.empty()) continue;
            spec.options.emplace_back(name);
            spec.about.emplace_back(std::string(name), FirstLine(o.help));
            if (!o.valueName.empty()) spec.values.emplace_back(std::string(name), ValueItems(o));
        }
    }
}

}  // namespace

// The first words of the commands, each with its second words, in the
// table's order.
std::vector<std::pair<std::string, std::vector<std::string>>> CommandWords(const ProgramDoc& doc)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> words;
    for (const CommandDoc& c : doc.commands) {
        const auto space = c.name.find(' ');
        const std::string first = c.name.substr(0, space);
        auto found = std::find_if(words.begin(), words.end(), [&](const auto& w) { return w.first == first; });
        // New first words are appended, keeping the table's order. A one-word command adds its
        // word with no second words.
        if (found == words.end()) found = words.insert(words.end(), {first, {}});
        if (space != std::string::npos) found->second.push_back(c.name.substr(space + 1));
    }
    return words;
}

// What a command word offered stands for: a command's summary, or for the
// first word of two-word commands, the commands it begins.
std::string CommandAbout(const ProgramDoc& doc, const std::string& first, const std::vector<std::string>& seconds)
{
    // A group's description lists its commands: first "net" with seconds up and down gives "net
    // up, net down".
    if (!seconds.empty()) return first + " " + Join(seconds, ", " + first + " ");
    for (const CommandDoc& c : doc.commands)
        if (c.name == first) return c.summary;
    // Empty when no command has exactly this name.
    return {};
}

// The command that takes command names as its argument (vizo help), if
// there is one.
const CommandDoc* HelpCommand(const ProgramDoc& doc)
{
    for (const CommandDoc& c : doc.commands)
        if (c.arguments == Completion::kCommands) return &c;
    return nullptr;
}

std::vector<Spec> Specs(const ProgramDoc& doc)
{
    std::vector<Spec> specs;
    Spec top;
    AddOptions(top, doc.options);
    // With commands, the top level's arguments are the command words, and those words also join
    // its about list with their descriptions.
    top.arguments = doc.commands.empty() ? ItemsOf(doc.arguments) : "commands";
    std::vector<std::pair<std::string, std::string>> commandsAbout;
    for (const auto& [first, seconds] : CommandWords(doc))
        commandsAbout.emplace_back(first, CommandAbout(doc, first, seconds));
    top.about.insert(top.about.end(), commandsAbout.begin(), commandsAbout.end());
    specs.push_back(top);
    const CommandDoc* help = HelpCommand(doc);
    for (const auto& [first, seconds] : CommandWords(doc)) {
        if (seconds.empty()) continue;
        // One spec per first word that has second words; its arguments are those second words as
        // literal choices.
        Spec group{first, {}, {}, {}};
        for (const std::string& second : seconds) {
            group.arguments += (group.arguments.empty() ? "=" : " =") + second;
            group.about.emplace_back(second, CommandAbout(doc, first + " " + second, {}));
        }
        specs.push_back(group);
        // Help on a two-word command: its second word, as after the first.
        if (help) {
            // The same spec again under the help command's name plus the group word, so completing
            // after help and a group word offers the group's second words.
            group.command = help->name + " " + first;
            specs.push_back(group);
        }
    }
    for (const CommandDoc& c : doc.commands) {
        // Each command's own spec follows. A pass-through command takes its options from the other
        // program's doc.
        Spec spec{c.name, {}, {}, ArgumentItems(c)};
        AddOptions(spec, c.passThrough ? c.passThrough->options : c.options);
        // The command that takes command names also describes them, as the top level does.
        if (c.arguments == Completion::kCommands)
            spec.about.insert(spec.about.end(), commandsAbout.begin(), commandsAbout.end());
        specs.push_back(spec);
    }
    return specs;
}

// The commands after which a word is a second one: the first words of
// two-word commands, and help (whose word names the command it explains).
std::string Groups(const ProgramDoc& doc, std::string_view separator)
{
    std::vector<std::string> groups;
    for (const auto& [first, seconds] : CommandWords(doc))
        if (!seconds.empty()) groups.push_back(first);
    // Help is added only when some two-word command exists; otherwise a word after help never
    // needs a second step.
    if (const CommandDoc* help = HelpCommand(doc); help && !groups.empty()) groups.push_back(help->name);
    return Join(groups, separator);
}

std::string FirstWords(const ProgramDoc& doc)
{
    std::vector<std::string> words;
    for (const auto& w : CommandWords(doc)) words.push_back(w.first);
    return Join(words, " ");
}

// Single quotes for bash and zsh.
std::string Quote(std::string_view text)
{
    std::string out = "'";
    // Each single quote becomes '\'' (close, escaped quote, reopen): it's becomes 'it'\''s'.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string Fill(std::string text, std::initializer_list<std::pair<std::string_view, std::string>> fields)
{
    for (const auto& [key, value] : fields) {
        // The search resumes after the inserted value, so a value containing its own key is not
        // replaced again. Keys are filled in the order given, and a later key also matches text
        // that an earlier value brought in.
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    }
    return text;
}

std::string FunctionName(const std::string& program)
{
    std::string name = "_" + program;
    // Dashes become underscores to make a valid shell function name: a-b gives _a_b.
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// The walk's step for a word that is no option, for programs with commands.
std::string Step(const ProgramDoc& doc, std::string_view step, std::string_view groupStep, std::string_view separator)
{
    // Empty without commands, so the walk then has no branch for plain words.
    if (doc.commands.empty()) return {};
    const std::string groups = Groups(doc, separator);
    // The group step comes after the plain one, so only a word read once a command is already set
    // can be a second word.
    return std::string(step) + (groups.empty() ? "" : Fill(std::string(groupStep), {{"@GROUPS@", groups}}));
}

std::string What(const ProgramDoc& doc)
{
    // Text for the script's first comment line; each part starts with ", ".
    std::string what = doc.commands.empty() ? "" : ", commands";
    const std::string items = Specs(doc).front().arguments;
    // With commands, preset files is always named. Without them, it is named only when the
    // top-level arguments include qsp.
    if (items.find("qsp") != std::string::npos || !doc.commands.empty()) what += ", preset files";
    bool ports = false;
    // Ports is named if the value items of any spec mention ports; Specs is built again for this
    // scan.
    for (const Spec& spec : Specs(doc))
        for (const auto& value : spec.values) ports = ports || value.second.find("ports") != std::string::npos;
    if (ports) what += ", ports";
    return what;
}

}  // namespace cmdline::completion
