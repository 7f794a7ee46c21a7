/*
 * Reads what commands need besides preset files: the --column value through ParseColumnWord, and a
 * whole small text file through ReadInput, with each failure turned into one message on stderr.
 */
#include "cli/commands/command_input.h"

#include <cerrno>
#include <system_error>

#include "cli/commands/command_output.h"
#include "cli/preset_io.h"
#include "cli/settings_table.h"

namespace cli {

bool ParseColumn(const Invocation& inv, int& column) { return ParseColumnWord(inv.Value("--column"), column); }

bool ReadTextFile(Context& ctx, const std::string& path, std::string& text, std::size_t limit, const char* what)
{
    const PresetFileResult read = ReadInput(ctx, path, limit, text);
    const std::string name = InputName(path);
    if (read.status == PresetFileStatus::CantOpen) {
        // A directory and any other non-regular file both print as "not a regular file", whichever
        // reason text ReadInput gave.
        const bool notAFile =
            read.reason == "Not a regular file" || read.reason == std::generic_category().message(EISDIR);
        Error(ctx) << "vizo: " << name << ": can't open file (" << (notAFile ? "not a regular file" : read.reason)
                   << ")\n";
        return false;
    }
    if (!read) {
        Error(ctx) << "vizo: " << name << ": can't read the file\n";
        return false;
    }
    // The limit is checked again after reading, so text longer than limit is refused with the kind
    // of file named by what.
    if (text.size() > limit) {
        Error(ctx) << "vizo: " << name << ": too large for " << what << "\n";
        return false;
    }
    return true;
}

}  // namespace cli
