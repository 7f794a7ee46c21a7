// Files on Linux: one descriptor for each read, a synced temporary file
// renamed into place, or the file rewritten in place where that would
// change what it is.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>
#include <system_error>

#include "model/file_store.h"

namespace {

std::string Reason(int error) { return std::generic_category().message(error); }

class Descriptor {
public:
    explicit Descriptor(int number) : fd(number) {}
    ~Descriptor()
    {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd; }
    void Reset(int number)
    {
        if (fd >= 0) ::close(fd);
        fd = number;
    }
    // Closes now and says whether the system reported an error.
    int Close()
    {
        const int closing = fd;
        fd = -1;
        return ::close(closing) == 0 ? 0 : errno;
    }

private:
    int fd;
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

PresetFileResult ReadRegularFileChunks(const std::filesystem::path& path,
                                       const std::function<bool(std::string_view)>& feed)
{
    Descriptor fd(-1);
    if (PresetFileResult opened = OpenRegularFile(path, fd); !opened) return opened;
    return ReadChunks(fd, feed);
}

PresetFileResult ReplaceFileText(const std::filesystem::path& path, const std::string& text)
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

    // A replacement would split the links or hand the file to this user.
    if (exists && (st.st_nlink > 1 || st.st_uid != ::geteuid())) return RewriteInPlace(target, st, text);
    const Replacement replaced = ReplaceThroughTemporary(target, exists ? &st : nullptr, text);
    if (replaced.inPlaceInstead) return RewriteInPlace(target, st, text);
    return replaced.result;
}

std::string WhyCannotCreateFile(const std::filesystem::path& path)
{
    // Proven by doing it, not by asking for permissions: a folder such as
    // /proc, or a read-only mount, lets root pass every access check and
    // still takes no file. The file itself is opened without cutting it,
    // a new one is tried as a temporary beside it, which goes again.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return Reason(EISDIR);
        if (!S_ISREG(st.st_mode)) return "Not a regular file";
        Descriptor fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        return fd.Get() >= 0 ? std::string() : Reason(errno);
    }
    if (errno != ENOENT) return Reason(errno);
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    if (::stat(folder.c_str(), &st) != 0) return Reason(errno);
    if (!S_ISDIR(st.st_mode)) return Reason(ENOTDIR);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path probe = folder / TemporaryName(path.filename().string());
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.c_str());
            return {};
        }
        if (errno != EEXIST) return Reason(errno);
    }
    return {};
}

bool FileNamesIgnoreCase() { return false; }

std::string SystemErrorText(int code) { return std::strerror(code); }

std::filesystem::path UserDataFolder(std::string& why)
{
    // A relative XDG_DATA_HOME is to be ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && std::filesystem::path(xdg).is_absolute())
        return xdg;
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".local" / "share";
    why = "no home folder (neither XDG_DATA_HOME nor HOME is set)";
    return {};
}
