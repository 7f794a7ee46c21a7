/*
 * Checks how failed serial-port opens become advice for the user. PortAccessAdvice takes the list
 * of failures, the user name and a lookup that gives each path's owning group, and the tests feed
 * it a lookup backed by a fixed map, so the text does not depend on the machine's real devices.
 * Some tests compare the whole text and others only check for phrases that must or must not
 * appear. The last test runs LookUpPortGroup and CurrentUserName against a real file that the test
 * creates.
 */
#include "link/port_access.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "support/forbidden_path.h"

namespace {

// Every failure built here gets 0 as its fourth field, so only the error, the second value and the
// path differ between cases.
PortOpenFailure Failure(PortOpenError error, int n, std::string path)
{
    return PortOpenFailure{error, n, std::move(path), 0};
}

// Each shared failure has its own second value and path; the mixed case lists kDeniedUsb0 twice to
// show that a repeated failure is reported only once.
const PortOpenFailure kDeniedUsb0 = Failure(PortOpenError::PermissionDenied, 0, "/dev/ttyUSB0");
const PortOpenFailure kDeniedS0 = Failure(PortOpenError::PermissionDenied, 2, "/dev/ttyS0");
const PortOpenFailure kBusyUsb1 = Failure(PortOpenError::Busy, 1, "/dev/ttyUSB1");
const PortOpenFailure kBusyAcm0 = Failure(PortOpenError::Busy, 3, "/dev/ttyACM0");
const PortOpenFailure kNotSerial = Failure(PortOpenError::NotASerialPort, 4, "/dev/null");

// The usual Debian node: crw-rw---- root dialout.
const PortGroup kDialout{"dialout", true, false, false};

// The map is captured by value, so the returned lookup stays usable after the temporary map passed
// in is destroyed. A path missing from the map yields a default PortGroup, which the "no group
// known" case expects to lead to administrator advice rather than a usermod command.
PortGroupLookup Groups(std::map<std::string, PortGroup> byPath)
{
    return [byPath](const std::string& path) {
        const auto it = byPath.find(path);
        return it == byPath.end() ? PortGroup{} : it->second;
    };
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(PortAccessAdvice, NothingToTell)
{
    const auto lookup = Groups({{"/dev/ttyUSB0", kDialout}});
    // An empty failure list yields empty text, and the next check shows that failures of other
    // kinds give no text either.
    EXPECT_EQ(PortAccessAdvice({}, "alice", lookup), "");
    // A node that is no terminal, or a missing one, is no matter of access.
    EXPECT_EQ(PortAccessAdvice({kNotSerial, Failure(PortOpenError::NoSuchPort, 5, "")}, "alice", lookup), "");
}

TEST(PortAccessAdvice, ForbiddenPortNamesTheGroupTheCommandAndTheNewLogin)
{
    // The whole text is checked here, including the spacing before the indented command and the
    // blank lines between paragraphs.
    const std::string text = PortAccessAdvice({kDeniedUsb0}, "alice", Groups({{"/dev/ttyUSB0", kDialout}}));
    EXPECT_EQ(text,
              "No subwoofer was found. The user \"alice\" may not open the serial port /dev/ttyUSB0.\n\n"
              "To give the user access, add it to the group \"dialout\", which owns the port, for example with:\n\n"
              "    sudo usermod -aG dialout alice\n\n"
              "Then log out and log in again: a new group counts only from the next login.");
}

TEST(PortAccessAdvice, Cases)
{
    // For each case, every string in present must occur in the advice and none in absent may
    // occur.
    struct Case {
        const char* name;
        std::vector<PortOpenFailure> failures;
        std::string user;
        std::map<std::string, PortGroup> groups;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // This group has the same flags as kDialout but a different name, so the two-groups case can
    // show the names joined by a comma in one usermod command.
    const PortGroup uucp{"uucp", true, false, false};
    const Case cases[] = {
        {"two ports of one group are one command",
         {kDeniedUsb0, kDeniedS0},
         "bob",
         {{"/dev/ttyUSB0", kDialout}, {"/dev/ttyS0", kDialout}},
         {"the serial ports /dev/ttyUSB0 and /dev/ttyS0.", "group \"dialout\", which owns the ports",
          "usermod -aG dialout bob\n"},
         {"dialout,dialout", "administrator"}},
        {"two groups join in one command",
         {kDeniedUsb0, kDeniedS0},
         "bob",
         {{"/dev/ttyUSB0", kDialout}, {"/dev/ttyS0", uucp}},
         {"groups \"dialout\" and \"uucp\", which own the ports", "usermod -aG dialout,uucp bob\n"},
         {}},
        {"member already, but not in this login",
         {kDeniedUsb0},
         "carol",
         {{"/dev/ttyUSB0", PortGroup{"dialout", true, true, false}}},
         {"already in the group \"dialout\"", "Log out and log in again"},
         {"usermod"}},
        {"unknown user still gets a command to paste",
         {kDeniedUsb0},
         "",
         {{"/dev/ttyUSB0", kDialout}},
         {"This user may not open", "usermod -aG dialout $USER"},
         {"\"\""}},
        {"a node the group may not use: no group helps",
         {kDeniedUsb0},
         "dave",
         {{"/dev/ttyUSB0", PortGroup{"root", false, false, false}}},
         {"may not open the serial port /dev/ttyUSB0.", "ask the computer's administrator"},
         {"usermod", "\"root\""}},
        {"the session has the group and is still refused",
         {kDeniedUsb0},
         "dave",
         {{"/dev/ttyUSB0", PortGroup{"dialout", true, true, true}}},
         {"administrator"},
         {"usermod", "already in"}},
        {"no group known", {kDeniedUsb0}, "dave", {}, {"administrator"}, {"usermod"}},
        {"busy port alone",
         {kBusyUsb1},
         "erin",
         {},
         {"No subwoofer was found.", "The serial port /dev/ttyUSB1 is busy: in use by another program.",
          "\"QSplus\" > \"Reconnect\""},
         {"may not open", "usermod"}},
        {"two busy ports",
         {kBusyUsb1, kBusyAcm0},
         "erin",
         {},
         {"The serial ports /dev/ttyUSB1 and /dev/ttyACM0 are busy"},
         {}},
        {"forbidden and busy together, each said once",
         {kDeniedUsb0, kBusyUsb1, kDeniedUsb0, kNotSerial},
         "frank",
         {{"/dev/ttyUSB0", kDialout}},
         {"may not open the serial port /dev/ttyUSB0.", "usermod -aG dialout frank", "/dev/ttyUSB1 is busy"},
         {"/dev/ttyUSB0 and", "/dev/null"}},
    };
    // A fresh lookup is built from each case's map, so no case sees another case's groups.
    for (const Case& c : cases) {
        const std::string text = PortAccessAdvice(c.failures, c.user, Groups(c.groups));
        for (const std::string& part : c.present)
            EXPECT_TRUE(Has(text, part)) << c.name << ": missing \"" << part << "\" in:\n" << text;
        for (const std::string& part : c.absent)
            EXPECT_FALSE(Has(text, part)) << c.name << ": unexpected \"" << part << "\" in:\n" << text;
    }
}

TEST(PortAccessAdvice, LooksUpTheRealOwnerOfANode)
{
    // This process runs with the group of a file it created itself.
    const std::string path = ::testing::TempDir() + "vizo-port-group-" + std::to_string(::getpid());
    // The file belongs to this process's group, which is why the lookup is expected to find that
    // the session already holds the group.
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0660);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ::chmod(path.c_str(), 0660);
    const PortGroup g = LookUpPortGroup(path, CurrentUserName());
    EXPECT_FALSE(g.name.empty());
    EXPECT_TRUE(g.groupMayUse);
    EXPECT_TRUE(g.sessionHas);
    ::chmod(path.c_str(), 0604);
    // Mode 0604 leaves the group no read or write access, so the group may no longer use the node.
    EXPECT_FALSE(LookUpPortGroup(path, CurrentUserName()).groupMayUse);
    ::unlink(path.c_str());
    // Once the file is removed, the lookup returns a group with an empty name.
    EXPECT_TRUE(LookUpPortGroup(path, CurrentUserName()).name.empty());
    EXPECT_FALSE(CurrentUserName().empty());
}
