// The devices of the program's own behind given paths (port_device.h).
#include "link/port_device.h"

#include <map>
#include <mutex>

namespace {

std::mutex registryMutex;

// A function-local static, so the map exists on first use whatever the order of static
// initialisation.
std::map<std::string, PortDeviceMaker>& Registry()
{
    static std::map<std::string, PortDeviceMaker> makers;
    return makers;
}

}  // namespace

void RegisterPortDevice(const std::string& path, PortDeviceMaker make)
{
    const std::lock_guard lock(registryMutex);
    // An empty maker removes the path's entry; a non-empty one replaces any earlier maker for that
    // path.
    if (make)
        Registry()[path] = std::move(make);
    else
        Registry().erase(path);
}

std::unique_ptr<PortDevice> MakeRegisteredPortDevice(const std::string& path)
{
    PortDeviceMaker make;
    {
        const std::lock_guard lock(registryMutex);
        const auto found = Registry().find(path);
        if (found == Registry().end()) return nullptr;
        // Taken under the lock but called after it is released, so a maker that itself registers
        // does not deadlock.
        make = found->second;
    }
    return make();
}
