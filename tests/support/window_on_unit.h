#pragma once
// The main window on a virtual subwoofer: the helpers of the tests that
// drive the window against the unit.

#include "support/app_test_util.h"
#include "support/sim_fixture.h"

#include "resources/resource_ids.h"

#include <cstddef>

// Long enough for a scan, an identification and a settings read on a
// loaded machine.
inline constexpr int kConnectTimeoutMs = 30000;

// Waits until the window reports the connection, the unit has had its Setup
// column selected `selections` times in all (a connection ends with that
// selection), and nothing runs or waits any more.
inline void WaitConnectedAndIdle(Window& w, SimUnit& sim, std::size_t selections = 1)
{
    QTRY_COMPARE_WITH_TIMEOUT(w.text(IDC_STATUS), QString("Connected, Not Synced"), kConnectTimeoutMs);
    QVERIFY(sim.WaitFor("#PS0$", 10000, selections));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle() && !w.dlg->Waiting(), 10000);
}
