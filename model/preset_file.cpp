#include "model/preset_file.h"

#include "model/file_store.h"
#include "model/value_tables.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <istream>
#include <limits>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Reason(int error) { return std::generic_category().message(error); }

// Splits input into the lines a preset file needs. Of each line it keeps
// only the start after its leading blanks (enough for any number a line can
// meaningfully hold), so a line of any length costs no memory; it stops at
// the last line it needs or at the byte limit.
class LineCollector {
public:
    static constexpr std::size_t kKeep = 256;

    LineCollector() { lines_.reserve(std::size_t(kPresetFileLineCount)); }

    // False once no more input is wanted.
    bool Feed(std::string_view chunk)
    {
        // A line's worth at a time, not a byte at a time: most bytes of a
        // file are either kept together or dropped together.
        while (!chunk.empty()) {
            if (Full()) return false;
            const std::string_view allowed = chunk.substr(0, kPresetReadByteLimit - consumed_);
            const std::size_t end = allowed.find('\n');
            const std::string_view text = allowed.substr(0, end);
            Take(text);
            consumed_ += text.size();
            chunk.remove_prefix(text.size());
            if (end != std::string_view::npos) {
                ++consumed_;
                chunk.remove_prefix(1);
                EndLine();
            }
        }
        return !Full();
    }

    // A last line without a line end still counts.
    void Finish()
    {
        if (started_ && lines_.size() < std::size_t(kPresetFileLineCount)) EndLine();
    }

    std::string_view Line(int index) const
    {
        return std::size_t(index) < lines_.size() ? std::string_view(lines_[std::size_t(index)]) : std::string_view();
    }

private:
    // Bytes of the current line, without its end.
    void Take(std::string_view text)
    {
        if (text.empty()) return;
        started_ = true;
        if (current_.empty()) {
            std::size_t blanks = 0;
            while (blanks < text.size() && IsBlank(text[blanks])) ++blanks;
            text.remove_prefix(blanks);
        }
        current_.append(text.substr(0, kKeep - current_.size()));
    }
    bool Full() const
    {
        return lines_.size() >= std::size_t(kPresetFileLineCount) || consumed_ >= kPresetReadByteLimit;
    }
    void EndLine()
    {
        lines_.push_back(std::move(current_));
        current_.clear();
        started_ = false;
    }

    std::vector<std::string> lines_;
    std::string current_;
    bool started_ = false;
    std::size_t consumed_ = 0;
};

// The leading decimal number of a line: an optional sign, digits with an
// optional decimal point, an optional exponent; 0 when the line does not
// start with one. Only finite values come out: what lies beyond the float
// range is held at its largest value, what lies below its smallest is 0.
float ParseLeadingFloat(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t start = i;
    // Decimal magnitude of the first significant digit, to tell an overflow
    // from an underflow when the value does not fit.
    long long magnitude = 0;
    bool significant = false;
    int digits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i, ++digits) {
        if (text[i] != '0') significant = true;
        if (significant) ++magnitude;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (; i < text.size() && IsDigit(text[i]); ++i, ++digits) {
            if (!significant && text[i] != '0')
                significant = true;
            else if (!significant)
                --magnitude;
        }
    }
    if (digits == 0) return 0.0f;
    std::size_t end = i;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool expNegative = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            expNegative = text[j] == '-';
            ++j;
        }
        long long exponent = 0;
        bool any = false;
        for (; j < text.size() && IsDigit(text[j]); ++j) {
            any = true;
            exponent = std::min<long long>(exponent * 10 + (text[j] - '0'), 1'000'000'000);
        }
        if (any) {
            end = j;
            magnitude += expNegative ? -exponent : exponent;
        }
    }
    float value = 0.0f;
    const char* first = text.data() + start;
    const char* last = text.data() + end;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        value = magnitude > 0 ? std::numeric_limits<float>::max() : 0.0f;
    else if (result.ec != std::errc() || !std::isfinite(value))
        value = 0.0f;
    return negative ? -value : value;
}

// Every value of the record in the order of the file's lines.
const std::vector<FieldPlace>& FileOrder()
{
    static const std::vector<FieldPlace> order = [] {
        std::vector<FieldPlace> places(static_cast<std::size_t>(kPresetSettingsLineCount));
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

void ApplyLines(const LineCollector& lines, DeviceSettings& s, std::span<float, kPresetResponseCount> response)
{
    // The record keeps the low bits of each number, as WriteSettingsField
    // does for any value.
    int n = 0;
    for (const FieldPlace& place : FileOrder()) WriteSettingsField(s, place, ParseLeadingInteger(lines.Line(n++)));
    for (int i = 0; i < kPresetResponseCount; ++i) response[std::size_t(i)] = ParseLeadingFloat(lines.Line(n++));
}

template <typename T> void AppendNumber(std::string& out, T value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
    out.append("\r\n");
}

void AppendFixed6(std::string& out, float value)
{
    // As "%f" gives it, but independent of the C locale's decimal point.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, double(value), std::chars_format::fixed, 6);
    out.append(buffer, result.ptr);
    out.append("\r\n");
}

// Commits what was read only when the whole read succeeded.
PresetFileResult Commit(const LineCollector& lines, DeviceSettings& settings,
                        std::span<float, kPresetResponseCount> response)
{
    DeviceSettings read = settings;
    PresetResponse values{};
    ApplyLines(lines, read, values);
    settings = read;
    std::copy(values.begin(), values.end(), response.begin());
    return {};
}

}  // namespace

std::string FormatPresetFile(const DeviceSettings& s, std::span<const float, kPresetResponseCount> response)
{
    std::string out;
    out.reserve(std::size_t(kPresetSettingsLineCount) * 8 + std::size_t(kPresetResponseCount) * 14);
    for (const FieldPlace& place : FileOrder()) {
        const std::int64_t value = ReadSettingsField(s, place);
        AppendNumber(out,
                     FieldInfoOf(place.field).fileSigned ? value : std::int64_t{static_cast<std::uint16_t>(value)});
    }
    for (float v : response) AppendFixed6(out, v);
    return out;
}

void ParsePresetText(std::string_view text, DeviceSettings& settings, std::span<float, kPresetResponseCount> response)
{
    LineCollector lines;
    lines.Feed(text);
    lines.Finish();
    Commit(lines, settings, response);
}

PresetFileResult ReadPresetStream(std::istream& in, DeviceSettings& settings,
                                  std::span<float, kPresetResponseCount> response)
{
    LineCollector lines;
    char buffer[64 * 1024];
    while (in) {
        in.read(buffer, sizeof buffer);
        const std::streamsize got = in.gcount();
        if (got <= 0) break;
        if (!lines.Feed(std::string_view(buffer, std::size_t(got)))) break;
    }
    if (in.bad()) return {PresetFileStatus::ReadFailed, Reason(EIO)};
    lines.Finish();
    return Commit(lines, settings, response);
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
    LineCollector lines;
    if (PresetFileResult read = ReadRegularFileChunks(path, [&](std::string_view chunk) { return lines.Feed(chunk); });
        !read)
        return read;
    lines.Finish();
    return Commit(lines, settings, response);
}

PresetFileResult WritePresetFile(const std::filesystem::path& path, const DeviceSettings& settings,
                                 std::span<const float, kPresetResponseCount> response)
{
    return ReplaceFileText(path, FormatPresetFile(settings, response));
}
