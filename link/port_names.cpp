/*
 * Builds the list of port paths a scan tries, with at most kPortCount entries. A non-empty
 * VIZO_PORT_TEMPLATE is expanded into numbered names; otherwise SystemPortList decides the list.
 * MachinePortList reads a directory laid out like /sys/class/tty and keeps entries that have a
 * driver. It orders USB adapters first, then ACM devices, then on-board UARTs. The list is rebuilt
 * on every call, so PortName and the default lister see ports plugged in since.
 */
#include "link/port_names.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace {

// The number of a name like "ttyUSB12" with the given prefix.
std::optional<int> TtyNumber(std::string_view name, std::string_view prefix)
{
    // At least one character must follow the prefix, and all of the rest must parse as a number.
    // "ttyUSB12" gives 12, while "ttyUSB" and "ttyUSB1a" give none.
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return std::nullopt;
    const std::string_view digits = name.substr(prefix.size());
    int value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// An on-board port entry exists for every possible UART; only those whose
// UART type the kernel knows (not 0, PORT_UNKNOWN) are real.
bool HasKnownUart(const fs::path& entry)
{
    std::ifstream in(entry / "type");
    int type = 0;
    // A missing or unreadable type file also counts as no real UART.
    return in && (in >> type) && type != 0;
}

}  // namespace

PortList TemplatePortList(std::string_view pattern)
{
    // Split the pattern around its single %d.
    std::string before, after;
    bool seenNumber = false;
    // "%%" gives a literal "%", and the first "%d" marks the number. Any other "%", a second "%d"
    // or a trailing "%" makes the whole list empty. "/dev/ttyX%d" gives "/dev/ttyX0" up to
    // kPortCount-1.
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        std::string& out = seenNumber ? after : before;
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            out += '%';
            ++i;
        } else if (i + 1 < pattern.size() && pattern[i + 1] == 'd' && !seenNumber) {
            seenNumber = true;
            ++i;
        } else {
            return {};
        }
    }
    if (!seenNumber) return {};
    PortList list;
    for (int n = 0; n < kPortCount; ++n) list.push_back(before + std::to_string(n) + after);
    return list;
}

PortList MachinePortList(std::string_view sysClassTty, std::string_view devDir)
{
    struct Found {
        int group;
        int number;
        std::string name;
    };
    std::vector<Found> found;
    std::error_code ec;
    // The error_code form yields no entries for a missing directory instead of throwing.
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(sysClassTty), ec)) {
        const std::string name = entry.path().filename().string();
        std::error_code exists;
        if (!fs::exists(entry.path() / "device" / "driver", exists)) continue;
        if (auto n = TtyNumber(name, "ttyUSB"))
            found.push_back({0, *n, name});
        else if (auto n = TtyNumber(name, "ttyACM"))
            found.push_back({1, *n, name});
        else if (auto n = TtyNumber(name, "ttyS"); n && HasKnownUart(entry.path()))
            found.push_back({2, *n, name});
    }
    // Numbers are compared as integers, so ttyUSB2 comes before ttyUSB10.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.group != b.group ? a.group < b.group : a.number < b.number;
    });
    PortList list;
    for (const Found& f : found) list.push_back((fs::path(devDir) / f.name).string());
    // The cap applies after sorting, so USB and ACM ports are kept over on-board ones.
    if (list.size() > static_cast<std::size_t>(kPortCount)) list.resize(kPortCount);
    return list;
}

PortList DefaultPortList()
{
    const char* pattern = std::getenv("VIZO_PORT_TEMPLATE");
    // An empty variable counts as unset, but a malformed template gives an empty list with no
    // fallback.
    if (pattern && *pattern) return TemplatePortList(pattern);
    return SystemPortList();
}

std::string PortName(int n)
{
    const PortList list = DefaultPortList();
    // The list is rebuilt for each call, and an index outside it gives an empty name.
    if (n < 0 || static_cast<std::size_t>(n) >= list.size()) return {};
    return list[static_cast<std::size_t>(n)];
}

std::string ScannedPortsText()
{
#ifdef _WIN32
    const char* pattern = std::getenv("VIZO_PORT_TEMPLATE");
    // On Windows without a template, ports are described by their COM names; elsewhere by index.
    if (!(pattern && *pattern)) return "COM1 to COM" + std::to_string(kPortCount);
#endif
    return "ports 0 to " + std::to_string(kPortCount - 1);
}

PortLister DefaultPortLister()
{
    return [] { return DefaultPortList(); };
}

PortLister SinglePortLister(std::string path)
{
    return [path = std::move(path)] { return PortList{path}; };
}
