#pragma once
// Which device path stands behind each port number 0..49.
//
// By default: when VIZO_PORT_TEMPLATE is set (a pattern with one %d, e.g.
// /tmp/vizo/port%d), that pattern; otherwise the machine's serial ports: on
// Linux as the kernel lists them: USB adapters (ttyUSB*), then CDC devices
// (ttyACM*), then on-board ports (ttyS* with a known UART), each group by
// number; on Windows COM1..COM50.
// A program can replace the default for one SerialPort (one given path,
// a private demo path) with its own lister.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kPortCount = 50;
// A port's name as users know it on this system, for help texts:
// "/dev/ttyUSB0" on Linux, "COM3" on Windows.
extern const char* const kExamplePortName;

// Index n is the path of port n; an empty entry, or an index past the end,
// means that number has no port.
using PortList = std::vector<std::string>;
using PortLister = std::function<PortList()>;

// The path of port n by the default rule above, "" when there is none.
std::string PortName(int n);
// The ports a scan tries, as messages name them: "COM1 to COM50" on
// Windows, "ports 0 to 49" on Linux and wherever VIZO_PORT_TEMPLATE sets
// the paths.
std::string ScannedPortsText();

PortList DefaultPortList();
// The machine's own list, without the template: MachinePortList() on
// Linux, COM1..COM50 on Windows (defined by the platform's backend,
// port_posix.cpp or port_win32.cpp).
PortList SystemPortList();
PortList MachinePortList(std::string_view sysClassTty = "/sys/class/tty", std::string_view devDir = "/dev");
// Paths for numbers 0..49 from a pattern with exactly one %d (and %% for a
// percent sign). Any other conversion makes the pattern unusable: it names
// no port at all rather than being handed to a printf.
PortList TemplatePortList(std::string_view pattern);

// Listers for a SerialPort: the default rule, and exactly one path as port 0.
PortLister DefaultPortLister();
PortLister SinglePortLister(std::string path);
