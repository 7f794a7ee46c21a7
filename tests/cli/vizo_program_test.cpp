// vizo as a program: the scan over numbered ports (a missing, a silent, a
// busy port before the unit), Ctrl-C in a live run, exit codes.

#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "link/serial_port.h"
#include "progress_text.h"
#include "sim/virtual_subwoofer.h"
#include "vizo_process.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

sim::Options Unit(const std::string& link, bool silent = false)
{
    sim::Options o;
    o.linkPath = link;
    o.paced = false;
    o.replyLatency = 20ms;
    o.faults.silent = silent;
    return o;
}

class VizoProgram : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vizo-prog-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir;
};

TEST_F(VizoProgram, ScanSaysWhyEachPortBeforeTheUnitFailed)
{
    // port0 missing, port1 silent, port2 held by another program, port3 the unit.
    sim::VirtualSubwoofer silent(Unit(dir + "/port1", true));
    sim::VirtualSubwoofer held(Unit(dir + "/port2"));
    sim::VirtualSubwoofer unit(Unit(dir + "/port3"));
    ASSERT_TRUE(silent.Start() && held.Start() && unit.Start());
    SerialPort holder;
    holder.SetPortLister(SinglePortLister(dir + "/port2"));
    ASSERT_TRUE(holder.Open(0));

    Ended e = Finish(Spawn({"scan"}, dir + "/port%d"), 20s);
    EXPECT_EQ(e.code, 0) << e.err;
    const std::string d = dir;
    EXPECT_EQ(e.out, "port 0  " + d + "/port0  missing  (" + d +
                         "/port0: no such port (No such file or directory))\n"
                         "port 1  " +
                         d +
                         "/port1  no answer\n"
                         "port 2  " +
                         d + "/port2  busy  (" + d +
                         "/port2: in use by another program (Resource temporarily unavailable))\n"
                         "port 3  " +
                         d + "/port3  QS-KC+  serial A12345678\n");
    // Stdout is a pipe, not a terminal: no progress.
    EXPECT_EQ(e.err, "");

    e = Finish(Spawn({"scan", "--json"}, dir + "/port%d"), 20s);
    EXPECT_EQ(e.code, 0);
    const auto doc = nlohmann::json::parse(e.out);
    EXPECT_EQ(doc["found"], nlohmann::json::parse(R"({"port": 3, "path": ")" + d +
                                                  R"(/port3", "model": "QS-KC+", "serial": "A12345678"})"));
    ASSERT_EQ(doc["ports"].size(), 4u) << e.out;
    EXPECT_EQ(doc["ports"][1], nlohmann::json::parse(R"({"port": 1, "path": ")" + d +
                                                     R"(/port1", "result": "no answer",
                                                        "reason": "opened, but no unit answered"})"));
    EXPECT_EQ(doc["ports"][2]["result"], "busy");

    // Without the unit: exit 1, and every port's reason.
    unit.Stop();
    e = Finish(Spawn({"scan"}, dir + "/port%d"), 60s);
    EXPECT_EQ(e.code, 1);
    EXPECT_NE(e.out.find("port 3  " + d + "/port3  missing"), std::string::npos) << e.out;
    EXPECT_NE(e.out.find("port 49  " + d + "/port49  missing"), std::string::npos);
    EXPECT_EQ(e.err, "vizo: no unit answered on ports 0 to 49\n");
}

TEST_F(VizoProgram, CtrlCEndsALiveRunWithMQAndClosesThePort)
{
    sim::VirtualSubwoofer unit(Unit(dir + "/port0"));
    ASSERT_TRUE(unit.Start());
    Child run = Spawn({"measure", "--mode", "auto", "--port", dir + "/port0"});
    ASSERT_GT(run.pid, 0);
    ASSERT_TRUE(unit.WaitForCommand("#GS$", 15s));
    kill(run.pid, SIGINT);
    const Ended e = Finish(run, 15s);
    EXPECT_EQ(e.code, 0) << e.err;
    EXPECT_NE(e.out.find("Run stopped (\"#MQ$\" sent)"), std::string::npos) << e.out;
    ASSERT_TRUE(unit.WaitForCommand("#MQ$", 5s));
    EXPECT_EQ(unit.WireLog().back().bytes, "#MQ$");
    EXPECT_EQ(unit.Mode(), sim::RunMode::None);
    // The port is free again.
    SerialPort port;
    port.SetPortLister(SinglePortLister(dir + "/port0"));
    EXPECT_TRUE(port.Open(0));
}

TEST_F(VizoProgram, SimRunsAUnitThatTheOtherCommandsTalkTo)
{
    const std::string link = dir + "/port0";
    Child sim = Spawn({"sim", "--link", link, "--no-pacing", "--serial", "B00000042"});
    ASSERT_GT(sim.pid, 0);
    // The unit says where it is (its slave path on stdout) once it listens.
    std::string said;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (said.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{sim.out, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buffer[256];
        const ssize_t n = read(sim.out, buffer, sizeof buffer);
        if (n <= 0) break;
        said.append(buffer, static_cast<std::size_t>(n));
    }
    ASSERT_NE(said.find("/dev/pts/"), std::string::npos) << said;

    const Ended read = Finish(Spawn({"read", "--json", "--port", link}), 20s);
    EXPECT_EQ(read.code, 0) << read.err;
    EXPECT_NE(read.out.find("\"serial\": \"B00000042\""), std::string::npos) << read.out;
    const Ended volume = Finish(Spawn({"volume", "12", "--port", link}), 20s);
    EXPECT_EQ(volume.code, 0) << volume.err;
    EXPECT_EQ(volume.out, "Volume set to 12.\n");

    // Ctrl-C ends the unit, which takes its link away.
    kill(sim.pid, SIGINT);
    const Ended ended = Finish(sim, 10s);
    EXPECT_EQ(ended.code, 0) << ended.err;
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

TEST_F(VizoProgram, ProgressShowsOnlyWhenStderrIsATerminal)
{
    const std::string link = dir + "/port0";
    sim::VirtualSubwoofer unit(Unit(link));
    ASSERT_TRUE(unit.Start());
    const std::string file = dir + "/unit.qsp";
    const std::string saved = "Saved the settings of QS-KC+ A12345678 to " + file + ".\n";

    // stderr on a terminal, stdout on a pipe: the line rewrites itself on
    // stderr with the step and the bytes, and leaves nothing behind.
    Ended e = Finish(Spawn({"read", "-o", file, "--port", link}, "", true), 20s);
    ASSERT_EQ(e.code, 0) << e.err;
    EXPECT_EQ(e.out, saved);
    ProgressShown shown = ReadProgress(e.err);
    ASSERT_EQ(shown.steps.size(), 1u) << e.err;
    EXPECT_EQ(shown.steps[0].step, "Looking for the unit on " + link);
    EXPECT_EQ(shown.steps[0].bytes, 4u + 28u + 4u + 456u);  // "#SN$", its reply, "#DP$", the block
    EXPECT_TRUE(shown.endsBlank);
    EXPECT_EQ(e.err.find('\n'), std::string::npos);

    // The same with stdout a terminal too would not matter; stderr on a pipe
    // (a log) gets none, and neither does a terminal with -q.
    e = Finish(Spawn({"read", "-o", file, "--port", link}), 20s);
    ASSERT_EQ(e.code, 0) << e.err;
    EXPECT_EQ(e.out, saved);
    EXPECT_EQ(e.err, "");
    e = Finish(Spawn({"read", "-o", file, "--port", link, "-q"}, "", true), 20s);
    ASSERT_EQ(e.code, 0) << e.err;
    EXPECT_EQ(e.out, "");
    EXPECT_EQ(e.err, "");

    // JSON to a file still shows the progress on the terminal, and the
    // document stays whole.
    e = Finish(Spawn({"read", "--json", "--port", link}, "", true), 20s);
    ASSERT_EQ(e.code, 0) << e.err;
    EXPECT_EQ(e.out.rfind("{\n  \"schema\": 1,\n  \"command\": \"read\",", 0), 0u) << e.out;
    EXPECT_EQ(e.out.find('\r'), std::string::npos);
    EXPECT_EQ(ReadProgress(e.err).steps.size(), 1u);

    // A live run counts its cycles.
    e = Finish(Spawn({"measure", "--mode", "auto", "--cycles", "2", "--port", link}, "", true), 20s);
    ASSERT_EQ(e.code, 0) << e.err;
    EXPECT_NE(e.out.find("cycle 2 of 2, half-cycle 1: Max Signal ="), std::string::npos) << e.out;
    shown = ReadProgress(e.err);
    std::vector<std::string> steps;
    for (const ProgressStep& s : shown.steps) steps.push_back(s.step);
    EXPECT_EQ(steps, (std::vector<std::string>{"Looking for the unit on " + link, "Auto EQ run, cycle 1 of 2",
                                               "Auto EQ run, cycle 2 of 2", "Stopping the run"}))
        << e.err;
    EXPECT_GT(shown.steps[1].bytes, 498u);  // at least a frame
    EXPECT_TRUE(shown.endsBlank);
}

std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();  // a preset file's line end
        lines.push_back(line);
    }
    return lines;
}

// A person's terminal shows stdout and stderr together. The progress line
// is taken away before any other text reaches it, from either stream, and
// comes back after it: what stays on the screen is the lines the command
// writes, each whole, as it writes them without a terminal.
TEST_F(VizoProgram, ATerminalShowsCleanLinesAroundTheProgress)
{
    const std::string link = dir + "/port0";
    sim::VirtualSubwoofer unit(Unit(link));
    ASSERT_TRUE(unit.Start());
    const std::string file = dir + "/unit.qsp";
    const std::vector<std::vector<std::string>> commands = {
        {"read"},
        {"read", "-o", file},
        {"read", "-o", "-"},
        {"volume", "7"},
        {"preset", "2"},
        {"mute"},
        {"diff", "--device", file},
        {"measure", "--mode", "auto", "--cycles", "2"},
    };
    for (std::vector<std::string> args : commands) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        args.push_back("--port");
        args.push_back(link);
        const Ended piped = Finish(Spawn(args), 30s);
        const Ended shown = Finish(Spawn(args, "", false, {.bothOnTerminal = true}), 30s);
        EXPECT_EQ(shown.code, piped.code) << shown.out;
        // The progress was there to be taken away.
        EXPECT_NE(shown.out.find("\rLooking for the unit on " + link), std::string::npos) << shown.out;
        std::vector<std::string> screen = ScreenLines(shown.out);
        std::vector<std::string> written = LinesOf(piped.out + piped.err);
        if (args[0] == "measure") {
            // A run's lines carry what the unit measured, which differs from
            // run to run: their kinds and counts are the same.
            for (auto* lines : {&screen, &written})
                for (std::string& line : *lines) line = line.substr(0, line.find(':'));
        }
        std::sort(screen.begin(), screen.end());
        std::sort(written.begin(), written.end());
        EXPECT_EQ(screen, written) << shown.out;
    }
    // An error after the progress, on a terminal: alone on its line.
    unit.SetSilent(true);
    const Ended failed = Finish(Spawn({"read", "--port", link}, "", false, {.bothOnTerminal = true}), 30s);
    EXPECT_EQ(failed.code, 1);
    EXPECT_NE(failed.out.find("\rLooking for the unit on " + link), std::string::npos) << failed.out;
    EXPECT_EQ(ScreenLines(failed.out), (std::vector<std::string>{"vizo: no unit answered on " + link}));
}

// stdout is checked up to its close: a full disk fails the command with a
// message, before it says it saved anything; a reader that went away ends
// it quietly, as a closed pipe ends any program that does not catch it.
TEST_F(VizoProgram, AFailedWriteToStdoutIsAnErrorAndAClosedPipeEndsQuietly)
{
    const std::string link = dir + "/port0";
    sim::VirtualSubwoofer unit(Unit(link));
    ASSERT_TRUE(unit.Start());
    const std::string file = dir + "/unit.qsp", room = dir + "/room.qsp", filters = dir + "/filters.txt";
    ASSERT_EQ(Finish(Spawn({"read", "-o", file, "--port", link}), 20s).code, 0);
    ASSERT_EQ(Finish(Spawn({"measure", "--mode", "auto", "--cycles", "1", "-o", room, "--port", link}), 30s).code, 0);
    {
        std::ofstream(filters) << "Filter: ON PK Fc 50 Hz Gain -3.0 dB Q 1.00\n";
    }
    const std::vector<std::vector<std::string>> commands = {
        {"read", "-o", "-", "--port", link},
        {"read", "--port", link},
        {"read", "--json", "--port", link},
        {"show", file},
        {"diff", file, room},
        {"eq", "export", file, "--column", "1"},
        {"eq", "import", filters, file, "--column", "1", "-o", "-"},
        {"eq", "fit", room, "--column", "1", "-o", "-"},
        {"response", "export", room},
        {"--help"},
        {"--version"},
        {"help", "read"},
        {"read", "--help"},
    };
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        const Ended full = Finish(Spawn(args, "", false, {.stdoutPath = "/dev/full"}), 30s);
        EXPECT_EQ(full.code, 2) << full.err;
        EXPECT_NE(full.err.find("vizo: stdout: can't write (No space left on device)\n"), std::string::npos)
            << full.err;
        EXPECT_EQ(full.err.find("Saved"), std::string::npos) << full.err;
        // Once, and last: nothing is said after the output failed.
        EXPECT_EQ(full.err.find("vizo: stdout"), full.err.rfind("vizo: stdout")) << full.err;
        const Ended gone = Finish(Spawn(args, "", false, {.stdoutReaderGone = true}), 30s);
        EXPECT_EQ(gone.signal, SIGPIPE) << gone.code << " " << gone.err;
        // What the command says of its work (eq import's notes) is still
        // said; nothing of the pipe.
        EXPECT_EQ(gone.err.find("stdout"), std::string::npos) << gone.err;
        EXPECT_EQ(gone.err.find("pipe"), std::string::npos) << gone.err;
    }
}

// -o takes what the name is: a device or a pipe is written into, checked up
// to the close, never replaced by a file.
TEST_F(VizoProgram, AnOutputThatIsADeviceIsWrittenIntoAndChecked)
{
    const std::string link = dir + "/port0";
    sim::VirtualSubwoofer unit(Unit(link));
    ASSERT_TRUE(unit.Start());
    const std::string file = dir + "/unit.qsp", room = dir + "/room.qsp", filters = dir + "/filters.txt";
    ASSERT_EQ(Finish(Spawn({"read", "-o", file, "--port", link}), 20s).code, 0);
    ASSERT_EQ(Finish(Spawn({"measure", "--mode", "auto", "--cycles", "1", "-o", room, "--port", link}), 30s).code, 0);
    {
        std::ofstream(filters) << "Filter: ON PK Fc 50 Hz Gain -3.0 dB Q 1.00\n";
    }
    const std::string full = "vizo: /dev/full: can't create file to write (No space left on device)\n";
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;
    };
    const Case cases[] = {
        {{"read", "-o", "/dev/null", "--port", link}, 0, ""},
        {{"eq", "export", file, "--column", "1", "-o", "/dev/null"}, 0, ""},
        {{"eq", "import", filters, file, "--column", "1", "-o", "/dev/null"}, 0, ""},
        {{"response", "export", room, "-o", "/dev/null"}, 0, ""},
        {{"measure", "--mode", "auto", "--cycles", "1", "-o", "/dev/null", "--port", link}, 0, ""},
        {{"read", "-o", "/dev/full", "--port", link}, 2, full},
        {{"eq", "export", file, "--column", "1", "-o", "/dev/full"}, 2, full},
        {{"eq", "import", filters, file, "--column", "1", "-o", "/dev/full"}, 2, full},
        {{"eq", "fit", room, "--column", "1", "-o", "/dev/full"}, 2, full},
        {{"response", "export", room, "-o", "/dev/full"}, 2, full},
        {{"measure", "--mode", "auto", "--cycles", "1", "-o", "/dev/full", "--port", link}, 2, full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const Ended e = Finish(Spawn(c.args), 30s);
        EXPECT_EQ(e.code, c.code) << e.err;
        if (c.err.empty())
            EXPECT_EQ(e.err.find("can't"), std::string::npos) << e.err;
        else
            EXPECT_NE(e.err.find(c.err), std::string::npos) << e.err;
        if (c.code != 0) EXPECT_EQ(e.out.find("/dev/full"), std::string::npos) << e.out;
    }
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// A command given no stdin says so when it would read "-", rather than take
// it for an empty file.
TEST_F(VizoProgram, AClosedStdinIsNamed)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"show", "-"}, std::vector<std::string>{"diff", "/nonexistent.qsp", "-"},
          std::vector<std::string>{"eq", "export", "-", "--column", "1"}}) {
        const Ended e = Finish(Spawn(args, "", false, {.closeStdin = true}), 10s);
        EXPECT_EQ(e.code, 2) << args[0];
        EXPECT_EQ(e.err, "vizo: stdin: can't open file (stdin is closed)\n") << args[0];
    }
}

TEST_F(VizoProgram, ExitCodes)
{
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {{"--version"}, 0, "vizo " VIZO_VERSION_TEXT "\n", ""},
        {{}, 2, "", "vizo: no command given\nTry vizo --help.\n"},
        {{"read", "--colour"}, 2, "", "vizo: unknown option --colour for read\nTry vizo read --help.\n"},
        {{"read", "-o", "--json"},
         2,
         "",
         "vizo: --output needs a value (FILE.qsp), not --json (write --output=--json if that is the value)\n"
         "Try vizo read --help.\n"},
        {{"read", "--port", "/nonexistent/port"},
         1,
         "",
         "vizo: no unit answered on /nonexistent/port (/nonexistent/port: no such port (No such file or directory))\n"},
        {{"show", "/nonexistent/file.qsp"},
         2,
         "",
         "vizo: /nonexistent/file.qsp: can't open file (No such file or directory)\n"},
    };
    for (const Case& c : cases) {
        const Ended e = Finish(Spawn(c.args), 10s);
        EXPECT_EQ(e.code, c.code) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(e.out, c.out);
        EXPECT_EQ(e.err, c.err);
    }
    // The virtual subwoofer's help, however it is asked for: never a unit
    // that serves until it is stopped.
    for (const auto& args : {std::vector<std::string>{"sim", "--help"}, std::vector<std::string>{"--help", "sim"},
                             std::vector<std::string>{"help", "sim"}}) {
        const Ended sim = Finish(Spawn(args), 10s);
        EXPECT_EQ(sim.code, 0) << args[0];
        EXPECT_EQ(sim.out.rfind("Usage: vizo-sim", 0), 0u) << args[0] << ": " << sim.out;
    }
}

}  // namespace
