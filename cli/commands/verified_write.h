#pragma once
// The verified write that write and restore share. "#XS$" (the unit's save)
// goes out only after every byte of the block was read back as written from
// the unit's working memory, on one unbroken connection: the file is
// checked before anything is sent, the unit's settings are kept as a
// backup, the block is sent and read back and compared byte by byte, and
// only then is "#XS$" sent; a link that drops is connected again and the
// write starts over. The unit does not answer "#XS$" and no read sees its
// saved memory, so that check is all a save can claim. Every failure says
// what the unit may hold now.

#include <string>

#include "cli/context.h"
#include "model/device_settings.h"

namespace cli {

class DeviceSession;

struct WriteRequest {
    std::string command;  // "write" or "restore", for the advice
    std::string path;     // the file as messages name it ("stdin" for "-")
    DeviceSettings settings;
    bool noSave = false;
};

// Says before anything is sent what the unit could not hold. False when the
// file is refused (exit 2): nothing may reach the unit's saved memory that
// it does not give back unchanged, unless --force.
bool CheckWritable(Context& ctx, const std::string& path, const DeviceSettings& file, bool force);

// The whole write on a connected session: a backup of what the unit holds,
// the block, the block read back and compared byte by byte, and only then
// "#XS$", 2 s after the block began, on the same unbroken connection; then
// the unit is connected again (for a bounded time: it restarts) and read
// once more. A link that drops is connected again and the write starts over
// from the block (a few times); a line that stops, a unit that stays
// silent, or Ctrl-C ends it.
int WriteToUnit(Context& ctx, DeviceSession& session, const WriteRequest& request);

}  // namespace cli
