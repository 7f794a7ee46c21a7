#include "app/in_process_demo.h"

#include "link/port_device.h"

namespace {

// One opening of the line to the unit; the unit outlives it.
class InProcessPortDevice : public PortDevice {
public:
    explicit InProcessPortDevice(std::shared_ptr<sim::InProcessUnit> shared) : unit(std::move(shared)) {}

    PortOpenResult Open(const std::string&) override
    {
        if (unit->Gone()) return {PortOpenError::NoSuchPort, 0};
        unit->Open();
        open = true;
        return {};
    }
    void Close() override { open = false; }
    bool IsOpen() const override { return open; }
    // Taken up again as a fresh open leaves the line (what the unit sent
    // and nobody read dropped), unless the unit is gone.
    bool Reclaim() override
    {
        if (!open || unit->Gone()) return false;
        unit->Open();
        return true;
    }
    int WriteByte(std::uint8_t byte, std::chrono::milliseconds) override { return open ? unit->Write(byte) : -1; }
    int OutputQueued() override { return open ? unit->OutputQueued() : -1; }
    int Read(std::uint8_t* buffer, int count, std::chrono::milliseconds wait) override
    {
        return open ? unit->Read(buffer, count, wait) : -1;
    }

private:
    std::shared_ptr<sim::InProcessUnit> unit;
    bool open = false;
};

}  // namespace

InProcessDemo::InProcessDemo(sim::Options options) : unit(std::make_shared<sim::InProcessUnit>(std::move(options)))
{
    RegisterPortDevice(kPath, [shared = unit] { return std::make_unique<InProcessPortDevice>(shared); });
}

InProcessDemo::~InProcessDemo() { RegisterPortDevice(kPath, {}); }

PortLister InProcessDemo::Ports() const { return SinglePortLister(kPath); }
