// vizo as scripts use it, command by command against the virtual
// subwoofer: "-" for stdin and stdout, one JSON document of the schema in
// docs/vizo.schema.json (checked by python3-jsonschema, all documents in
// one run), -q, the wire summary of -v, and diff's exit codes as diff(1).

#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <regex>
#include <set>
#include <thread>

#include "vizo_fixture.h"

#include "sim/memory_image.h"

namespace {

using Json = nlohmann::json;

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string Joined(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
    return text;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Times of the clock in a text (a backup's name) as TIME.
std::string WithoutTimes(const std::string& text)
{
    static const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.\d{3}Z)");
    return std::regex_replace(text, time, "TIME");
}

// A file of tests/cli/documents/, as stored.
std::string Stored(const std::string& name)
{
    std::ifstream in(std::string(VIZO_SOURCE_DIR) + "/tests/cli/documents/" + name + ".txt", std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class VizoIo : public VizoOnUnit {
protected:
    void SetUp() override
    {
        VizoOnUnit::SetUp();
        Write("unit.qsp", DefaultFileText());
        // b differs from unit in a Q, a crossover and the auto-on mode.
        Write("b.qsp", WithLine(WithLine(WithLine(DefaultFileText(), BandLine(2, 2, 1), "15"),
                                         qsp::ColumnLine(5, "lowPassFrequency"), "200"),
                                qsp::HeadLine("autoOn"), "2"));
        Write("room.qsp", RoomFile(Room({{45.0, 8.0, 4.0}})));
        Write("filters.txt", "Filter 1: ON PK Fc 47 Hz Gain -4.25 dB Q 2.37\n");
        Write("target.frd", "20 0\n200 0\n");
    }
};

// ---- one JSON document of the schema ---------------------------------------

// A command run with --json: its arguments, whether it goes to the unit,
// its exit code, and what "-" reads.
struct JsonCase {
    std::vector<std::string> args;
    bool withPort;
    int code;
    std::string input = "";
};

// The command's name as the document gives it: "read", "eq fit".
std::string CommandName(const std::vector<std::string>& args)
{
    return args[0] == "eq" || args[0] == "response" ? args[0] + " " + args[1] : args[0];
}

// Every command, in three groups of a test each (the unit's commands, the
// writes, the files), every one with a success and failures beside. A
// file whose Q 20.0 the unit cannot give back is refused; one with a band
// the window does not offer (125 Hz) is written with a warning.
const std::vector<JsonCase> kUnitCases = {
    {{"scan"}, true, 0},
    {{"read", "-v"}, true, 0},
    {{"read", "-o", "read.qsp"}, true, 0},
    {{"read", "-o", "-"}, true, 2},
    {{"read", "--port", "missing"}, false, 1},
    {{"volume", "12"}, true, 0},
    {{"volume", "100"}, true, 2},
    {{"preset", "3"}, true, 0},
    {{"mute"}, true, 0},
    {{"measure", "--mode", "auto", "--cycles", "1", "-o", "measured.qsp"}, true, 0},
    {{"measure", "--mode", "auto", "--cycles", "1", "--seats", "2", "-o", "seat-%d.qsp"}, true, 0, "\n\n"},
    {{"measure", "--mode", "auto", "--cycles", "1", "--seats", "2", "-o", "seat-%d.qsp"}, true, 1, "\n"},
    {{"diff", "--device", "unit.qsp"}, true, 1},
    {{"write", "wide.qsp", "--no-save"}, true, 0},
    {{"write", "odd.qsp"}, true, 2},
};
const std::vector<JsonCase> kRestoreCases = {
    {{"restore", "wide.qsp"}, true, 0},
    {{"restore"}, true, 2},
};
const std::vector<JsonCase> kFileCases = {
    {{"backups"}, false, 0},
    {{"show", "unit.qsp"}, false, 0},
    {{"show", "-"}, false, 0, DefaultFileText()},
    {{"show", "missing.qsp"}, false, 2},
    {{"diff", "unit.qsp", "unit.qsp"}, false, 0},
    {{"diff", "unit.qsp", "b.qsp"}, false, 1},
    {{"diff", "unit.qsp"}, false, 2},
    {{"eq", "export", "room.qsp", "--column", "1"}, false, 0},
    {{"eq", "export", "room.qsp", "--column", "1", "-o", "f.txt"}, false, 0},
    {{"eq", "import", "filters.txt", "unit.qsp", "--column", "2", "-o", "imported.qsp"}, false, 0},
    {{"eq", "fit", "room.qsp", "--column", "1", "--bands", "2", "-o", "fit.qsp"}, false, 0},
    {{"eq", "fit", "room.qsp", "--column", "1", "--cut-only", "-o", "fit.qsp"}, false, 0},
    {{"eq", "fit", "room.qsp", "unit.qsp", "room.qsp", "--weights", "2,1,1", "--column", "1", "-o", "fit.qsp"},
     false,
     2},
    {{"eq", "fit", "room.qsp", "room.qsp", "--weights", "2,1", "--into", "unit.qsp", "--column", "1", "-o", "fit.qsp"},
     false,
     0},
    {{"response", "export", "room.qsp"}, false, 0},
};

TEST(VizoJsonCases, EveryCommandSucceedsInOneOfThem)
{
    std::set<std::string> succeeding;
    for (const auto* group : {&kUnitCases, &kRestoreCases, &kFileCases})
        for (const JsonCase& c : *group)
            if (c.code == 0) succeeding.insert(CommandName(c.args));
    // All of the table but sim, which is vizo-sim's own.
    for (const cli::CommandSpec& c : cli::Commands()) {
        if (!c.passThrough) {
            EXPECT_TRUE(succeeding.count(std::string(c.name))) << c.name;
        }
    }
}

class VizoJson : public VizoIo {
protected:
    void SetUp() override
    {
        VizoIo::SetUp();
        Write("odd.qsp", WithLine(DefaultFileText(), BandLine(3, 1, 1), "200"));
        Write("wide.qsp", WithLine(DefaultFileText(), BandLine(2, 7, 0), "125"));
    }

    // Runs the cases with --json (names of files made paths in the test's
    // folder), checks that stdout is the one document with the exit code
    // and the messages, and then checks every document against the schema
    // in one run of the validator: python's start-up is its cost. The
    // documents as printed, byte for byte, are those of
    // tests/cli/documents/<name>.txt, with the test's folder as DIR and the
    // times in backups' names as TIME.
    void CheckDocuments(const std::vector<JsonCase>& cases, const std::string& name)
    {
        std::string documents;
        std::string printed;
        for (const JsonCase& c : cases) {
            std::vector<std::string> args = c.args;
            for (std::string& a : args)
                if (a.find('.') != std::string::npos || a == "missing") a = File(a);
            args.push_back("--json");
            const VizoResult r = Vizo(args, c.withPort, c.input);
            SCOPED_TRACE(Joined(args) + "\n" + r.out + r.err);
            EXPECT_EQ(r.code, c.code);
            // All of stdout is the one document, whatever went wrong.
            Json doc;
            ASSERT_NO_THROW(doc = Json::parse(r.out));
            EXPECT_EQ(doc["schema"], 1);
            EXPECT_EQ(doc["command"], CommandName(args));
            EXPECT_EQ(doc["exit"], r.code);
            // Its messages are stderr's lines, but for the wire summary of
            // -v, which the document holds as "wire".
            std::vector<std::string> said;
            for (const std::string& line : Lines(r.err))
                if (line.rfind("vizo: wire: ", 0) != 0) said.push_back(line);
            EXPECT_EQ(doc["messages"], Json(said));
            documents += doc.dump() + "\n";
            // How many frames a run of the virtual unit gives, and the
            // statuses between them, depend on the machine's pace.
            if (c.args[0] != "measure")
                printed += "$ vizo " + Joined(c.args) + " --json\n" + WithoutTimes(Replaced(r.out, dir, "DIR"));
        }
        EXPECT_EQ(printed, Stored(name));
        Write("documents.jsonl", documents);
        const std::string command = std::string(VIZO_PYTHON3) + " " + VIZO_SOURCE_DIR + "/tests/cli/validate_json.py " +
                                    VIZO_SOURCE_DIR + "/docs/vizo.schema.json " + File("documents.jsonl") + " 2>&1";
        FILE* validator = popen(command.c_str(), "r");
        ASSERT_NE(validator, nullptr);
        std::string said;
        char buffer[4096];
        while (const std::size_t n = fread(buffer, 1, sizeof buffer, validator)) said.append(buffer, n);
        const int status = pclose(validator);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
        const std::string count = std::to_string(cases.size());
        EXPECT_NE(said.find(count + " of " + count + " documents valid"), std::string::npos) << said;
    }
};

TEST_F(VizoJson, TheUnitsCommandsPrintDocumentsOfTheSchema) { CheckDocuments(kUnitCases, "unit"); }
TEST_F(VizoJson, RestorePrintsDocumentsOfTheSchema) { CheckDocuments(kRestoreCases, "restore"); }
TEST_F(VizoJson, TheFileCommandsPrintDocumentsOfTheSchema) { CheckDocuments(kFileCases, "files"); }

TEST_F(VizoIo, TheDocumentsNameWhatWasRefusedAndWhatTheWriteFound)
{
    Write("odd.qsp", WithLine(DefaultFileText(), BandLine(3, 1, 1), "200"));
    Json doc = Json::parse(Vizo({"write", File("odd.qsp"), "--json"}, true).out);
    ASSERT_EQ(doc["notCarried"].size(), 1u) << doc;
    EXPECT_EQ(doc["notCarried"][0], Json::parse(R"({"column": {"index": 3, "name": "3 - Jazz"}, "band": 2,
        "field": "q", "label": "EQ band 2 Q", "a": 20.0, "b": -5.6, "aText": "Q 20.0", "bText": "Q -5.6"})"));
    EXPECT_FALSE(doc.contains("unit"));
    EXPECT_TRUE(Commands().empty());

    // The unit keeps a written byte to itself: the read-back differs.
    unit->ClearWireLog();
    Write("new.qsp", WithLine(DefaultFileText(), qsp::ColumnLine(2, "volume"), "44"));
    unit->SetUnkeptAddress(sim::Address(2, sim::rec::kVolume));
    const VizoResult r = Vizo({"write", File("new.qsp"), "--json"}, true);
    EXPECT_EQ(r.code, 1);
    doc = Json::parse(r.out);
    EXPECT_EQ(doc["verified"], false);
    EXPECT_EQ(doc["saveCommandSent"], false);
    EXPECT_EQ(doc["saved"], false);
    ASSERT_EQ(doc["differences"].size(), 1u) << doc;
    EXPECT_EQ(doc["differences"][0]["field"], "volume");
    EXPECT_EQ(doc["differences"][0]["a"], 44);
    EXPECT_EQ(doc["unkeptBytes"], Json::array());
    EXPECT_EQ(doc["backup"], Backups().back().string());

    // A byte outside the settings: by its offset and address.
    unit->ClearFaults();
    const std::uint8_t own = unit->Memory()[384];
    unit->SetUnkeptAddress(384, own == 0x11 ? 0x12 : 0x11);
    doc = Json::parse(Vizo({"write", File("new.qsp"), "--json"}, true).out);
    EXPECT_EQ(doc["exit"], 1);
    EXPECT_EQ(doc["differences"], Json::array());
    EXPECT_EQ(doc["unkeptBytes"],
              Json::parse("[{\"offset\": 391, \"address\": 384, \"written\": " + std::to_string(own) +
                          ", \"readBack\": " + std::to_string(own == 0x11 ? 0x12 : 0x11) + "}]"));
    EXPECT_EQ(unit->CommandCount("#XS$"), 0u);

    // Verified and saved.
    unit->ClearFaults();
    doc = Json::parse(Vizo({"write", File("new.qsp"), "--json"}, true).out);
    EXPECT_EQ(doc["exit"], 0);
    EXPECT_EQ(doc["verified"], true);
    EXPECT_EQ(doc["saveCommandSent"], true);
    EXPECT_EQ(doc["saved"], true);
}

TEST_F(VizoIo, BytesThatAreNotUtf8LeaveTheDocumentWhole)
{
    const std::string odd = File("caf\xe9.qsp");
    std::ofstream(odd, std::ios::binary) << DefaultFileText();
    const VizoResult r = Vizo({"show", odd, "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const Json doc = Json::parse(r.out);
    EXPECT_EQ(doc["file"], File("caf\xef\xbf\xbd.qsp"));
}

// ---- "-": stdin for every input, stdout for every -o -----------------------

TEST_F(VizoIo, DashReadsStdinForEveryInput)
{
    // (Fits of two bands: the fit is the slow part, and not what is tested.)
    // The same command with the file named and with the file on stdin: the
    // same output, the file named "stdin".
    struct Case {
        std::vector<std::string> named, piped;
        std::string input;   // the file piped in
        std::string result;  // the file both write, compared; empty: stdout
    };
    const Case cases[] = {
        {{"show", File("b.qsp")}, {"show", "-"}, "b.qsp", ""},
        {{"diff", File("unit.qsp"), File("b.qsp")}, {"diff", "-", File("b.qsp")}, "unit.qsp", ""},
        {{"diff", File("unit.qsp"), File("b.qsp")}, {"diff", File("unit.qsp"), "-"}, "b.qsp", ""},
        {{"eq", "export", File("b.qsp"), "--column", "2"}, {"eq", "export", "-", "--column", "2"}, "b.qsp", ""},
        {{"response", "export", File("room.qsp")}, {"response", "export", "-"}, "room.qsp", ""},
        {{"eq", "fit", File("room.qsp"), "--column", "1", "--bands", "2", "-o", File("out.qsp")},
         {"eq", "fit", "-", "--column", "1", "--bands", "2", "-o", File("out.qsp")},
         "room.qsp",
         "out.qsp"},
        {{"eq", "fit", File("room.qsp"), "--column", "1", "--bands", "2", "--target", File("target.frd"), "-o",
          File("out.qsp")},
         {"eq", "fit", File("room.qsp"), "--column", "1", "--bands", "2", "--target", "-", "-o", File("out.qsp")},
         "target.frd",
         "out.qsp"},
        {{"eq", "import", File("filters.txt"), File("b.qsp"), "--column", "4", "-o", File("out.qsp")},
         {"eq", "import", "-", File("b.qsp"), "--column", "4", "-o", File("out.qsp")},
         "filters.txt",
         "out.qsp"},
        // A preset file from stdin has no place to be changed in: stdout.
        {{"eq", "import", File("filters.txt"), File("b.qsp"), "--column", "4", "-o", "-"},
         {"eq", "import", File("filters.txt"), "-", "--column", "4"},
         "b.qsp",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.piped));
        const VizoResult named = Vizo(c.named);
        ASSERT_EQ(named.code, c.named[0] == "diff" ? 1 : 0) << named.err;
        const std::string namedResult = c.result.empty() ? named.out : Read(c.result);
        std::remove(File(c.result).c_str());
        const VizoResult piped = Vizo(c.piped, false, Read(c.input));
        ASSERT_EQ(piped.code, named.code) << piped.err;
        const std::string pipedResult = c.result.empty() ? piped.out : Read(c.result);
        EXPECT_FALSE(pipedResult.empty());
        // The response export names its source file in a comment.
        EXPECT_EQ(pipedResult, Replaced(Replaced(namedResult, File(c.input), "stdin"), " from " + c.input, ""));
        EXPECT_EQ(Replaced(piped.err, "stdin", File(c.input)), named.err);
    }
}

// What a shell hands over as a file that is not one: a FIFO, the pipe of
// <(...) as /dev/fd/N, a device. Each is read once to its end, as the same
// text in a file is, and an endless one only up to the input's bound.
TEST_F(VizoIo, StreamsAreReadToTheirEndWithABound)
{
    const std::string text = Read("b.qsp");
    const VizoResult asFile = Vizo({"show", File("b.qsp")});
    ASSERT_EQ(asFile.code, 0) << asFile.err;
    // A FIFO whose writer comes after the reader, and writes in pieces.
    const std::string fifo = File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        std::ofstream out(fifo, std::ios::binary);
        out << text.substr(0, 100) << std::flush;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        out << text.substr(100);
    });
    VizoResult r = Vizo({"show", fifo});
    writer.join();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, asFile.out);
    // A pipe under /dev/fd, as <(cat b.qsp) gives it.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::thread feeder([&] {
        for (std::size_t at = 0; at < text.size(); at += 4096) {
            const std::size_t n = std::min<std::size_t>(4096, text.size() - at);
            if (write(fds[1], text.data() + at, n) != static_cast<ssize_t>(n)) break;
        }
        close(fds[1]);
    });
    r = Vizo({"diff", File("b.qsp"), "/dev/fd/" + std::to_string(fds[0])});
    feeder.join();
    close(fds[0]);
    EXPECT_EQ(r.code, 0) << r.err;
    // An endless stream stops at the bound; an empty one is an empty file.
    r = Vizo({"show", "/dev/zero"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "vizo: /dev/zero: too large for a preset file\n");
    r = Vizo({"eq", "import", "/dev/zero", File("b.qsp"), "--column", "1", "-o", File("out.qsp")});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "vizo: /dev/zero: too large for a filter file\n");
    r = Vizo({"show", "/dev/null"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "vizo: /dev/null: the file ends after line 0; a preset file has 704 lines\n");
    // A folder is no input.
    r = Vizo({"show", dir});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "vizo: " + dir + ": can't open file (Is a directory)\n");
}

TEST_F(VizoIo, DashReadsStdinForTheUnit)
{
    // diff --device compares the unit with the file from stdin, restore
    // writes it (write reads it the same way; its refusal names stdin).
    const std::string file = WithLine(DefaultFileText(), qsp::ColumnLine(2, "volume"), "45");
    VizoResult r = Vizo({"diff", "--device", "-"}, true, file);
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("+++ stdin\n"), std::string::npos) << r.out;
    r = Vizo({"restore", "-"}, true, file);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Wrote stdin to QS-KC+ A12345678 on " + unit->LinkPath() + ": every byte of the block", 0),
              0u)
        << r.out;
    EXPECT_EQ(unit->Memory(sim::MemoryCopy::Saved)[sim::Address(2, sim::rec::kVolume)], 45);
    r = Vizo({"diff", "--device", "-"}, true, file);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
}

TEST_F(VizoIo, DashWritesStdoutForEveryOutput)
{
    // The same command with -o FILE and with -o -: stdout holds exactly the
    // file, and what the command says goes to stderr.
    struct Case {
        std::vector<std::string> args;  // -o is added
        bool withPort;
        std::string said;  // on stderr with -o -
    };
    const Case cases[] = {
        {{"read"}, true, "Saved the settings of QS-KC+ A12345678 to stdout.\n"},
        {{"eq", "export", File("room.qsp"), "--column", "1"}, false, ""},
        {{"response", "export", File("room.qsp")}, false, ""},
        {{"eq", "fit", File("room.qsp"), "--column", "1", "--bands", "2"}, false, "Saved to stdout.\n"},
        {{"eq", "import", File("filters.txt"), File("unit.qsp"), "--column", "2"},
         false,
         "Imported 1 filter into 2 - Rock of " + File("unit.qsp") + ", written to stdout.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", File("out")});
        const VizoResult toFile = Vizo(args, c.withPort);
        ASSERT_EQ(toFile.code, 0) << toFile.err;
        args.back() = "-";
        const VizoResult toStdout = Vizo(args, c.withPort);
        ASSERT_EQ(toStdout.code, 0) << toStdout.err;
        EXPECT_EQ(toStdout.out, Read("out"));
        EXPECT_FALSE(toStdout.out.empty());
        EXPECT_EQ(toStdout.err.substr(toStdout.err.size() - std::min(toStdout.err.size(), c.said.size())), c.said)
            << toStdout.err;
    }

    // A live run: the preset file on stdout, its lines on stderr.
    const VizoResult r = Vizo({"measure", "--mode", "auto", "--cycles", "1", "-o", "-"}, true);
    ASSERT_EQ(r.code, 0) << r.err;
    DeviceSettings settings{};
    PresetResponse response{};
    ParsePresetText(r.out, settings, response);
    EXPECT_EQ(r.out, FormatPresetFile(settings, response));
    EXPECT_NE(response[10], -100.0f);
    EXPECT_NE(r.err.find("cycle 1 of 1, half-cycle 1: Max Signal ="), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Saved the settings and the measured response to stdout.\n"), std::string::npos) << r.err;
}

TEST_F(VizoIo, ARefusedInputFromStdinIsNamedStdin)
{
    struct Case {
        std::vector<std::string> args;
        bool withPort;
        std::string input;
        std::string said;  // the first line on stderr
    };
    const Case cases[] = {
        {{"show", "-"}, false, "garbage\n", "vizo: stdin: line 1: not a whole number: \"garbage\""},
        {{"diff", "-", File("unit.qsp")},
         false,
         "",
         "vizo: stdin: the file ends after line 0; a preset file has 704 lines"},
        {{"write", "-"},
         true,
         WithLine(DefaultFileText(), BandLine(3, 1, 1), "200"),
         "vizo: stdin: 3 - Jazz, EQ band 2 Q: Q 20.0 does not fit the unit's byte; it would come back as Q -5.6"},
        {{"eq", "import", "-", File("unit.qsp"), "--column", "1"},
         false,
         "Filter 1: ON LP Fc 80 Hz\n",
         "vizo: stdin: line 1: "},
        {{"eq", "fit", File("room.qsp"), "--column", "1", "--bands", "2", "--target", "-", "-o", File("out.qsp")},
         false,
         "no numbers here\n",
         "vizo: stdin: "},
        {{"response", "export", "-"},
         false,
         DefaultFileText(),
         "vizo: stdin: no measured response in the file (every point at -100 dB)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const VizoResult r = Vizo(c.args, c.withPort, c.input);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err.rfind(c.said, 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_TRUE(Commands().empty());
    EXPECT_FALSE(std::filesystem::exists(File("out.qsp")));
}

TEST_F(VizoIo, StdoutAndStdinAreNotAskedTwice)
{
    const std::vector<std::string> cases[] = {
        {"diff", "-", "-"},
        {"eq", "import", "-", "-", "--column", "1"},
        {"eq", "fit", "-", "--column", "1", "--bands", "2", "--target", "-", "-o", File("out.qsp")},
        {"read", "-o", "-", "--json"},
        {"eq", "import", File("filters.txt"), "-", "--column", "1", "--json"},
    };
    for (const auto& args : cases) {
        const VizoResult r = Vizo(args, args[0] == "read", DefaultFileText());
        EXPECT_EQ(r.code, 2) << args[0];
        EXPECT_NE(r.err.find(args.back() == "--json" ? "stdout" : "only one input can come from stdin (\"-\")"),
                  std::string::npos)
            << r.err;
    }
    EXPECT_TRUE(Commands().empty());
}

TEST_F(VizoIo, EqImportWritesToOutAndLeavesTheFileAsItWas)
{
    const std::string before = Read("unit.qsp");
    VizoResult r =
        Vizo({"eq", "import", File("filters.txt"), File("unit.qsp"), "--column", "2", "-o", File("out.qsp")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Read("unit.qsp"), before);
    DeviceSettings out{};
    PresetResponse response{};
    ParsePresetText(Read("out.qsp"), out, response);
    EXPECT_EQ(out.eq[2].Band(0), (EqBand{47, 24, -43}));
    // In place stays the default.
    r = Vizo({"eq", "import", File("filters.txt"), File("unit.qsp"), "--column", "2"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Read("unit.qsp"), Read("out.qsp"));
}

// ---- -q ----------------------------------------------------------------------

TEST_F(VizoIo, QuietLeavesOnlyErrorsAndTheDataAskedFor)
{
    // A file that brings warnings and notes without -q.
    Write("wide.qsp", WithLine(DefaultFileText(), BandLine(2, 7, 0), "125"));
    struct Case {
        std::vector<std::string> args;
        bool withPort;
        int code;
        bool data;  // stdout carries the data asked for; otherwise nothing
    };
    const Case cases[] = {
        {{"scan"}, true, 0, true},
        {{"read"}, true, 0, true},
        {{"read", "-o", File("read.qsp")}, true, 0, false},
        {{"volume", "5"}, true, 0, false},
        {{"preset", "1"}, true, 0, false},
        {{"mute"}, true, 0, false},
        {{"measure", "--mode", "auto", "--cycles", "1"}, true, 0, false},
        {{"write", File("wide.qsp"), "--no-save"}, true, 0, false},
        {{"backups"}, false, 0, true},
        {{"show", File("unit.qsp")}, false, 0, true},
        {{"diff", File("unit.qsp"), File("b.qsp")}, false, 1, false},
        {{"eq", "export", File("room.qsp"), "--column", "1"}, false, 0, true},
        {{"eq", "import", File("filters.txt"), File("b.qsp"), "--column", "1"}, false, 0, false},
        {{"eq", "fit", File("room.qsp"), "--column", "1", "--bands", "2", "-o", File("fit.qsp")}, false, 0, false},
        {{"response", "export", File("room.qsp")}, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        std::vector<std::string> args = c.args;
        args.push_back("-q");
        const VizoResult quiet = Vizo(args, c.withPort);
        EXPECT_EQ(quiet.code, c.code) << quiet.err;
        EXPECT_EQ(quiet.err, "");
        if (!c.data) {
            EXPECT_EQ(quiet.out, "");
        } else {
            EXPECT_NE(quiet.out, "");
        }
    }
    // The data is what it is without -q; scan keeps only the unit's line.
    EXPECT_EQ(Vizo({"show", File("unit.qsp"), "-q"}).out, Vizo({"show", File("unit.qsp")}).out);
    EXPECT_EQ(Vizo({"scan", "-q"}, true).out, "port 0  " + unit->LinkPath() + "  QS-KC+  serial A12345678\n");
    // The notes that -q left out were there (and the write's warning:
    // VizoFiles.AValueTheUnitHoldsOutsideTheWindowsRangesIsOnlyWarnedAbout).
    EXPECT_NE(Vizo({"eq", "import", File("filters.txt"), File("b.qsp"), "--column", "1"}).err.find("rounded"),
              std::string::npos);

    // Errors still show, and on a terminal -q shows no progress.
    const VizoResult missing = Vizo({"show", File("missing.qsp"), "-q"});
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(missing.err.rfind("vizo: " + File("missing.qsp") + ": can't open file", 0), 0u) << missing.err;
    terminal = true;
    const VizoResult quietRead = Vizo({"read", "-q"}, true);
    EXPECT_EQ(quietRead.err, "");
    EXPECT_NE(Vizo({"read"}, true).err, "");
}

// ---- diff as diff(1) -----------------------------------------------------------

TEST_F(VizoIo, DiffExitsAsDiff)
{
    Write("bad.qsp", "not a preset file\n");
    // The unit holds unit.qsp's values after the write.
    ASSERT_EQ(Vizo({"write", File("unit.qsp"), "--no-save"}, true).code, 0);
    struct Case {
        std::vector<std::string> args;
        bool withPort;
        int code;
    };
    const Case cases[] = {
        {{"diff", File("unit.qsp"), File("unit.qsp")}, false, 0},
        {{"diff", File("unit.qsp"), File("b.qsp")}, false, 1},
        {{"diff", "--device", File("unit.qsp")}, true, 0},
        {{"diff", "--device", File("b.qsp")}, true, 1},
        // Any trouble is 2: usage, a bad or missing file, a unit that is
        // not there.
        {{"diff", File("unit.qsp")}, false, 2},
        {{"diff", File("unit.qsp"), File("b.qsp"), "--colour"}, false, 2},
        {{"diff", File("unit.qsp"), File("bad.qsp")}, false, 2},
        {{"diff", File("missing.qsp"), File("unit.qsp")}, false, 2},
        {{"diff", "--device", File("unit.qsp"), "--port", File("missing")}, false, 2},
    };
    for (const Case& c : cases) {
        const VizoResult r = Vizo(c.args, c.withPort);
        EXPECT_EQ(r.code, c.code) << c.args.back() << "\n" << r.err;
        // As diff(1): inputs that do not differ print nothing at all.
        if (c.code == 0) {
            EXPECT_EQ(r.out + r.err, "") << c.args.back();
        }
        if (c.code == 1) {
            EXPECT_EQ(r.out.rfind("--- ", 0), 0u) << r.out;
        }
    }
    unit->SetSilent(true);
    const VizoResult silent = Vizo({"diff", "--device", File("unit.qsp")}, true);
    EXPECT_EQ(silent.code, 2);
    EXPECT_EQ(silent.err, "vizo: no unit answered on " + unit->LinkPath() + "\n");
}

// ---- -v ------------------------------------------------------------------------

TEST_F(VizoIo, VerboseSummarisesWhatTheUnitSaw)
{
    VizoResult r = Vizo({"read", "-v"}, true);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "vizo: wire: on " + unit->LinkPath() +
                         ":\n"
                         "vizo: wire:   #SN$ -> 28 bytes\n"
                         "vizo: wire:   #DP$ -> 456 bytes\n"
                         "vizo: wire: 2 exchanges, 8 bytes sent, 484 bytes received\n");

    // A write: the commands the summary names are those the unit received.
    unit->ClearWireLog();
    r = Vizo({"write", File("b.qsp"), "--no-save", "-v"}, true);
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> sent;
    for (const std::string& line : Lines(r.err)) {
        const std::string prefix = "vizo: wire:   ";
        if (line.rfind(prefix, 0) != 0) continue;
        std::string command = line.substr(prefix.size(), line.find(' ', prefix.size()) - prefix.size());
        if (command.rfind("#<", 0) == 0) command = "#<";
        // A run of the same exchange is one line with its count.
        const std::size_t times = line.find(" times)");
        const int count = times == std::string::npos ? 1 : std::stoi(line.substr(line.rfind('(') + 1));
        sent.insert(sent.end(), static_cast<std::size_t>(count), command);
    }
    EXPECT_EQ(sent, Commands());
    EXPECT_NE(r.err.find("vizo: wire:   #<... (228 bytes) -> nothing (2 times)\n"), std::string::npos) << r.err;

    // -q with -v: only errors, and the summary asked for. The data of read
    // stays on stdout; a write says nothing else.
    r = Vizo({"read", "-q", "-v"}, true);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Volume"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "vizo: wire: on " + unit->LinkPath() +
                         ":\n"
                         "vizo: wire:   #SN$ -> 28 bytes\n"
                         "vizo: wire:   #DP$ -> 456 bytes\n"
                         "vizo: wire: 2 exchanges, 8 bytes sent, 484 bytes received\n");
    r = Vizo({"write", File("b.qsp"), "--no-save", "-q", "-v"}, true);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("vizo: wire: ", 0), 0u) << line;
    EXPECT_NE(lines.back().find(" exchanges, "), std::string::npos) << r.err;
}

}  // namespace
