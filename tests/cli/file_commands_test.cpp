// vizo's file commands: preset files written, shown, compared and written
// to the unit with the read-back check; filter text and response export;
// hostile files refused with exit 2.

#include "vizo_fixture.h"

#include "model/preset_file.h"
#include "sim/memory_image.h"

namespace {

using namespace std::chrono_literals;

// Line n (1-based) of a preset file replaced.
std::string WithLine(std::string text, int n, const std::string& value)
{
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) start = text.find('\n', start) + 1;
    const std::size_t end = text.find('\r', start);
    return text.replace(start, end - start, value);
}

std::string DefaultFileText()
{
    DeviceSettings s{};
    ApplyDefaults(s);
    PresetResponse r;
    r.fill(-100.0f);
    return FormatPresetFile(s, r);
}

// Line of a column's field: column block c starts at line 6 + 34 c; bands
// from its line 11, three lines each.
int BandLine(int column, int band, int which) { return 6 + 34 * column + 10 + 3 * band + which; }

class VizoFiles : public VizoOnUnit {};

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

    const VizoResult read = Vizo({"read"}, true);
    const VizoResult shown = Vizo({"show", File("unit.qsp")});
    ASSERT_EQ(shown.code, 0) << shown.err;
    // The same table, without the identity a file does not carry.
    EXPECT_EQ(read.out.substr(read.out.find("\n\n") + 2), shown.out);
    std::string readJson = Vizo({"read", "--json"}, true).out;
    const std::size_t model = readJson.find("  \"model\"");
    ASSERT_NE(model, std::string::npos);
    readJson.erase(model, readJson.find("  \"autoOn\"") - model);
    EXPECT_EQ(Vizo({"show", "--json", File("unit.qsp")}).out, readJson);
}

TEST_F(VizoFiles, WriteSavesAndChecksTheReadBack)
{
    std::string text = DefaultFileText();
    text = WithLine(text, 6 + 34 * 2, "44");            // 2 - Rock volume
    text = WithLine(text, BandLine(4, 5, 2), "-35");    // 4 - Custom band 6 level
    Write("good.qsp", text);
    unit->ClearWireLog();
    VizoResult r = Vizo({"write", File("good.qsp")}, true);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("and saved; every value read back as written."), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Commands(), (std::vector<std::string>{"#SN$", "#DP$", "#<", "#<", "#XS$", "#SN$", "#DP$"}));
    // Saved: the unit's saved copy holds it, not only its working one.
    EXPECT_EQ(unit->Memory(sim::MemoryCopy::Saved)[sim::Address(2, sim::rec::kVolume)], 44);
    EXPECT_EQ(static_cast<std::int8_t>(unit->Memory(sim::MemoryCopy::Saved)[sim::Address(4, sim::BandOffset(5).level)]), -35);

    // The unit as it is now differs from nothing in the file.
    r = Vizo({"diff", "--device", File("good.qsp")}, true);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("no differences"), std::string::npos);
}

TEST_F(VizoFiles, ProgressOnlyWhenStdoutIsATerminal)
{
    Write("good.qsp", DefaultFileText());
    const std::string looking = "Looking for the unit on " + unit->LinkPath() + " ...\n";
    for (const bool onTerminal : {true, false}) {
        terminal = onTerminal;
        const VizoResult r = Vizo({"write", File("good.qsp")}, true);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, onTerminal ? looking + "Writing the settings ...\n"
                                          "Saved (\"#XS$\"); waiting for the unit to answer again ...\n"
                                    : "");
        // The result itself goes to stdout either way.
        EXPECT_NE(r.out.find("every value read back as written."), std::string::npos);
    }
}

TEST_F(VizoFiles, AValueTheUnitCannotCarryIsWarnedAboutAndReportedAfterTheWrite)
{
    std::string text = DefaultFileText();
    text = WithLine(text, BandLine(3, 1, 1), "150");    // 3 - Jazz band 2 Q 15.0
    text = WithLine(text, BandLine(1, 7, 2), "-2");     // 1 - Theater band 8 level -0.2 dB
    Write("odd.qsp", text);
    unit->ClearWireLog();
    const VizoResult r = Vizo({"write", File("odd.qsp"), "--no-save"}, true);
    EXPECT_EQ(r.code, 1);
    const std::string warn = "vizo: warning: " + File("odd.qsp") + ": ";
    EXPECT_NE(r.err.find(warn + "1 - Theater, EQ band 8 level: -0.2 dB does not fit the unit's byte; it would come back as 3.6 dB\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(warn + "3 - Jazz, EQ band 2 Q: Q 15.0 does not fit the unit's byte; it would come back as Q -10.6\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("vizo: 2 values did not come back as written"), std::string::npos);
    EXPECT_NE(r.out.find("  1 - Theater, EQ band 8 level: -0.2 dB -> 3.6 dB\n  3 - Jazz, EQ band 2 Q: Q 15.0 -> Q -10.6\n"), std::string::npos) << r.out;
    // --no-save: the block only, then the read-back; no "#XS$".
    EXPECT_EQ(Commands(), (std::vector<std::string>{"#SN$", "#DP$", "#<", "#<", "#DP$"}));
}

TEST_F(VizoFiles, DiffNamesColumnBandFieldAndUnits)
{
    std::string a = DefaultFileText();
    std::string b = WithLine(WithLine(WithLine(a, 7 + 34 * 5, "200"), BandLine(2, 2, 1), "15"), 2, "2");
    b = WithLine(b, 210 + 100, "-12.500000");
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
    EXPECT_NE(r.out.find("{\"column\": \"2 - Rock\", \"band\": 3, \"field\": \"EQ band 3 Q\", \"a\": 10, \"b\": 15, \"aText\": \"Q 1.0\", \"bText\": \"Q 1.5\"}"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("{\"column\": null, \"band\": null, \"field\": \"Auto On\""), std::string::npos);
    EXPECT_NE(r.out.find("\"same\": false"), std::string::npos);
    r = Vizo({"diff", File("a.qsp"), File("a.qsp")});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("no differences"), std::string::npos);
    EXPECT_EQ(Vizo({"diff", File("a.qsp")}).code, 2);
    EXPECT_EQ(Vizo({"diff", "--device", File("a.qsp"), File("b.qsp")}).code, 2);
}

TEST_F(VizoFiles, FiltersGoOutAndComeBackIntoAnotherFile)
{
    ASSERT_EQ(Vizo({"read", "-o", File("unit.qsp")}, true).code, 0);
    Write("blank.qsp", DefaultFileText());
    for (const std::string format : {"rew", "apo"}) {
        const VizoResult out = Vizo({"eq", "export", File("unit.qsp"), "--column", "3", "--format", format, "-o", File("f.txt")});
        ASSERT_EQ(out.code, 0) << out.err;
        const std::string filters = Read("f.txt");
        EXPECT_EQ(filters.rfind(format == "rew" ? "Filter 1: ON PK Fc " : "Filter: ON PK Fc ", 0), 0u) << filters;
        const VizoResult in = Vizo({"eq", "import", File("f.txt"), File("blank.qsp"), "--column", "5"});
        ASSERT_EQ(in.code, 0) << in.err;
        EXPECT_EQ(in.out, "Imported 8 filters into 5 - Games of " + File("blank.qsp") + ".\n");
        EXPECT_EQ(in.err, "");
        // Column 5 of the other file now carries column 3's bands exactly.
        EXPECT_EQ(Vizo({"eq", "export", File("blank.qsp"), "--column", "5", "--format", format}).out, filters);
    }
    // Nothing else of the file changed.
    Write("defaults.qsp", DefaultFileText());
    const std::string d = Vizo({"diff", "--json", File("defaults.qsp"), File("blank.qsp")}).out;
    auto count = [&d](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = d.find(what); at != std::string::npos; at = d.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_GT(count("\"column\": "), 0u);
    EXPECT_EQ(count("\"column\": "), count("\"column\": \"5 - Games\", \"band\": "));
}

TEST_F(VizoFiles, ImportRoundsAndSaysSo)
{
    Write("blank.qsp", DefaultFileText());
    Write("f.txt", "Filter  1: ON  PK  Fc 49.6 Hz  Gain -0.2 dB  Q 25\r\nFilter  2: ON  None\r\n");
    const VizoResult r = Vizo({"eq", "import", File("f.txt"), File("blank.qsp"), "--column", "1"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string where = "vizo: " + File("f.txt") + ": ";
    EXPECT_NE(r.err.find(where + "line 1: Fc 49.6 Hz rounded to 50 Hz\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(where + "line 1: Q 25 is outside the band's range; set to 20.0\n"), std::string::npos);
    // Q 20.0 and -0.2 dB fit the band but not the unit's byte.
    EXPECT_NE(r.err.find("vizo: warning: " + File("blank.qsp") + ": 1 - Theater, EQ band 1 Q: Q 20.0 does not fit"), std::string::npos);
    EXPECT_NE(r.err.find("1 - Theater, EQ band 1 level: -0.2 dB does not fit"), std::string::npos);
    EXPECT_EQ(Vizo({"eq", "export", File("blank.qsp"), "--column", "1"}).out.substr(0, 44),
              "Filter 1: ON PK Fc 50 Hz Gain -0.2 dB Q 20.0");
}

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
    EXPECT_EQ(std::count(frd.begin(), frd.end(), '\n'), 2 + 430);
    EXPECT_NE(frd.find("\n15.000 "), std::string::npos);
    // The levels are those of the file (entry 20 first), on the graph's scale.
    DeviceSettings s{};
    PresetResponse response{};
    ParsePresetText(Read("m.qsp"), s, response);
    char first[64];
    std::snprintf(first, sizeof first, "\n15.000 %.3f\n", 87.0 + response[20]);
    EXPECT_NE(frd.find(first), std::string::npos) << first;
    EXPECT_NE(response[20], -100.0f);
}

TEST_F(VizoFiles, HostilePresetFilesAreExit2WithFileAndLine)
{
    const std::string good = DefaultFileText();
    struct Case {
        std::string name;
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"empty.qsp", "", "the file ends after line 0; a preset file has 704 lines"},
        {"short.qsp", "0\r\n1\r\n30\r\n1\r\n1\r\n", "the file ends after line 5; a preset file has 704 lines"},
        {"word.qsp", WithLine(good, 40, "loud"), "line 40: not a whole number: \"loud\""},
        {"blank.qsp", WithLine(good, 7, ""), "line 7: not a whole number: \"\""},
        {"tail.qsp", WithLine(good, 8, "18dB"), "line 8: not a whole number: \"18dB\""},
        {"wide.qsp", WithLine(good, 9, "70000"), "line 9: the value 70000 does not fit the field"},
        {"wide2.qsp", WithLine(good, 5, "99999999999"), "line 5: the value 99999999999 does not fit the field"},
        {"nan.qsp", WithLine(good, 300, "nan"), "line 300: not a response level in dB: \"nan\""},
        {"inf.qsp", WithLine(good, 704, "-inf"), "line 704: not a response level in dB: \"-inf\""},
        {"long.qsp", good + "5\r\n", "line 705: more than 704 lines"},
        {"zero.qsp", std::string("0\0\r\n", 4) + good, "not a text file (it holds zero bytes)"},
        {"huge.qsp", WithLine(good, 3, std::string(100000, '7')), "line 3: not a number"},
    };
    unit->ClearWireLog();
    for (const Case& c : cases) {
        Write(c.name, c.text);
        const std::string expected = "vizo: " + File(c.name) + ": " + c.message + "\n";
        for (std::vector<std::string> args : {std::vector<std::string>{"show", File(c.name)},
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
        {std::string(3000, '\xff'), "no peaking filter found (lines such as \"Filter 1: ON PK Fc 50 Hz Gain -3.0 dB Q 1.00\")"},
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
    for (const std::string column : {"6", "-1", "x", ""}) {
        Write("f.txt", "Filter: ON PK Fc 50 Hz Gain 1 dB Q 1\n");
        const VizoResult r = Vizo({"eq", "import", File("f.txt"), File("target.qsp"), "--column", column});
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("--column C is needed, a column 0..5 (0 = Setup)"), std::string::npos) << r.err;
    }
    EXPECT_EQ(Vizo({"eq", "import", File("f.txt"), File("target.qsp")}).code, 2);
    EXPECT_EQ(Read("target.qsp"), target);
}

}  // namespace
