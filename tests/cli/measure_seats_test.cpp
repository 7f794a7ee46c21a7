// vizo measure --seats: one live run through several seats, a prompt before
// each, one preset file a seat; judged by the virtual subwoofer's wire log,
// in-process with the answers given at once and as a program whose stdin a
// person (the test) answers, with Ctrl-C at a prompt.

#include "vizo_fixture.h"
#include "vizo_process.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "model/preset_file.h"

namespace {

using namespace std::chrono_literals;

class VizoSeats : public VizoOnUnit {
protected:
    // The preset file of a seat, or nothing.
    std::optional<PresetResponse> SeatResponse(const std::string& name) const
    {
        if (!std::filesystem::exists(File(name))) return std::nullopt;
        DeviceSettings settings{};
        PresetResponse response{};
        ParsePresetText(Read(name), settings, response);
        return response;
    }
    // The seat's file holds a measurement: every shown point above the floor.
    static bool Measured(const PresetResponse& r)
    {
        for (int j = 0; j < 400; ++j)
            if (!(r[static_cast<std::size_t>(kMeasuredFirstShown + j)] > -100.0f)) return false;
        return true;
    }
    std::size_t Count(const std::string& command) const
    {
        const auto wire = Commands();
        return static_cast<std::size_t>(std::count(wire.begin(), wire.end(), command));
    }
};

TEST_F(VizoSeats, EachSeatIsMeasuredInOneRunAndSavedToAFileOfItsOwn)
{
    const VizoResult r =
        Vizo({"measure", "--mode", "auto", "--cycles", "1", "--seats", "3", "-o", File("room-%d.qsp")}, true, "\n\n\n");
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    // The prompts, in turn, on stderr; nothing else there.
    EXPECT_EQ(r.err, "Put the microphone at seat 1 of 3 and press Enter (Ctrl-C stops).\n"
                     "Move the microphone to seat 2 of 3 and press Enter (Ctrl-C stops).\n"
                     "Move the microphone to seat 3 of 3 and press Enter (Ctrl-C stops).\n");
    std::size_t at = 0;
    for (const std::string& line :
         {"Connected to QS-KC+ A12345678 on " + unit->LinkPath() + "; auto run, 3 seats of 1 cycle.\n",
          std::string("seat 1, cycle 1 of 1, half-cycle 0: Max Signal ="),
          std::string("seat 1, cycle 1 of 1, half-cycle 1: Max Signal ="), "Seat 1 saved to " + File("room-1.qsp"),
          std::string("seat 2, cycle 1 of 1, half-cycle 0: "), "Seat 2 saved to " + File("room-2.qsp"),
          std::string("seat 3, cycle 1 of 1, half-cycle 1: "), std::string("Run stopped (\"#MQ$\" sent) after "),
          "Seat 3 saved to " + File("room-3.qsp") + ".\n"}) {
        at = r.out.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << r.out;
    }
    // One run: once started ("#AE$", and "#AE$" again as its stream opens),
    // no mode command until one "#MQ$" after every exchange of it, then the
    // settings read again for the last seat's file.
    ASSERT_TRUE(unit->WaitForCommand("#MQ$", 5s));
    const auto wire = Commands();
    const auto firstStatus = std::find(wire.begin(), wire.end(), "#GS$");
    EXPECT_EQ(std::vector<std::string>(wire.begin(), firstStatus),
              (std::vector<std::string>{"#SN$", "#DP$", "#AE$", "#AE$", "#DP$"}));
    EXPECT_EQ(std::count(firstStatus, wire.end(), "#AE$"), 0);
    EXPECT_EQ(Count("#MQ$"), 1u);
    const auto mq = std::find(wire.begin(), wire.end(), "#MQ$");
    EXPECT_EQ(std::vector<std::string>(mq, wire.end()), (std::vector<std::string>{"#MQ$", "#DP$"}));
    // Two frames a seat, and the one after each later seat's Enter passed
    // over: eight frames at least, one status request each.
    EXPECT_GE(Count("#GS$"), 8u);

    const auto one = SeatResponse("room-1.qsp"), two = SeatResponse("room-2.qsp"), three = SeatResponse("room-3.qsp");
    ASSERT_TRUE(one && two && three);
    EXPECT_TRUE(Measured(*one) && Measured(*two) && Measured(*three));
    // Each its own frame (the measurement's noise differs).
    EXPECT_NE(*one, *two);
    EXPECT_NE(*two, *three);
    // The last file holds what the unit holds after the run.
    EXPECT_EQ(Vizo({"diff", "--device", File("room-3.qsp")}, true).code, 0);

    // The document: every seat's file, and the frames by seat.
    const VizoResult j = Vizo(
        {"measure", "--mode", "auto", "--cycles", "1", "--seats", "2", "-o", File("j-%d.qsp"), "--json"}, true, "\n\n");
    ASSERT_EQ(j.code, 0) << j.err;
    const auto doc = nlohmann::json::parse(j.out);
    EXPECT_EQ(doc["output"], File("j-%d.qsp"));
    EXPECT_EQ(doc["saved"], true);
    ASSERT_EQ(doc["seats"].size(), 2u);
    EXPECT_EQ(doc["seats"][1], (nlohmann::json{{"seat", 2}, {"output", File("j-2.qsp")}, {"saved", true}}));
    ASSERT_EQ(doc["frames"].size(), 4u);
    EXPECT_EQ(doc["frames"][0]["seat"], 1);
    EXPECT_EQ(doc["frames"][3]["seat"], 2);
    EXPECT_EQ(doc["frames"][3]["halfCycle"], 1);
    // Half-cycles of the run: the passed-over frame counts there.
    EXPECT_GE(doc["halfCycles"].get<int>(), 5);
}

TEST_F(VizoSeats, AnInputThatEndsStopsTheRunAndKeepsTheSeatsMeasured)
{
    // One Enter for three seats: seat 1 is measured and kept, the run ends
    // at the second prompt with "#MQ$".
    VizoResult r =
        Vizo({"measure", "--mode", "manual", "--cycles", "1", "--seats", "3", "-o", File("room-%d.qsp")}, true, "\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(
        r.err.find("vizo: the run on " + unit->LinkPath() + " ended with 1 of 3 seats measured (the input ended)\n"),
        std::string::npos)
        << r.err;
    EXPECT_TRUE(SeatResponse("room-1.qsp"));
    EXPECT_FALSE(SeatResponse("room-2.qsp"));
    ASSERT_TRUE(unit->WaitForCommand("#MQ$", 5s, 2));
    // The Manual run's mode command, then its end: the settings go out
    // every half-cycle until then, and nothing after it.
    EXPECT_EQ(Commands().back(), "#MQ$");
    EXPECT_EQ(Count("#MQ$"), 2u);
    EXPECT_GE(Count("#<"), 4u);

    // No Enter at all: nothing is started and nothing is sent.
    unit->ClearWireLog();
    r = Vizo({"measure", "--mode", "manual", "--seats", "2", "-o", File("none-%d.qsp")}, true, "");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("vizo: stopped before seat 1 was measured (the input ended)\n"), std::string::npos) << r.err;
    EXPECT_EQ(Commands(), (std::vector<std::string>{"#SN$", "#DP$"}));
    EXPECT_FALSE(SeatResponse("none-1.qsp"));

    // One seat takes a plain file name.
    r = Vizo({"measure", "--mode", "auto", "--cycles", "1", "--seats", "1", "-o", File("one.qsp")}, true, "\n");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(SeatResponse("one.qsp"));
}

TEST_F(VizoSeats, BadSeatsAndFilesAreRefusedBeforeAnythingIsSent)
{
    const std::string usage = "vizo measure: ";
    const std::string more = "\nTry vizo measure --help.\n";
    const std::string needsNumber = ": the file of each seat needs its number, %d once (-o room-%d.qsp; %% for a %)";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"--seats", "0", "-o", File("r-%d.qsp")}, usage + "--seats is a whole number from 1 to 99, not \"0\"" + more},
        {{"--seats", "100", "-o", File("r-%d.qsp")},
         usage + "--seats is a whole number from 1 to 99, not \"100\"" + more},
        {{"--seats", "two", "-o", File("r-%d.qsp")},
         usage + "--seats is a whole number from 1 to 99, not \"two\"" + more},
        {{"--seats", "3"},
         usage + "--seats needs -o FILE: one preset file a seat, %d for its number (-o room-%d.qsp)" + more},
        {{"--seats", "3", "-o", "-"},
         usage + "--seats needs -o FILE: one preset file a seat, %d for its number (-o room-%d.qsp)" + more},
        {{"--seats", "3", "-o", File("room.qsp")}, usage + "-o " + File("room.qsp") + needsNumber + more},
        {{"--seats", "3", "-o", File("r-%d-%d.qsp")}, usage + "-o " + File("r-%d-%d.qsp") + needsNumber + more},
        {{"--seats", "3", "-o", File("r-%s.qsp")}, usage + "-o " + File("r-%s.qsp") + needsNumber + more},
        {{"--seats", "2", "-o", File("no/such/r-%d.qsp")},
         "vizo: " + File("no/such/r-1.qsp") + ": can't create file to write (No such file or directory)\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"measure", "--mode", "auto"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const VizoResult r = Vizo(args, true, "\n\n\n");
        EXPECT_EQ(r.code, 2) << c.err;
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_TRUE(Commands().empty());
    // "%%" is a "%" of the name.
    const VizoResult r =
        Vizo({"measure", "--mode", "auto", "--cycles", "1", "--seats", "1", "-o", File("100%%-%d.qsp")}, true, "\n");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(File("100%-1.qsp")));
}

// ---- as a program, a person at its stdin -----------------------------------

class VizoSeatsProgram : public VizoSeats {
protected:
    // Starts vizo with args, its stdin a pipe the test writes keys into.
    void Start(const std::vector<std::string>& args)
    {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        fcntl(fds[1], F_SETFD, FD_CLOEXEC);
        keys = fds[1];
        SpawnIo io;
        io.stdinFd = fds[0];
        child = Spawn(args, "", false, io);
        close(fds[0]);
        ASSERT_GT(child.pid, 0);
    }
    void TearDown() override
    {
        if (keys >= 0) close(keys);
        VizoSeats::TearDown();
    }

    // What the program said on stderr until text came, within the deadline.
    bool WaitForStderr(const std::string& text, std::chrono::milliseconds timeout = 30s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (err.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            pollfd p{child.err, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char buffer[4096];
            const ssize_t n = read(child.err, buffer, sizeof buffer);
            if (n <= 0) return false;
            err.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }
    void PressEnter() { ASSERT_EQ(write(keys, "\n", 1), 1); }
    Ended End()
    {
        Ended e = Finish(child, 30s);
        e.err = err + e.err;
        return e;
    }

    Child child;
    int keys = -1;
    std::string err;
};

class VizoSeatsOfThree : public VizoSeatsProgram {
protected:
    void SetUp() override
    {
        VizoSeatsProgram::SetUp();
        Start({"measure", "--mode", "auto", "--cycles", "1", "--seats", "3", "-o", File("room-%d.qsp"), "--port",
               unit->LinkPath()});
    }
};

TEST_F(VizoSeatsOfThree, TheRunGoesOnWhileAPromptWaitsAndCtrlCThereSendsMQ)
{
    ASSERT_TRUE(WaitForStderr("Put the microphone at seat 1 of 3 and press Enter"));
    // Nothing runs before the first Enter.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"#SN$", "#DP$"}));
    PressEnter();
    ASSERT_TRUE(WaitForStderr("Move the microphone to seat 2 of 3 and press Enter"));
    EXPECT_TRUE(std::filesystem::exists(File("room-1.qsp")));
    // The run goes on while the person walks: its exchanges continue, with
    // no new mode command and no "#MQ$".
    const std::size_t asked = unit->CommandCount("#GS$");
    ASSERT_TRUE(unit->WaitForCommand("#GS$", 20s, asked + 2));
    EXPECT_EQ(unit->CommandCount("#AE$"), 2u);  // the run's, and its stream's
    EXPECT_EQ(unit->CommandCount("#MQ$"), 0u);
    // Ctrl-C at the prompt ends the run with "#MQ$", at once.
    const auto signalled = std::chrono::steady_clock::now();
    kill(child.pid, SIGINT);
    const Ended e = End();
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, 5s);
    EXPECT_EQ(e.code, 1);
    EXPECT_NE(e.err.find("Stopping the run ...\n"), std::string::npos) << e.err;
    EXPECT_NE(e.err.find("vizo: the run on " + unit->LinkPath() + " ended with 1 of 3 seats measured (Ctrl-C)\n"),
              std::string::npos)
        << e.err;
    EXPECT_NE(e.out.find("Run stopped (\"#MQ$\" sent)"), std::string::npos) << e.out;
    EXPECT_EQ(unit->CommandCount("#MQ$"), 1u);
    EXPECT_EQ(Commands().back(), "#MQ$");
    EXPECT_EQ(unit->Mode(), sim::RunMode::None);
    // The seat measured keeps its file; the seat that was not has none.
    EXPECT_TRUE(Measured(*SeatResponse("room-1.qsp")));
    EXPECT_FALSE(SeatResponse("room-2.qsp"));
}

TEST_F(VizoSeatsOfThree, CtrlCAtTheFirstPromptSendsNothing)
{
    ASSERT_TRUE(WaitForStderr("Put the microphone at seat 1 of 3 and press Enter"));
    kill(child.pid, SIGINT);
    const Ended e = End();
    EXPECT_EQ(e.code, 1);
    EXPECT_NE(e.err.find("vizo: stopped before seat 1 was measured (Ctrl-C)\n"), std::string::npos) << e.err;
    EXPECT_EQ(Commands(), (std::vector<std::string>{"#SN$", "#DP$"}));
    EXPECT_FALSE(SeatResponse("room-1.qsp"));
}

TEST_F(VizoSeatsOfThree, LinesOfAPipeAnswerThePromptsInTurn)
{
    // A pipe's lines are answers, also when they come at once: the three
    // seats are measured one after the other.
    ASSERT_EQ(write(keys, "\n\n\n", 3), 3);
    const Ended e = End();
    EXPECT_EQ(e.code, 0) << e.err;
    for (const char* name : {"room-1.qsp", "room-2.qsp", "room-3.qsp"}) EXPECT_TRUE(SeatResponse(name)) << name;
    EXPECT_EQ(unit->CommandCount("#MQ$"), 1u);
}

TEST_F(VizoSeatsProgram, EnterPressedAheadAtATerminalDoesNotAnswerTheNextPrompt)
{
    // stdin a terminal, as a person's: an Enter pressed while a seat is
    // measured would otherwise start the next seat before the microphone
    // was moved.
    int master = -1, slave = -1;
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    SpawnIo io;
    io.stdinFd = slave;
    child = Spawn({"measure", "--mode", "auto", "--cycles", "1", "--seats", "2", "-o", File("room-%d.qsp"), "--port",
                   unit->LinkPath()},
                  "", false, io);
    close(slave);
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(WaitForStderr("Put the microphone at seat 1 of 2 and press Enter"));
    ASSERT_EQ(write(master, "\n", 1), 1);
    // Seat 1 is being measured: Enter again, too soon.
    ASSERT_TRUE(unit->WaitForCommand("#GS$", 20s, 1));
    ASSERT_EQ(write(master, "\n", 1), 1);
    ASSERT_TRUE(WaitForStderr("Move the microphone to seat 2 of 2 and press Enter"));
    // Long enough for seat 2 to be measured, had that Enter counted.
    const std::size_t asked = unit->CommandCount("#GS$");
    ASSERT_TRUE(unit->WaitForCommand("#GS$", 20s, asked + 4));
    EXPECT_FALSE(std::filesystem::exists(File("room-2.qsp")));
    EXPECT_EQ(unit->CommandCount("#MQ$"), 0u);
    // An Enter after the prompt measures it.
    ASSERT_EQ(write(master, "\n", 1), 1);
    const Ended e = End();
    close(master);
    EXPECT_EQ(e.code, 0) << e.err;
    EXPECT_TRUE(SeatResponse("room-2.qsp"));
    EXPECT_EQ(unit->CommandCount("#MQ$"), 1u);
}

TEST_F(VizoSeats, WithoutAStdinThereIsNoOneToAsk)
{
    SpawnIo io;
    io.closeStdin = true;
    const Ended e =
        Finish(Spawn({"measure", "--mode", "auto", "--seats", "2", "-o", File("r-%d.qsp"), "--port", unit->LinkPath()},
                     "", false, io),
               30s);
    EXPECT_EQ(e.code, 2);
    EXPECT_EQ(e.err,
              "vizo measure: --seats asks for Enter before each seat, but stdin is closed\nTry vizo measure --help.\n");
    EXPECT_TRUE(Commands().empty());
}

}  // namespace
