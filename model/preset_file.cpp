#include "model/preset_file.h"

#include "model/value_tables.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <istream>
#include <limits>
#include <random>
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

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    void Reset(int fd)
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Closes now and says whether the system reported an error.
    int Close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

int WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        data.remove_prefix(std::size_t(n));
    }
    return 0;
}

std::string TemporaryName(const std::string& targetName)
{
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, int(sizeof kChars) - 2);
    // Short enough for any file system's name limit, whatever the target's.
    std::string name = "." + targetName.substr(0, 64) + ".tmp-";
    for (int i = 0; i < 8; ++i) name.push_back(kChars[pick(random)]);
    return name;
}

// The temporary file's way. inPlaceInstead: the folder would not take the
// new file (or its group, or the rename) although the old one exists, and
// nothing of the temporary is left.
struct Replacement {
    PresetFileResult result;
    bool inPlaceInstead = false;
};

// Errors of the folder or the file system rather than of the content: an
// existing file can still be written in place, in the room it already has.
bool FolderRefused(int error) { return error == ENOSPC || error == EDQUOT; }

Replacement ReplaceThroughTemporary(const std::filesystem::path& target, const struct stat* old,
                                    const std::string& text)
{
    namespace fs = std::filesystem;
    const bool exists = old != nullptr;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    fs::path temporary;
    int fdNumber = -1;
    for (int attempt = 0; attempt < 100 && fdNumber < 0; ++attempt) {
        temporary = folder / TemporaryName(target.filename().string());
        // A new file gets the mode a plain create would give (the umask
        // applies); a replacement gets the old file's mode below.
        fdNumber = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, exists ? 0600 : 0666);
        if (fdNumber < 0 && errno != EEXIST) break;
    }
    if (fdNumber < 0) {
        // A folder the user may not write in, or one that is full: the
        // file itself may still be writable.
        if (exists) return {{}, true};
        return {{PresetFileStatus::CantCreate, Reason(errno)}, false};
    }
    Descriptor fd(fdNumber);

    auto fail = [&](int error) {
        if (fd.Get() >= 0) fd.Close();
        ::unlink(temporary.c_str());
        if (exists && FolderRefused(error)) return Replacement{{}, true};
        return Replacement{{PresetFileStatus::WriteFailed, Reason(error)}, false};
    };
    auto giveUp = [&] {
        if (fd.Get() >= 0) fd.Close();
        ::unlink(temporary.c_str());
        return Replacement{{}, true};
    };

    if (exists) {
        // Group first: changing it may clear set-id bits that the mode then
        // puts back. A group this user cannot give the file keeps the file
        // where it is.
        if (old->st_gid != ::getegid() && ::fchown(fd.Get(), static_cast<uid_t>(-1), old->st_gid) != 0) return giveUp();
        if (::fchmod(fd.Get(), old->st_mode & 07777) != 0) return giveUp();
    }
    if (const int error = WriteAll(fd.Get(), text)) return fail(error);
    if (::fsync(fd.Get()) != 0) return fail(errno);
    if (const int error = fd.Close()) return fail(error);
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        if (exists) return {{}, true};
        return {{PresetFileStatus::WriteFailed, Reason(error)}, false};
    }
    // The new name is durable once the folder is; a failure here changes
    // nothing that can be undone.
    if (int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

// Writes data at offset 0 on; written counts the bytes that got there,
// also when it fails part of the way.
int WriteAllAt(int fd, std::string_view data, std::size_t& written)
{
    written = 0;
    while (written < data.size()) {
        const ssize_t n = ::pwrite(fd, data.data() + written, data.size() - written, off_t(written));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        written += std::size_t(n);
    }
    return 0;
}

// The file as it is, over the same descriptor.
int ReadAllFrom(int fd, std::string& out)
{
    out.clear();
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, off_t(out.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        out.append(buffer, std::size_t(n));
    }
}

// Rewrites the file itself, so that it keeps its inode: its links, owner,
// mode and whatever else belongs to it. Nothing is cut off before the new
// text is in: the old content keeps its room until then, and a failure
// puts back the part that was overwritten.
PresetFileResult RewriteInPlace(const std::filesystem::path& target, const struct stat& expected,
                                const std::string& text)
{
    Descriptor fd(::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    // Without reading it first there would be nothing to put back.
    if (fd.Get() < 0) return {PresetFileStatus::CantCreate, Reason(errno)};
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) return {PresetFileStatus::CantCreate, Reason(errno)};
    // Still the file that was looked at, not something put in its place.
    if (!S_ISREG(st.st_mode) || st.st_dev != expected.st_dev || st.st_ino != expected.st_ino)
        return {PresetFileStatus::CantCreate, "The file changed while it was being saved"};
    std::string old;
    if (const int error = ReadAllFrom(fd.Get(), old)) return {PresetFileStatus::WriteFailed, Reason(error)};

    std::size_t written = 0;
    std::size_t changed = 0;  // how much of the old content may no longer be there
    int error = WriteAllAt(fd.Get(), text, written);
    changed = std::min(written, old.size());
    if (error == 0 && text.size() < old.size()) {
        if (::ftruncate(fd.Get(), off_t(text.size())) != 0)
            error = errno;
        else
            changed = old.size();
    }
    if (error == 0 && ::fsync(fd.Get()) != 0) {
        error = errno;
        changed = old.size();
    }
    if (error == 0) {
        // Synced: an error the close might still report changes nothing
        // that is on disk.
        fd.Close();
        return {};
    }
    std::size_t putBack = 0;
    int restoreError = WriteAllAt(fd.Get(), std::string_view(old).substr(0, changed), putBack);
    if (restoreError == 0 && ::ftruncate(fd.Get(), off_t(old.size())) != 0) restoreError = errno;
    if (restoreError == 0 && ::fsync(fd.Get()) != 0) restoreError = errno;
    if (restoreError != 0)
        return {PresetFileStatus::NotRestored,
                Reason(error) + "; the old content could not be put back (" + Reason(restoreError) + ")"};
    return {PresetFileStatus::WriteFailed, Reason(error)};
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

namespace {

// Opens a file for reading once and checks that descriptor: whatever is not
// a regular file is refused before anything is read from it.
PresetFileResult OpenRegularFile(const std::filesystem::path& path, Descriptor& fd)
{
    // Not blocking on open: a pipe without a writer would otherwise wait
    // for one. Whatever is not a regular file is refused right after.
    fd.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.Get() < 0) return {PresetFileStatus::CantOpen, Reason(errno)};
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) return {PresetFileStatus::CantOpen, Reason(errno)};
    if (S_ISDIR(st.st_mode)) return {PresetFileStatus::CantOpen, Reason(EISDIR)};
    if (!S_ISREG(st.st_mode)) return {PresetFileStatus::CantOpen, "Not a regular file"};
    return {};
}

// Reads chunks until the end or until feed returns false.
template <typename Feed> PresetFileResult ReadChunks(const Descriptor& fd, Feed&& feed)
{
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return {PresetFileStatus::ReadFailed, Reason(errno)};
        }
        if (n == 0 || !feed(std::string_view(buffer, std::size_t(n)))) return {};
    }
}

}  // namespace

PresetFileResult ReadRegularFile(const std::filesystem::path& path, std::size_t limit, std::string& text)
{
    Descriptor fd(-1);
    if (PresetFileResult opened = OpenRegularFile(path, fd); !opened) return opened;
    std::string read;
    const PresetFileResult result = ReadChunks(fd, [&](std::string_view chunk) {
        read.append(chunk.substr(0, limit + 1 - read.size()));
        return read.size() <= limit;
    });
    if (result) text = std::move(read);
    return result;
}

PresetFileResult ReadPresetFile(const std::filesystem::path& path, DeviceSettings& settings,
                                std::span<float, kPresetResponseCount> response)
{
    Descriptor fd(-1);
    if (PresetFileResult opened = OpenRegularFile(path, fd); !opened) return opened;
    LineCollector lines;
    if (PresetFileResult read = ReadChunks(fd, [&](std::string_view chunk) { return lines.Feed(chunk); }); !read)
        return read;
    lines.Finish();
    return Commit(lines, settings, response);
}

PresetFileResult WritePresetFile(const std::filesystem::path& path, const DeviceSettings& settings,
                                 std::span<const float, kPresetResponseCount> response)
{
    namespace fs = std::filesystem;
    fs::path target = path;
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Replace the file the link points to, not the link.
        std::error_code ec;
        target = fs::canonical(path, ec);
        if (ec) return {PresetFileStatus::CantCreate, ec.message()};
    }
    bool exists = false;
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return {PresetFileStatus::CantCreate, Reason(EISDIR)};
        if (!S_ISREG(st.st_mode)) return {PresetFileStatus::CantCreate, "Not a regular file"};
        // A file its owner made read-only stays refused, whichever way it
        // would be written.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            return {PresetFileStatus::CantCreate, Reason(errno)};
        exists = true;
    } else if (errno != ENOENT) {
        return {PresetFileStatus::CantCreate, Reason(errno)};
    }
    if (!target.has_filename()) return {PresetFileStatus::CantCreate, Reason(EISDIR)};

    const std::string text = FormatPresetFile(settings, response);
    // A replacement would split the links or hand the file to this user.
    if (exists && (st.st_nlink > 1 || st.st_uid != ::geteuid())) return RewriteInPlace(target, st, text);
    const Replacement replaced = ReplaceThroughTemporary(target, exists ? &st : nullptr, text);
    if (replaced.inPlaceInstead) return RewriteInPlace(target, st, text);
    return replaced.result;
}
