// vizo's file commands: preset files written, shown, compared and written
// to the unit with the read-back check; filter text and response export;
// hostile files refused with exit 2.

#include "vizo_fixture.h"

#include <sys/stat.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "model/settings_diff.h"
#include "model/preset_file.h"
#include "plot/eq_fit.h"
#include "plot/plot_mapping.h"
#include "sim/memory_image.h"
#include "support/synthetic_room.h"

namespace {

using namespace std::chrono_literals;

// The file commands run against the same simulated unit and helpers as the command tests, under a
// suite name of their own.
class VizoFiles : public VizoOnUnit {};

// "read -o" must write exactly the bytes that FormatPresetFile gives for the parsed settings
// together with a flat response of -100 everywhere, since a read carries no measurement. The 704
// newlines are the file's line count. show of that file must then print the same table and the
// same JSON settings as read.
TEST_F(VizoFiles, ReadSavesWhatTheWindowWouldAndShowPrintsItAsRead)
{
    const VizoResult saved = Vizo({"read", "-o", File("unit.qsp")}, true);
    ASSERT_EQ(saved.code, 0) << saved.err;
    const std::string text = Read("unit.qsp");
    // The same bytes as the window's writer gives for what the unit holds.
    DeviceSettings back{};
    PresetResponse response{};
    ParsePresetText(text, back, response);
    PresetResponse flat;
    flat.fill(-100.0f);
    EXPECT_EQ(text, FormatPresetFile(back, flat));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 704);
    EXPECT_EQ(back.volume[3], unit->Memory()[sim::Address(3, sim::rec::kVolume)]);

    // read prints the unit's identity, a blank line and then the table. Everything after the first
    // "\n\n" must therefore equal show's output.
    const VizoResult read = Vizo({"read"}, true);
    const VizoResult shown = Vizo({"show", File("unit.qsp")});
    ASSERT_EQ(shown.code, 0) << shown.err;
    // The same table, without the identity a file does not carry.
    EXPECT_EQ(read.out.substr(read.out.find("\n\n") + 2), shown.out);
    // The same settings object, the unit's identity beside it.
    const auto readJson = nlohmann::json::parse(Vizo({"read", "--json"}, true).out);
    const auto shownJson = nlohmann::json::parse(Vizo({"show", "--json", File("unit.qsp")}).out);
    EXPECT_EQ(shownJson["settings"], readJson["settings"]);
    EXPECT_EQ(readJson["unit"]["serial"], "A12345678");
    EXPECT_EQ(shownJson["file"], File("unit.qsp"));
}

// Two edits, one column field and one band level, make the file differ from the unit, so the full
// write runs. The block goes out and is read back and checked, then saved with "#XS$", and the
// unit is read again once it answers.
TEST_F(VizoFiles, WriteSavesAndChecksTheReadBack)
{
    std::string text = DefaultFileText();
    text = WithLine(text, qsp::ColumnLine(2, "volume"), "44");  // 2 - Rock volume
    text = WithLine(text, BandLine(4, 5, 2), "-35");            // 4 - Custom band 6 level
    Write("good.qsp", text);
    unit->ClearWireLog();
    VizoResult r = Vizo({"write", File("good.qsp")}, true);
    ASSERT_EQ(r.code, 0) << r.err;
    // What was checked, and never more: the unit does not answer "#XS$".
    EXPECT_NE(r.out.find("Wrote " + File("good.qsp") + " to QS-KC+ A12345678 on " + unit->LinkPath() +
                         ": every byte of the block read back as written from the unit's working memory, then "
                         "\"#XS$\" (save) was sent.\nThe unit does not confirm a save, and no read shows its saved "
                         "memory; after its restart it gave back every value as written.\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find(" saved;"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
    // The block is read back before "#XS$", and once more after the unit
    // restarted.
    EXPECT_EQ(OneIdentifyPerConnection(Commands()),
              (std::vector<std::string>{"#SN$", "#DP$", "#<", "#<", "#DP$", "#XS$", "#SN$", "#DP$"}));
    // "#XS$" 2 s after the block began (its first page's "#"), as the window keeps it.
    const auto log = unit->WireLog();
    // Pages begin "#<", so the first entry whose second byte is '<' is the block's first page. Its
    // firstByte time is compared with the time of the save.
    const auto page = std::find_if(log.begin(), log.end(), [](const sim::WireEntry& e) { return e.bytes[1] == '<'; });
    const auto save = std::find_if(log.begin(), log.end(), [](const sim::WireEntry& e) { return e.bytes == "#XS$"; });
    ASSERT_TRUE(page != log.end() && save != log.end());
    // 1950 ms leaves 50 ms of slack on the 2 s the save must wait after the block began.
    EXPECT_GE(save->firstByte - page->firstByte, 1950ms);
    // Saved: the unit's saved copy holds it, not only its working one.
    EXPECT_EQ(unit->Memory(sim::MemoryCopy::Saved)[sim::Address(2, sim::rec::kVolume)], 44);
    // Memory bytes are unsigned, so the stored level is cast to int8_t to read as the file's -35.
    EXPECT_EQ(static_cast<std::int8_t>(unit->Memory(sim::MemoryCopy::Saved)[sim::Address(4, sim::BandOffset(5).level)]),
              -35);

    // The unit as it is now differs from nothing in the file.
    r = Vizo({"diff", "--device", File("good.qsp")}, true);
    // diff --device compares the file with the unit as it is now. When they match, the exit is 0
    // and nothing is printed.
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
}

// Every write first keeps the unit's current settings as a backup, in a folder per model and
// serial under the data home. restore --latest writes the newest backup back by the same path as
// write, and it keeps a backup of its own first.
TEST_F(VizoFiles, EveryWriteKeepsABackupThatRestoreWritesBackTheSameWay)
{
    // Nothing to restore yet.
    VizoResult r = Vizo({"restore", "--latest"}, true);
    // With no backup yet, --latest fails with exit 1 and names the folder it looked in.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "vizo: no backup of QS-KC+ A12345678 in " + DataHome() + "/vizo/backups/QS-KC+-A12345678\n");
    r = Vizo({"backups"});
    EXPECT_EQ(r.out, "No backups in " + DataHome() + "/vizo/backups.\n");

    // This is the saved copy before any write, compared later with the backup and with the
    // restore.
    const auto factory = unit->Memory(sim::MemoryCopy::Saved);
    Write("new.qsp", WithLine(DefaultFileText(), qsp::ColumnLine(2, "volume"), "44"));
    r = Vizo({"write", File("new.qsp")}, true);
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::filesystem::path> backups = Backups();
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_NE(r.out.find("The unit's settings before the write are kept in " + backups[0].string() + ".\n"),
              std::string::npos)
        << r.out;
    // The backup holds the unit as it was.
    DeviceSettings kept{};
    PresetResponse response{};
    std::ifstream in(backups[0], std::ios::binary);
    ParsePresetText(std::string(std::istreambuf_iterator<char>(in), {}), kept, response);
    EXPECT_EQ(kept.volume[2], factory[sim::Address(2, sim::rec::kVolume)]);
    EXPECT_NE(kept.volume[2], 44);

    r = Vizo({"backups"});
    EXPECT_EQ(r.code, 0);
    // A listing line starts with the unit's folder name, two spaces and a time beginning "20". It
    // ends with " UTC", two spaces and the file's path.
    EXPECT_EQ(r.out.rfind("QS-KC+-A12345678  20", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(" UTC  " + backups[0].string() + "\n"), std::string::npos) << r.out;
    r = Vizo({"backups", "--json"});
    const auto listed = nlohmann::json::parse(r.out);
    EXPECT_EQ(listed["folder"], DataHome() + "/vizo/backups");
    ASSERT_EQ(listed["backups"].size(), 1u);
    EXPECT_EQ(listed["backups"][0]["unit"], "QS-KC+-A12345678");
    EXPECT_EQ(listed["backups"][0]["time"].get<std::string>().rfind("20", 0), 0u);
    EXPECT_EQ(listed["backups"][0]["file"], backups[0].string());

    // Restored the same way as a write: checked before "#XS$", and kept
    // once more first.
    unit->ClearWireLog();
    r = Vizo({"restore", "--latest"}, true);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Wrote " + backups[0].string() + " to QS-KC+ A12345678"), std::string::npos) << r.out;
    EXPECT_EQ(OneIdentifyPerConnection(Commands()),
              (std::vector<std::string>{"#SN$", "#DP$", "#<", "#<", "#DP$", "#XS$", "#SN$", "#DP$"}));
    EXPECT_TRUE(unit->Memory(sim::MemoryCopy::Saved) == factory);
    // The restore itself kept a second backup, of the unit while it held 44.
    EXPECT_EQ(Backups().size(), 2u);
    // A named backup file too.
    r = Vizo({"restore", Backups().back().string()}, true);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(unit->Memory(sim::MemoryCopy::Saved)[sim::Address(2, sim::rec::kVolume)], 44);
    // restore needs exactly one of a file or --latest; giving neither, or both, is a usage error.
    EXPECT_EQ(Vizo({"restore"}, true).code, 2);
    EXPECT_EQ(Vizo({"restore", File("new.qsp"), "--latest"}, true).code, 2);
}

// A regular file set as XDG_DATA_HOME leaves no folder for the backup to go in. The write must
// warn, naming that path and the reason, and still save the new volume.
TEST_F(VizoFiles, ABackupThatCannotBeKeptIsSaidAndTheWriteGoesOn)
{
    Write("blocker", "a file where the data folder should be");
    setenv("XDG_DATA_HOME", File("blocker").c_str(), 1);
    Write("new.qsp", WithLine(DefaultFileText(), qsp::ColumnLine(2, "volume"), "44"));
    // Said with -q too: it is what the person would undo the write with.
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet);
        std::vector<std::string> args = {"write", File("new.qsp")};
        if (quiet) args.push_back("-q");
        const VizoResult r = Vizo(args, true);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(
            r.err.rfind("vizo: warning: the unit's settings could not be kept as a backup (" + File("blocker"), 0), 0u)
            << r.err;
        EXPECT_NE(r.err.find("); writing anyway\n"), std::string::npos) << r.err;
        EXPECT_EQ(unit->Memory(sim::MemoryCopy::Saved)[sim::Address(2, sim::rec::kVolume)], 44);
    }
    // And before a Manual run, which writes the settings.
    const VizoResult run = Vizo({"measure", "--mode", "manual", "--cycles", "1", "-q"}, true);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("the unit's settings could not be kept as a backup"), std::string::npos) << run.err;
}

// What a unit gives is what it takes back: a volume byte 0xC8 reads as
// -56, which the file holds as 65480; written back, it is 0xC8 again.
TEST_F(VizoFiles, EverythingReadFromAUnitWritesBackWithoutForce)
{
    sim::MemoryImage odd = unit->Memory();
    odd[sim::Address(2, sim::rec::kVolume)] = 0xC8;
    unit->LoadMemory(odd);
    VizoResult r = Vizo({"read", "-o", File("unit.qsp")}, true);
    ASSERT_EQ(r.code, 0) << r.err;
    // The file holds 65480 on a CRLF line of its own.
    EXPECT_NE(Read("unit.qsp").find("\r\n65480\r\n"), std::string::npos);
    // Only what the window would not offer is said; nothing is refused.
    const auto outside = [](const std::string& file) {
        return "vizo: warning: " + file +
               ": 2 - Rock, Volume: 65480 lies outside 0..99, what the window offers; the unit holds it as it is\n";
    };
    unit->ClearWireLog();
    // The exit is 0 with only the warning: the value goes out as it is, it is saved once with
    // "#XS$", and the unit's saved byte is 0xC8 again.
    r = Vizo({"write", File("unit.qsp")}, true);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, outside(File("unit.qsp")));
    EXPECT_EQ(unit->CommandCount("#XS$"), 1u);
    EXPECT_EQ(unit->Memory(sim::MemoryCopy::Saved)[sim::Address(2, sim::rec::kVolume)], 0xC8);
    // A backup of it too.
    r = Vizo({"restore", "--latest"}, true);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, outside(Backups().front().string()));
    EXPECT_EQ(unit->Memory(sim::MemoryCopy::Saved)[sim::Address(2, sim::rec::kVolume)], 0xC8);
}

// Two units whose serials differ only in what cannot stand in a file name
// keep their backups apart; a backup goes back onto its own unit, and onto
// another only with --force, saying whose it is.
TEST_F(VizoFiles, ABackupIsRestoredOntoItsOwnUnitUnlessForced)
{
    Write("new.qsp", WithLine(DefaultFileText(), qsp::ColumnLine(2, "volume"), "44"));
    // This serial holds a "/", which cannot stand in a folder name; the folder keeps it as "%2F".
    // That way "a/b" and "a_b" get separate folders.
    unit->SetIdentity("QSKC", "a/b");
    ASSERT_EQ(Vizo({"write", File("new.qsp")}, true).code, 0);
    unit->SetIdentity("QSKC", "a_b");
    // The first unit's backups are not this one's.
    VizoResult r = Vizo({"restore", "--latest"}, true);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "vizo: no backup of QS-KC+ a_b in " + DataHome() + "/vizo/backups/QS-KC+-a_b\n");
    const std::string other = DataHome() + "/vizo/backups/QS-KC+-a%2Fb";
    std::vector<std::filesystem::path> files;
    // The single backup file in the first unit's folder is picked out by its .qsp extension.
    for (const auto& e : std::filesystem::directory_iterator(other))
        if (e.path().extension() == ".qsp") files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    const std::string file = files[0].string();

    unit->ClearWireLog();
    // The restore connects and identifies before checking whose backup the file is, so "#SN$" and
    // "#DP$" appear. Nothing follows them, and the exit is 2.
    r = Vizo({"restore", file}, true);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "vizo: " + file + " is a backup of QS-KC+ a/b, not of the unit on " + unit->LinkPath() +
                         " (QS-KC+ a_b); nothing was sent (--force writes it anyway)\n");
    EXPECT_EQ(Commands(), (std::vector<std::string>{"#SN$", "#DP$"}));
    r = Vizo({"restore", file, "--force"}, true);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "vizo: warning: " + file + " is a backup of QS-KC+ a/b, not of the unit on " + unit->LinkPath() +
                         " (QS-KC+ a_b); writing it anyway (--force)\n");
    // Now a_b has a backup of its own, which is the one --latest takes.
    r = Vizo({"restore", "--latest"}, true);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Wrote " + DataHome() + "/vizo/backups/QS-KC+-a_b/"), std::string::npos) << r.out;

    // There are three backups by now: the first unit's from the write, and two of "a_b", kept by
    // the forced restore and by --latest. The "%2F" folder is expected first, and each entry gives
    // the serial as the unit reported it.
    r = Vizo({"backups", "--json"});
    const auto listed = nlohmann::json::parse(r.out)["backups"];
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0]["unit"], "QS-KC+-a%2Fb");
    EXPECT_EQ(listed[0]["serial"], "a/b");
    EXPECT_EQ(listed[1]["unit"], "QS-KC+-a_b");
    EXPECT_EQ(listed[1]["serial"], "a_b");
}

// A file the unit holds already: the read on connecting is the check, and
// "#XS$" alone goes out, even though the unit's saved memory differs from
// its working memory. With --no-save nothing at all is sent after the read.
TEST_F(VizoFiles, AFileTheUnitHoldsIsSavedWithXsAlone)
{
    ASSERT_EQ(Vizo({"read", "-o", File("unit.qsp")}, true).code, 0);
    sim::MemoryImage saved = unit->Memory(sim::MemoryCopy::Saved);
    // Flipping the low bit of one saved byte makes the saved copy differ from the working one. The
    // working copy still matches the file.
    saved[sim::Address(2, sim::rec::kVolume)] ^= 1;
    unit->SetMemory(sim::MemoryCopy::Saved, saved);

    unit->ClearWireLog();
    // With --no-save, only identify and the read go out. The report is stdout from its very first
    // character (find(...) == 0).
    VizoResult r = Vizo({"write", File("unit.qsp"), "--no-save"}, true);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.find("The unit QS-KC+ A12345678 on " + unit->LinkPath() + " already held every byte of " +
                         File("unit.qsp") +
                         " in its working memory, as read on connecting, so no block was sent (not saved); "
                         "\"#XS$\" was not sent.\n"),
              0u)
        << r.out;
    EXPECT_EQ(Commands(), (std::vector<std::string>{"#SN$", "#DP$"}));

    unit->ClearWireLog();
    // Without --no-save, "#XS$" alone goes out and the unit is read again. The JSON marks the file
    // as already held, verified and saved, and the saved copy now matches the working one.
    r = Vizo({"write", File("unit.qsp"), "--json"}, true);
    ASSERT_EQ(r.code, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["alreadyHeld"], true);
    EXPECT_EQ(doc["verified"], true);
    EXPECT_EQ(doc["saveCommandSent"], true);
    EXPECT_EQ(doc["saved"], true);
    EXPECT_EQ(OneIdentifyPerConnection(Commands()), (std::vector<std::string>{"#SN$", "#DP$", "#XS$", "#SN$", "#DP$"}));
    EXPECT_TRUE(unit->Memory(sim::MemoryCopy::Saved) == unit->Memory(sim::MemoryCopy::Working));

    unit->ClearWireLog();
    // restore of a plain preset file takes the same path: the unit already holds it, so only
    // "#XS$" goes out.
    r = Vizo({"restore", File("unit.qsp")}, true);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.find("The unit QS-KC+ A12345678 on " + unit->LinkPath() + " already held every byte of " +
                         File("unit.qsp") +
                         " in its working memory, as read on connecting, so no block was sent, then \"#XS$\" "
                         "(save) was sent.\nThe unit does not confirm a save, and no read shows its saved memory; "
                         "after its restart it gave back every value as written.\n"),
              0u)
        << r.out;
    EXPECT_EQ(OneIdentifyPerConnection(Commands()), (std::vector<std::string>{"#SN$", "#DP$", "#XS$", "#SN$", "#DP$"}));
}

// Progress goes to stderr only when the fixture reports a terminal, while the result goes to
// stdout in both passes.
TEST_F(VizoFiles, ProgressOnlyWhenStderrIsATerminal)
{
    for (const bool onTerminal : {true, false}) {
        terminal = onTerminal;
        // A volume the unit does not hold yet, so that the whole write runs.
        Write("good.qsp", WithLine(DefaultFileText(), qsp::ColumnLine(2, "volume"), onTerminal ? "44" : "45"));
        const VizoResult r = Vizo({"write", File("good.qsp")}, true);
        ASSERT_EQ(r.code, 0) << r.err;
        // The result itself goes to stdout either way.
        EXPECT_NE(r.out.find("every byte of the block read back as written"), std::string::npos);
        if (!onTerminal) {
            EXPECT_EQ(r.err, "");
            continue;
        }
        // One line that rewrites itself, step by step, and is blanked at
        // the end: nothing of it stays on the terminal.
        EXPECT_EQ(r.err.find('\n'), std::string::npos) << r.err;
        const ProgressShown shown = ReadProgress(r.err);
        EXPECT_TRUE(shown.endsBlank) << r.err;
        std::vector<std::string> steps;
        for (const ProgressStep& s : shown.steps) steps.push_back(s.step);
        EXPECT_EQ(steps,
                  (std::vector<std::string>{"Looking for the unit on " + unit->LinkPath(), "Writing the settings",
                                            "Reading them back", "Saving (\"#XS$\" 2 s after the block)",
                                            "\"#XS$\" sent; waiting for the unit to answer again"}));
        // The bytes that moved in each step: both pages out, the block back.
        ASSERT_EQ(shown.steps.size(), 5u);
        // Step 1 sends the two pages, 456 bytes in all. Step 2 is the 4 bytes of "#DP$" going out
        // plus the 456-byte block coming back.
        EXPECT_EQ(shown.steps[1].bytes, 456u);
        EXPECT_EQ(shown.steps[2].bytes, 4u + 456u);
    }
}

// Each case puts into a file one value that a byte cannot carry, and the message gives the value
// as it would come back. Q 200 (20.0) as a signed byte is 200 - 256 = -56, so Q -5.6. 130 Hz
// becomes -126, and 256 wraps to 0. A level of -2 is the byte 0xFE, which reads as 3.6 dB as in
// the read test.
TEST_F(VizoFiles, AValueTheUnitCannotCarryIsRefusedBeforeAnythingIsSent)
{
    struct Case {
        const char* name;
        int line;
        std::string value;
        std::string said;  // what the refusal names
    };
    const Case cases[] = {
        {"Q 20.0", BandLine(3, 1, 1), "200",
         "3 - Jazz, EQ band 2 Q: Q 20.0 does not fit the unit's byte; it would "
         "come back as Q -5.6"},
        {"a band above 127 Hz", BandLine(2, 0, 0), "130",
         "2 - Rock, EQ band 1 frequency: 130 Hz does not fit the unit's byte; it would come back as -126 Hz"},
        {"-0.2 dB", BandLine(1, 7, 2), "-2",
         "1 - Theater, EQ band 8 level: -0.2 dB does not fit the unit's byte; it would come back as 3.6 dB"},
        {"a volume of 256", qsp::ColumnLine(4, "volume"), "256",
         "4 - Custom, Volume: 256 does not fit the unit's byte; it would come back as 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("odd.qsp", WithLine(DefaultFileText(), c.line, c.value));
        unit->ClearWireLog();
        const auto saved = unit->Memory(sim::MemoryCopy::Saved);
        const VizoResult r = Vizo({"write", File("odd.qsp")}, true);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, "vizo: " + File("odd.qsp") + ": " + c.said + "\nvizo: " + File("odd.qsp") +
                             ": nothing was sent: the unit cannot hold 1 value as written (--force sends it "
                             "anyway)\n");
        EXPECT_EQ(r.out, "");
        // Not a byte: the port was not even opened.
        EXPECT_TRUE(unit->WireLog().empty());
        EXPECT_TRUE(unit->Memory(sim::MemoryCopy::Saved) == saved);
        EXPECT_TRUE(Backups().empty());
    }
}

// With --force the values go out, each with its warning. The read-back shows them changed, so the
// exit is 1 and stdout lists each value as written and as it came back.
TEST_F(VizoFiles, ForceSendsWhatTheUnitCannotCarryWithTheWarningsAndReportsItAfterTheWrite)
{
    std::string text = DefaultFileText();
    text = WithLine(text, BandLine(3, 1, 1), "150");  // 3 - Jazz band 2 Q 15.0
    text = WithLine(text, BandLine(1, 7, 2), "-2");   // 1 - Theater band 8 level -0.2 dB
    Write("odd.qsp", text);
    unit->ClearWireLog();
    const VizoResult r = Vizo({"write", File("odd.qsp"), "--no-save", "--force"}, true);
    EXPECT_EQ(r.code, 1);
    const std::string warn = "vizo: warning: " + File("odd.qsp") + ": ";
    EXPECT_NE(r.err.find(
                  warn +
                  "1 - Theater, EQ band 8 level: -0.2 dB does not fit the unit's byte; it would come back as 3.6 dB\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(warn +
                         "3 - Jazz, EQ band 2 Q: Q 15.0 does not fit the unit's byte; it would come back as Q -10.6\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("vizo: 2 values did not come back as written"), std::string::npos);
    EXPECT_NE(
        r.out.find("  1 - Theater, EQ band 8 level: -0.2 dB -> 3.6 dB\n  3 - Jazz, EQ band 2 Q: Q 15.0 -> Q -10.6\n"),
        std::string::npos)
        << r.out;
    // --no-save: the block and its read-back; no "#XS$".
    EXPECT_EQ(Commands(), (std::vector<std::string>{"#SN$", "#DP$", "#<", "#<", "#DP$"}));

    // Saved, the unit holds what it gave back: the read-back before "#XS$"
    // matched what a forced value comes back as, and nothing else differs.
    // (From the unit's own settings again: it holds the file's block now.)
    unit->LoadMemory(sim::FactoryImage());
    unit->ClearWireLog();
    const VizoResult saved = Vizo({"write", File("odd.qsp"), "--force"}, true);
    EXPECT_EQ(saved.code, 1);
    EXPECT_EQ(OneIdentifyPerConnection(Commands()),
              (std::vector<std::string>{"#SN$", "#DP$", "#<", "#<", "#DP$", "#XS$", "#SN$", "#DP$"}));
    // Q 150 as a signed byte is 150 - 256 = -106, which is the Q -10.6 reported.
    EXPECT_EQ(static_cast<std::int8_t>(unit->Memory(sim::MemoryCopy::Saved)[sim::Address(3, sim::BandOffset(1).q)]),
              -106);

    // Once the unit holds the forced block, its read on connecting is the
    // check: "#XS$" alone, and the forced values are still reported.
    unit->ClearWireLog();
    const VizoResult again = Vizo({"write", File("odd.qsp"), "--force"}, true);
    // The exit stays 1 because the forced values are still counted as not coming back as written.
    EXPECT_EQ(again.code, 1);
    EXPECT_NE(again.err.find("vizo: 2 values did not come back as written"), std::string::npos) << again.err;
    EXPECT_EQ(OneIdentifyPerConnection(Commands()), (std::vector<std::string>{"#SN$", "#DP$", "#XS$", "#SN$", "#DP$"}));
}

// 125 Hz fits a byte but lies above the window's 120, and 50 degrees is not a step of 15. Both
// draw only warnings, ordered column 1 then column 2, with exit 0, and the saved byte is 125.
TEST_F(VizoFiles, AValueTheUnitHoldsOutsideTheWindowsRangesIsOnlyWarnedAbout)
{
    std::string text = DefaultFileText();
    text = WithLine(text, BandLine(2, 7, 0), "125");           // a band at 125 Hz: the spins stop at 120
    text = WithLine(text, qsp::ColumnLine(1, "phase"), "50");  // a phase of 50 degrees: not a step of 15
    Write("wide.qsp", text);
    const VizoResult r = Vizo({"write", File("wide.qsp")}, true);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "vizo: warning: " + File("wide.qsp") +
                         ": 1 - Theater, Phase: 50 degrees lies outside 0..180 degrees in steps of 15, what the "
                         "window offers; the unit holds it as it is\n"
                         "vizo: warning: " +
                         File("wide.qsp") +
                         ": 2 - Rock, EQ band 8 frequency: 125 Hz lies outside 20..120 Hz, what the window offers; "
                         "the unit holds it as it is\n");
    EXPECT_EQ(unit->Memory(sim::MemoryCopy::Saved)[sim::Address(2, sim::BandOffset(7).frequency)], 125);
    // A file read from the unit can always be written back to it, with the
    // same words.
    ASSERT_EQ(Vizo({"read", "-o", File("unit.qsp")}, true).code, 0);
    const VizoResult back = Vizo({"write", File("unit.qsp")}, true);
    EXPECT_EQ(back.code, 0) << back.err;
    // The file read back from the unit gives the same warning when it is written again.
    EXPECT_NE(back.err.find("2 - Rock, EQ band 8 frequency: 125 Hz lies outside 20..120 Hz"), std::string::npos)
        << back.err;
}

// b changes three fields and one response value of a. The text lists the columns in order, then
// the head fields, then a count of response values that differ (1 of 495). The JSON keeps the
// response count apart from "differences", which therefore has three entries.
TEST_F(VizoFiles, DiffNamesColumnBandFieldAndUnits)
{
    std::string a = DefaultFileText();
    // The expected line "EQ band 3 Q" shows that BandLine(2, 2, 1) is the Q of band 3 in column 2;
    // 15 there shows as Q 1.5.
    std::string b =
        WithLine(WithLine(WithLine(a, qsp::ColumnLine(5, "lowPassFrequency"), "200"), BandLine(2, 2, 1), "15"),
                 qsp::HeadLine("autoOn"), "2");
    b = WithLine(b, qsp::ResponseLine(100), "-12.500000");
    Write("a.qsp", a);
    Write("b.qsp", b);
    VizoResult r = Vizo({"diff", File("a.qsp"), File("b.qsp")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "--- " + File("a.qsp") + "\n+++ " + File("b.qsp") +
                         "\n2 - Rock, EQ band 3 Q: Q 1.0 -> Q 1.5\n"
                         "5 - Games, Low Pass Crossover Frequency: 80 Hz -> -- (off)\n"
                         "Auto On: Active -> 12V Trigger\n"
                         "measured response: 1 of 495 values differ\n");
    r = Vizo({"diff", "--json", File("a.qsp"), File("b.qsp")});
    EXPECT_EQ(r.code, 1);
    // Values in the window's units, keyed as in the settings object.
    const auto diff = nlohmann::json::parse(r.out);
    ASSERT_EQ(diff["differences"].size(), 3u) << r.out;
    EXPECT_EQ(diff["differences"][0], nlohmann::json::parse(R"({"column": {"index": 2, "name": "2 - Rock"}, "band": 3,
        "field": "q", "label": "EQ band 3 Q", "a": 1.0, "b": 1.5, "aText": "Q 1.0", "bText": "Q 1.5"})"));
    EXPECT_EQ(diff["differences"][2], nlohmann::json::parse(R"({"column": null, "band": null, "field": "autoOn",
        "label": "Auto On", "a": 1, "b": 2, "aText": "Active", "bText": "12V Trigger"})"));
    EXPECT_EQ(diff["same"], false);
    EXPECT_EQ(diff["responseDifferences"], 1);
    EXPECT_EQ(diff["a"]["file"], File("a.qsp"));
    // A file compared with itself gives exit 0 and prints nothing.
    r = Vizo({"diff", File("a.qsp"), File("a.qsp")});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    // diff needs two files, or --device and one file.
    EXPECT_EQ(Vizo({"diff", File("a.qsp")}).code, 2);
    EXPECT_EQ(Vizo({"diff", "--device", File("a.qsp"), File("b.qsp")}).code, 2);
}

// Text as Windows tools may write it: with a UTF-8 byte order mark, or as
// UTF-16 with its mark (PowerShell 5.1's ">"). The texts here are ASCII: a
// UTF-16 unit is the byte and a zero.
std::string Marked(const std::string& text, const std::string& encoding)
{
    // The UTF-8 mark bytes EF BB BF go in front of the text unchanged.
    if (encoding == "UTF-8") return "\xEF\xBB\xBF" + text;
    const bool big = encoding == "UTF-16BE";
    std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
    // For the letter "A", UTF-16LE gives 'A' and then a zero byte, and UTF-16BE gives a zero byte
    // and then 'A'.
    for (const char c : text) {
        bytes += big ? '\0' : c;
        bytes += big ? c : '\0';
    }
    return bytes;
}

// A plain preset file and a plain filter text set the references: show's output for the preset,
// and the file that the import makes. Each marked form must then diff equal to the plain file,
// show the same through stdin, and import to the same bytes.
TEST_F(VizoFiles, PresetAndFilterFilesWithAByteOrderMarkReadAsWithout)
{
    const std::string preset = WithLine(DefaultFileText(), 6, "33");
    const std::string filters = "Filter  1: ON  PK  Fc 50 Hz  Gain -3 dB  Q 2\r\nFilter  2: ON  None\r\n";
    Write("plain.qsp", preset);
    Write("filters.txt", filters);
    Write("imported.qsp", DefaultFileText());
    ASSERT_EQ(Vizo({"eq", "import", File("filters.txt"), File("imported.qsp"), "--column", "1"}).code, 0);
    const VizoResult shown = Vizo({"show", File("plain.qsp")});
    ASSERT_EQ(shown.code, 0) << shown.err;
    for (const std::string encoding : {"UTF-8", "UTF-16LE", "UTF-16BE"}) {
        SCOPED_TRACE(encoding);
        Write("marked.qsp", Marked(preset, encoding));
        VizoResult r = Vizo({"diff", File("plain.qsp"), File("marked.qsp")});
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        r = Vizo({"show", "-"}, false, Marked(preset, encoding));
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, shown.out);
        Write("marked.txt", Marked(filters, encoding));
        // blank.qsp is rewritten on each pass, so every import starts from the default text.
        Write("blank.qsp", DefaultFileText());
        r = Vizo({"eq", "import", File("marked.txt"), File("blank.qsp"), "--column", "1"});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(Read("blank.qsp"), Read("imported.qsp"));
    }
}

// Column 3 of the unit's file is exported in each format, imported into column 5 of a default file
// by its name "Games", and exported again. The two texts must match byte for byte.
TEST_F(VizoFiles, FiltersGoOutAndComeBackIntoAnotherFile)
{
    ASSERT_EQ(Vizo({"read", "-o", File("unit.qsp")}, true).code, 0);
    Write("blank.qsp", DefaultFileText());
    for (const std::string format : {"rew", "apo"}) {
        const VizoResult out =
            Vizo({"eq", "export", File("unit.qsp"), "--column", "3", "--format", format, "-o", File("f.txt")});
        ASSERT_EQ(out.code, 0) << out.err;
        const std::string filters = Read("f.txt");
        EXPECT_EQ(filters.rfind(format == "rew" ? "Filter Settings file\n" : "Preamp: ", 0), 0u) << filters;
        EXPECT_NE(filters.find(format == "rew" ? "\nEqualiser: Generic\nNo measurement\nFilter  1: ON  PK       Fc "
                                               : " dB\nFilter: ON PK Fc "),
                  std::string::npos)
            << filters;
        // A column by its name is the column of that number.
        const VizoResult in = Vizo({"eq", "import", File("f.txt"), File("blank.qsp"), "--column", "Games"});
        ASSERT_EQ(in.code, 0) << in.err;
        EXPECT_EQ(in.out, "Imported 8 filters into 5 - Games of " + File("blank.qsp") + ".\n");
        EXPECT_EQ(in.err, "");
        // Column 5 of the other file now carries column 3's bands exactly.
        EXPECT_EQ(Vizo({"eq", "export", File("blank.qsp"), "--column", "5", "--format", format}).out, filters);
    }
    const VizoResult odd = Vizo({"eq", "export", File("unit.qsp"), "--column", "3", "--format", "csv"});
    EXPECT_EQ(odd.code, 2);
    EXPECT_NE(odd.err.find("--format is rew or apo, not \"csv\""), std::string::npos) << odd.err;
    // Nothing else of the file changed.
    Write("defaults.qsp", DefaultFileText());
    const auto d = nlohmann::json::parse(Vizo({"diff", "--json", File("defaults.qsp"), File("blank.qsp")}).out);
    EXPECT_GT(d["differences"].size(), 0u);
    for (const auto& change : d["differences"]) {
        EXPECT_EQ(change["column"]["name"], "5 - Games") << change;
        EXPECT_FALSE(change["band"].is_null()) << change;
    }
}

// Import makes each filter fit the unit. Fc 49.6 rounds to 50 Hz, Q 25 is cut to the 12.7 maximum,
// and -0.2 dB becomes -0.1 dB, since -0.2 would come back changed. These notes are not warnings,
// and the exit is 0.
TEST_F(VizoFiles, ImportRoundsAndSaysSo)
{
    Write("blank.qsp", DefaultFileText());
    Write("f.txt", "Filter  1: ON  PK  Fc 49.6 Hz  Gain -0.2 dB  Q 25\r\nFilter  2: ON  None\r\n");
    const VizoResult r = Vizo({"eq", "import", File("f.txt"), File("blank.qsp"), "--column", "1"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string where = "vizo: " + File("f.txt") + ": ";
    EXPECT_NE(r.err.find(where + "line 1: Fc 49.6 Hz rounded to 50 Hz\n"), std::string::npos) << r.err;
    // Q 25 and -0.2 dB become the nearest values the unit gives back unchanged.
    EXPECT_NE(r.err.find(where + "line 1: Q 25 is outside what the unit holds (0.1..12.7); set to 12.7\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(where + "line 1: Gain -0.2 dB would not come back from the unit as it is; set to -0.1 dB\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    EXPECT_NE(Vizo({"eq", "export", File("blank.qsp"), "--column", "1"})
                  .out.find("\nFilter  1: ON  PK       Fc   50.00 Hz  Gain  -0.10 dB  Q 12.700\n"),
              std::string::npos);
    // So a write takes the file as it is.
    EXPECT_EQ(Vizo({"write", File("blank.qsp"), "--no-save"}, true).code, 0);
}

// Filters for more than one channel need --channel. The SUB channel's 5 Hz lies below the bands'
// 15..127 Hz, so it is refused unless --clamp moves it to 15.
TEST_F(VizoFiles, ImportRefusesAFilterBeyondTheBandsUnlessClampedAndTakesOneChannel)
{
    const std::string blank = DefaultFileText();
    Write("blank.qsp", blank);
    Write("f.txt", "Channel: L R\nFilter 1: ON PK Fc 1000 Hz Gain -4 dB Q 1\n"
                   "Channel: SUB\nFilter 2: ON PK Fc 5 Hz Gain -2 dB Q 1\nFilter 3: ON PK Fc 40 Hz Gain -3 dB Q 4\n");
    const std::string where = "vizo: " + File("f.txt") + ": ";
    struct Case {
        std::vector<std::string> options;
        int code;
        std::string err;
    };
    const Case cases[] = {
        {{},
         2,
         where + "the file has filters for the channels L, R, SUB; choose the one for the subwoofer with "
                 "--channel NAME\n"},
        {{"--channel", "SUB"},
         2,
         where + "line 4: Fc 5 Hz lies outside 15..127 Hz, where the unit's bands are (--clamp moves it to 15 Hz)\n"},
        {{"--channel", "SUB", "--clamp"},
         0,
         where + "line 4: Fc 5 Hz lies outside 15..127 Hz, where the unit's bands are; moved to 15 Hz\n"},
    };
    for (const Case& c : cases) {
        // Column 2 of blank.qsp is the target in every case, with the case's options appended
        // after it.
        std::vector<std::string> args{"eq", "import", File("f.txt"), File("blank.qsp"), "--column", "2"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const VizoResult r = Vizo(args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.err, c.err);
        if (c.code != 0) {
            EXPECT_EQ(Read("blank.qsp"), blank) << "a refused import changes nothing";
        }
    }
    const std::string out = Vizo({"eq", "export", File("blank.qsp"), "--column", "2", "--format", "apo"}).out;
    // The substring runs through the third newline. Each find starts one past the previous
    // newline, and the final +1 keeps the third one. The clamped filter and the 40 Hz filter are
    // then the first two filters of column 2.
    EXPECT_EQ(
        out.substr(0, out.find('\n', out.find('\n', out.find('\n') + 1) + 1) + 1),
        "Preamp: 0.0 dB\nFilter: ON PK Fc 15 Hz Gain -2.0 dB Q 1.00\nFilter: ON PK Fc 40 Hz Gain -3.0 dB Q 4.00\n");
}

// A default file carries no measurement, so export refuses it. After a one-cycle auto run saved
// with -o, the export writes an FRD text whose first data line is at 15 Hz.
TEST_F(VizoFiles, ResponseExportOfAMeasuredFile)
{
    Write("blank.qsp", DefaultFileText());
    VizoResult r = Vizo({"response", "export", File("blank.qsp")});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "vizo: " + File("blank.qsp") + ": no measured response in the file (every point at -100 dB)\n");

    r = Vizo({"measure", "--mode", "auto", "--cycles", "1", "-o", File("m.qsp")}, true);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Saved the settings and the measured response to " + File("m.qsp")), std::string::npos);
    r = Vizo({"response", "export", File("m.qsp"), "-o", File("m.frd")});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string frd = Read("m.frd");
    EXPECT_EQ(frd.rfind("* VIZO measured response from m.qsp\n", 0), 0u);
    // The text has two heading lines and 430 frequency lines.
    EXPECT_EQ(std::count(frd.begin(), frd.end(), '\n'), 2 + 430);
    EXPECT_NE(frd.find("\n15.000 "), std::string::npos);
    // The levels are those of the file (entry 20 first), on the graph's scale.
    DeviceSettings s{};
    PresetResponse response{};
    ParsePresetText(Read("m.qsp"), s, response);
    char first[64];
    // This is the expected first data line, formatted with three decimals as the export does, from
    // entry 20 of the file's response.
    std::snprintf(first, sizeof first, "\n15.000 %.3f\n", 87.0 + response[20]);
    EXPECT_NE(frd.find(first), std::string::npos) << first;
    // Entry 20 is a measured value, so the match above is not against the unmeasured -100.
    EXPECT_NE(response[20], -100.0f);

    // With a phase column of zeros: the same lines, each with " 0.000".
    r = Vizo({"response", "export", File("m.qsp"), "--phase", "zero"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string expected = frd;
    // "Level (dB)\n" is 11 characters, the length that the two-column heading replaces.
    expected.replace(expected.find("Level (dB)\n"), 11, "Level (dB)  Phase (degrees)\n");
    // Starting after the heading line, " 0.000" goes in before each line's newline. The step then
    // moves past that newline, and the loop ends once it reaches the end of the text.
    for (std::size_t at = expected.find("\n", expected.find("degrees)")) + 1; at < expected.size();
         at = expected.find('\n', at) + 1)
        expected.insert(expected.find('\n', at), " 0.000");
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(Vizo({"response", "export", File("m.qsp"), "--phase", "none"}).out, frd);
    r = Vizo({"response", "export", File("m.qsp"), "--phase", "minimum"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("--phase is none or zero, not \"minimum\""), std::string::npos) << r.err;
}

// The saved file must match what the unit holds right after the run. An output path that cannot be
// created is refused before any byte is sent, and a run that measured nothing writes no file.
TEST_F(VizoFiles, MeasureSavesWhatTheUnitHoldsAfterTheRunOrNothing)
{
    // An Auto EQ run sets the bands: the file gets them as they are after
    // "#MQ$", so the unit and the file agree right after.
    VizoResult r = Vizo({"measure", "--mode", "auto", "--cycles", "3", "-o", File("m.qsp")}, true);
    ASSERT_EQ(r.code, 0) << r.err;
    const auto wire = Commands();
    const auto mq = std::find(wire.begin(), wire.end(), "#MQ$");
    ASSERT_NE(mq, wire.end());
    // After "#MQ$", only the read that gives the file its settings follows.
    EXPECT_EQ(std::vector<std::string>(mq, wire.end()), (std::vector<std::string>{"#MQ$", "#DP$"}));
    r = Vizo({"diff", "--device", File("m.qsp")}, true);
    EXPECT_EQ(r.code, 0) << r.out;

    // An output that cannot be written is found before anything is sent.
    unit->ClearWireLog();
    r = Vizo({"measure", "--mode", "auto", "--cycles", "1", "-o", File("no/such/m.qsp")}, true);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "vizo: " + File("no/such/m.qsp") + ": can't create file to write (No such file or directory)\n");
    r = Vizo({"measure", "--mode", "auto", "--cycles", "1", "-o", dir}, true);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "vizo: " + dir + ": can't create file to write (Is a directory)\n");
    // A folder that passes every permission check and takes no file: found
    // by making one there, not by asking.
    r = Vizo({"measure", "--mode", "auto", "--cycles", "1", "-o", "/proc/room.qsp"}, true);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err.rfind("vizo: /proc/room.qsp: can't create file to write (", 0), 0u) << r.err;
    // None of the three refused runs reached the port.
    EXPECT_TRUE(unit->WireLog().empty());

    // Without a microphone the frames are noise: no file, exit 1; a file
    // that was there stays as it was, and nothing is left beside it.
    Write("mic.qsp", "what was there\n");
    unit->SetMicrophone(false);
    r = Vizo({"measure", "--mode", "auto", "-o", File("mic.qsp")}, true);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(Read("mic.qsp"), "what was there\n");
    // No entry in the folder may start with ".mic.qsp", so the failed run leaves nothing beside
    // the file.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().rfind(".mic.qsp", 0), std::string::npos) << e.path();
    std::filesystem::remove(File("mic.qsp"));
    r = Vizo({"measure", "--mode", "auto", "-o", File("mic.qsp")}, true);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "vizo: the unit on " + unit->LinkPath() +
                         " reported \"Mic?\": no microphone, so nothing was "
                         "measured; " +
                         File("mic.qsp") + " not written\n");
    EXPECT_FALSE(std::filesystem::exists(File("mic.qsp")));
    ASSERT_TRUE(unit->WaitForCommand("#MQ$", 5s));
    EXPECT_EQ(unit->Mode(), sim::RunMode::None);
}

// Each command is given a FIFO where it expects a file. It must refuse with exit 2, well within 5
// s, rather than wait for a writer.
TEST_F(VizoFiles, APresetPathIsOpenedOnceAndAPipeUnderItDoesNotHoldACommand)
{
    // A FIFO without a writer would block a second, plain open for ever.
    ASSERT_EQ(mkfifo(File("pipe.qsp").c_str(), 0600), 0);
    Write("f.txt", "Filter 1: ON PK Fc 50 Hz Gain 1 dB Q 1\n");
    ASSERT_EQ(mkfifo(File("pipe.txt").c_str(), 0600), 0);
    Write("blank.qsp", DefaultFileText());
    const std::vector<std::vector<std::string>> commands = {
        {"show", File("pipe.qsp")},
        {"diff", File("pipe.qsp"), File("blank.qsp")},
        {"write", File("pipe.qsp")},
        {"eq", "import", File("pipe.txt"), File("blank.qsp"), "--column", "1"},
        {"eq", "fit", File("blank.qsp"), "--column", "1", "--target", File("pipe.txt"), "-o", File("out.qsp")},
    };
    for (const auto& args : commands) {
        const auto start = std::chrono::steady_clock::now();
        const VizoResult r = Vizo(args);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        EXPECT_EQ(r.code, 2) << args[0];
        EXPECT_NE(r.err.find(": can't open file ("), std::string::npos) << r.err;
    }
}

TEST_F(VizoFiles, HostilePresetFilesAreExit2WithFileAndLine)
{
    // Each hostile text is tried with five commands that read a preset file. Every one must give
    // exit 2 with the same single line, naming the file and the line where there is one, and print
    // nothing on stdout.
    const std::string good = DefaultFileText();
    auto At = [](int line) { return "line " + std::to_string(line) + ": "; };
    // The lines to edit are found through the qsp helpers, so the cases follow the file's layout.
    const int word = qsp::ColumnLine(1, "volume"), blank = qsp::ColumnLine(0, "lowPassFrequency"),
              tail = qsp::ColumnLine(0, "lowPassSlope"), wide = qsp::ColumnLine(0, "subsonicFrequency"),
              wide2 = qsp::HeadLine("carriedValue2"), nanLine = qsp::ResponseLine(90), infLine = qsp::ResponseLine(494),
              huge = qsp::HeadLine("nightMode");
    struct Case {
        std::string name;
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"empty.qsp", "", "the file ends after line 0; a preset file has 704 lines"},
        {"short.qsp", "0\r\n1\r\n30\r\n1\r\n1\r\n", "the file ends after line 5; a preset file has 704 lines"},
        {"word.qsp", WithLine(good, word, "loud"), At(word) + "not a whole number: \"loud\""},
        {"blank.qsp", WithLine(good, blank, ""), At(blank) + "not a whole number: \"\""},
        {"tail.qsp", WithLine(good, tail, "18dB"), At(tail) + "not a whole number: \"18dB\""},
        {"wide.qsp", WithLine(good, wide, "70000"), At(wide) + "the value 70000 does not fit the field"},
        {"wide2.qsp", WithLine(good, wide2, "99999999999"), At(wide2) + "the value 99999999999 does not fit the field"},
        {"nan.qsp", WithLine(good, nanLine, "nan"), At(nanLine) + "not a response level in dB: \"nan\""},
        {"inf.qsp", WithLine(good, infLine, "-inf"), At(infLine) + "not a response level in dB: \"-inf\""},
        {"long.qsp", good + "5\r\n", At(qsp::kLineCount + 1) + "more than 704 lines"},
        {"zero.qsp", std::string("0\0\r\n", 4) + good, "not a text file (it holds zero bytes)"},
        {"huge.qsp", WithLine(good, huge, std::string(100000, '7')), At(huge) + "not a number"},
    };
    unit->ClearWireLog();
    for (const Case& c : cases) {
        Write(c.name, c.text);
        const std::string expected = "vizo: " + File(c.name) + ": " + c.message + "\n";
        // write names the port explicitly here, yet it must still refuse before sending; the empty
        // log after the loop checks this.
        for (std::vector<std::string> args :
             {std::vector<std::string>{"show", File(c.name)},
              std::vector<std::string>{"write", File(c.name), "--port", unit->LinkPath()},
              std::vector<std::string>{"diff", File(c.name), File(c.name)},
              std::vector<std::string>{"eq", "export", File(c.name), "--column", "1"},
              std::vector<std::string>{"response", "export", File(c.name)}}) {
            const VizoResult r = Vizo(args);
            EXPECT_EQ(r.code, 2) << args[0] << " " << c.name;
            EXPECT_EQ(r.err, expected) << args[0];
            EXPECT_EQ(r.out, "");
        }
    }
    // Nothing reached the unit.
    EXPECT_TRUE(Commands().empty());
    // A missing path and a directory are both refused as files that cannot be opened.
    for (const std::string& missing : {File("missing.qsp"), dir}) {
        const VizoResult r = Vizo({"show", missing});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err.rfind("vizo: " + missing + ": can't open file", 0), 0u) << r.err;
    }
    // A file that cannot be created.
    const VizoResult r = Vizo({"read", "-o", File("no/such/dir.qsp")}, true);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err.rfind("vizo: " + File("no/such/dir.qsp") + ": can't create file to write", 0), 0u) << r.err;
}

// Each bad filter text is refused with exit 2 and the file's name, and target.qsp must stay byte
// for byte as written. 2u << 20 is 2,097,152 bytes, more than a filter file may hold.
TEST_F(VizoFiles, HostileFilterFilesAreExit2AndLeaveThePresetFileAlone)
{
    const std::string target = WithLine(DefaultFileText(), BandLine(2, 0, 2), "-45");
    Write("target.qsp", target);
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"Filter 1: ON LS Fc 40 Hz Gain 3.0 dB Q 0.71\n",
         "line 1: filter type LS is not a peaking filter; the unit's EQ bands are peaking filters only (PK)"},
        {"x\nFilter 2: ON PK Fc fifty Hz Gain 3 dB Q 1\n", "line 2: Fc value \"fifty\" is not a number"},
        {std::string(3000, '\xff'),
         "no peaking filter found (lines such as \"Filter 1: ON PK Fc 50 Hz Gain -3.0 dB Q 1.00\")"},
        {std::string("Filter 1: ON PK\0", 16), "line 1: not text (a zero byte)"},
        {std::string(2u << 20, 'F'), "too large for a filter file"},
    };
    for (const Case& c : cases) {
        Write("f.txt", c.text);
        const VizoResult r = Vizo({"eq", "import", File("f.txt"), File("target.qsp"), "--column", "2"});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, "vizo: " + File("f.txt") + ": " + c.message + "\n");
        EXPECT_EQ(Read("target.qsp"), target);
    }
    for (const std::string& path : {File("none.txt"), dir}) {
        const VizoResult r = Vizo({"eq", "import", path, File("target.qsp"), "--column", "2"});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err.rfind("vizo: " + path + ": can't open file", 0), 0u) << r.err;
    }
    // Column values outside 0..5, that are not a number, or that are empty are all refused; so is
    // an import with no --column at all.
    for (const std::string column : {"6", "-1", "x", ""}) {
        Write("f.txt", "Filter: ON PK Fc 50 Hz Gain 1 dB Q 1\n");
        const VizoResult r = Vizo({"eq", "import", File("f.txt"), File("target.qsp"), "--column", column});
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("--column C is needed, a column 0..5 (0 = Setup)"), std::string::npos) << r.err;
    }
    EXPECT_EQ(Vizo({"eq", "import", File("f.txt"), File("target.qsp")}).code, 2);
    EXPECT_EQ(Read("target.qsp"), target);
}

// Holds the settings and the response parsed from one preset text, so that files can be compared
// field by field.
struct Loaded {
    DeviceSettings settings{};
    PresetResponse response{};
};
Loaded Parse(const std::string& text)
{
    Loaded l;
    ParsePresetText(text, l.settings, l.response);
    return l;
}

// Formats with two decimals, as vizo prints RMS figures: 1.234 becomes "1.23".
std::string Figure(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

// A room with one mode near 45 Hz is fitted in column 2, and only that column's bands may change.
// Each band must fit a byte and come back unchanged, and the deepest cut must lie within 4 Hz of
// 45. The printed figures must match ResponseDeviation worked out again.
TEST_F(VizoFiles, EqFitCutsAModeWithBandsTheUnitGivesBackAndSaysHowMuchItHelped)
{
    const PresetResponse room = Room({{45.0, 8.0, 4.0}});
    Write("room.qsp", RoomFile(room));
    const VizoResult r = Vizo({"eq", "fit", File("room.qsp"), "--column", "2", "-o", File("fit.qsp")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Loaded in = Parse(Read("room.qsp"));
    const Loaded out = Parse(Read("fit.qsp"));
    // Only the column's bands changed; the measurement and the rest stay.
    EXPECT_EQ(out.response, in.response);
    const auto changed = DiffSettings(in.settings, out.settings, false);
    EXPECT_FALSE(changed.empty());
    for (const FieldChange& d : changed) {
        EXPECT_EQ(d.place.column, 2) << DescribeDifference(d);
        EXPECT_GE(d.place.band, 0) << DescribeDifference(d);
    }
    // Every band lies within what the unit holds and comes back from it unchanged.
    const EqSet& eq = out.settings.eq[2];
    for (int b = 0; b < kBandCount; ++b) EXPECT_TRUE(BandFitsDevice(eq.Band(b))) << "band " << b + 1;
    EXPECT_TRUE(UncarriedValues(out.settings).empty());
    // The deepest cut sits on the mode, about as deep.
    int deepest = 0;
    for (int b = 1; b < kBandCount; ++b)
        if (eq.level[b] < eq.level[deepest]) deepest = b;
    EXPECT_NEAR(eq.frequency[deepest], 45, 4);
    // Levels are in tenths of a dB, as the row prints them through Tenths, so -50..-110 is a cut
    // of 5.0 to 11.0 dB.
    EXPECT_LE(eq.level[deepest], -50);
    EXPECT_GE(eq.level[deepest], -110);
    char row[96];
    std::snprintf(row, sizeof row, "  Band %d  %3d Hz  Q %4s  %5s dB\n", deepest + 1, eq.frequency[deepest],
                  Tenths(eq.q[deepest]).c_str(), Tenths(eq.level[deepest]).c_str());
    EXPECT_NE(r.out.find(row), std::string::npos) << row << r.out;
    // The printed figures are those of the bands written, worked out again.
    const double before = ResponseDeviation(in.response, in.settings.eq[2], {}, 20.0, 120.0);
    const double after = ResponseDeviation(in.response, eq, {}, 20.0, 120.0);
    EXPECT_NE(r.out.find("RMS deviation from the target over 20-120 Hz: " + Figure(before) + " dB before, " +
                         Figure(after) + " dB after.\nSaved to " + File("fit.qsp") + ".\n"),
              std::string::npos)
        << r.out;
    // The fit must remove at least 60 percent of the deviation.
    EXPECT_LT(after, 0.4 * before);
    EXPECT_EQ(r.out.rfind("Fitted 2 - Rock of " + File("room.qsp") + " to a flat target over 20-120 Hz, ", 0), 0u)
        << r.out;
}

// Each case fits column 1 of a room with a mode and a null, then checks the written bands against
// the case. No more bands than allowed may be used, and every band must fit a byte. The summed EQ
// gain at the measured points may never exceed the allowed boost plus 0.05 dB.
TEST_F(VizoFiles, EqFitKeepsToTheBandsBoostAndRangeItIsGiven)
{
    // A mode to cut and a null that a free fit would fill.
    Write("room.qsp", RoomFile(Room({{45.0, 8.0, 4.0}, {80.0, -9.0, 3.0}})));
    struct Case {
        std::vector<std::string> options;
        int bands;
        double boostDb;    // the most the whole EQ may rise anywhere
        bool onlyTheMode;  // the range holds the mode but not the null
    };
    const Case cases[] = {
        {{}, 8, 3.0, false},
        {{"--max-boost", "1.5"}, 8, 1.5, false},
        {{"--max-boost", "+0"}, 8, 0.0, false},
        {{"--cut-only"}, 8, 0.0, false},
        {{"--cut-only", "--max-boost", "6"}, 8, 0.0, false},
        {{"--bands", "2"}, 2, 3.0, false},
        {{"--bands", "1", "--range", "30-60"}, 1, 3.0, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"eq", "fit", File("room.qsp"), "--column", "1", "-o", File("fit.qsp")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const VizoResult r = Vizo(args);
        ASSERT_EQ(r.code, 0) << r.err;
        const EqSet eq = Parse(Read("fit.qsp")).settings.eq[1];
        int used = 0;
        for (int b = 0; b < kBandCount; ++b) {
            // A band counts as used when its level is not 0.
            used += eq.level[b] != 0;
            EXPECT_TRUE(BandFitsDevice(eq.Band(b)));
            // When no boost is allowed (--max-boost +0, or --cut-only, which wins over --max-boost
            // 6), every band must cut or stay flat.
            if (c.boostDb == 0.0) {
                EXPECT_LE(eq.level[b], 0) << r.out;
            }
        }
        EXPECT_GE(used, 1) << r.out;
        EXPECT_LE(used, c.bands) << r.out;
        const std::vector<float> gain = EqGainAtMeasuredPoints(eq);
        EXPECT_LE(*std::max_element(gain.begin(), gain.end()), c.boostDb + 0.05) << r.out;
        if (c.onlyTheMode) {
            // A single band for 30-60 Hz goes to the mode, not to the null.
            for (int b = 0; b < kBandCount; ++b)
                if (eq.level[b] != 0) {
                    EXPECT_NEAR(eq.frequency[b], 45, 6);
                }
            EXPECT_NE(r.out.find("over 30-60 Hz"), std::string::npos);
        }
    }
}

TEST_F(VizoFiles, EqFitToTheRoomsOwnCurveChangesNothing)
{
    // The room exported for a measurement tool and taken back as the target:
    // already on target (its level apart), so every band stays at 0 dB.
    const PresetResponse room = Room({{45.0, 8.0, 4.0}, {80.0, -9.0, 3.0}});
    Write("room.qsp", RoomFile(room));
    ASSERT_EQ(Vizo({"response", "export", File("room.qsp"), "-o", File("room.frd")}).code, 0);
    const VizoResult r =
        Vizo({"eq", "fit", File("room.qsp"), "--column", "3", "--target", File("room.frd"), "-o", File("fit.qsp")});
    ASSERT_EQ(r.code, 0) << r.err;
    const EqSet eq = Parse(Read("fit.qsp")).settings.eq[3];
    for (int b = 0; b < kBandCount; ++b) EXPECT_EQ(eq.level[b], 0) << r.out;
    // The summary names the target file and reports 0 of 8 bands used, and both figures print as
    // 0.00.
    EXPECT_NE(r.out.find("to the target in " + File("room.frd") + " over 20-120 Hz, 0 of 8 bands used"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(": 0.00 dB before, 0.00 dB after."), std::string::npos) << r.out;
}

// Each case must exit 2 with its exact message, print nothing on stdout and create no fit.qsp.
// Usage errors carry the "vizo eq fit: " prefix and the help hint, while file errors name the
// file.
TEST_F(VizoFiles, EqFitRefusesBadOptionsAndFilesWithExit2)
{
    Write("room.qsp", RoomFile(Room({{45.0, 8.0, 4.0}})));
    Write("blank.qsp", DefaultFileText());
    Write("bad.txt", "* target\n20 0\n50 flat\n");
    Write("empty.txt", "Freq Level\n");
    const std::string room = File("room.qsp");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::string usage = "vizo eq fit: ";
    const std::string more = "\nTry vizo eq fit --help.\n";
    const std::string column =
        "--column C is needed, a column 0..5 (0 = Setup) or its name (setup, theater, rock, jazz, custom, games)";
    const Case cases[] = {
        {{room, "-o", File("fit.qsp")}, usage + column + more},
        {{room, "--column", "6", "-o", File("fit.qsp")}, usage + column + more},
        {{room, "--column", "theatre", "-o", File("fit.qsp")}, usage + column + more},
        {{room, "--column", "1"}, usage + "-o OUT.qsp is needed: the file to write the fitted bands to" + more},
        {{room, "--column", "1", "-o", File("fit.qsp"), "--range", "120-20"},
         usage + "--range is LOW-HIGH in whole Hz within 15..200, the lower first (e.g. 20-120), not \"120-20\"" +
             more},
        {{room, "--column", "1", "-o", File("fit.qsp"), "--range", "10-100"},
         usage + "--range is LOW-HIGH in whole Hz within 15..200, the lower first (e.g. 20-120), not \"10-100\"" +
             more},
        {{room, "--column", "1", "-o", File("fit.qsp"), "--range", "20"},
         usage + "--range is LOW-HIGH in whole Hz within 15..200, the lower first (e.g. 20-120), not \"20\"" + more},
        {{room, "--column", "1", "-o", File("fit.qsp"), "--range", "20.5-100"},
         usage + "--range is LOW-HIGH in whole Hz within 15..200, the lower first (e.g. 20-120), not \"20.5-100\"" +
             more},
        {{room, "--column", "1", "-o", File("fit.qsp"), "--range", "150-200"},
         usage + "--range must begin at 127 Hz or lower, where the bands can lie" + more},
        {{room, "--column", "1", "-o", File("fit.qsp"), "--bands", "0"},
         usage + "--bands is a whole number 1..8, not \"0\"" + more},
        {{room, "--column", "1", "-o", File("fit.qsp"), "--bands", "9"},
         usage + "--bands is a whole number 1..8, not \"9\"" + more},
        {{room, "--column", "1", "-o", File("fit.qsp"), "--max-boost", "-1"},
         usage + "--max-boost is a number of dB from 0 to 6, not \"-1\"" + more},
        {{room, "--column", "1", "-o", File("fit.qsp"), "--max-boost", "6.5"},
         usage + "--max-boost is a number of dB from 0 to 6, not \"6.5\"" + more},
        {{room, "--column", "1", "-o", File("fit.qsp"), "--max-boost", "nan"},
         usage + "--max-boost is a number of dB from 0 to 6, not \"nan\"" + more},
        {{room, "--column", "1", "-o", File("fit.qsp"), "--max-boost", "3dB"},
         usage + "--max-boost is a number of dB from 0 to 6, not \"3dB\"" + more},
        {{room, "--column", "1", "-o", File("fit.qsp"), "--target", File("bad.txt")},
         "vizo: " + File("bad.txt") + ": line 3: expected a frequency and a level\n"},
        {{room, "--column", "1", "-o", File("fit.qsp"), "--target", File("empty.txt")},
         "vizo: " + File("empty.txt") + ": no frequency/level lines\n"},
        {{room, "--column", "1", "-o", File("fit.qsp"), "--target", dir},
         "vizo: " + dir + ": can't open file (not a regular file)\n"},
        {{File("blank.qsp"), "--column", "1", "-o", File("fit.qsp")},
         "vizo: " + File("blank.qsp") + ": no measured response in the range (20-120 Hz)\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"eq", "fit"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const VizoResult r = Vizo(args);
        EXPECT_EQ(r.code, 2) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(std::filesystem::exists(File("fit.qsp"))) << c.err;
    }
    // A hostile preset file is refused as by every other command.
    Write("short.qsp", "0\r\n1\r\n");
    const VizoResult r = Vizo({"eq", "fit", File("short.qsp"), "--column", "1", "-o", File("fit.qsp")});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "vizo: " + File("short.qsp") + ": the file ends after line 2; a preset file has 704 lines\n");
}

// The fit of a run's measurement must lower the deviation, and writing it to the unit must give no
// warning. With --no-save the block is read back but not saved.
TEST_F(VizoFiles, AFitToTheVirtualRoomGoesToTheUnitUnchanged)
{
    ASSERT_EQ(Vizo({"measure", "--mode", "auto", "--cycles", "1", "-o", File("m.qsp")}, true).code, 0);
    VizoResult r = Vizo({"eq", "fit", File("m.qsp"), "--column", "1", "-o", File("fit.qsp")});
    ASSERT_EQ(r.code, 0) << r.err;
    const Loaded in = Parse(Read("m.qsp"));
    const Loaded out = Parse(Read("fit.qsp"));
    EXPECT_LT(ResponseDeviation(in.response, out.settings.eq[1], {}, 20.0, 120.0),
              ResponseDeviation(in.response, in.settings.eq[1], {}, 20.0, 120.0));
    // Written to the unit, every fitted value reads back as written.
    unit->ClearWireLog();
    r = Vizo({"write", File("fit.qsp"), "--no-save"}, true);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("every byte of the block read back as written from the unit's working memory; \"#XS$\" "
                         "was not sent.\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "");
}

// The three seats of the synthetic room, as measured responses.
std::vector<PresetResponse> SeatResponses()
{
    std::vector<PresetResponse> seats;
    // Each seat's levels are copied into the start of a response array.
    for (const RoomSpec& seat : SyntheticSeatsTable()) {
        const std::vector<float> levels = RoomResponse(seat);
        PresetResponse r;
        std::copy(levels.begin(), levels.end(), r.begin());
        seats.push_back(r);
    }
    return seats;
}

// A seat exported as frequency/level lines comes back as the fitter reads it.
PresetResponse FromLevelText(const std::string& text)
{
    TargetCurve points;
    std::string error;
    // A parse failure is reported here, but the function still returns what it has.
    EXPECT_TRUE(ParseTargetCurve(text, points, error)) << error;
    const std::vector<float> levels = MeasuredResponseFromPoints(points);
    PresetResponse r;
    std::copy(levels.begin(), levels.end(), r.begin());
    return r;
}

// Three seats, one of them given as FRD text, are fitted in column "rock", which is column 2. The
// expected result comes from FitEqToSeats, with the middle seat read back from its text. The
// fitted file is the first seat's file, changed only in that column's bands.
TEST_F(VizoFiles, EqFitOfSeveralSeatsGivesOneEqForAllAndEverySeatsFigures)
{
    // Seats 1 and 3 as preset files, seat 2 as the frequency/level text
    // that response export writes (and measurement programs read).
    const std::vector<PresetResponse> seats = SeatResponses();
    Write("front.qsp", RoomFile(seats[0]));
    Write("middle.qsp", RoomFile(seats[1]));
    Write("back.qsp", RoomFile(seats[2]));
    ASSERT_EQ(Vizo({"response", "export", File("middle.qsp"), "-o", File("middle.frd")}).code, 0);
    const VizoResult r = Vizo({"eq", "fit", File("front.qsp"), File("middle.frd"), File("back.qsp"), "--column", "rock",
                               "-o", File("fit.qsp")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The fit of the three as the fitter makes it.
    const PresetResponse middle = FromLevelText(Read("middle.frd"));
    // Each seat gets a weight of 1.0, as when --weights is not given.
    const std::vector<EqFitSeat> fitSeats = {{seats[0], 1.0}, {middle, 1.0}, {seats[2], 1.0}};
    EqFitResult expected;
    std::string error;
    ASSERT_TRUE(FitEqToSeats(fitSeats, {}, expected, error)) << error;
    const Loaded in = Parse(Read("front.qsp"));
    const Loaded out = Parse(Read("fit.qsp"));
    EXPECT_EQ(out.settings.eq[2], expected.eq);
    // Into the first seat's file: its settings and measurement, the column's
    // bands apart.
    EXPECT_EQ(out.response, in.response);
    // Putting the input's column 2 bands back into the output must leave no setting different.
    Loaded back = out;
    back.settings.eq[2] = in.settings.eq[2];
    EXPECT_TRUE(DiffSettings(in.settings, back.settings, false).empty());
    // Every seat's figures, worked out again, and their mean.
    EXPECT_EQ(r.out.rfind("Fitted 2 - Rock of " + File("front.qsp") + " for " + File("front.qsp") + ", " +
                              File("middle.frd") + " and " + File("back.qsp") + " to a flat target over 20-120 Hz, ",
                          0),
              0u)
        << r.out;
    const std::string names[] = {File("front.qsp"), File("middle.frd"), File("back.qsp")};
    double before = 0.0, after = 0.0;
    EXPECT_NE(r.out.find("RMS deviation from the target over 20-120 Hz, before and after:\n"), std::string::npos);
    // Each seat's row pads its name to the width of the middle seat's path and gives "before" and
    // "after" with two decimals. The mean row averages the three seats evenly.
    for (int s = 0; s < 3; ++s) {
        const double b = ResponseDeviation(fitSeats[s].measured, DefaultPresetSettings().eq, {}, 20, 120);
        const double a = ResponseDeviation(fitSeats[s].measured, expected.eq, {}, 20, 120);
        before += b / 3.0;
        after += a / 3.0;
        char row[200];
        std::snprintf(row, sizeof row, "  %-*s  %6s dB  %6s dB\n", static_cast<int>(names[1].size()), names[s].c_str(),
                      Figure(b).c_str(), Figure(a).c_str());
        EXPECT_NE(r.out.find(row), std::string::npos) << row << r.out;
    }
    char mean[200];
    std::snprintf(mean, sizeof mean, "  %-*s  %6s dB  %6s dB\nSaved to %s.\n", static_cast<int>(names[1].size()),
                  "mean", Figure(before).c_str(), Figure(after).c_str(), File("fit.qsp").c_str());
    EXPECT_NE(r.out.find(mean), std::string::npos) << mean << r.out;
    EXPECT_LT(after, 0.95 * before);

    // The same in the document, seat by seat.
    const VizoResult j = Vizo({"eq", "fit", File("front.qsp"), File("middle.frd"), File("back.qsp"), "--column", "2",
                               "-o", File("fit.qsp"), "--json"});
    // This run names the same column by its number, 2. Its per-seat figures must match
    // FitEqToSeats within 0.0005.
    ASSERT_EQ(j.code, 0) << j.err;
    const auto doc = nlohmann::json::parse(j.out);
    EXPECT_EQ(doc["file"], File("front.qsp"));
    ASSERT_EQ(doc["seats"].size(), 3u);
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(doc["seats"][s]["file"], names[s]);
        EXPECT_EQ(doc["seats"][s]["weight"], 1.0);
        EXPECT_EQ(doc["seats"][s]["points"], expected.seats[s].points);
        EXPECT_NEAR(doc["seats"][s]["rmsAfter"].get<double>(), expected.seats[s].rmsAfter, 0.0005);
    }
    EXPECT_NEAR(doc["rmsBefore"].get<double>(), before, 0.0005);
    EXPECT_NEAR(doc["rmsAfter"].get<double>(), after, 0.0005);
}

// FRD texts carry no settings, so fitting them alone is refused. With --into, the bands go into
// base.qsp, whose other settings and response are kept.
TEST_F(VizoFiles, EqFitPutsTheBandsIntoAnotherFileAndWeighsTheSeats)
{
    const std::vector<PresetResponse> seats = SeatResponses();
    Write("front.qsp", RoomFile(seats[0]));
    Write("back.qsp", RoomFile(seats[2]));
    for (const char* name : {"front", "back"})
        ASSERT_EQ(
            Vizo({"response", "export", File(std::string(name) + ".qsp"), "-o", File(std::string(name) + ".frd")}).code,
            0);
    // The line edited is 6 + 34 * 3 = 108. The volume of 17 checked after the fit shows that the
    // base file's settings came through.
    std::string base = WithLine(DefaultFileText(), 6 + 34 * 3, "17");  // 3 - Jazz volume
    Write("base.qsp", base);
    // Texts alone need a preset file to go into.
    VizoResult r = Vizo({"eq", "fit", File("front.frd"), File("back.frd"), "--column", "3", "-o", File("fit.qsp")});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "vizo eq fit: " + File("front.frd") +
                         " holds frequency/level lines, not a preset file: --into FILE.qsp names the preset file to "
                         "put the bands into\nTry vizo eq fit --help.\n");
    EXPECT_FALSE(std::filesystem::exists(File("fit.qsp")));

    r = Vizo({"eq", "fit", File("front.frd"), File("back.frd"), "--weights", "3,1", "--into", File("base.qsp"),
              "--column", "3", "-o", File("fit.qsp")});
    ASSERT_EQ(r.code, 0) << r.err;
    const Loaded out = Parse(Read("fit.qsp"));
    const Loaded in = Parse(base);
    EXPECT_EQ(out.response, in.response);
    EXPECT_EQ(out.settings.volume[3], 17);
    const PresetResponse front = FromLevelText(Read("front.frd")), back = FromLevelText(Read("back.frd"));
    EqFitResult weighed, even;
    std::string error;
    // The same two seats are fitted once with weights 3 and 1 and once evenly, and the written
    // bands must equal the weighted fit.
    ASSERT_TRUE(FitEqToSeats(std::vector<EqFitSeat>{{front, 3.0}, {back, 1.0}}, {}, weighed, error));
    ASSERT_TRUE(FitEqToSeats(std::vector<EqFitSeat>{{front, 1.0}, {back, 1.0}}, {}, even, error));
    EXPECT_EQ(out.settings.eq[3], weighed.eq);
    // The seat that counts three times is served better than evenly.
    EXPECT_LT(weighed.seats[0].rmsAfter, even.seats[0].rmsAfter);
    EXPECT_EQ(r.out.rfind("Fitted 3 - Jazz of " + File("base.qsp") + " for " + File("front.frd") + " and " +
                              File("back.frd") + " to a flat target",
                          0),
              0u)
        << r.out;
    EXPECT_NE(r.out.find(" dB  (weight 3)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" dB  (weight 1)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  weighted mean  "), std::string::npos) << r.out;

    // One seat into another file is still said as a fit for that seat.
    r = Vizo({"eq", "fit", File("front.frd"), "--into", File("base.qsp"), "--column", "3", "-o", File("one.qsp")});
    // With a single seat, the "before" figure is that seat's deviation with the default bands.
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(
        r.out.find(": " + Figure(ResponseDeviation(front, DefaultPresetSettings().eq, {}, 20, 120)) + " dB before, "),
        std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.rfind("Fitted 3 - Jazz of " + File("base.qsp") + " for " + File("front.frd") + " to ", 0), 0u)
        << r.out;
}

// Each case gets "--column 1 -o fit.qsp" appended, and must exit 2 with its exact message, print
// nothing on stdout and leave no fit.qsp. There must be as many weights as seats, each above 0,
// and only one input may come from stdin. A file given to --into is parsed as a preset file, so
// FRD text fails on its first line.
TEST_F(VizoFiles, EqFitRefusesBadSeatsAndWeightsNamingThem)
{
    const std::vector<PresetResponse> seats = SeatResponses();
    Write("front.qsp", RoomFile(seats[0]));
    Write("back.qsp", RoomFile(seats[2]));
    Write("blank.qsp", DefaultFileText());
    Write("bad.frd", "* seat\n20 -10\n30 loud\n");
    const std::string front = File("front.qsp"), back = File("back.qsp");
    const std::string usage = "vizo eq fit: ";
    const std::string more = "\nTry vizo eq fit --help.\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{front, back, "--weights", "2"},
         usage +
             "--weights needs 2 numbers above 0, one a seat, separated by commas (e.g. 2,1,1 for three seats), "
             "not \"2\"" +
             more},
        {{front, back, "--weights", "1,0"},
         usage +
             "--weights needs 2 numbers above 0, one a seat, separated by commas (e.g. 2,1,1 for three seats), "
             "not \"1,0\"" +
             more},
        {{front, back, "--weights", "1,-2"},
         usage +
             "--weights needs 2 numbers above 0, one a seat, separated by commas (e.g. 2,1,1 for three seats), "
             "not \"1,-2\"" +
             more},
        {{front, "--weights", "1,"},
         usage +
             "--weights needs 1 number above 0, one a seat, separated by commas (e.g. 2,1,1 for three seats), "
             "not \"1,\"" +
             more},
        {{"-", back, "--into", "-"}, usage + "only one input can come from stdin (\"-\")" + more},
        {{front, File("blank.qsp"), back},
         "vizo: " + File("blank.qsp") + ": no measured response in the range (20-120 Hz)\n"},
        {{front, File("bad.frd")}, "vizo: " + File("bad.frd") + ": line 3: expected a frequency and a level\n"},
        {{front, File("missing.qsp")},
         "vizo: " + File("missing.qsp") + ": can't open file (No such file or directory)\n"},
        {{front, back, "--into", File("bad.frd")},
         "vizo: " + File("bad.frd") + ": line 1: not a whole number: \"* seat\"\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"eq", "fit"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        for (const char* more : {"--column", "1", "-o"}) args.push_back(more);
        args.push_back(File("fit.qsp"));
        const VizoResult r = Vizo(args);
        EXPECT_EQ(r.code, 2) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(std::filesystem::exists(File("fit.qsp"))) << c.err;
    }
}

}  // namespace
