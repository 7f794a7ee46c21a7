#pragma once
// Plain words for a scan that found no subwoofer while some port was there
// but could not be used: what stops the user from opening a port (and how
// to get access), and which ports other programs hold.

#include <functional>
#include <string>
#include <vector>

#include "link/serial_port.h"

// Who may use a device node, as far as the group goes.
struct PortGroup {
    std::string name;          // the group that owns the node; empty when unknown
    bool groupMayUse = false;  // the group has read and write permission
    bool userListed = false;   // the user is a member in the group database
    bool sessionHas = false;   // this process already runs with the group
};
using PortGroupLookup = std::function<PortGroup(const std::string& path)>;

// The machine's answer for path, for user (a login name); on a system
// without groups of port users (Windows), no group. (These two are the
// platform's, in port_posix.cpp and port_win32.cpp.)
PortGroup LookUpPortGroup(const std::string& path, const std::string& user);
// The login name of this process's user; empty when unknown.
std::string CurrentUserName();

// The advice for the failures of one scan (SerialPort::ScanFailures), or an
// empty text when they give nothing to tell: no port refused for lack of
// permission and none held by another program.
std::string PortAccessAdvice(const std::vector<PortOpenFailure>& failures, const std::string& user,
                             const PortGroupLookup& lookup);
