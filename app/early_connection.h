#pragma once
// The window's first connection, started before the window is built: the
// worker with its Connect job under way, and the target that holds what
// the job posts until the window takes both over. The job needs neither
// the window nor the application, so it runs while they are made; the
// window then handles its messages in their order, as if it had started
// the job itself once it was built.

#include "link/port_names.h"
#include "link/proc_thread.h"
#include "platform/qt_message_target.h"

#include <memory>

struct EarlyConnection {
    std::unique_ptr<QtMessageTarget> target;
    std::unique_ptr<CProcThread> worker;
};

// The record gets its defaults first, so that the read of the unit, when
// it comes, is what the window finds. An empty lister scans the machine's
// ports. The job is under way on return (or its failure to start posted).
EarlyConnection StartEarlyConnection(PortLister portLister = {});
