#include "app/in_process_demo.h"

#include "link/port_device.h"

namespace {

// One opening of the line to the unit; the unit outlives it.
class InProcessPortDevice : public PortDevice {
public:
    explicit InProcessPortDevice(std::shared_ptr<sim::InProcessUnit> unit) : unit_(std::move(unit)) {}

    PortOpenResult Open(const std::string&) override
    {
        if (unit_->Gone()) return {PortOpenError::NoSuchPort, 0};
        unit_->Open();
        open_ = true;
        return {};
    }
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    // Taken up again as a fresh open leaves the line (what the unit sent
    // and nobody read dropped), unless the unit is gone.
    bool Reclaim() override
    {
        if (!open_ || unit_->Gone()) return false;
        unit_->Open();
        return true;
    }
    int WriteByte(std::uint8_t byte, std::chrono::milliseconds) override { return open_ ? unit_->Write(byte) : -1; }
    int OutputQueued() override { return open_ ? unit_->OutputQueued() : -1; }
    int Read(std::uint8_t* buffer, int count, std::chrono::milliseconds wait) override
    {
        return open_ ? unit_->Read(buffer, count, wait) : -1;
    }

private:
    std::shared_ptr<sim::InProcessUnit> unit_;
    bool open_ = false;
};

}  // namespace

InProcessDemo::InProcessDemo(sim::Options options) : unit_(std::make_shared<sim::InProcessUnit>(std::move(options)))
{
    RegisterPortDevice(kPath, [unit = unit_] { return std::make_unique<InProcessPortDevice>(unit); });
}

InProcessDemo::~InProcessDemo() { RegisterPortDevice(kPath, {}); }

PortLister InProcessDemo::Ports() const { return SinglePortLister(kPath); }
