// The guard of the preset file format: the writer and the reader held to
// the 704 lines written out by hand in support/qsp_layout.h. The field
// table decides where model/ puts a value; this test decides whether that
// is still the format files people keep are in. It is not edited to follow
// the table: a change it refuses is a change of the file format.
#include "model/preset_file.h"
#include "support/qsp_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

const char kChanged[] = "the .qsp format changed: ";

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(text.substr(start, at - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::string Describe(const qsp::Line& l)
{
    std::string d = "line " + std::to_string(l.number) + " holds " + std::string(l.field);
    if (l.index >= 0) d += " " + std::to_string(l.index);
    if (l.column >= 0) d += " of column " + std::to_string(l.column);
    if (l.band >= 0) d += ", band " + std::to_string(l.band + 1);
    return d;
}

// Sets the value a line holds to v, through the record's own members.
void Set(DeviceSettings& s, const qsp::Line& l, int v)
{
    const std::string_view f = l.field;
    const auto c = std::size_t(l.column);
    if (f == "fileHeaderValue")
        s.fileHeaderValue = std::uint16_t(v);
    else if (f == "autoOn")
        s.autoOn = std::uint16_t(v);
    else if (f == "nightMode")
        s.nightMode = std::uint16_t(v);
    else if (f == "carriedValue1")
        s.carriedValue1 = decltype(s.carriedValue1)(v);
    else if (f == "carriedValue2")
        s.carriedValue2 = decltype(s.carriedValue2)(v);
    else if (f == "volume")
        s.volume[c] = std::uint16_t(v);
    else if (f == "lowPassFrequency")
        s.lowPassFrequency[c] = std::uint16_t(v);
    else if (f == "lowPassSlope")
        s.lowPassSlope[c] = std::uint16_t(v);
    else if (f == "subsonicFrequency")
        s.subsonicFrequency[c] = std::uint16_t(v);
    else if (f == "subsonicSlope")
        s.subsonicSlope[c] = std::uint16_t(v);
    else if (f == "phase")
        s.phase[c] = std::uint16_t(v);
    else if (f == "polarity")
        s.polarity[c] = std::uint16_t(v);
    else if (f == "contourFrequency")
        s.contourFrequency[c] = std::uint16_t(v);
    else if (f == "contourLevel")
        s.contourLevel[c] = std::int16_t(v);
    else if (f == "theaterMusic")
        s.theaterMusic[c] = std::uint16_t(v);
    else if (f == "frequency")
        s.eq[c].frequency[std::size_t(l.band)] = std::int16_t(v);
    else if (f == "q")
        s.eq[c].q[std::size_t(l.band)] = std::int16_t(v);
    else if (f == "level")
        s.eq[c].level[std::size_t(l.band)] = std::int16_t(v);
    else
        ADD_FAILURE() << "the layout names a value the record does not have: " << f;
}

bool IsResponse(const qsp::Line& l) { return l.field == "response"; }

// A value of each line that no other line of the same file holds: 1000 +
// the line number (all fit every field, signed or not).
int Mark(const qsp::Line& l) { return 1000 + l.number; }

TEST(PresetFileFormatGuard, TheWriterPutsEveryValueOnItsLineOfTheFormat)
{
    const std::vector<qsp::Line> layout = qsp::Layout();
    ASSERT_EQ(layout.size(), std::size_t(qsp::kLineCount));

    DeviceSettings s{};
    PresetResponse r{};
    for (const qsp::Line& l : layout) {
        if (IsResponse(l))
            r[std::size_t(l.index)] = float(Mark(l));
        else
            Set(s, l, Mark(l));
    }
    const std::vector<std::string> lines = Lines(FormatPresetFile(s, r));
    ASSERT_EQ(lines.size(), std::size_t(qsp::kLineCount))
        << kChanged << "a file is " << lines.size() << " lines, and files people keep are " << qsp::kLineCount;
    for (const qsp::Line& l : layout) {
        const std::string want = IsResponse(l) ? std::to_string(Mark(l)) + ".000000" : std::to_string(Mark(l));
        EXPECT_EQ(lines[std::size_t(l.number - 1)], want) << kChanged << Describe(l);
    }
}

TEST(PresetFileFormatGuard, TheReaderTakesEveryLineIntoItsValueOfTheFormat)
{
    const std::vector<qsp::Line> layout = qsp::Layout();
    std::string text;
    for (const qsp::Line& l : layout) text += std::to_string(Mark(l)) + "\r\n";

    DeviceSettings got{};
    PresetResponse gotResponse{};
    ParsePresetText(text, got, gotResponse);

    // Each line alone, so that a failure names the line.
    for (const qsp::Line& l : layout) {
        if (IsResponse(l)) {
            EXPECT_EQ(gotResponse[std::size_t(l.index)], float(Mark(l))) << kChanged << Describe(l);
            continue;
        }
        DeviceSettings expected = got;
        Set(expected, l, Mark(l));
        EXPECT_TRUE(expected == got) << kChanged << Describe(l) << ", and the reader put another value there";
    }
    // And the whole record: no line reaches a member the layout does not give it.
    DeviceSettings want{};
    for (const qsp::Line& l : layout)
        if (!IsResponse(l)) Set(want, l, Mark(l));
    EXPECT_TRUE(got == want) << kChanged << "a line of the file reached a value the layout does not give it";
}

// model/'s counts, which its reader and its messages use, are the format's.
TEST(PresetFileFormatGuard, ModelCountsTheLinesOfTheFormat)
{
    EXPECT_EQ(kPresetFileLineCount, qsp::kLineCount)
        << kChanged << "model/ counts " << kPresetFileLineCount << " lines";
    EXPECT_EQ(kPresetResponseCount, qsp::kResponseValues) << kChanged;
    EXPECT_EQ(kPresetSettingsLineCount, qsp::kFirstResponseLine - 1) << kChanged;
}

}  // namespace
