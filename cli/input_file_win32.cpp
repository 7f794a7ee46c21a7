#include <filesystem>
#include <fstream>

#include "cli/input_file.h"
#include "model/file_store.h"
#include "model/path_utf8.h"
#include "model/system_win32.h"

namespace cli {

// Windows has no FIFOs in its file system: a stream is a device (NUL, CON)
// or a named pipe, read as a file; Ctrl-C is checked between reads.
PresetFileResult ReadInputFile(const std::string& path, std::size_t limit, std::string& text,
                               const std::atomic<bool>* interrupt)
{
    std::error_code ec;
    if (std::filesystem::is_directory(PathFromUtf8(path), ec))
        return {PresetFileStatus::CantOpen, SystemErrorText(ERROR_DIRECTORY)};
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in) return {PresetFileStatus::CantOpen, SystemErrorText(ERROR_FILE_NOT_FOUND)};
    std::string read;
    char buffer[64 * 1024];
    while (read.size() <= limit && in) {
        if (interrupt && interrupt->load()) return {PresetFileStatus::ReadFailed, kInputInterrupted};
        in.read(buffer, sizeof buffer);
        read.append(buffer, std::min(static_cast<std::size_t>(in.gcount()), limit + 1 - read.size()));
    }
    if (in.bad()) return {PresetFileStatus::ReadFailed, "the input could not be read"};
    text = std::move(read);
    return {};
}

}  // namespace cli
