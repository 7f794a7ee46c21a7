/*
 * Tests CommandParser, which is fed one byte at a time along with its arrival time and returns a
 * Command once one is complete. Ordinary commands are "#...$" frames, while a "#<" page is taken
 * by its fixed length, not by the bytes inside it. A partial command is reported as Malformed when
 * the next byte comes more than kGiveUpGap later. FeedAll collects every command a string yields,
 * so each case can compare kind, argument and raw bytes.
 */
#include "sim/command_parser.h"

#include <gtest/gtest.h>

#include <vector>

namespace sim {
namespace {

using namespace std::chrono_literals;

// Holds the three fields of a Command that the cases compare.
struct Parsed {
    CommandKind kind;
    int argument;
    std::string bytes;
};

std::vector<Parsed> FeedAll(CommandParser& parser, std::string_view bytes, Clock::time_point at)
{
    std::vector<Parsed> out;
    for (unsigned char b : bytes) {
        // Feed returns an empty optional for every byte that does not complete a command.
        if (auto c = parser.Feed(b, at)) out.push_back({c->kind, c->argument, c->bytes});
    }
    return out;
}

struct Case {
    const char* input;
    std::vector<Parsed> expected;
};

TEST(CommandParser, SplitsCommandsAndReadsTheirArguments)
{
    // Commands without an argument report -1. "#VO7$" is refused because a volume needs two
    // digits, and "#PS6$" because presets stop at 5. "#VO123$" reports only "#VO123": the third
    // digit already breaks it, and the stray "$" yields nothing.
    const Case cases[] = {
        {"#SN$", {{CommandKind::Identify, -1, "#SN$"}}},
        {"#DP$#GS$", {{CommandKind::ReadBlock, -1, "#DP$"}, {CommandKind::Status, -1, "#GS$"}}},
        {"#VO07$", {{CommandKind::Volume, 7, "#VO07$"}}},
        {"#VO99$", {{CommandKind::Volume, 99, "#VO99$"}}},
        {"#PS5$", {{CommandKind::Preset, 5, "#PS5$"}}},
        {"#LF$#AE$#MQ$#UT$",
         {{CommandKind::SelfEq, -1, "#LF$"},
          {CommandKind::AutoEq, -1, "#AE$"},
          {CommandKind::Manual, -1, "#MQ$"},
          {CommandKind::Mute, -1, "#UT$"}}},
        {"#XS$#RS$#FR$",
         {{CommandKind::SaveAndExit, -1, "#XS$"},
          {CommandKind::ExitWithoutSaving, -1, "#RS$"},
          {CommandKind::FactoryReset, -1, "#FR$"}}},
        // Line noise before a command is dropped.
        {"\x01\xFFzz#SN$", {{CommandKind::Identify, -1, "#SN$"}}},
        // Bad arguments.
        {"#PS6$", {{CommandKind::Malformed, -1, "#PS6$"}}},
        {"#VO7$", {{CommandKind::Malformed, -1, "#VO7$"}}},
        {"#VOx1$", {{CommandKind::Malformed, -1, "#VOx1$"}}},
        {"#SN1$", {{CommandKind::Malformed, -1, "#SN1$"}}},
        {"#VO123$", {{CommandKind::Malformed, -1, "#VO123"}}},
        {"#ZZ$", {{CommandKind::Unknown, -1, "#ZZ$"}}},
        // A "#" inside a command starts a new one; the broken start is reported.
        {"#S#DP$", {{CommandKind::Malformed, -1, "#S"}, {CommandKind::ReadBlock, -1, "#DP$"}}},
        {"#sn$#SN$", {{CommandKind::Malformed, -1, "#s"}, {CommandKind::Identify, -1, "#SN$"}}},
    };
    const auto t = Clock::now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        CommandParser parser;
        const auto got = FeedAll(parser, c.input, t);
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, c.expected[i].kind) << i;
            EXPECT_EQ(got[i].argument, c.expected[i].argument) << i;
            EXPECT_EQ(got[i].bytes, c.expected[i].bytes) << i;
        }
    }
}

// Builds a page: "#<", one address byte, kPagePayload fill bytes, then a closing byte that the
// refusal test sets to something other than "$".
std::string Page(std::uint8_t address, char fill, char last = '$')
{
    std::string p = "#<";
    p += static_cast<char>(address);
    p += std::string(kPagePayload, fill);
    p += last;
    return p;
}

TEST(CommandParser, TakesAPageByItsLengthWhateverItsPayloadHolds)
{
    // A payload of "$" and "#" bytes (values 36 and 35) must neither end
    // the page nor start a command.
    std::string page = "#<";
    page += '\xE0';
    // Cycling "$", "#" and other values puts both framing bytes all through the payload.
    for (int i = 0; i < kPagePayload; ++i) page += (i % 3 == 0) ? '$' : (i % 3 == 1 ? '#' : static_cast<char>(i));
    page += '$';
    CommandParser parser;
    const auto got = FeedAll(parser, page + "#GS$", Clock::now());
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, CommandKind::WritePage);
    // The argument is the address byte, 0xE0 = 224.
    EXPECT_EQ(got[0].argument, 224);
    EXPECT_EQ(got[0].bytes, page);
    EXPECT_EQ(got[1].kind, CommandKind::Status);
}

TEST(CommandParser, RefusesPagesThatDoNotEndOrFit)
{
    const auto t = Clock::now();
    // A page closed by "x" is refused, and so are addresses 0xE1 and 0xFF, while 0x00 and 0xE0 are
    // accepted.
    for (const std::string& page : {Page(0x00, 'a', 'x'), Page(0xE1, 'a'), Page(0xFF, 'a')}) {
        CommandParser parser;
        const auto got = FeedAll(parser, page, t);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].kind, CommandKind::Malformed);
    }
    CommandParser parser;
    const auto got = FeedAll(parser, Page(0x00, 'a'), t);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, CommandKind::WritePage);
    EXPECT_EQ(got[0].argument, 0);
}

TEST(CommandParser, DropsACommandLeftUnfinished)
{
    const auto t = Clock::now();
    CommandParser parser;
    // Half a page, then the sender gives up; its next command must not be
    // swallowed as page payload.
    EXPECT_TRUE(FeedAll(parser, Page(0x00, 'a').substr(0, 100), t).empty());
    // The next byte comes 10 ms past the gap, so the 100 buffered bytes come out as one Malformed
    // command before "#SN$" is parsed on its own.
    const auto later = t + CommandParser::kGiveUpGap + 10ms;
    const auto got = FeedAll(parser, "#SN$", later);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, CommandKind::Malformed);
    EXPECT_EQ(got[0].bytes.size(), 100u);
    EXPECT_EQ(got[1].kind, CommandKind::Identify);

    // Within the gap the page simply goes on.
    CommandParser patient;
    // With "#" as the fill, a page that resumes after a pause inside the gap still treats "#" as
    // payload.
    const std::string page = Page(0x00, '#');
    EXPECT_TRUE(FeedAll(patient, page.substr(0, 100), t).empty());
    // Half a gap later the remaining bytes complete the page as a single WritePage.
    const auto rest = FeedAll(patient, page.substr(100), t + CommandParser::kGiveUpGap / 2);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].kind, CommandKind::WritePage);
}

}  // namespace
}  // namespace sim
