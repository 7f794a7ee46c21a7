// vizo's commands against the virtual subwoofer: what they print, what
// reaches the wire, and their exit codes.

#include <nlohmann/json.hpp>

#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "vizo_fixture.h"

#include "sim/memory_image.h"

namespace {

using namespace std::chrono_literals;

// The unit's memory is seeded with a distinct value for each field, each in a different column:
// volume in column 4, band 3 in column 2, the low-pass in column 3 and Auto On in the head. Each
// assertion below therefore also proves which column a printed cell or JSON entry was taken from.
TEST_F(VizoOnUnit, ReadPrintsTheSixColumnsAndTheBands)
{
    sim::MemoryImage m = unit->Memory();
    m[sim::Address(4, sim::rec::kVolume)] = 77;
    m[sim::Address(2, sim::BandOffset(2).q)] = 15;
    m[sim::Address(2, sim::BandOffset(2).frequency)] = 36;
    // The three band bytes come back as the single cell "36 / 1.5 / 3.6" checked below. The
    // frequency prints as it is, the Q byte 15 prints in tenths, and this level byte prints as
    // 3.6.
    m[sim::Address(2, sim::BandOffset(2).level)] = 0xFE;  // the device's 0x24
    // A low-pass byte of 200 prints as "--" in the table, while the JSON keeps the raw 200.
    m[sim::Address(3, sim::rec::kLowPassFrequency)] = 200;
    m[sim::Address(0, sim::rec::kAutoOn)] = 2;
    unit->LoadMemory(m);

    const VizoResult r = Vizo({"read"}, true);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Model: QS-KC+   Serial number: A12345678"), std::string::npos) << r.out;
    // The header row carries no label of its own, so it is looked up by the run of spaces that
    // fills its label column. Its six cells are the columns from Setup through "5 - Games".
    const auto heads = TableRow(r.out, "                 ");
    ASSERT_EQ(heads.size(), 6u);
    EXPECT_EQ(heads[0], "Setup");
    EXPECT_EQ(heads[5], "5 - Games");
    EXPECT_EQ(TableRow(r.out, "Volume").at(4), "77");
    EXPECT_EQ(TableRow(r.out, "Low Pass Crossover Frequency").at(3), "--");
    EXPECT_EQ(TableRow(r.out, "Auto On").at(0), "12V Trigger");
    EXPECT_EQ(TableRow(r.out, "Band 3").at(2), "36 / 1.5 / 3.6");
    EXPECT_EQ(TableRow(r.out, "Band 8").size(), 6u);

    // The JSON form reports the same memory, with raw numbers beside their texts. Columns are
    // indexed 0..5 and bands from 0, so band 3 of column 2 is bands[2].
    const VizoResult json = Vizo({"read", "--json"}, true);
    ASSERT_EQ(json.code, 0) << json.err;
    const auto doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["unit"]["model"], "QS-KC+");
    EXPECT_EQ(doc["unit"]["port"], unit->LinkPath());
    const auto& settings = doc["settings"];
    EXPECT_EQ(settings["autoOn"], 2);
    EXPECT_EQ(settings["autoOnText"], "12V Trigger");
    EXPECT_EQ(settings["columns"][4]["name"], "4 - Custom");
    EXPECT_EQ(settings["columns"][4]["volume"], 77);
    EXPECT_EQ(settings["columns"][3]["lowPassFrequency"], 200);
    EXPECT_EQ(settings["columns"][2]["bands"][2],
              nlohmann::json::parse(R"({"band": 3, "frequency": 36, "q": 1.5, "level": 3.6})"));
}

// Each case runs on a cleared wire log, so the log holds only that one invocation. It must
// connect, identify, read the block and only then send its single command. The volume travels as
// two digits ("7" becomes "#VO07$") and the preset as one.
TEST_F(VizoOnUnit, SingleCommandsReachTheWire)
{
    struct Case {
        std::vector<std::string> args;
        std::string command;
        std::string said;
    };
    const Case cases[] = {
        {{"volume", "7"}, "#VO07$", "Volume set to 7."},
        {{"volume", "99"}, "#VO99$", "Volume set to 99."},
        {{"preset", "5"}, "#PS5$", "Selected 5 - Games."},
        {{"preset", "0"}, "#PS0$", "Selected Setup."},
        {{"mute"}, "#UT$", "Mute toggled"},
    };
    for (const Case& c : cases) {
        unit->ClearWireLog();
        const VizoResult r = Vizo(c.args, true);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
        // Waiting for the command before comparing keeps the comparison of the log from running
        // ahead of the unit's handling of it.
        EXPECT_TRUE(unit->WaitForCommand(c.command, 5s));
        // As the window: identify and read, then the command.
        EXPECT_EQ(Commands(), (std::vector<std::string>{"#SN$", "#DP$", c.command}));
    }
    // This is the state after all the cases: the last preset sent was 0, and the single mute
    // toggle among them left the unit muted.
    EXPECT_EQ(unit->ActiveColumn(), 0);
    EXPECT_TRUE(unit->Muted());
}

// Every case must exit 2, name the problem on stderr and print nothing on stdout. The log is
// cleared once before the loop and checked once after it, so no case may even open the port to
// identify.
TEST_F(VizoOnUnit, BadArgumentsAreUsageErrorsAndSendNothing)
{
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"volume", "100"}, "the volume is a whole number 0..99, not \"100\""},
        {{"volume", "-1"}, "the volume is a whole number 0..99, not \"-1\""},
        {{"volume"}, "missing argument"},
        {{"preset", "6"}, "the preset is a column number 0..5 (0 = Setup), not \"6\""},
        {{"preset", "two"}, "not \"two\""},
        {{"mute", "now"}, "unexpected argument now"},
        {{"measure"}, "--mode auto|self|manual is needed"},
        {{"measure", "--mode", "fast"}, "--mode is auto, self or manual, not \"fast\""},
        {{"measure", "--mode", "auto", "--cycles", "0"}, "--cycles is a whole number from 1, not \"0\""},
        {{"read", "--bogus"}, "unknown option --bogus for read"},
        {{"nothing"}, "unknown command nothing"},
    };
    unit->ClearWireLog();
    for (const Case& c : cases) {
        const VizoResult r = Vizo(c.args, true);
        EXPECT_EQ(r.code, 2) << c.args[0];
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    EXPECT_TRUE(Commands().empty());
}

// A silent unit on the default port and a port path that does not exist both give exit 1. The
// second message names the path twice, once as the port tried and once in the reason given.
TEST_F(VizoOnUnit, AUnitThatIsNotThereIsExit1WithThePort)
{
    unit->SetSilent(true);
    VizoResult r = Vizo({"read"}, true);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "vizo: no unit answered on " + unit->LinkPath() + "\n");
    r = Vizo({"volume", "3", "--port", File("missing")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("no unit answered on " + File("missing") + " (" + File("missing") + ": no such port"),
              std::string::npos)
        << r.err;
}

TEST_F(VizoOnUnit, HelpAndVersion)
{
    VizoResult r = Vizo({"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "vizo 9.9.9\n");
    r = Vizo({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("Usage: vizo COMMAND"), std::string::npos);
    // A command name can be several words, a group word and its subcommand, so each name is split
    // into separate arguments. "NAME --help" and "help NAME" must then give the same text, and
    // that text begins with the usage line.
    for (const cli::CommandSpec& c : cli::Commands()) {
        if (c.passThrough) continue;
        std::vector<std::string> args;
        std::istringstream words{std::string(c.name)};
        for (std::string w; words >> w;) args.push_back(w);
        std::vector<std::string> help{"help"};
        help.insert(help.end(), args.begin(), args.end());
        args.push_back("--help");
        r = Vizo(args);
        EXPECT_EQ(r.code, 0);
        // rfind(prefix, 0) == 0 holds only when the output starts with the prefix.
        EXPECT_EQ(r.out.rfind("Usage: vizo " + std::string(c.name), 0), 0u) << r.out;
        // vizo help COMMAND says the same, word for word.
        const VizoResult asked = Vizo(help);
        EXPECT_EQ(asked.code, 0);
        EXPECT_EQ(asked.out, r.out);
        EXPECT_EQ(asked.err, "");
    }
    EXPECT_EQ(Vizo({"help"}).out, Vizo({"--help"}).out);
    // As for --help, a group word alone or an unknown command is a usage error.
    for (const auto& [args, err] :
         {std::pair<std::vector<std::string>, std::string>{{"help", "eq"}, "vizo: eq needs one of: "},
          {{"help", "frobnicate"}, "vizo: unknown command frobnicate\nTry vizo --help.\n"},
          {{"help", "read", "--colour"}, "vizo: unknown option --colour for read\nTry vizo read --help.\n"}}) {
        r = Vizo(args);
        EXPECT_EQ(r.code, 2) << args[1];
        EXPECT_EQ(r.err.rfind(err, 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // None of the help calls or usage errors touched the port.
    EXPECT_TRUE(Commands().empty());
}

// The run opens with identify, read and "#AE$" for auto mode, and it always ends with "#MQ$". No
// "cycle 3" line may appear, and each status text is printed once, only when it changes.
TEST_F(VizoOnUnit, MeasureRunsTheCyclesAndEndsWithMQ)
{
    const VizoResult r = Vizo({"measure", "--mode", "auto", "--cycles", "2"}, true);
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* line : {"cycle 1 of 2, half-cycle 0: Max Signal =", "cycle 1 of 2, half-cycle 1: Max Signal =",
                             "cycle 2 of 2, half-cycle 1: Max Signal =", "status: Syncing\n",
                             "Run stopped (\"#MQ$\" sent) after 4 half-cycles; port closed.\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_EQ(r.out.find("cycle 3"), std::string::npos);
    // Each status text once, as it changes.
    EXPECT_EQ(r.out.find("status: Syncing"), r.out.rfind("status: Syncing"));
    ASSERT_TRUE(unit->WaitForCommand("#MQ$", 5s));
    const auto wire = Commands();
    EXPECT_EQ(std::vector<std::string>(wire.begin(), wire.begin() + 3),
              (std::vector<std::string>{"#SN$", "#DP$", "#AE$"}));
    EXPECT_EQ(wire.back(), "#MQ$");
    // Two cycles of two half-cycles each make four half-cycles, so exactly four "#GS$" polls go
    // out. This matches the "after 4 half-cycles" in the report.
    EXPECT_EQ(std::count(wire.begin(), wire.end(), "#GS$"), 4);
}

// Self mode shows its own status texts, and its third command is "#LF$". Without a microphone it
// ends with exit 1 and a message quoting the reported text. Manual mode sends "#MQ$" as its third
// command, so the closing "#MQ$" is the second one waited for.
TEST_F(VizoOnUnit, MeasureShowsTheStatusTextsOfTheMode)
{
    unit->SetMicrophone(false);
    VizoResult r = Vizo({"measure", "--mode", "self", "--cycles", "1"}, true);
    // Without a microphone nothing was measured: the run ends, exit 1.
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("status: Mic?\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err,
              "vizo: the unit on " + unit->LinkPath() + " reported \"Mic?\": no microphone, so nothing was measured\n");
    ASSERT_TRUE(unit->WaitForCommand("#MQ$", 5s));
    EXPECT_EQ(Commands().at(2), "#LF$");

    unit->SetMicrophone(true);
    unit->ClearWireLog();
    r = Vizo({"measure", "--mode", "manual", "--cycles", "1"}, true);
    ASSERT_EQ(r.code, 0) << r.err;
    // The Manual run writes the settings every half-cycle.
    ASSERT_TRUE(unit->WaitForCommand("#MQ$", 5s, 2));
    const auto wire = Commands();
    EXPECT_EQ(wire.at(2), "#MQ$");
    EXPECT_EQ(wire.back(), "#MQ$");
    // One cycle is two half-cycles, and each half-cycle writes the block as two "#<" pages, which
    // makes four. "#DP$" goes out only once, as the read on connecting, so the writes are not read
    // back during the run.
    EXPECT_EQ(std::count(wire.begin(), wire.end(), "#<"), 4);
    EXPECT_EQ(std::count(wire.begin(), wire.end(), "#DP$"), 1);
}

// A second thread presses Ctrl-C through the fixture's interrupt flag once the first "#GS$" shows
// that the run is under way. Without --cycles this is the only way the run ends. Such an end is
// exit 0, with "#MQ$" sent and the unit's run mode back to None.
TEST_F(VizoOnUnit, InterruptStopsTheRunCleanly)
{
    std::thread press([this] {
        unit->WaitForCommand("#GS$", 15s, 1);
        interrupt = true;
    });
    const VizoResult r = Vizo({"measure", "--mode", "auto"}, true);
    // The thread is joined before any check, so its wait has finished and it cannot outlive the
    // test.
    press.join();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(", until Ctrl-C."), std::string::npos);
    EXPECT_NE(r.err.find("Stopping the run ..."), std::string::npos);
    EXPECT_NE(r.out.find("\"#MQ$\" sent"), std::string::npos) << r.out;
    ASSERT_TRUE(unit->WaitForCommand("#MQ$", 5s));
    EXPECT_EQ(Commands().back(), "#MQ$");
    EXPECT_EQ(unit->Mode(), sim::RunMode::None);
}

// The unit goes quiet after six commands, in the middle of a three-cycle run. The message counts
// against the six half-cycles that three cycles ask for.
TEST_F(VizoOnUnit, AUnitLostInTheRunIsExit1)
{
    unit->UnplugAfterCommands(6);
    const VizoResult r = Vizo({"measure", "--mode", "auto", "--cycles", "3"}, true);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("the unit on " + unit->LinkPath() + " stopped answering during the run"), std::string::npos)
        << r.err;
    // After how many of the half-cycles asked for.
    EXPECT_NE(r.err.find(" of 6 half-cycles ("), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("during the run, after "), std::string::npos) << r.err;
}

// A run that stops short of the cycles asked for failed, however cleanly it
// was left: when another program on the port tells the unit to stop
// streaming, the line goes quiet, the run ends with "#MQ$" all the same,
// and the exit code and the message say how far it came. A run without
// --cycles ends as asked only by Ctrl-C.
TEST_F(VizoOnUnit, ARunCutShortOfItsCyclesIsExit1)
{
    struct Case {
        std::vector<std::string> args;
        std::string said;
    };
    const Case cases[] = {
        {{"measure", "--mode", "auto", "--cycles", "40"}, " of 80 half-cycles (no byte moved on the line for 3 s)\n"},
        {{"measure", "--mode", "auto"}, " half-cycles (no byte moved on the line for 3 s)\n"},
    };
    for (const Case& c : cases) {
        unit->ClearWireLog();
        // A second opener of the port sends "#MQ$" itself after the second "#GS$", so vizo sees
        // the line go quiet. With 40 cycles the message reports progress out of 80 half-cycles;
        // the uncounted run gives no total.
        std::thread other([this] {
            // If the run never reaches a second poll, the thread gives up without writing. The
            // assertions below then report the failure instead of the thread blocking.
            if (!unit->WaitForCommand("#GS$", 20s, 2)) return;
            // O_NOCTTY keeps the opened port from becoming the test process's controlling
            // terminal. O_CLOEXEC keeps the descriptor out of any process started later.
            const int fd = open(unit->LinkPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) return;
            if (write(fd, "#MQ$", 4) != 4) ADD_FAILURE() << "could not write to the unit";
            close(fd);
        });
        const VizoResult r = Vizo(c.args, true);
        other.join();
        EXPECT_EQ(r.code, 1) << r.out << r.err;
        EXPECT_EQ(r.err.rfind("vizo: the run on " + unit->LinkPath() + " ended after ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        // Left as a run is left.
        EXPECT_NE(r.out.find("Run stopped (\"#MQ$\" sent)"), std::string::npos) << r.out;
    }
}

}  // namespace
