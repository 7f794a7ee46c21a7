#pragma once
// What commands read besides preset files: a column named by --column, and
// a small text file (filters, a target curve), with the command's message
// when it cannot be read.

#include <cstddef>
#include <string>

#include "cli/command_line.h"
#include "cli/context.h"

namespace cli {

// --column: 0..5, or "setup" / "Setup" for 0; false when missing or else.
bool ParseColumn(const Invocation& inv, int& column);

// A small text file (filters, a target curve), read whole from one open
// descriptor, or stdin for "-"; false with a message on failure. `what`
// names the kind of file for the message.
bool ReadTextFile(Context& ctx, const std::string& path, std::string& text, std::size_t limit = 1u << 20,
                  const char* what = "a filter file");

}  // namespace cli
