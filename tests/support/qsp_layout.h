#pragma once
// The preset file's 704 lines as files people keep have them, written out
// here by hand and never taken from model/'s field table: line by line,
// which value it holds. Tests name a line through these helpers (never by
// counting), and the format guard (tests/model/preset_file_format_test.cpp)
// holds the writer and the reader to this layout, so that a change of the
// table that moves, adds or drops a line fails there instead of changing
// the format unseen.
//
// A change here is a change of the file format: files written before it no
// longer read the same. It is made on purpose, with a version of the
// format, never to make a test pass.

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qsp {

inline constexpr int kLineCount = 704;
inline constexpr int kColumns = 6;  // Setup, then presets 1 to 5
inline constexpr int kBands = 8;
inline constexpr int kResponseValues = 495;

// Lines 1 to 5.
inline constexpr std::array<std::string_view, 5> kHead = {
    "fileHeaderValue", "autoOn", "nightMode", "carriedValue1", "carriedValue2",
};
// Each column's block opens with these ten lines ...
inline constexpr std::array<std::string_view, 10> kColumnHead = {
    "volume", "lowPassFrequency", "lowPassSlope",     "subsonicFrequency", "subsonicSlope",
    "phase",  "polarity",         "contourFrequency", "contourLevel",      "theaterMusic",
};
// ... then each band's three lines, band 1 first.
inline constexpr std::array<std::string_view, 3> kBandLines = {"frequency", "q", "level"};

inline constexpr int kColumnBlockLines = int(kColumnHead.size()) + kBands * int(kBandLines.size());  // 34
inline constexpr int kFirstColumnLine = int(kHead.size()) + 1;                                       // 6
inline constexpr int kFirstResponseLine = kFirstColumnLine + kColumns * kColumnBlockLines;           // 210
static_assert(kFirstResponseLine - 1 + kResponseValues == kLineCount);

// What one line holds: a head value (column -1), a column's value (band -1),
// a band's value, or a response value (field "response", index 0..494).
struct Line {
    int number = 0;  // 1-based
    std::string_view field;
    int column = -1;
    int band = -1;
    int index = -1;  // of the response value
};

// All 704 lines in file order.
inline std::vector<Line> Layout()
{
    std::vector<Line> lines;
    auto add = [&](Line l) {
        l.number = int(lines.size()) + 1;
        lines.push_back(l);
    };
    for (std::string_view f : kHead) add({.field = f});
    for (int c = 0; c < kColumns; ++c) {
        for (std::string_view f : kColumnHead) add({.field = f, .column = c});
        for (int b = 0; b < kBands; ++b)
            for (std::string_view f : kBandLines) add({.field = f, .column = c, .band = b});
    }
    for (int i = 0; i < kResponseValues; ++i) add({.field = "response", .index = i});
    return lines;
}

namespace detail {
template <std::size_t N> int IndexOf(const std::array<std::string_view, N>& names, std::string_view name)
{
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == name) return int(i);
    throw std::invalid_argument("no such line in a preset file: " + std::string(name));
}
}  // namespace detail

// The line (1-based) of a head value: HeadLine("autoOn") is 2.
inline int HeadLine(std::string_view field) { return detail::IndexOf(kHead, field) + 1; }

// The line of a column's value: ColumnLine(2, "volume") is 74.
inline int ColumnLine(int column, std::string_view field)
{
    return kFirstColumnLine + column * kColumnBlockLines + detail::IndexOf(kColumnHead, field);
}

// The line of a band's value (which: 0 frequency, 1 Q, 2 level).
inline int BandLine(int column, int band, int which)
{
    return kFirstColumnLine + column * kColumnBlockLines + int(kColumnHead.size()) + band * int(kBandLines.size()) +
           which;
}

// The line of response value i (0..494).
inline int ResponseLine(int i) { return kFirstResponseLine + i; }

}  // namespace qsp
