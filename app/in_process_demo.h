#pragma once
// The demo's virtual subwoofer inside the process, behind the serial port
// (link/port_device.h): where the system has no pseudo-terminals for the
// virtual unit (Windows), --demo reaches it through this. While an
// InProcessDemo lives, its path opens the unit; Ports() lists only it.

#include <memory>

#include "link/port_names.h"
#include "sim/in_process_unit.h"

class InProcessDemo {
public:
    // The port's name, as messages show it.
    static constexpr const char* kPath = "virtual subwoofer";

    explicit InProcessDemo(sim::Options options = {});
    ~InProcessDemo();
    InProcessDemo(const InProcessDemo&) = delete;
    InProcessDemo& operator=(const InProcessDemo&) = delete;

    PortLister Ports() const;
    sim::InProcessUnit& Unit() const { return *unit; }

private:
    std::shared_ptr<sim::InProcessUnit> unit;
};
