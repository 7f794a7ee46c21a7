#pragma once
// vizo measure --seats N (measure_seats.cpp): the measurements of several
// seats in one live run, a person moving the microphone between them; and
// what it shares with measure's run of one seat (measure.cpp).

#include "cli/command_line.h"
#include "cli/context.h"
#include "link/proc_thread.h"

namespace cli {

class DeviceSession;

// Reads the unit's settings after a run has stopped, as the file of the
// (last) seat gets them: after Ctrl-C too, within the grace the command
// keeps for it. False when the unit did not give them.
bool ReadSettingsAfterRun(DeviceSession& session, Context& ctx);

// Runs measure with --seats for the run and cycles a seat (0: the default)
// that measure has read from the command line.
int RunMeasureSeats(const Invocation& inv, Context& ctx, const LiveRun& run, int cycles);

}  // namespace cli
