#include "cli/preset_io.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

#include "cli/commands/command_output.h"
#include "cli/input_file.h"
#include "model/file_store.h"
#include "model/path_utf8.h"
#include "model/preset_file.h"
#include "model/text_encoding.h"

namespace cli {

namespace {

std::string_view Trimmed(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    return line;
}

// What the window would take quietly (a line without a number reads as 0, a
// missing line too, and a number is cut to its low 16 bits) is refused
// here: a script that writes such a file to a unit would send zeros or
// wrapped values. Returns the first fault as "line N: ...", or "".
std::string CheckPresetText(std::string_view text)
{
    if (text.find('\0') != std::string_view::npos) return "not a text file (it holds zero bytes)";
    int lineNumber = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = Trimmed(text.substr(pos, end - pos));
        pos = end + 1;
        ++lineNumber;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        if (lineNumber > kPresetFileLineCount) {
            if (!line.empty()) return where + "more than " + std::to_string(kPresetFileLineCount) + " lines";
            continue;
        }
        if (line.size() > 64) return where + "not a number";
        const std::string word(line);
        char* stop = nullptr;
        if (lineNumber <= kPresetSettingsLineCount) {
            const long long v = word.empty() ? 0 : std::strtoll(word.c_str(), &stop, 10);
            if (word.empty() || stop != word.c_str() + word.size() ||
                !std::isdigit(static_cast<unsigned char>(word.back())))
                return where + "not a whole number: \"" + word + "\"";
            const bool wide = lineNumber == 5;  // carriedValue2
            if (wide ? (v < -2147483648LL || v > 2147483647LL) : (v < -32768 || v > 65535))
                return where + "the value " + word + " does not fit the field";
        } else {
            const double v = word.empty() ? 0.0 : std::strtod(word.c_str(), &stop);
            if (word.empty() || stop != word.c_str() + word.size() || !std::isfinite(v) || std::fabs(v) > 1e6)
                return where + "not a response level in dB: \"" + word + "\"";
        }
    }
    if (lineNumber < kPresetFileLineCount)
        return "the file ends after line " + std::to_string(lineNumber) + "; a preset file has " +
               std::to_string(kPresetFileLineCount) + " lines";
    return {};
}

}  // namespace

std::string InputName(const std::string& path) { return path == kStdio ? "stdin" : path; }
std::string OutputName(const std::string& path) { return path == kStdio ? "stdout" : path; }

bool StdinOnce(std::initializer_list<std::string> inputs)
{
    return std::count(inputs.begin(), inputs.end(), std::string(kStdio)) <= 1;
}

namespace {

PresetFileResult ReadInputBytes(Context& ctx, const std::string& path, std::size_t limit, std::string& text)
{
    if (path != kStdio) return ReadInputFile(path, limit, text, ctx.interrupt);
    // Read as the end of an empty file, a closed stdin would pass for a
    // file cut short.
    if (!ctx.in) return {PresetFileStatus::CantOpen, kStdinClosed};
    std::string read;
    char chunk[65536];
    while (read.size() <= limit && *ctx.in) {
        ctx.in->read(chunk, sizeof chunk);
        read.append(chunk, static_cast<std::size_t>(ctx.in->gcount()));
    }
    if (ctx.in->bad()) return {PresetFileStatus::ReadFailed, "the input could not be read"};
    if (read.size() > limit + 1) read.resize(limit + 1);
    text = std::move(read);
    return {};
}

}  // namespace

PresetFileResult ReadInput(Context& ctx, const std::string& path, std::size_t limit, std::string& text)
{
    const PresetFileResult read = ReadInputBytes(ctx, path, limit, text);
    // Too large is told by its size as read.
    if (read && text.size() <= limit) text = TextAsUtf8(std::move(text));
    return read;
}

int LoadPreset(Context& ctx, const std::string& path, DeviceSettings& settings, Response& response)
{
    // Read once, from one open descriptor: the checks below and the values
    // taken are of the same bytes, whatever is put under the name meanwhile.
    std::string text;
    const PresetFileResult read = ReadInput(ctx, path, kPresetReadByteLimit, text);
    const std::string name = InputName(path);
    if (!read) {
        ctx.err << "vizo: " << name << ": can't open file" << (read.reason.empty() ? "" : " (" + read.reason + ")")
                << "\n";
        return kExitBadInput;
    }
    if (text.size() > kPresetReadByteLimit) {
        ctx.err << "vizo: " << name << ": too large for a preset file\n";
        return kExitBadInput;
    }
    return LoadPresetText(ctx, path, text, settings, response);
}

int LoadPresetText(Context& ctx, const std::string& path, std::string_view text, DeviceSettings& settings,
                   Response& response)
{
    const std::string fault = CheckPresetText(text);
    if (!fault.empty()) {
        ctx.err << "vizo: " << InputName(path) << ": " << fault << "\n";
        return kExitBadInput;
    }
    ParsePresetText(text, settings, response);
    return kExitOk;
}

namespace {

// A device or a pipe under the name (/dev/null, a FIFO): written into as it
// is, never replaced by a file.
bool IsStreamTarget(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(PathFromUtf8(path), ec);
    return !ec && (std::filesystem::is_character_file(status) || std::filesystem::is_fifo(status) ||
                   std::filesystem::is_socket(status));
}

// Writes text into a device or a pipe, checked up to the close; the
// system's words for the first failure, or "".
std::string WriteIntoStream(const std::string& path, const std::string& text)
{
    errno = 0;
    std::ofstream out(PathFromUtf8(path), std::ios::binary);
    if (!out) return errno != 0 ? SystemErrorText(errno) : "it could not be opened";
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    int error = out ? 0 : (errno != 0 ? errno : EIO);
    errno = 0;
    out.close();
    if (!out && error == 0) error = errno != 0 ? errno : EIO;
    return error == 0 ? std::string() : SystemErrorText(error);
}

}  // namespace

std::string WhyCannotCreate(const std::string& path)
{
    if (path == kStdio || IsStreamTarget(path)) return {};
    return WhyCannotCreateFile(PathFromUtf8(path));
}

int WriteOutput(Context& ctx, const std::string& path, const std::string& text)
{
    if (path == kStdio) {
        ctx.out << text;
        return CheckStdout(ctx);
    }
    std::string why;
    if (IsStreamTarget(path)) {
        why = WriteIntoStream(path, text);
        if (why.empty()) return kExitOk;
    } else {
        const PresetFileResult written = ReplaceFileText(PathFromUtf8(path), text);
        if (written) return kExitOk;
        why = written.reason;
    }
    Error(ctx) << "vizo: " << path << ": can't create file to write" << (why.empty() ? "" : " (" + why + ")") << "\n";
    return kExitOutputFailed;
}

int SavePreset(Context& ctx, const std::string& path, const DeviceSettings& settings, const Response& response)
{
    return WriteOutput(ctx, path, FormatPresetFile(settings, response));
}

}  // namespace cli
