// vizo sim: the virtual subwoofer's program, with its own options.

#include "cli/command_line.h"
#include "cli/context.h"
#include "sim/program.h"

namespace cli {

int RunSim(const Invocation& inv, Context& ctx)
{
    ctx.out.flush();
    return sim::RunProgram(inv.arguments, "vizo sim", ctx.version);
}

}  // namespace cli
