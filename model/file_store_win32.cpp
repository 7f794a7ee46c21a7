// Files on Windows: one handle for each read, a flushed temporary file moved
// into place, or the file rewritten in place where a move would split its
// hard links or cannot be done. Failures read as on Linux where the two
// systems mean the same ("No such file or directory").

#include <algorithm>
#include <cerrno>
#include <random>
#include <string_view>
#include <system_error>

#include "model/file_store.h"
#include "model/system_win32.h"

namespace {

namespace fs = std::filesystem;

std::string Reason(int error) { return std::generic_category().message(error); }

bool FolderRefused(DWORD err) { return err == ERROR_DISK_FULL || err == ERROR_HANDLE_DISK_FULL; }

class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : h(handle) {}
    ~Handle() { Reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return h; }
    bool Valid() const { return h != INVALID_HANDLE_VALUE; }
    void Reset(HANDLE handle = INVALID_HANDLE_VALUE)
    {
        if (Valid()) ::CloseHandle(h);
        h = handle;
    }
    // Closes now; false when the system reported an error.
    bool Close()
    {
        const HANDLE closing = h;
        h = INVALID_HANDLE_VALUE;
        return ::CloseHandle(closing) != 0;
    }

private:
    HANDLE h;
};

// Which file a handle is, and how many names it has.
struct FileIdentity {
    DWORD volume = 0, indexHigh = 0, indexLow = 0, links = 0;
    bool Same(const FileIdentity& o) const
    {
        return volume == o.volume && indexHigh == o.indexHigh && indexLow == o.indexLow;
    }
};

bool IdentityOf(HANDLE h, FileIdentity& id)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info)) return false;
    id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow, info.nNumberOfLinks};
    return true;
}

DWORD WriteAll(HANDLE h, std::string_view data, std::size_t& written)
{
    written = 0;
    while (written < data.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - written, 1u << 20));
        DWORD n = 0;
        if (!::WriteFile(h, data.data() + written, chunk, &n, nullptr)) return ::GetLastError();
        if (n == 0) return ERROR_WRITE_FAULT;
        written += n;
    }
    return 0;
}

bool SeekTo(HANDLE h, std::size_t offset)
{
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    return ::SetFilePointerEx(h, at, nullptr, FILE_BEGIN) != 0;
}

std::wstring TemporaryName(const std::wstring& targetName)
{
    static constexpr wchar_t kChars[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, int(sizeof kChars / sizeof kChars[0]) - 2);
    std::wstring name = L"." + targetName.substr(0, 64) + L".tmp-";
    for (int i = 0; i < 8; ++i) name.push_back(kChars[pick(random)]);
    return name;
}

fs::path FolderOf(const fs::path& target) { return target.has_parent_path() ? target.parent_path() : fs::path("."); }

struct Replacement {
    PresetFileResult result;
    bool inPlaceInstead = false;
};

Replacement ReplaceThroughTemporary(const fs::path& target, bool exists, const std::string& text)
{
    const fs::path folder = FolderOf(target);
    fs::path temporary;
    Handle file;
    DWORD err = 0;
    for (int attempt = 0; attempt < 100 && !file.Valid(); ++attempt) {
        temporary = folder / TemporaryName(target.filename().wstring());
        file.Reset(
            ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        err = file.Valid() ? 0 : ::GetLastError();
        if (err != 0 && err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) break;
    }
    if (!file.Valid()) {
        // A folder the user may not write in: the file itself may still be writable.
        if (exists) return {{}, true};
        return {{PresetFileStatus::CantCreate, Win32ErrorReason(err)}, false};
    }
    auto fail = [&](DWORD error) {
        file.Reset();
        ::DeleteFileW(temporary.c_str());
        if (exists && FolderRefused(error)) return Replacement{{}, true};
        return Replacement{{PresetFileStatus::WriteFailed, Win32ErrorReason(error)}, false};
    };
    std::size_t written = 0;
    if (const DWORD error = WriteAll(file.Get(), text, written)) return fail(error);
    if (!::FlushFileBuffers(file.Get())) return fail(::GetLastError());
    if (!file.Close()) return fail(::GetLastError());
    if (!::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        ::DeleteFileW(temporary.c_str());
        if (exists) return {{}, true};
        return {{PresetFileStatus::WriteFailed, Win32ErrorReason(error)}, false};
    }
    return {};
}

// Rewrites the file itself, keeping its links and whatever else belongs to
// it. The old content is kept in memory and put back if the write fails.
PresetFileResult RewriteInPlace(const fs::path& target, const FileIdentity* expected, const std::string& text)
{
    Handle file(::CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return {PresetFileStatus::CantCreate, Win32ErrorReason(::GetLastError())};
    FileIdentity id;
    if (::GetFileType(file.Get()) != FILE_TYPE_DISK || !IdentityOf(file.Get(), id))
        return {PresetFileStatus::CantCreate, "Not a regular file"};
    if (expected && !id.Same(*expected))
        return {PresetFileStatus::CantCreate, "The file changed while it was being saved"};

    std::string old;
    char buffer[64 * 1024];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(file.Get(), buffer, sizeof buffer, &n, nullptr))
            return {PresetFileStatus::WriteFailed, Win32ErrorReason(::GetLastError())};
        if (n == 0) break;
        old.append(buffer, n);
    }

    std::size_t written = 0;
    std::size_t changed = 0;  // how much of the old content may no longer be there
    DWORD error = SeekTo(file.Get(), 0) ? WriteAll(file.Get(), text, written) : ::GetLastError();
    changed = std::min(written, old.size());
    if (error == 0 && text.size() < old.size()) {
        if (!SeekTo(file.Get(), text.size()) || !::SetEndOfFile(file.Get()))
            error = ::GetLastError();
        else
            changed = old.size();
    }
    if (error == 0 && !::FlushFileBuffers(file.Get())) {
        error = ::GetLastError();
        changed = old.size();
    }
    if (error == 0) return {};
    std::size_t putBack = 0;
    DWORD restoreError = SeekTo(file.Get(), 0) ? WriteAll(file.Get(), std::string_view(old).substr(0, changed), putBack)
                                               : ::GetLastError();
    if (restoreError == 0 && (!SeekTo(file.Get(), old.size()) || !::SetEndOfFile(file.Get())))
        restoreError = ::GetLastError();
    if (restoreError == 0 && !::FlushFileBuffers(file.Get())) restoreError = ::GetLastError();
    if (restoreError != 0)
        return {PresetFileStatus::NotRestored, Win32ErrorReason(error) + "; the old content could not be put back (" +
                                                   Win32ErrorReason(restoreError) + ")"};
    return {PresetFileStatus::WriteFailed, Win32ErrorReason(error)};
}

}  // namespace

PresetFileResult ReadRegularFileChunks(const fs::path& path, const std::function<bool(std::string_view)>& feed)
{
    // Folders open too (backup semantics), so that one is named as such.
    Handle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.Valid()) return {PresetFileStatus::CantOpen, Win32ErrorReason(::GetLastError())};
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file.Get()) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file.Get(), &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return {PresetFileStatus::CantOpen, Reason(EISDIR)};
    if (::GetFileType(file.Get()) != FILE_TYPE_DISK) return {PresetFileStatus::CantOpen, "Not a regular file"};
    char buffer[64 * 1024];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(file.Get(), buffer, sizeof buffer, &n, nullptr))
            return {PresetFileStatus::ReadFailed, Win32ErrorReason(::GetLastError())};
        if (n == 0 || !feed(std::string_view(buffer, n))) return {};
    }
}

PresetFileResult ReplaceFileText(const fs::path& path, const std::string& text)
{
    fs::path target = path;
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        // Replace the file the link points to, not the link.
        target = fs::canonical(path, ec);
        if (ec) return {PresetFileStatus::CantCreate, ec.message()};
    }
    bool exists = false;
    FileIdentity id;
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {PresetFileStatus::CantCreate, Reason(EISDIR)};
        // A file its owner made read-only stays refused, whichever way it
        // would be written.
        if (attributes & FILE_ATTRIBUTE_READONLY) return {PresetFileStatus::CantCreate, Reason(EACCES)};
        Handle file(::CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
        if (!file.Valid()) return {PresetFileStatus::CantCreate, Win32ErrorReason(::GetLastError())};
        if (::GetFileType(file.Get()) != FILE_TYPE_DISK || !IdentityOf(file.Get(), id))
            return {PresetFileStatus::CantCreate, "Not a regular file"};
        exists = true;
    } else if (const DWORD err = ::GetLastError(); err != ERROR_FILE_NOT_FOUND) {
        return {PresetFileStatus::CantCreate, Win32ErrorReason(err)};
    }
    if (!target.has_filename()) return {PresetFileStatus::CantCreate, Reason(EISDIR)};

    // A replacement would split the links.
    if (exists && id.links > 1) return RewriteInPlace(target, &id, text);
    const Replacement replaced = ReplaceThroughTemporary(target, exists, text);
    if (replaced.inPlaceInstead) return RewriteInPlace(target, &id, text);
    return replaced.result;
}

std::string WhyCannotCreateFile(const fs::path& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Reason(EISDIR);
        if (attributes & FILE_ATTRIBUTE_READONLY) return Reason(EACCES);
        // Proven by opening it for writing, without cutting it.
        Handle file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        return file.Valid() ? std::string() : Win32ErrorReason(::GetLastError());
    }
    if (const DWORD err = ::GetLastError(); err != ERROR_FILE_NOT_FOUND) return Win32ErrorReason(err);
    const fs::path folder = FolderOf(path);
    const DWORD folderAttributes = ::GetFileAttributesW(folder.c_str());
    if (folderAttributes == INVALID_FILE_ATTRIBUTES) return Win32ErrorReason(::GetLastError());
    if (!(folderAttributes & FILE_ATTRIBUTE_DIRECTORY)) return Reason(ENOTDIR);
    // Whether the folder takes a new file is known once one was made there:
    // its permissions are more than a mode to read.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path probe = folder / TemporaryName(L"probe");
        Handle file(::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        if (file.Valid()) return {};
        const DWORD err = ::GetLastError();
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) return Win32ErrorReason(err);
    }
    return {};
}

bool FileNamesIgnoreCase() { return true; }

fs::path UserDataFolder(std::string& why)
{
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", folder, MAX_PATH + 1);
    if (length > 0 && length <= MAX_PATH && fs::path(folder).is_absolute()) return fs::path(folder);
    why = "no data folder (LOCALAPPDATA is not set)";
    return {};
}
