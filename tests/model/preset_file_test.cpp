/*
 * Tests the preset text format and its file I/O. FormatPresetFile turns DeviceSettings and a
 * PresetResponse into 704 CR LF lines, and ParsePresetText and ReadPresetStream read such text
 * back. WritePresetFile and ReadPresetFile move that text to and from disk and report a
 * PresetFileResult holding a status and a reason. Helpers build records in which every field
 * differs, so a value on the wrong line or with the wrong sign shows up, and all-zero files with
 * chosen lines replaced. Layout line numbers are 1-based, so each lookup subtracts one before
 * indexing a split vector. Disk tests each get a fresh folder, and some fork a child that drops to
 * an ordinary user so permission checks also hold under root.
 */
#include "model/preset_file.h"
#include "support/qsp_layout.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const fs::path& path)
{
    // Binary mode keeps CR LF pairs and NULs as they are, so comparisons against the golden file
    // are byte for byte.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& path, std::string_view bytes)
{
    // Truncation makes the given bytes the whole file, even when the file held longer content
    // before.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::vector<std::string> Split(const std::string& text, const std::string& end)
{
    // A trailing separator adds no empty last element: "a\r\nb\r\n" gives {"a","b"}, so a 704-line
    // CR LF text splits into exactly 704 entries, and empty text gives an empty vector.
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each search starts just past the last separator found, so adjacent separators give empty
    // strings: "a\r\n\r\nb" gives {"a","","b"}.
    for (std::size_t at; (at = text.find(end, start)) != std::string::npos; start = at + end.size())
        lines.push_back(text.substr(start, at - start));
    // Text after the last separator becomes a final element, so a missing last line end still
    // yields that line.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::string Fixed6(float v)
{
    char buffer[64];
    // Prints as "%f" does, with six decimals, which is the form the tests expect on response
    // lines. The widest case, -FLT_MAX, is a minus sign, 39 integer digits, a point and 6
    // decimals: 47 characters, within the 64-byte buffer.
    std::snprintf(buffer, sizeof buffer, "%f", double(v));
    return buffer;
}

DeviceSettings StartUpSettings()
{
    // Zero-initialised first, so any field ApplyDefaults leaves alone is zero. This is the record
    // the golden start-up file is compared against.
    DeviceSettings s{};
    ApplyDefaults(s);
    return s;
}

PresetResponse Filled(float value)
{
    PresetResponse r;
    // One value in every entry. It serves both as input and as an expected result after reading.
    r.fill(value);
    return r;
}

// Every field distinct, with negatives in fields written unsigned and the
// ends of each range.
DeviceSettings Distinct()
{
    // Each call of v yields the next multiple of 7, so fields differ from one another. Contour
    // levels and the last two band values are negated to exercise signed fields.
    DeviceSettings s{};
    int next = 1;
    auto v = [&] { return next++ * 7; };
    for (int c = 0; c < kColumnCount; ++c) {
        s.volume[c] = std::uint16_t(v());
        s.lowPassFrequency[c] = std::uint16_t(v());
        s.lowPassSlope[c] = std::uint16_t(v());
        s.subsonicFrequency[c] = std::uint16_t(v());
        s.subsonicSlope[c] = std::uint16_t(v());
        s.phase[c] = std::uint16_t(v());
        s.polarity[c] = std::uint16_t(v());
        s.contourFrequency[c] = std::uint16_t(v());
        s.contourLevel[c] = std::int16_t(-v());
        s.theaterMusic[c] = std::uint16_t(v());
        for (int b = 0; b < kBandCount; ++b)
            s.eq[c].SetBand(b, EqBand{std::int16_t(v()), std::int16_t(-v()), std::int16_t(-v())});
    }
    // Range ends are set after the loop so they override generated values. 40000 lies above 32767,
    // so it only comes back as 40000 if the field is written and read as unsigned. The int16
    // minimum and maximum go into signed fields.
    s.volume[5] = 65535;
    s.phase[4] = 40000;
    s.contourLevel[3] = -32768;
    s.eq[2].level[7] = 32767;
    s.autoOn = 2;
    s.nightMode = 65000;
    // The file writes carriedValue1 unsigned, so -1234 becomes 65536 - 1234 = 64302. carriedValue2
    // holds the 32-bit minimum, "-2147483648", the widest settings line at 11 characters.
    s.carriedValue1 = -1234;
    s.carriedValue2 = std::numeric_limits<std::int32_t>::min();
    s.fileHeaderValue = 65535;
    return s;
}

PresetResponse DistinctResponse()
{
    PresetResponse r;
    // The values mix signs and magnitudes so neighbouring response lines differ.
    for (int i = 0; i < kPresetResponseCount; ++i) r[i] = float(i) * -0.371234f + float(i % 7) * 1234.56789f - 100.0f;
    // The first four entries are print edge cases. Negative zero prints as "-0.000000". 0.0000004
    // is below six decimals and prints "0.000000". 87654.321f is not exact and prints
    // "87654.320312". -1e-7 prints "-0.000000".
    r[0] = -0.0f;
    r[1] = 0.0000004f;
    r[2] = 87654.321f;
    r[3] = -1e-7f;
    return r;
}

// A file of 704 lines "0" with some lines replaced (1-based numbers).
std::string FileWith(const std::vector<std::pair<int, std::string>>& replaced)
{
    // An LF-only file of kPresetFileLineCount lines of "0". Each pair names a 1-based line, so {2,
    // "9"} sets the second line, and a later pair for the same line overwrites an earlier one.
    std::vector<std::string> lines(kPresetFileLineCount, "0");
    for (const auto& [line, text] : replaced) lines[std::size_t(line - 1)] = text;
    std::string out;
    // Every line, the last included, ends in LF.
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// Gives each test its own new folder, which is removed with all its contents after the test.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so the array must be writable; it then
        // holds the new folder's name. The folder is created with mode 0700.
        char pattern[] = "/tmp/preset_file_test.XXXXXX";
        // A fatal failure in SetUp keeps the test body from running with an empty dir.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        // Sorted so a test can compare the folder's entries to a fixed list. That shows no
        // temporary or partial file is left beside the target.
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
};

}  // namespace

// ---- Layout ----

TEST(PresetFileFormat, StartUpFileMatchesTheGoldenFileByteForByte)
{
    // VIZO_GOLDEN_DIR is supplied by the build. The size check fails fast on a wrong golden file
    // before the longer content comparison.
    const std::string golden = ReadBytes(fs::path(VIZO_GOLDEN_DIR) / "startup.qsp");
    ASSERT_EQ(golden.size(), 7189u);
    // The whole formatted text, line ends included, must equal the golden bytes.
    EXPECT_EQ(FormatPresetFile(StartUpSettings(), Filled(-100.0f)), golden);
}

TEST(PresetFileFormat, EveryFieldOnItsLineWithItsSignedness)
{
    const DeviceSettings s = Distinct();
    const PresetResponse r = DistinctResponse();
    // Distinct values mean a field on the wrong line, or written with the wrong signedness, breaks
    // an exact string comparison.
    const std::string text = FormatPresetFile(s, r);
    const std::vector<std::string> lines = Split(text, "\r\n");
    ASSERT_EQ(lines.size(), std::size_t(kPresetFileLineCount));
    // Checks that the first LF in the text is preceded by a CR.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << "every line ends in CR LF";
    // The last line also ends in CR LF rather than being left unterminated.
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

    // Expected texts for chosen 1-based lines: the head fields, every per-column field of column
    // 0, the first band entries, and the range ends set in Distinct. The last band level of column
    // 5 is expected both at its own line and at the line just before the first response line,
    // which fixes it as the final settings line.
    const struct {
        int line;  // 1-based
        std::string text;
    } cases[] = {
        {qsp::HeadLine("fileHeaderValue"), "65535"},
        {qsp::HeadLine("autoOn"), "2"},
        {qsp::HeadLine("nightMode"), "65000"},
        {qsp::HeadLine("carriedValue1"), std::to_string(65536 - 1234)},  // carriedValue1 -1234, unsigned
        {qsp::HeadLine("carriedValue2"), "-2147483648"},                 // carriedValue2 signed 32-bit
        {qsp::ColumnLine(0, "volume"), std::to_string(s.volume[0])},
        {qsp::ColumnLine(0, "lowPassFrequency"), std::to_string(s.lowPassFrequency[0])},
        {qsp::ColumnLine(0, "lowPassSlope"), std::to_string(s.lowPassSlope[0])},
        {qsp::ColumnLine(0, "subsonicFrequency"), std::to_string(s.subsonicFrequency[0])},
        {qsp::ColumnLine(0, "subsonicSlope"), std::to_string(s.subsonicSlope[0])},
        {qsp::ColumnLine(0, "phase"), std::to_string(s.phase[0])},
        {qsp::ColumnLine(0, "polarity"), std::to_string(s.polarity[0])},
        {qsp::ColumnLine(0, "contourFrequency"), std::to_string(s.contourFrequency[0])},
        {qsp::ColumnLine(0, "contourLevel"), std::to_string(s.contourLevel[0])},
        {qsp::ColumnLine(0, "theaterMusic"), std::to_string(s.theaterMusic[0])},
        // Bands interleaved: frequency, q, level of band 1, then band 2 ...
        {qsp::BandLine(0, 0, 0), std::to_string(s.eq[0].frequency[0])},
        {qsp::BandLine(0, 0, 1), std::to_string(s.eq[0].q[0])},
        {qsp::BandLine(0, 0, 2), std::to_string(s.eq[0].level[0])},
        {qsp::BandLine(0, 1, 0), std::to_string(s.eq[0].frequency[1])},
        {qsp::BandLine(1, 7, 2), std::to_string(s.eq[1].level[7])},
        {qsp::ColumnLine(3, "contourLevel"), "-32768"},
        {qsp::ColumnLine(4, "phase"), "40000"},
        {qsp::ColumnLine(5, "volume"), "65535"},
        {qsp::BandLine(2, 7, 2), "32767"},
        {qsp::BandLine(5, 7, 2), std::to_string(s.eq[5].level[7])},
        {qsp::kFirstResponseLine - 1, std::to_string(s.eq[5].level[7])},
        {qsp::ResponseLine(0), "-0.000000"},
        {qsp::ResponseLine(1), "0.000000"},
        {qsp::ResponseLine(2), "87654.320312"},
        {qsp::ResponseLine(3), "-0.000000"},
        {qsp::ResponseLine(494), Fixed6(r[494])},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.line));
        EXPECT_EQ(lines[std::size_t(c.line - 1)], c.text);
    }
    // Distinct stores contourLevel[0] negative, so its line must begin with a minus sign. The
    // field is written signed, not as an unsigned 16-bit number.
    EXPECT_LT(s.contourLevel[0], 0);
    EXPECT_EQ(lines[std::size_t(qsp::ColumnLine(0, "contourLevel") - 1)].front(), '-');
    // Response lines are "%f" of each value.
    for (int i = 0; i < kPresetResponseCount; ++i)
        ASSERT_EQ(lines[std::size_t(kPresetSettingsLineCount + i)], Fixed6(r[i])) << i;
}

TEST(PresetFileFormat, SaveThenLoadGivesBackEveryValue)
{
    // Model and serial differ between the saved and the target record. The expected record shows
    // that parsing leaves the target's own values in place.
    const DeviceSettings saved = [] {
        DeviceSettings s = Distinct();
        s.model.assign("QS-KC+");
        s.serial.assign("123456789");
        return s;
    }();
    const PresetResponse response = DistinctResponse();

    DeviceSettings loaded = StartUpSettings();
    loaded.model.assign("QS-KA+");
    loaded.serial.assign("987");
    // Every entry starts at 55, so any response entry the parser skipped would stand out.
    PresetResponse back = Filled(55.0f);
    ParsePresetText(FormatPresetFile(saved, response), loaded, back);

    DeviceSettings expected = saved;
    expected.model.assign("QS-KA+");  // files do not carry model and serial
    expected.serial.assign("987");
    EXPECT_EQ(loaded, expected);
    // Responses are compared through "%f". The file keeps six decimals, so a float read back need
    // not have the original bits.
    for (int i = 0; i < kPresetResponseCount; ++i) EXPECT_EQ(Fixed6(back[i]), Fixed6(response[i])) << i;
}

TEST(PresetFileFormat, TheWidestValuesAreWrittenInFullAndReadBack)
{
    // Every response line as long as a float's line gets, after the widest
    // settings lines.
    const std::string text = FormatPresetFile(Distinct(), Filled(-FLT_MAX));
    const std::vector<std::string> lines = Split(text, "\r\n");
    ASSERT_EQ(lines.size(), std::size_t(kPresetFileLineCount));
    // Index 4 is the fifth line, which is carriedValue2 holding the 32-bit minimum.
    EXPECT_EQ(lines[4], "-2147483648");
    for (int i = 0; i < kPresetResponseCount; ++i)
        ASSERT_EQ(lines[std::size_t(kPresetSettingsLineCount + i)], Fixed6(-FLT_MAX)) << i;

    DeviceSettings s{};
    PresetResponse r{};
    // Parsing the widest text must give back the exact settings, and -FLT_MAX in every response
    // entry.
    ParsePresetText(text, s, r);
    EXPECT_EQ(s, Distinct());
    EXPECT_EQ(r, Filled(-FLT_MAX));
}

// ---- Reading ----

TEST(PresetFileFormat, EveryValueOfTheFieldTableHasALineOfItsOwn)
{
    // One value at a time on a zero record: exactly one settings line
    // changes, a different one for every value, and the value comes back.
    // A field the table gives no line (one the format does not hold)
    // changes no line, and reading a file leaves it as it was.
    const std::string zero = FormatPresetFile(DeviceSettings{}, Filled(0.0f));
    const std::vector<std::string> zeroLines = Split(zero, "\r\n");
    // Marks which settings lines some field writes. At the end every settings line must be claimed
    // exactly once.
    std::vector<bool> taken(std::size_t(kPresetSettingsLineCount), false);
    // Called once per place the field table lists. Each call sets only that place to 77 on an
    // all-zero record.
    ForEachSettingsPlace([&](const FieldPlace& place) {
        SCOPED_TRACE(FieldInfoOf(place.field).name);
        DeviceSettings s{};
        WriteSettingsField(s, place, 77);
        const std::vector<std::string> lines = Split(FormatPresetFile(s, Filled(0.0f)), "\r\n");
        ASSERT_EQ(lines.size(), zeroLines.size());
        // Stays -1 when no line differs. A second differing line fails the check inside the loop.
        int changed = -1;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i] == zeroLines[i]) continue;
            EXPECT_EQ(changed, -1) << "a second line " << i + 1;
            changed = int(i);
        }
        // A negative fileLine marks a field the format does not hold. Formatting must leave the
        // file as the zero text, and parsing that text must keep the record's 77 rather than zero
        // it.
        if (FieldInfoOf(place.field).fileLine < 0) {
            EXPECT_EQ(changed, -1) << "a value without a line of the file wrote line " << changed + 1;
            DeviceSettings kept = s;
            PresetResponse r{};
            ParsePresetText(zero, kept, r);
            EXPECT_EQ(ReadSettingsField(kept, place), 77);
            return;
        }
        ASSERT_GE(changed, 0);
        ASSERT_LT(changed, kPresetSettingsLineCount);
        EXPECT_EQ(lines[std::size_t(changed)], "77");
        // Two fields writing the same line would be caught here.
        EXPECT_FALSE(taken[std::size_t(changed)]) << "line " << changed + 1 << " is another value's";
        taken[std::size_t(changed)] = true;
        DeviceSettings back{};
        PresetResponse r{};
        ParsePresetText(FormatPresetFile(s, Filled(0.0f)), back, r);
        EXPECT_EQ(back, s);
    });
    // A settings line no field writes would still be false here.
    EXPECT_TRUE(std::all_of(taken.begin(), taken.end(), [](bool t) { return t; }));
}

TEST(PresetFileReading, EachLineGivesItsLeadingNumberInItsField)
{
    using Get = std::function<long long(const DeviceSettings&)>;
    const Get volume0 = [](const DeviceSettings& s) { return s.volume[0]; };
    const Get contourLevel2 = [](const DeviceSettings& s) { return s.contourLevel[2]; };
    const Get carried1 = [](const DeviceSettings& s) { return s.carriedValue1; };
    const Get carried2 = [](const DeviceSettings& s) { return s.carriedValue2; };
    const Get bandQ = [](const DeviceSettings& s) { return s.eq[1].q[3]; };
    const int volumeLine = qsp::ColumnLine(0, "volume"), contourLevelLine = qsp::ColumnLine(2, "contourLevel"),
              bandQLine = qsp::BandLine(1, 3, 1), carried1Line = qsp::HeadLine("carriedValue1"),
              carried2Line = qsp::HeadLine("carriedValue2");
    // Each case replaces one line of an all-zero file and reads back one field. The reader skips
    // blanks, takes an optional sign and digits, and stops at the first other character, NUL
    // included. With no digits it gives 0. It keeps the low bits of the field's width: "70000"
    // into 16 bits gives 4464, "-1" gives 65535 unsigned, and "4294967295" into carriedValue2
    // gives -1. A number beyond 64 bits gives all ones.
    const struct {
        const char* name;
        int line;
        std::string text;
        Get get;
        long long expected;
    } cases[] = {
        {"plain", volumeLine, "42", volume0, 42},
        {"leading blanks and plus", volumeLine, " \t +42", volume0, 42},
        {"trailing text", volumeLine, "120abc", volume0, 120},
        {"CR before the LF", volumeLine, "17\r", volume0, 17},
        {"no number", volumeLine, "abc", volume0, 0},
        {"sign alone", volumeLine, "-", volume0, 0},
        {"empty line", volumeLine, "", volume0, 0},
        {"decimal point ends it", volumeLine, "7.9", volume0, 7},
        {"40000 stays 40000", volumeLine, "40000", volume0, 40000},
        {"negative into unsigned", volumeLine, "-1", volume0, 65535},
        {"low 16 bits kept", volumeLine, "70000", volume0, 70000 - 65536},
        {"beyond 64 bits", volumeLine, "99999999999999999999999", volume0, 65535},
        {"signed field", contourLevelLine, "-24", contourLevel2, -24},
        {"signed field wraps", contourLevelLine, "40000", contourLevel2, 40000 - 65536},
        {"band q", bandQLine, "-130", bandQ, -130},
        {"carriedValue1 written unsigned", carried1Line, "65535", carried1, -1},
        {"carriedValue2 keeps 32 bits", carried2Line, "-70000", carried2, -70000},
        {"carriedValue2 low 32 bits", carried2Line, "4294967295", carried2, -1},
        {"carriedValue2 wraps", carried2Line, "2147483648", carried2, std::numeric_limits<std::int32_t>::min()},
        {"NUL ends the number", volumeLine,
         std::string("12\0"
                     "34",
                     5),
         volume0, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from start-up values rather than zeros shows that a line without a number
        // actively writes 0 to its field.
        DeviceSettings s = StartUpSettings();
        PresetResponse r{};
        ParsePresetText(FileWith({{c.line, c.text}}), s, r);
        EXPECT_EQ(c.get(s), c.expected);
    }
}

TEST(PresetFileReading, ResponseLinesGiveTheirLeadingDecimalNumber)
{
    // Response lines take an optional sign, digits with an optional point, and an exponent only
    // when digits follow it, so "1e" gives 1. Hex, nan and infinity are not taken and give 0.
    // Overflow clamps to ±FLT_MAX, and underflow gives 0. In the last case the first 256
    // characters are "1" and 255 zeros. That is 1e255, above FLT_MAX, so it clamps.
    const struct {
        std::string text;
        float expected;
    } cases[] = {
        {"-100.000000", -100.0f},
        {"  +3.25dB", 3.25f},
        {"1e3", 1000.0f},
        {"-2.5E-1", -0.25f},
        {"1e", 1.0f},
        {"1e+", 1.0f},
        {".5", 0.5f},
        {"5.", 5.0f},
        {"-.5", -0.5f},
        {".", 0.0f},
        {"", 0.0f},
        {"--5", 0.0f},
        {"abc", 0.0f},
        {"0x10", 0.0f},
        {"nan", 0.0f},
        {"inf", 0.0f},
        {"-infinity", 0.0f},
        {"1e999", FLT_MAX},
        {"-1e999", -FLT_MAX},
        {std::string(60, '9'), FLT_MAX},
        {"1e-999", 0.0f},
        {"0.000000000000000000000000000000000000000000000000001", 0.0f},
        {"12,5", 12.0f},
        // Only the first 256 characters after the blanks count: the
        // exponent lies beyond them.
        {std::string(300, ' ') + "1" + std::string(299, '0') + "e-299", FLT_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DeviceSettings s{};
        // Entries start at 7, so r[8] reading 0 shows that the file's "0" lines overwrite every
        // entry, not only the changed one.
        PresetResponse r = Filled(7.0f);
        ParsePresetText(FileWith({{qsp::ResponseLine(9), c.text}}), s, r);
        EXPECT_EQ(r[9], c.expected);
        EXPECT_EQ(r[8], 0.0f);
    }
}

TEST(PresetFileReading, LineEndsOfEitherKindAndAMissingLastOne)
{
    const std::string crlf = FormatPresetFile(Distinct(), DistinctResponse());
    std::string lf = crlf;
    // The same text with bare LF line ends.
    std::erase(lf, '\r');
    // Drops only the final CR LF, so the last line has no line end.
    std::string noFinalEnd = crlf.substr(0, crlf.size() - 2);

    DeviceSettings expected{};
    PresetResponse expectedResponse{};
    // The CR LF text's own parse is the reference, because response values pass through six
    // decimals.
    ParsePresetText(crlf, expected, expectedResponse);
    for (const std::string* text : {&lf, &noFinalEnd}) {
        DeviceSettings s{};
        PresetResponse r{};
        ParsePresetText(*text, s, r);
        EXPECT_EQ(s, expected);
        EXPECT_EQ(r, expectedResponse);
    }
    // A lone CR does not end a line.
    DeviceSettings s{};
    PresetResponse r{};
    ParsePresetText("5\r6\r7\n8\n", s, r);
    EXPECT_EQ(s.fileHeaderValue, 5);
    EXPECT_EQ(s.autoOn, 8);
    EXPECT_EQ(s.nightMode, 0);
}

TEST(PresetFileReading, ALineSplitBetweenTwoReadsOfAStreamReadsAsAWholeOne)
{
    // A stream is taken 64 KiB at a time. The first line pads the text so
    // that the end of the first read falls at each byte of line 2 (autoOn)
    // and of line 211 (the second response value) in turn, blanks included.
    const std::string autoOnLine = " \t +4321x";
    // Reads as -12.5e1 = -125 once blanks and the trailing "dB" are handled.
    const std::string responseLine = "  -12.5e1dB";
    std::string between;
    for (int line = 3; line <= kPresetSettingsLineCount + 1; ++line) between += "0\n";
    const std::size_t read = 64 * 1024;
    const struct {
        const char* name;
        std::size_t before;  // bytes from the end of the padding line to the split line
        std::size_t length;
    } splits[] = {
        {"autoOn", 0, autoOnLine.size()},
        {"response", autoOnLine.size() + 1 + between.size(), responseLine.size()},
    };
    for (const auto& split : splits) {
        // Goes up to and including a split just before the line's LF.
        for (std::size_t at = 0; at <= split.length; ++at) {
            SCOPED_TRACE(std::string(split.name) + " split after " + std::to_string(at) + " bytes");
            // The padding line is read - 1 - before - at bytes of x plus its LF. For autoOn with
            // at 0, that is 65535 + 1 = 65536 bytes, so the first read ends right before the line.
            // With at 3 the read ends three bytes into it.
            const std::string text = std::string(read - 1 - split.before - at, 'x') + "\n" + autoOnLine + "\n" +
                                     between + responseLine + "\n";
            DeviceSettings s{};
            PresetResponse r{};
            std::istringstream in(text);
            ASSERT_TRUE(ReadPresetStream(in, s, r));
            // The x padding has no number, so the header reads 0.
            EXPECT_EQ(s.fileHeaderValue, 0);
            EXPECT_EQ(s.autoOn, 4321);
            // r[0] comes from a "0" line and r[2] from a missing line, so both neighbours of the
            // split line must be 0.
            EXPECT_EQ(r[0], 0.0f);
            EXPECT_EQ(r[1], -125.0f);
            EXPECT_EQ(r[2], 0.0f);
        }
    }
}

TEST(PresetFileReading, AFileOfFiveLinesZeroesEverythingElse)
{
    DeviceSettings s = StartUpSettings();
    s.model.assign("QS-KB+");
    PresetResponse r = Filled(-100.0f);
    // Only the five head lines are present. Every field whose line is missing is set to zero,
    // including all response entries. The model, which no line carries, is kept.
    ParsePresetText("3\r\n2\r\n77\r\n-5\r\n123456\r\n", s, r);

    DeviceSettings expected{};
    expected.fileHeaderValue = 3;
    expected.autoOn = 2;
    expected.nightMode = 77;
    expected.carriedValue1 = -5;
    expected.carriedValue2 = 123456;
    expected.model.assign("QS-KB+");
    EXPECT_EQ(s, expected);
    EXPECT_EQ(r, Filled(0.0f));
}

TEST(PresetFileReading, HostileTextIsReadWithoutHarm)
{
    std::string binary;
    // An arithmetic pattern through all 256 byte values (131 is odd, so each cycle of 256 hits
    // every value). The input is therefore the same on every run.
    for (int i = 0; i < 5000; ++i) binary.push_back(char((i * 131 + 7) % 256));
    // A 100,000-digit or 1,000,000-digit number saturates to 65535. NULs and binary bytes before
    // the first LF give 0. A long run of blanks before a number still reaches it.
    const struct {
        const char* name;
        std::string text;
        std::uint16_t header, autoOn;  // lines 1 and 2
    } cases[] = {
        {"empty", "", 0, 0},
        {"only line ends", std::string(2000, '\n'), 0, 0},
        {"NUL bytes", std::string(3000, '\0') + "\n9\n", 0, 9},
        {"binary bytes", binary, 0, 0},
        {"a very long line", std::string(3'000'000, 'x') + "\n9\n", 0, 9},
        {"a very long number", std::string(100'000, '7') + "\n9\n", 65535, 9},
        {"blanks before the number", std::string(100'000, ' ') + "5\n9\n", 5, 9},
        {"no line end at all", std::string(1'000'000, '1'), 65535, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceSettings s = StartUpSettings();
        PresetResponse r = Filled(1.0f);
        ParsePresetText(c.text, s, r);
        EXPECT_EQ(s.fileHeaderValue, c.header);
        EXPECT_EQ(s.autoOn, c.autoOn);
        // A line without a number gives 0, so no input can leave NaN or infinity in the response.
        for (float v : r) ASSERT_TRUE(std::isfinite(v));
        // Read from a stream, where long lines and runs of blanks are cut
        // into pieces, the text reads the same.
        DeviceSettings streamed = StartUpSettings();
        PresetResponse streamedResponse = Filled(1.0f);
        std::istringstream in(c.text);
        // The stream path must reach exactly the result ParsePresetText gave for the same bytes.
        ASSERT_TRUE(ReadPresetStream(in, streamed, streamedResponse));
        EXPECT_EQ(streamed, s);
        EXPECT_EQ(streamedResponse, r);
    }
}

TEST(PresetFileReading, ExtraLinesAreNotReadAndTheStreamIsReadOnlyAsFarAsNeeded)
{
    // More than 704 lines: the rest is left in the stream.
    std::string text = FormatPresetFile(Distinct(), Filled(2.0f)) + "junk\r\nmore\r\n";
    std::istringstream in(text);
    DeviceSettings s{};
    PresetResponse r{};
    ASSERT_TRUE(ReadPresetStream(in, s, r));
    EXPECT_EQ(s, Distinct());
    EXPECT_EQ(r, Filled(2.0f));

    // An endless stream of bytes without a line end stops at the limit.
    struct Endless : std::streambuf {
        std::array<char, 4096> zeros{};
        std::size_t served = 0;
        int_type underflow() override
        {
            served += zeros.size();
            setg(zeros.data(), zeros.data(), zeros.data() + zeros.size());
            // The return value is the first byte now available, a NUL, which is not EOF, so
            // reading goes on.
            return 0;
        }
    } endless;
    std::istream forever(&endless);
    s = Distinct();
    ASSERT_TRUE(ReadPresetStream(forever, s, r));
    EXPECT_EQ(s.fileHeaderValue, 0);
    EXPECT_EQ(s.volume[0], 0);
    // Allows reading up to 128 KiB past kPresetReadByteLimit, but not an unbounded amount.
    EXPECT_LE(endless.served, kPresetReadByteLimit + 128 * 1024);
}

// A file size limit makes writes fail part of the way through, as a full
// file system does; root is bound by it as anyone.
struct FileSizeLimit {
    struct rlimit saved {};
    void (*oldHandler)(int) = nullptr;
    // Ignores SIGXFSZ so an over-limit write fails with EFBIG instead of ending the process. Only
    // the soft limit is lowered; the hard limit stays as saved.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    // Restores the limit and the handler when the guard leaves scope, right after the one write it
    // covers. The return values are not checked.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
    }
};

// The ordinary user the tests write as when they run as root.
constexpr uid_t kNobody = 65534;

// ---- Files on disk ----

using PresetFileOnDisk = TempDir;

TEST_F(PresetFileOnDisk, WrittenFileIsTheFormattedTextAndReadsBack)
{
    const fs::path path = dir / "studio.qsp";
    // A write to a new name must produce exactly the golden bytes.
    ASSERT_TRUE(WritePresetFile(path, StartUpSettings(), Filled(-100.0f)));
    EXPECT_EQ(ReadBytes(path), ReadBytes(fs::path(VIZO_GOLDEN_DIR) / "startup.qsp"));
    // Only the target exists afterwards, with no temporary file beside it.
    EXPECT_EQ(Names(), std::vector<std::string>{"studio.qsp"});
    // A new file gets the mode a plain create gives.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a mask of 022 this expects 0644.
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0666 & ~mask));

    // Replacing it.
    ASSERT_TRUE(WritePresetFile(path, Distinct(), DistinctResponse()));
    DeviceSettings s{};
    PresetResponse r{};
    ASSERT_TRUE(ReadPresetFile(path, s, r));
    EXPECT_EQ(s, Distinct());
    EXPECT_EQ(Names(), std::vector<std::string>{"studio.qsp"});
}

TEST_F(PresetFileOnDisk, AReplacedFileKeepsItsPermissionsAndALinkStaysALink)
{
    const fs::path real = dir / "real.qsp";
    WriteBytes(real, "old\n");
    // The file's existing mode 0640 differs from the mode a fresh create would give, so keeping it
    // is visible.
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    ASSERT_TRUE(WritePresetFile(real, StartUpSettings(), Filled(-100.0f)));
    EXPECT_EQ(fs::status(real).permissions(), fs::perms(0640));

    const fs::path link = dir / "link.qsp";
    // The relative target resolves inside dir.
    fs::create_symlink("real.qsp", link);
    ASSERT_EQ(::chmod(real.c_str(), 0604), 0);
    // Writing through the link must change the file it names. The link must stay a link rather
    // than become a regular file.
    ASSERT_TRUE(WritePresetFile(link, Distinct(), Filled(0.0f)));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(real), FormatPresetFile(Distinct(), Filled(0.0f)));
    // 0604 was set on the target just before this write, so the write must keep it.
    EXPECT_EQ(fs::status(real).permissions(), fs::perms(0604));
    EXPECT_EQ(Names(), (std::vector<std::string>{"link.qsp", "real.qsp"}));
}

TEST_F(PresetFileOnDisk, AFailedWriteLeavesTheOldFileAsItWas)
{
    const std::string old = FormatPresetFile(Distinct(), DistinctResponse());
    const fs::path path = dir / "keep.qsp";
    WriteBytes(path, old);

    // A file size limit makes the write fail part of the way through (root
    // is bound by it too).
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* const oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // 1000 bytes is far below the 7189 bytes of the start-up text, so the write stops part of the
    // way through.
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const PresetFileResult result = WritePresetFile(path, StartUpSettings(), Filled(-100.0f));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(result.status, PresetFileStatus::WriteFailed);
    // The reason is the system's message text for EFBIG.
    EXPECT_EQ(result.reason, std::generic_category().message(EFBIG));
    // The old content must survive byte for byte.
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(Names(), std::vector<std::string>{"keep.qsp"}) << "the partial file is removed";
}

TEST_F(PresetFileOnDisk, TargetsThatCannotBeWritten)
{
    const fs::path aFile = dir / "plain";
    WriteBytes(aFile, "x");
    const fs::path folder = dir / "folder.qsp";
    fs::create_directory(folder);
    const fs::path fifo = dir / "pipe.qsp";
    // A FIFO exists as a name but is not a regular file, so it must be refused with a reason of
    // its own.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const struct {
        const char* name;
        fs::path path;
        std::string reason;
    } cases[] = {
        {"folder that does not exist", dir / "missing" / "a.qsp", std::generic_category().message(ENOENT)},
        {"folder that is a file", aFile / "a.qsp", std::generic_category().message(ENOTDIR)},
        {"a folder", folder, std::generic_category().message(EISDIR)},
        {"a pipe", fifo, "Not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PresetFileResult result = WritePresetFile(c.path, StartUpSettings(), Filled(-100.0f));
        // Every one of these fails at creation, before any text is written.
        EXPECT_EQ(result.status, PresetFileStatus::CantCreate);
        EXPECT_EQ(result.reason, c.reason);
    }
    // None of the cases left a new entry in the folder.
    EXPECT_EQ(Names(), (std::vector<std::string>{"folder.qsp", "pipe.qsp", "plain"}));
    // The pipe and the folder are left as they were, not replaced or filled.
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_empty(folder));
}

// Root may write anywhere, so these writes run as an ordinary user in a
// child process; its exit code is the status of the write.
static int WriteStatusAsUser(const fs::path& path, const DeviceSettings& s)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // Under root the group is dropped before the user, since after setuid the group can no
        // longer be changed. _exit ends the child without running the test framework's exit
        // handlers or flushing buffers copied from the parent.
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(100);
        ::_exit(int(WritePresetFile(path, s, Filled(-100.0f)).status));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that ends by a signal gives -1, which no status compares equal to here.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(PresetFileOnDisk, WhatAnOrdinaryUserMayNotWriteIsLeftAlone)
{
    // mkdtemp made dir 0700. 0711 lets the ordinary user pass through it to the subfolders without
    // listing it.
    ASSERT_EQ(::chmod(dir.c_str(), 0711), 0);
    const fs::path open = dir / "open";
    const fs::path locked = dir / "locked";
    fs::create_directory(open);
    fs::create_directory(locked);
    WriteBytes(open / "read-only.qsp", "old\n");
    ASSERT_EQ(::chmod((open / "read-only.qsp").c_str(), 0444), 0);
    // The folder is open to anyone, so creating a file beside the read-only one would be allowed.
    // The write must still refuse the read-only file itself.
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    // A folder that allows no new entry, for the second case.
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);

    EXPECT_EQ(WriteStatusAsUser(open / "read-only.qsp", StartUpSettings()), int(PresetFileStatus::CantCreate));
    EXPECT_EQ(WriteStatusAsUser(locked / "new.qsp", StartUpSettings()), int(PresetFileStatus::CantCreate));
    EXPECT_EQ(ReadBytes(open / "read-only.qsp"), "old\n");
    EXPECT_FALSE(fs::exists(locked / "new.qsp"));
    // Only the read-only file remains: no temporary file was left in the open folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(open), fs::directory_iterator()), 1);
    // The same user may write a new file where the folder lets them.
    EXPECT_EQ(WriteStatusAsUser(open / "new.qsp", StartUpSettings()), int(PresetFileStatus::Ok));
    // The child's write must produce the same golden bytes as a write by the test process.
    EXPECT_EQ(ReadBytes(open / "new.qsp"), ReadBytes(fs::path(VIZO_GOLDEN_DIR) / "startup.qsp"));
    ::chmod(locked.c_str(), 0755);
}

TEST_F(PresetFileOnDisk, AFileTheUserMayWriteInAFolderTheyMayNotIsRewrittenInPlace)
{
    ASSERT_EQ(::chmod(dir.c_str(), 0711), 0);
    const fs::path locked = dir / "locked";
    fs::create_directory(locked);
    // Longer than the new text, so that the rewrite has to cut it.
    const std::string old(20000, 'x');
    const fs::path path = locked / "mine.qsp";
    WriteBytes(path, old);
    // The user's own file, as it is for anyone but root.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // Locked only after the file exists, so the write cannot create any new entry beside it.
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    struct stat before {};
    // Inode, owner and mode before the write, to show below that the same file was rewritten.
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    // The folder allows no new entry, so the write can only succeed by writing into the existing
    // file.
    EXPECT_EQ(WriteStatusAsUser(path, Distinct()), int(PresetFileStatus::Ok));
    ::chmod(locked.c_str(), 0755);
    // The new text is shorter than the 20000 x's, so this also shows the old tail was cut off.
    EXPECT_EQ(ReadBytes(path), FormatPresetFile(Distinct(), Filled(-100.0f)));
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(std::distance(fs::directory_iterator(locked), fs::directory_iterator()), 1);
}

TEST_F(PresetFileOnDisk, HardLinksAndAnotherOwnersFileAreRewrittenInPlace)
{
    const fs::path path = dir / "studio.qsp";
    const fs::path other = dir / "other-name.qsp";
    WriteBytes(path, "old\n");
    // Two names now share one inode.
    fs::create_hard_link(path, other);
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    // Replacing the file with a new one would split the two names. Both names reading the new text
    // shows the file was rewritten in place.
    ASSERT_TRUE(WritePresetFile(path, Distinct(), Filled(0.0f)));
    const std::string written = FormatPresetFile(Distinct(), Filled(0.0f));
    EXPECT_EQ(ReadBytes(path), written);
    EXPECT_EQ(ReadBytes(other), written) << "both names still name one file";
    EXPECT_EQ(fs::hard_link_count(path), 2u);
    // The mode set before the write is kept.
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0604));
    EXPECT_EQ(Names(), (std::vector<std::string>{"other-name.qsp", "studio.qsp"}));

    // The hard-link checks above run for any user. Only what follows needs root.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a file that another user owns";
    const fs::path theirs = dir / "theirs.qsp";
    WriteBytes(theirs, "old\n");
    ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
    struct stat before {};
    ASSERT_EQ(::stat(theirs.c_str(), &before), 0);
    // Root writes a file owned by nobody. The inode, owner and group must stay as they were.
    ASSERT_TRUE(WritePresetFile(theirs, Distinct(), Filled(0.0f)));
    struct stat after {};
    ASSERT_EQ(::stat(theirs.c_str(), &after), 0);
    EXPECT_EQ(ReadBytes(theirs), written);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, kNobody);
    EXPECT_EQ(after.st_gid, kNobody);
}

TEST_F(PresetFileOnDisk, AFailedRewriteInPlacePutsTheOldContentBack)
{
    // The old content is short, the new text longer than the file may grow:
    // the write stops part of the way, as on a full file system.
    const std::string old = "12\r\n-3\r\nold values\r\n";
    const fs::path path = dir / "linked.qsp";
    WriteBytes(path, old);
    // The hard link makes the write go in place, so a failure must restore the old content rather
    // than leave a temporary file.
    fs::create_hard_link(path, dir / "link.qsp");
    PresetFileResult result;
    {
        // The limit covers only the write inside this scope.
        FileSizeLimit limit(1000);
        result = WritePresetFile(path, Distinct(), DistinctResponse());
    }
    EXPECT_EQ(result.status, PresetFileStatus::WriteFailed);
    EXPECT_EQ(result.reason, std::generic_category().message(EFBIG));
    EXPECT_EQ(ReadBytes(path), old);
    // The second name sees the restored bytes too, so the same inode was restored.
    EXPECT_EQ(ReadBytes(dir / "link.qsp"), old);
    EXPECT_EQ(fs::hard_link_count(path), 2u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"link.qsp", "linked.qsp"}));
}

TEST_F(PresetFileOnDisk, OnlyRegularFilesAreReadAndAFailureChangesNothing)
{
    const fs::path fifo = dir / "pipe.qsp";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const struct {
        const char* name;
        fs::path path;
        std::string reason;
    } cases[] = {
        {"no such file", dir / "none.qsp", std::generic_category().message(ENOENT)},
        {"a folder", dir, std::generic_category().message(EISDIR)},
        {"a device", "/dev/zero", "Not a regular file"},
        {"a pipe without a writer", fifo, "Not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceSettings s = Distinct();
        PresetResponse r = DistinctResponse();
        const PresetFileResult result = ReadPresetFile(c.path, s, r);
        EXPECT_EQ(result.status, PresetFileStatus::CantOpen);
        EXPECT_EQ(result.reason, c.reason);
        // A failed read must leave both targets exactly as they were.
        EXPECT_EQ(s, Distinct());
        EXPECT_EQ(r, DistinctResponse());
    }
}

// The text as Windows tools may write it: with a UTF-8 byte order mark
// (Notepad), or as UTF-16 with its mark (PowerShell 5.1's ">"). Preset
// files are ASCII: a UTF-16 unit is the byte and a zero.
std::string Marked(const std::string& text, const std::string& encoding)
{
    if (encoding == "UTF-8") return "\xEF\xBB\xBF" + text;
    const bool big = encoding == "UTF-16BE";
    // The two-byte mark follows the byte order. Each ASCII character then becomes two bytes, with
    // the zero byte first in big-endian.
    std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : text) {
        bytes += big ? '\0' : c;
        bytes += big ? c : '\0';
    }
    return bytes;
}

TEST_F(PresetFileOnDisk, AFileWithAByteOrderMarkReadsAsWithout)
{
    const std::string text = FormatPresetFile(Distinct(), DistinctResponse());
    // What the plain text gives (six decimals keep less than a float).
    DeviceSettings plain{};
    PresetResponse plainResponse{};
    // The plain parse is the reference, because response values pass through six decimals.
    ParsePresetText(text, plain, plainResponse);
    ASSERT_EQ(plain, Distinct());
    // Each encoding is checked both through a file on disk and through a stream.
    for (const std::string encoding : {"UTF-8", "UTF-16LE", "UTF-16BE"}) {
        SCOPED_TRACE(encoding);
        const std::string bytes = Marked(text, encoding);
        const fs::path path = dir / ("marked " + encoding + ".qsp");
        WriteBytes(path, bytes);
        DeviceSettings s{};
        PresetResponse r{};
        ASSERT_TRUE(ReadPresetFile(path, s, r));
        EXPECT_EQ(s, plain);
        EXPECT_EQ(r, plainResponse);
        DeviceSettings streamed{};
        PresetResponse streamedResponse{};
        // The same bytes through ReadPresetStream must read like the file.
        std::istringstream in(bytes);
        ASSERT_TRUE(ReadPresetStream(in, streamed, streamedResponse));
        EXPECT_EQ(streamed, plain);
        EXPECT_EQ(streamedResponse, plainResponse);
    }
}

TEST_F(PresetFileOnDisk, AHugeFileGivesItsFirst704Lines)
{
    // 704 good lines, then 40 MB that must not be needed.
    const fs::path path = dir / "huge.qsp";
    {
        std::ofstream out(path, std::ios::binary);
        out << FormatPresetFile(Distinct(), DistinctResponse());
        // 1 MiB of junk written 40 times, after the full 704-line text.
        const std::string junk(1 << 20, 'j');
        for (int i = 0; i < 40; ++i) out << junk;
    }
    DeviceSettings s{};
    PresetResponse r{};
    ASSERT_TRUE(ReadPresetFile(path, s, r));
    EXPECT_EQ(s, Distinct());
    PresetResponse expected{};
    DeviceSettings ignored{};
    // The expected response comes through a parse of the plain text, since six decimals do not
    // keep every float exactly.
    ParsePresetText(FormatPresetFile(Distinct(), DistinctResponse()), ignored, expected);
    EXPECT_EQ(r, expected);
}
