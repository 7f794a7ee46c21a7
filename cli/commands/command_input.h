#pragma once
// What commands read besides preset files: a column named by --column, and
// a small text file (filters, a target curve), with the command's message
// when it cannot be read.

#include <cstddef>
#include <string>

#include "cli/command_line.h"
#include "cli/context.h"

namespace cli {

// --column: a column as ParseColumnWord reads it (cli/settings_table.h);
// false when missing or else, and kColumnNeeded is the usage error.
bool ParseColumn(const Invocation& inv, int& column);
inline constexpr const char* kColumnNeeded =
    "--column C is needed, a column 0..5 (0 = Setup) or its name (setup, theater, rock, jazz, custom, games)";

// A small text file (filters, a target curve), read whole from one open
// descriptor, or stdin for "-"; false with a message on failure. `what`
// names the kind of file for the message.
bool ReadTextFile(Context& ctx, const std::string& path, std::string& text, std::size_t limit = 1u << 20,
                  const char* what = "a filter file");

}  // namespace cli
