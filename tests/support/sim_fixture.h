#pragma once
// A virtual subwoofer on a private link path for the main-window tests.

#include "link/device_protocol.h"
#include "link/port_names.h"
#include "sim/virtual_subwoofer.h"

#include <QDir>
#include <QTest>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <string>

struct SimUnit {
    QTemporaryDir dir;
    std::unique_ptr<sim::VirtualSubwoofer> unit;

    SimUnit()
    {
        sim::Options options;
        options.linkPath = QDir(dir.path()).filePath("port0").toStdString();
        // A quick restart keeps the reconnection tests short; the window's
        // own 4 s wait still applies in full.
        options.restartTime = std::chrono::milliseconds(300);
        // Unpaced but slow to answer: at the line's true pace a settings
        // block fills 475 ms of its 500 ms read window, so an emulator
        // thread woken a little late on a loaded machine makes a connection
        // fail. Each reply still takes long enough for live runs to
        // go at a pace the window follows.
        options.paced = false;
        options.replyLatency = std::chrono::milliseconds(100);
        unit = std::make_unique<sim::VirtualSubwoofer>(options);
        if (!dir.isValid() || !unit->Start()) qFatal("the virtual subwoofer did not start: %s", unit->Error().c_str());
    }
    // The window sends only commands the unit has: a new exchange without
    // the unit's side fails the test function rather than passing against
    // its silence.
    ~SimUnit()
    {
        std::string unknown;
        for (const std::string& c : unit->UnknownCommands()) unknown += " " + c;
        if (!unknown.empty())
            QTest::qFail(("commands the virtual subwoofer does not have:" + unknown).c_str(), __FILE__, __LINE__);
    }
    SimUnit(const SimUnit&) = delete;
    SimUnit& operator=(const SimUnit&) = delete;

    PortLister Ports() const { return SinglePortLister(unit->LinkPath()); }

    // Waits for the commands while the window keeps running (the unit's
    // own wait would block the event loop, and with it the window's timers).
    bool WaitFor(std::string_view prefix, int timeoutMs, std::size_t count = 1) const
    {
        return QTest::qWaitFor([&] { return unit->CommandCount(prefix) >= count; }, timeoutMs);
    }

    // Index of the first command at or after `from` that begins with prefix, -1 if none.
    int Find(std::string_view prefix, int from = 0) const
    {
        const auto log = unit->WireLog();
        for (int i = std::max(0, from); i < int(log.size()); ++i)
            if (log[i].bytes.compare(0, prefix.size(), prefix) == 0) return i;
        return -1;
    }

    // The first settings block the unit received whole (its two pages in a
    // row) at or after log entry `from`, decoded as the device link decodes
    // a block into `out`; false if there is none yet.
    bool WrittenBlock(DeviceSettings& out, int from = 0) const
    {
        const auto log = unit->WireLog();
        const auto isPage = [](const sim::WireEntry& e, bool second) {
            return e.bytes.size() == std::size_t(kPageSize) && e.bytes.compare(0, 2, "#<") == 0 &&
                   (e.bytes[2] != 0) == second;
        };
        for (int i = std::max(0, from); i + 1 < int(log.size()); ++i) {
            if (!isPage(log[i], false) || !isPage(log[i + 1], true)) continue;
            ParameterBlock block;
            std::copy(log[i].bytes.begin(), log[i].bytes.end(), block.begin());
            std::copy(log[i + 1].bytes.begin(), log[i + 1].bytes.end(), block.begin() + kPageSize);
            DecodeParameterBlock(block, out);
            return true;
        }
        return false;
    }
};
