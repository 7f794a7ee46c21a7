#pragma once
// The verified write that write and restore share. "#XS$" (the unit's save)
// goes out only after every byte of the block was read back as written from
// the unit's working memory, on one unbroken connection: the file is
// checked before anything is sent, the unit's settings are kept as a
// backup, the block is sent and read back and compared byte by byte, and
// only then is "#XS$" sent; a link that drops is connected again and the
// write starts over. The unit does not answer "#XS$" and no read sees its
// saved memory, so that check is all a save can claim. When the read on
// connecting already shows every byte of the block in the unit's working
// memory, with nothing sent since, that read is the check: only "#XS$" goes
// out. Every failure says what the unit may hold now.

#include <string>
#include <vector>

#include "cli/context.h"
#include "model/device_settings.h"
#include "model/settings_diff.h"

namespace cli {

class DeviceSession;

struct WriteRequest {
    std::string command;  // "write" or "restore", for the advice
    std::string path;     // the file as messages name it ("stdin" for "-")
    DeviceSettings settings;
    bool noSave = false;
};

// What the unit could not hold of a file's values, found before anything is
// sent: the check alone, with no words of any command.
struct WritableCheck {
    std::vector<FieldChange> uncarried;  // values whose byte would give back another value
    std::vector<FieldChange> outside;    // values outside what the window offers (the unit holds them)
};
WritableCheck CheckWritable(const DeviceSettings& file);

// How a command takes values the unit cannot give back unchanged: refused,
// or (write and restore) refused unless --force, or sent with --force.
enum class UncarriedPolicy { Refused, RefusedUnlessForced, Forced };

// Says what the check found (and fills --json's document). False when the
// file is refused (exit 2): nothing may reach the unit's saved memory that
// it does not give back unchanged unless the command was told so; only a
// command that has --force names it.
bool SayWritable(Context& ctx, const std::string& path, const WritableCheck& check, UncarriedPolicy policy);

// The whole write on a connected session: a backup of what the unit holds,
// the block, the block read back and compared byte by byte, and only then
// "#XS$", 2 s after the block began, on the same unbroken connection (or,
// when the session's read on connecting already matched every byte of the
// block, with nothing sent since, "#XS$" alone, at once); then
// the unit is connected again (for a bounded time: it restarts) and read
// once more. A link that drops is connected again and the write starts over
// from the block (a few times); a line that stops, a unit that stays
// silent, or Ctrl-C ends it.
int WriteToUnit(Context& ctx, DeviceSession& session, const WriteRequest& request);

}  // namespace cli
