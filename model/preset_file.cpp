#include "model/preset_file.h"

#include "model/file_store.h"
#include "model/text_encoding.h"
#include "model/value_tables.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <istream>
#include <limits>
#include <string_view>
#include <system_error>

namespace {

// Blanks are space, tab, VT, FF and CR. Each test settles the usual
// character with one comparison (the fuzz build pays for each one):
// nothing above the space is blank, and the digits are one range.
bool IsBlank(char c)
{
    return static_cast<unsigned char>(c) <= ' ' && (c == ' ' || (c >= '\t' && c <= '\r' && c != '\n'));
}

bool IsDigit(char c) { return static_cast<unsigned>(c - '0') < 10u; }

std::string Reason(int error) { return std::generic_category().message(error); }

// Every value of the record in the order of the file's lines.
const std::array<FieldPlace, kPresetSettingsLineCount>& FileOrder()
{
    static const std::array<FieldPlace, kPresetSettingsLineCount> order = [] {
        std::array<FieldPlace, kPresetSettingsLineCount> places{};
        const int columnLines = PresetFileLines(FieldScope::Column);
        const int bandLines = PresetFileLines(FieldScope::Band);
        for (const FieldInfo& f : kSettingsFields) {
            if (f.fileLine < 0) continue;
            if (f.scope == FieldScope::Device) {
                places[std::size_t(f.fileLine)] = {f.field, -1, -1};
                continue;
            }
            for (int c = 0; c < kColumnCount; ++c) {
                const int block = kPresetHeadLines + c * kPresetColumnBlockLines;
                if (f.scope == FieldScope::Column) {
                    places[std::size_t(block + f.fileLine)] = {f.field, c, -1};
                    continue;
                }
                for (int b = 0; b < kBandCount; ++b)
                    places[std::size_t(block + columnLines + b * bandLines + f.fileLine)] = {f.field, c, b};
            }
        }
        return places;
    }();
    return order;
}

const char* SkipBlanks(const char* p, const char* end)
{
    while (p != end && IsBlank(*p)) ++p;
    return p;
}

// Where a number's first significant digit sits: the count of digits from
// it to the point (2 for "50"), or minus the zeros between the point and it
// (-2 for "0.005"), moved by the exponent. Tells a number beyond the float
// range (above 0) from one below it. text starts after the number's sign.
long long DecimalMagnitude(std::string_view text)
{
    std::size_t i = 0;
    long long magnitude = 0;
    bool significant = false;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        if (text[i] != '0') significant = true;
        if (significant) ++magnitude;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (; i < text.size() && IsDigit(text[i]) && !significant; ++i) {
            if (text[i] != '0')
                significant = true;
            else
                --magnitude;
        }
        while (i < text.size() && IsDigit(text[i])) ++i;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool negative = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            negative = text[j] == '-';
            ++j;
        }
        long long exponent = 0;
        for (; j < text.size() && IsDigit(text[j]); ++j)
            exponent = std::min<long long>(exponent * 10 + (text[j] - '0'), 1'000'000'000);
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude;
}

// The leading decimal number of a line: an optional sign, digits with an
// optional decimal point, an optional exponent; 0 when the line does not
// start with one. Only finite values come out: what lies beyond the float
// range is held at its largest value, what lies below its smallest is 0.
float ParseLeadingFloat(std::string_view text)
{
    const char* p = SkipBlanks(text.data(), text.data() + text.size());
    const char* const end = text.data() + text.size();
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // from_chars reads the same digits, point and exponent, and stops where
    // the number does; what it would take besides (a second sign, "inf",
    // "nan") starts with neither a digit nor a point and a digit.
    if (p == end || !(IsDigit(*p) || (*p == '.' && end - p > 1 && IsDigit(p[1])))) return 0.0f;
    float value = 0.0f;
    const auto result = std::from_chars(p, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        value =
            DecimalMagnitude(std::string_view(p, std::size_t(end - p))) > 0 ? std::numeric_limits<float>::max() : 0.0f;
    else if (result.ec != std::errc() || !std::isfinite(value))
        value = 0.0f;
    return negative ? -value : value;
}

// Reads the lines of a preset file as its bytes come, in pieces of any
// size, and takes each line's number as soon as the line is complete. A
// line is read where it lies in its piece; only a line split between two
// pieces is copied, and of it only the start after its leading blanks
// (enough for any number a line can meaningfully hold), so a line of any
// length costs no memory. It stops at the last line it needs or at the
// byte limit; a line it never reaches reads as 0.
class LineReader {
public:
    // Bytes of a line looked at after its leading blanks.
    static constexpr std::size_t kKeep = 256;

    // False once no more input is wanted.
    bool Feed(std::string_view chunk)
    {
        const char* p = chunk.data();
        const char* const stop = p + std::min(chunk.size(), kPresetReadByteLimit - consumed);
        while (p != stop && lines < kPresetFileLineCount) {
            const auto* lineEnd = static_cast<const char*>(std::memchr(p, '\n', std::size_t(stop - p)));
            if (lineEnd == nullptr) {
                Hold(p, stop);
                p = stop;
                break;
            }
            if (split.empty()) {
                const char* first = SkipBlanks(p, lineEnd);
                TakeLine(std::string_view(first, std::min(kKeep, std::size_t(lineEnd - first))));
            } else {
                Hold(p, lineEnd);
                TakeLine(split);
                split.clear();
            }
            p = lineEnd + 1;
        }
        consumed += std::size_t(p - chunk.data());
        return lines < kPresetFileLineCount && consumed < kPresetReadByteLimit;
    }

    // A last line without a line end still counts.
    void Finish()
    {
        if (!split.empty() && lines < kPresetFileLineCount) TakeLine(split);
        split.clear();
    }

    // The record keeps the low bits of each number, as WriteSettingsField
    // does for any value.
    void Apply(DeviceSettings& s, std::span<float, kPresetResponseCount> into) const
    {
        const auto& order = FileOrder();
        for (std::size_t n = 0; n < order.size(); ++n) WriteSettingsField(s, order[n], settings[n]);
        std::copy(response.begin(), response.end(), into.begin());
    }

private:
    // Part of a line that goes on in the next piece: blanks at its start are
    // dropped, and nothing beyond kKeep bytes is kept.
    void Hold(const char* first, const char* last)
    {
        if (split.empty()) first = SkipBlanks(first, last);
        split.append(first, std::min(kKeep - split.size(), std::size_t(last - first)));
    }
    void TakeLine(std::string_view text)
    {
        const int n = lines++;
        if (n < kPresetSettingsLineCount)
            settings[std::size_t(n)] = ParseLeadingInteger(text);
        else
            response[std::size_t(n - kPresetSettingsLineCount)] = ParseLeadingFloat(text);
    }

    std::array<std::int64_t, kPresetSettingsLineCount> settings{};
    PresetResponse response{};
    int lines = 0;
    std::string split;
    std::size_t consumed = 0;
};

// Room for any line: a 64-bit number, or a float's largest value with six
// decimals (47 characters), and the line end.
constexpr std::size_t kLineRoom = 64;

// Writes one line at `at` and gives where the next one goes.
char* PutLine(char* at, std::to_chars_result written)
{
    at = written.ptr;
    *at++ = '\r';
    *at++ = '\n';
    return at;
}

}  // namespace

std::string FormatPresetFile(const DeviceSettings& s, std::span<const float, kPresetResponseCount> response)
{
    // Written in place, and cut to length at the end.
    std::string out(std::size_t(kPresetFileLineCount) * kLineRoom, '\0');
    char* at = out.data();
    for (const FieldPlace& place : FileOrder()) {
        const std::int64_t value = ReadSettingsField(s, place);
        at = PutLine(at, std::to_chars(at, at + kLineRoom - 2,
                                       FieldInfoOf(place.field).fileSigned
                                           ? value
                                           : std::int64_t{static_cast<std::uint16_t>(value)}));
    }
    // As "%f" gives it, but independent of the C locale's decimal point.
    for (float v : response)
        at = PutLine(at, std::to_chars(at, at + kLineRoom - 2, double(v), std::chars_format::fixed, 6));
    out.resize(std::size_t(at - out.data()));
    return out;
}

void ParsePresetText(std::string_view text, DeviceSettings& settings, std::span<float, kPresetResponseCount> response)
{
    LineReader lines;
    lines.Feed(text);
    lines.Finish();
    lines.Apply(settings, response);
}

PresetFileResult ReadPresetStream(std::istream& in, DeviceSettings& settings,
                                  std::span<float, kPresetResponseCount> response)
{
    LineReader lines;
    TextDecoder text;
    char buffer[64 * 1024];
    bool more = true;
    while (in && more) {
        in.read(buffer, sizeof buffer);
        const std::streamsize got = in.gcount();
        if (got <= 0) break;
        more = lines.Feed(text.Feed(std::string_view(buffer, std::size_t(got))));
    }
    if (in.bad()) return {PresetFileStatus::ReadFailed, Reason(EIO)};
    if (more) lines.Feed(text.Finish());
    lines.Finish();
    lines.Apply(settings, response);
    return {};
}

PresetFileResult ReadRegularFile(const std::filesystem::path& path, std::size_t limit, std::string& text)
{
    std::string read;
    const PresetFileResult result = ReadRegularFileChunks(path, [&](std::string_view chunk) {
        read.append(chunk.substr(0, limit + 1 - read.size()));
        return read.size() <= limit;
    });
    if (result) text = std::move(read);
    return result;
}

PresetFileResult ReadPresetFile(const std::filesystem::path& path, DeviceSettings& settings,
                                std::span<float, kPresetResponseCount> response)
{
    LineReader lines;
    TextDecoder text;
    bool more = true;
    if (PresetFileResult read = ReadRegularFileChunks(path,
                                                      [&](std::string_view chunk) {
                                                          more = lines.Feed(text.Feed(chunk));
                                                          return more;
                                                      });
        !read)
        return read;
    if (more) lines.Feed(text.Finish());
    lines.Finish();
    lines.Apply(settings, response);
    return {};
}

PresetFileResult WritePresetFile(const std::filesystem::path& path, const DeviceSettings& settings,
                                 std::span<const float, kPresetResponseCount> response)
{
    return ReplaceFileText(path, FormatPresetFile(settings, response));
}
