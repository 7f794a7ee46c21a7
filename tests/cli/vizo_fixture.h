#pragma once
// vizo's commands run in-process against a virtual subwoofer on a private
// link path, with their output captured.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "progress_text.h"
#include "model/preset_file.h"
#include "plot/plot_mapping.h"
#include "sim/virtual_subwoofer.h"
#include "sim/wire_log.h"
#include "support/qsp_layout.h"

struct VizoResult {
    int code = -1;
    std::string out;
    std::string err;
};

class VizoOnUnit : public testing::Test {
protected:
    static sim::Options UnitOptions()
    {
        sim::Options o;
        // Unpaced: at the line's true pace a block fills 475 ms of its
        // 500 ms read window, too close for a loaded test machine.
        o.paced = false;
        o.replyLatency = std::chrono::milliseconds(20);
        o.restartTime = std::chrono::milliseconds(300);
        return o;
    }

    void SetUp() override
    {
        char pattern[] = "/tmp/vizo-cli-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        sim::Options o = UnitOptions();
        o.linkPath = dir + "/port0";
        unit = std::make_unique<sim::VirtualSubwoofer>(o);
        ASSERT_TRUE(unit->Start()) << unit->Error();
        // Backups of the unit go to this test's own folder (and those of
        // the programs it starts, which inherit it).
        if (const char* old = getenv("XDG_DATA_HOME")) oldDataHome = old;
        setenv("XDG_DATA_HOME", DataHome().c_str(), 1);
    }

    void TearDown() override
    {
        setenv("XDG_DATA_HOME", oldDataHome.c_str(), 1);
        if (!unknownCommandsExpected) CheckUnknownCommands();
        if (unit && HasFailure()) {
            // What reached the unit, when, and what it ignored: a failure
            // of a device sequence is read from the wire.
            const std::vector<sim::WireEntry> log = unit->WireLog();
            std::string text;
            const sim::Clock::time_point since = log.empty() ? sim::Clock::now() : log.front().firstByte;
            for (const sim::WireEntry& e : log) text += sim::FormatWireEntry(e, since) + "\n";
            std::cerr << "The unit's wire log:\n" << text;
        }
        if (unit) unit->Stop();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    // vizo sends only commands the unit has: a new exchange without the
    // unit's side fails here rather than passing against its silence.
    void CheckUnknownCommands() const
    {
        if (unit) {
            EXPECT_EQ(unit->UnknownCommands(), std::vector<std::string>{})
                << "commands the virtual subwoofer does not have";
        }
    }

    // Runs vizo with the arguments; device commands get --port of the unit
    // when withPort is set. stdinText is what "-" reads.
    VizoResult Vizo(std::vector<std::string> args, bool withPort = false, const std::string& stdinText = "")
    {
        if (withPort) {
            args.push_back("--port");
            args.push_back(unit->LinkPath());
        }
        std::ostringstream out, err;
        std::istringstream in(stdinText);
        cli::Context context{out, err, terminal, &interrupt, {}, "9.9.9"};
        context.reconnectWait = reconnectWait;
        context.in = &in;
        VizoResult r;
        r.code = cli::RunVizo(args, context);
        r.out = out.str();
        r.err = err.str();
        return r;
    }

    std::string File(const std::string& name) const { return dir + "/" + name; }
    std::string DataHome() const { return dir + "/data"; }
    // The backups kept of the fixture's unit, oldest first.
    std::vector<std::filesystem::path> Backups() const
    {
        std::vector<std::filesystem::path> files;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(DataHome() + "/vizo/backups/QS-KC+-A12345678", ec), end;
             !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".qsp") files.push_back(it->path());
        std::sort(files.begin(), files.end());
        return files;
    }
    void Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(File(name), std::ios::binary) << text;
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(File(name), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::vector<std::string> Commands() const
    {
        std::vector<std::string> texts;
        for (const sim::WireEntry& e : unit->WireLog()) texts.push_back(e.bytes.substr(0, 2) == "#<" ? "#<" : e.bytes);
        return texts;
    }

    std::string dir;
    std::unique_ptr<sim::VirtualSubwoofer> unit;
    std::atomic<bool> interrupt{false};
    // How long a write waits for a unit whose link dropped.
    std::chrono::milliseconds reconnectWait{10000};
    std::string oldDataHome;
    // Whether the commands take stderr for a terminal.
    bool terminal = false;
    // A test that sends the unit a command it does not have says so here;
    // otherwise such a command fails the test.
    bool unknownCommandsExpected = false;
};

// The commands with each run of "#SN$" taken as one: a unit that restarts
// after "#XS$" is asked as often as it takes to answer.
inline std::vector<std::string> OneIdentifyPerConnection(const std::vector<std::string>& commands)
{
    std::vector<std::string> out;
    for (const std::string& c : commands)
        if (!(c == "#SN$" && !out.empty() && out.back() == "#SN$")) out.push_back(c);
    return out;
}

// The cells of the table row whose label begins the line.
inline std::vector<std::string> TableRow(const std::string& table, const std::string& label)
{
    std::istringstream in(table);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(label, 0) != 0) continue;
        std::vector<std::string> cells;
        // Cells are 18 characters each after a 34-character label.
        for (std::size_t at = 34; at < line.size(); at += 18) {
            std::string cell = line.substr(at, 18);
            cell.erase(0, cell.find_first_not_of(' '));
            cells.push_back(cell);
        }
        return cells;
    }
    return {};
}

// A preset file with the default settings and no measured response.
inline std::string DefaultFileText()
{
    DeviceSettings s{};
    ApplyDefaults(s);
    PresetResponse r;
    r.fill(-100.0f);
    return FormatPresetFile(s, r);
}

// A room measured at -12 dB with peaks (dB > 0) and dips (dB < 0) of the
// given centre and Q; the points the graph does not draw stay unmeasured.
struct Mode {
    double hz, db, q;
};
inline PresetResponse Room(std::initializer_list<Mode> modes)
{
    PresetResponse r;
    r.fill(-100.0f);
    const auto table = MeasuredFrequencyTable();
    for (int j = 0; j < kMeasuredShownCount; ++j) {
        double level = -12.0;
        for (const Mode& m : modes) {
            const double x = m.q * (table[j] / m.hz - m.hz / table[j]);
            level += m.db / (1.0 + x * x);
        }
        r[static_cast<std::size_t>(kMeasuredFirstShown + j)] = static_cast<float>(level);
    }
    return r;
}

inline std::string RoomFile(const PresetResponse& response)
{
    DeviceSettings s{};
    ApplyDefaults(s);
    s.volume[4] = 41;
    return FormatPresetFile(s, response);
}

// Line n (1-based) of a preset file replaced.
inline std::string WithLine(std::string text, int n, const std::string& value)
{
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) start = text.find('\n', start) + 1;
    const std::size_t end = text.find('\r', start);
    return text.replace(start, end - start, value);
}

// Line of a column's band field (which: 0 frequency, 1 Q, 2 level), as the
// format gives it.
inline int BandLine(int column, int band, int which) { return qsp::BandLine(column, band, which); }
