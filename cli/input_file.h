#pragma once
// An input file of a command read whole, whatever it is: a regular file,
// or a stream a shell hands over (a FIFO, the pipe of <(...), a device such
// as /dev/stdin). It is opened once and read from that one descriptor to
// its end, at most limit + 1 bytes (more than limit: too large for its
// purpose), so that an endless stream cannot hold the command up. A pipe
// is read as long as its writer takes, unless Ctrl-C comes first; a FIFO
// that no writer opens within two seconds is refused (CantOpen), so that
// one put under a file's name cannot hold the command. One backend per
// platform (input_file_posix.cpp,
// input_file_win32.cpp).

#include <atomic>
#include <cstddef>
#include <string>

#include "model/preset_file.h"

namespace cli {

// Why the read stopped when Ctrl-C came.
inline constexpr const char* kInputInterrupted = "interrupted";

// CantOpen with the system's reason for a name that cannot be opened or
// is a folder; ReadFailed for an error while reading, or Ctrl-C
// (kInputInterrupted). text is set only on success.
PresetFileResult ReadInputFile(const std::string& path, std::size_t limit, std::string& text,
                               const std::atomic<bool>* interrupt);

}  // namespace cli
