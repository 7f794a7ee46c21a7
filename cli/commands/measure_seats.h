#pragma once
// vizo measure --seats N (measure_seats.cpp): the measurements of several
// seats in one live run, a person moving the microphone between them.

#include "cli/command_line.h"
#include "cli/context.h"
#include "link/proc_thread.h"

namespace cli {

// Runs measure with --seats for the run and cycles a seat (0: the default)
// that measure has read from the command line.
int RunMeasureSeats(const Invocation& inv, Context& ctx, const LiveRun& run, int cycles);

}  // namespace cli
