#include "cli/preset_io.h"
namespace cli {
int LoadPreset(Context& ctx, const std::string& path, DeviceSettings&, Response&) { ctx.err << "TEMP " << path << "\n"; return kExitBadInput; }
int SavePreset(Context& ctx, const std::string& path, const DeviceSettings&, const Response&) { ctx.err << "TEMP " << path << "\n"; return kExitBadInput; }
}
