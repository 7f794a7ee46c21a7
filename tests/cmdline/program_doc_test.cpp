// The man page generator: texts that roff would take for requests or
// escapes come out as they were written. (The pages of the three programs
// are checked against their --help and by man in docs_test.sh.)

#include "cmdline/program_doc.h"

#include <gtest/gtest.h>

namespace cmdline {
namespace {

bool HasLine(const std::string& page, const std::string& line)
{
    return ("\n" + page).find("\n" + line + "\n") != std::string::npos;
}

TEST(ProgramDoc, ManPageKeepsTheTextsAsWritten)
{
    ProgramDoc doc;
    doc.name = "tool-x";
    doc.version = "1.2";
    doc.date = "2026-12-13";
    doc.title = "a tool";
    doc.synopsis = "[options] FILE";
    doc.description =
        "First line with C:\\path and -13.0 dB,\n.starts with a dot\n'starts with a quote\n\n  Second paragraph.\n";
    doc.options = {{.name = "--level", .shortName = "-l", .valueName = "DB", .help = "the level"},
                   {.name = "--help", .help = "this text", .before = "\nGroup:\n"}};
    doc.commands = {{"run", "[--fast]", "run it", "", {{.name = "--fast", .help = "quickly"}, {.name = "--help"}}}};
    doc.seeAlso = {"tool-y(1)", "tool-z(5)"};
    const std::string page = ManPage(doc);

    // Dated as the release it belongs to, as man and mandoc read a date.
    EXPECT_TRUE(HasLine(page, ".TH TOOL\\-X 1 \"2026-12-13\" \"tool\\-x 1.2\" \"User Commands\"")) << page;
    EXPECT_TRUE(HasLine(page, "tool\\-x \\- a tool"));
    EXPECT_TRUE(HasLine(page, "First line with C:\\epath and \\-13.0 dB,"));
    EXPECT_TRUE(HasLine(page, "\\&.starts with a dot"));
    EXPECT_TRUE(HasLine(page, "\\&'starts with a quote"));
    EXPECT_TRUE(HasLine(page, ".PP"));
    EXPECT_TRUE(HasLine(page, "Second paragraph."));
    EXPECT_TRUE(HasLine(page, "\\fB\\-l\\fR, \\fB\\-\\-level\\fR \\fIDB\\fR"));
    EXPECT_TRUE(HasLine(page, "Group:"));
    EXPECT_TRUE(HasLine(page, "\\fBtool\\-x run\\fR [\\-\\-fast]"));
    EXPECT_TRUE(HasLine(page, "Run it."));
    EXPECT_TRUE(HasLine(page, ".BR tool\\-y (1),"));
    EXPECT_TRUE(HasLine(page, ".BR tool\\-z (5)"));
    // A command's --help is the program's, described once.
    EXPECT_EQ(page.find("\\-\\-help"), page.rfind("\\-\\-help"));
    // No line starts a request that was not meant as one.
    std::size_t at = 0;
    for (std::size_t end; (end = page.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = page.substr(at, end - at);
        if (line.empty() || line[0] != '.') continue;
        const std::string request = line.substr(0, line.find(' '));
        EXPECT_TRUE(request == ".\\\"" || request == ".TH" || request == ".SH" || request == ".SS" ||
                    request == ".PP" || request == ".TP" || request == ".B" || request == ".BR")
            << line;
    }
}

}  // namespace
}  // namespace cmdline
