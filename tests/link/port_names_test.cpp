/*
 * Checks the three ways a list of candidate port paths is produced: expanding a template with one
 * %d into kPortCount paths, overriding the default list through an environment variable, and
 * scanning a sysfs-like tree of tty entries. The scan test builds a fake tree in a temporary
 * directory and compares the resulting order.
 */
#include "link/port_names.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TEST(PortNames, TemplateGivesFiftyPaths)
{
    const PortList list = TemplatePortList("/tmp/vizo/port%d");
    ASSERT_EQ(list.size(), static_cast<std::size_t>(kPortCount));
    EXPECT_EQ(list[0], "/tmp/vizo/port0");
    EXPECT_EQ(list[49], "/tmp/vizo/port49");
    // %% yields a literal percent sign, and index 3 yields p3.tty.
    EXPECT_EQ(TemplatePortList("/tmp/100%%/p%d.tty")[3], "/tmp/100%/p3.tty");
}

TEST(PortNames, UnusableTemplatesNameNoPort)
{
    // A template is rejected if it lacks %d, has another conversion, has two conversions or ends
    // with a lone %.
    for (const char* pattern : {"/tmp/vizo/port", "/tmp/%s%d", "/tmp/%d%d", "/tmp/%n%d", "/tmp/port%", "%x"}) {
        EXPECT_TRUE(TemplatePortList(pattern).empty()) << pattern;
    }
}

TEST(PortNames, EnvironmentTemplateWins)
{
    ::setenv("VIZO_PORT_TEMPLATE", "/tmp/vizo-test/port%d", 1);
    EXPECT_EQ(PortName(3), "/tmp/vizo-test/port3");
    // 50 is one past the last index of the fifty paths, so it gives an empty name, as -1 does.
    EXPECT_EQ(PortName(50), "");
    EXPECT_EQ(PortName(-1), "");
    EXPECT_EQ(DefaultPortLister()().size(), static_cast<std::size_t>(kPortCount));
    ::unsetenv("VIZO_PORT_TEMPLATE");
    EXPECT_EQ(SinglePortLister("/dev/ttyUSB4")(), PortList{"/dev/ttyUSB4"});
}

TEST(PortNames, MachineListOrdersUsbThenAcmThenKnownOnBoardPorts)
{
    const fs::path root = fs::temp_directory_path() / ("vizo-sysfs-" + std::to_string(::getpid()));
    fs::remove_all(root);
    // Each entry is a directory, with device/driver only when a driver is bound and a type file
    // only when a UART type is given.
    auto add = [&](const std::string& name, bool driver, int uartType = -1) {
        fs::create_directories(root / name);
        if (driver) fs::create_directories(root / name / "device" / "driver");
        if (uartType >= 0) std::ofstream(root / name / "type") << uartType << "\n";
    };
    add("ttyS0", true, 4);
    add("ttyS1", true, 0);  // no UART behind it
    add("ttyS10", true, 4);
    add("ttyS2", true, 4);
    add("ttyUSB10", true);
    add("ttyUSB2", true);
    add("ttyUSB3", false);  // no driver: gone
    add("ttyACM0", true);
    add("tty0", true);
    add("ttyUSBx", true);  // not a numbered port

    // USB ports come first in numeric order (2 before 10), then ACM, then ttyS ports whose type is
    // not 0; entries without a driver, tty0 and ttyUSBx are left out.
    const PortList list = MachinePortList(root.string(), "/dev");
    fs::remove_all(root);
    EXPECT_EQ(list,
              (PortList{"/dev/ttyUSB2", "/dev/ttyUSB10", "/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyS2", "/dev/ttyS10"}));
    EXPECT_TRUE(MachinePortList("/nonexistent/sys/class/tty").empty());
}
