// The man page: the help texts of the tables, in roff. The texts keep the
// line breaks of --help; roff fills them into paragraphs again.

#include <algorithm>
#include <cctype>

#include "cmdline/program_doc.h"

namespace cmdline {

namespace {

// Text as roff shows it as it stands: a backslash and a minus are escaped
// (a "-" would be a hyphen, which cannot be typed back into a shell), and a
// line that starts with "." or "'" is not taken for a request.
std::string Escape(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

// Running text: its lines as they are, a blank line as a new paragraph.
std::string Text(std::string_view text)
{
    std::string out;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const auto first = line.find_first_not_of(' ');
        if (first == std::string_view::npos) {
            if (!out.empty() && !text.empty()) out += ".PP\n";
            continue;
        }
        // A line that starts with a blank would break the filled line.
        const std::string_view words = line.substr(first);
        if (words[0] == '.' || words[0] == '\'') out += "\\&";
        out += Escape(words) + "\n";
    }
    return out;
}

// "find the unit" -> "Find the unit."
std::string Sentence(std::string_view text)
{
    std::string out(text);
    if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    if (!out.empty() && out.back() != '.') out += '.';
    return out;
}

std::string Upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A tagged paragraph per option; `skip` names options described elsewhere.
std::string Options(const std::vector<OptionSpec>& options, const std::vector<OptionSpec>& skip = {})
{
    std::string out;
    for (const OptionSpec& o : options) {
        if (std::any_of(skip.begin(), skip.end(), [&](const OptionSpec& s) { return s.name == o.name; })) continue;
        if (o.before.find_first_not_of('\n') != std::string_view::npos) out += ".PP\n" + Text(o.before);
        out += ".TP\n";
        if (!o.shortName.empty()) out += "\\fB" + Escape(o.shortName) + "\\fR, ";
        out += "\\fB" + Escape(o.name) + "\\fR";
        if (!o.valueName.empty()) out += " \\fI" + Escape(o.valueName) + "\\fR";
        out += "\n" + Text(o.help);
    }
    return out;
}

}  // namespace

std::string ManPage(const ProgramDoc& doc)
{
    std::string out = ".\\\" The manual of " + doc.name +
                      ", made from its option tables when it was built.\n"
                      ".TH " +
                      Escape(Upper(doc.name)) + " 1 \"" + doc.date + "\" \"" + Escape(doc.name + " " + doc.version) +
                      "\" \"User Commands\"\n";
    out += ".SH NAME\n" + Escape(doc.name) + " \\- " + Escape(doc.title) + "\n";
    out += ".SH SYNOPSIS\n.B " + Escape(doc.name) + "\n" + Text(doc.synopsis);
    out += ".SH DESCRIPTION\n" + Text(doc.description);
    if (!doc.options.empty()) out += ".SH OPTIONS\n" + Options(doc.options);
    if (!doc.commands.empty()) {
        out += ".SH COMMANDS\n";
        for (const CommandDoc& c : doc.commands) {
            out += ".SS " + Escape(c.name) + "\n";
            out += "\\fB" + Escape(doc.name + " " + c.name) + "\\fR" +
                   (c.synopsis.empty() ? "\n" : " " + Text(c.synopsis));
            out += ".PP\n" + Text(Sentence(c.summary));
            if (!c.details.empty()) out += ".PP\n" + Text(c.details);
            out += Options(c.options, doc.options);
        }
    }
    if (!doc.exitStatus.empty()) out += ".SH EXIT STATUS\n" + Text(doc.exitStatus);
    if (!doc.environment.empty()) {
        out += ".SH ENVIRONMENT\n";
        for (const auto& [variable, text] : doc.environment) out += ".TP\n.B " + Escape(variable) + "\n" + Text(text);
    }
    if (!doc.seeAlso.empty()) {
        out += ".SH SEE ALSO\n";
        for (std::size_t i = 0; i < doc.seeAlso.size(); ++i) {
            const std::string& page = doc.seeAlso[i];
            const auto paren = page.find('(');
            out += ".BR " + Escape(page.substr(0, paren)) + " " + page.substr(paren) +
                   (i + 1 < doc.seeAlso.size() ? ",\n" : "\n");
        }
    }
    return out;
}

}  // namespace cmdline
