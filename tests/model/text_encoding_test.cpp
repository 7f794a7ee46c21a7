#include "model/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// "Réglages № 1 – 日本 😀" in each encoding: two-, three- and four-byte
// characters of UTF-8, and a surrogate pair of UTF-16.
const std::string kUtf8 = "R\xC3\xA9glages \xE2\x84\x96 1 \xE2\x80\x93 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80\r\n";
const std::string kUtf16Le = "R\0\xE9\0g\0l\0a\0g\0e\0s\0 \0\x16\x21 \0001\0 \0\x13\x20 \0\xE5\x65\x2C\x67 \0"
                             "\x3D\xD8\x00\xDE\r\0\n\0"s;
const std::string kUtf16Be = "\0R\0\xE9\0g\0l\0a\0g\0e\0s\0 \x21\x16\0 \0001\0 \x20\x13\0 \x65\xE5\x67\x2C\0 "
                             "\xD8\x3D\xDE\x00\0\r\0\n"s;
const std::string kReplacement = "\xEF\xBF\xBD";

struct Case {
    const char* name;
    std::string bytes;
    std::string text;
};

const Case kCases[] = {
    {"plain UTF-8 as it is", kUtf8, kUtf8},
    {"empty", "", ""},
    {"a UTF-8 mark dropped", "\xEF\xBB\xBF" + kUtf8, kUtf8},
    {"only a UTF-8 mark", "\xEF\xBB\xBF", ""},
    {"UTF-16 little-endian", "\xFF\xFE" + kUtf16Le, kUtf8},
    {"UTF-16 big-endian", "\xFE\xFF" + kUtf16Be, kUtf8},
    {"only a UTF-16 mark", "\xFF\xFE", ""},
    // Starts that are no mark stay bytes: a file is never cut short.
    {"the start of a mark alone", "\xEF\xBB", "\xEF\xBB"},
    {"a mark's start and other bytes", "\xEF\xBBx1\r\n", "\xEF\xBBx1\r\n"},
    {"a mark later in the text", "1\r\n\xFF\xFE", "1\r\n\xFF\xFE"},
    // What UTF-16 cannot mean becomes U+FFFD, and the rest is kept.
    {"a last odd byte",
     "\xFF\xFE"
     "1\0"
     "2"s,
     "1" + kReplacement},
    {"a lone low half",
     "\xFF\xFE"
     "1\0\x00\xDC"
     "2\0"s,
     "1" + kReplacement + "2"},
    {"a high half before a plain unit",
     "\xFF\xFE"
     "\x3D\xD8"
     "2\0"s,
     kReplacement + "2"},
    {"a high half at the end",
     "\xFF\xFE"
     "1\0\x3D\xD8"s,
     "1" + kReplacement},
    {"a NUL kept",
     "\xFE\xFF"
     "\0\0\0x"s,
     "\0x"s},
};

TEST(TextEncoding, MarksAreTakenAndTheTextComesOutAsUtf8)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextAsUtf8(c.bytes), c.text);
    }
}

// The bytes split into two pieces at every place (within the mark, within
// a unit, between the halves of a pair), and fed a byte at a time, give the
// text the whole gives.
TEST(TextEncoding, PiecesOfAnySizeGiveTheWholesText)
{
    for (const Case& c : kCases) {
        for (std::size_t at = 0; at <= c.bytes.size(); ++at) {
            SCOPED_TRACE(std::string(c.name) + ", split after " + std::to_string(at) + " bytes");
            TextDecoder decoder;
            std::string text(decoder.Feed(std::string_view(c.bytes).substr(0, at)));
            text += decoder.Feed(std::string_view(c.bytes).substr(at));
            text += decoder.Finish();
            EXPECT_EQ(text, c.text);
        }
        SCOPED_TRACE(std::string(c.name) + ", a byte at a time");
        TextDecoder decoder;
        std::string text;
        for (const char byte : c.bytes) text += decoder.Feed(std::string_view(&byte, 1));
        text += decoder.Finish();
        EXPECT_EQ(text, c.text);
    }
}

}  // namespace
