// The one table of `vizo`'s commands: for each its name, arguments, help
// and options, and the function that runs it. The parser, the help, the
// man page and the completions are made from it. The functions are in their
// families' files under cli/commands/, declared here by family: a new
// command is its function and its row below.

#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/commands/command_output.h"
#include "cli/filter_text.h"
#include "cli/settings_table.h"
#include "link/port_names.h"
#include "link/proc_thread.h"

namespace cli {

// scan.cpp
int RunScan(const Invocation& inv, Context& ctx);
// device.cpp
int RunRead(const Invocation& inv, Context& ctx);
// The two numbers after each row's long help bound how many arguments a command takes. volume and
// preset have 1, 1, so their functions read inv.arguments[0] without first checking that it is
// there.
int RunVolume(const Invocation& inv, Context& ctx);
int RunPreset(const Invocation& inv, Context& ctx);
int RunMute(const Invocation& inv, Context& ctx);
// measure.cpp
int RunMeasure(const Invocation& inv, Context& ctx);
// files.cpp
int RunShow(const Invocation& inv, Context& ctx);
// diff takes one or two arguments: one file with --device, which compares the unit with it, or two
// files otherwise.
int RunDiff(const Invocation& inv, Context& ctx);
// write.cpp
int RunWrite(const Invocation& inv, Context& ctx);
// restore takes zero or one argument: FILE.qsp, or nothing when --latest chooses the backup.
int RunRestore(const Invocation& inv, Context& ctx);
// backups passes false to WithCommon, so it gets no --port or -v. It lists files on disk and never
// connects.
int RunBackups(const Invocation& inv, Context& ctx);
// eq.cpp
int RunEqExport(const Invocation& inv, Context& ctx);
// eq import takes exactly two arguments in this order: the filter text first, then the preset file
// it goes into.
int RunEqImport(const Invocation& inv, Context& ctx);
// eq_fit.cpp
int RunEqFit(const Invocation& inv, Context& ctx);
// response.cpp
int RunResponseExport(const Invocation& inv, Context& ctx);
#ifdef VIZO_WITH_SIM
// sim.cpp
int RunSim(const Invocation& inv, Context& ctx);
#else
// Where there are no pseudo-terminals (Windows) the virtual subwoofer
// cannot run; the command is there to say so and what to use instead.
int RunSim(const Invocation&, Context& ctx)
{
    // Error rather than Notice, so that -q still says why nothing ran.
    Error(ctx) << "vizo: the virtual subwoofer (vizo sim) runs on Linux only: it needs a pseudo-terminal, which "
                  "this system does not have. vizo-setup --demo shows the window with a virtual subwoofer "
                  "inside it.\n";
    // The same exit code as a usage error: on this build the command cannot do what was asked,
    // whatever the options.
    return kExitBadInput;
}
#endif

namespace {

// The most seats eq fit takes: far more than a room has.
constexpr int kMaxSeats = 64;

// Built from kExamplePortName, so the example in the help follows that name rather than a fixed
// string.
const std::string kPortHelp = std::string("use this serial port only (e.g. ") + kExamplePortName + ")";
// --port takes a value shown as PATH, and the shells complete it with port names.
const OptionSpec kPortOption{"--port", "", "PATH", kPortHelp, "", cmdline::Completion::kPorts};
// A flag with no short form and no value. Each command that takes it fills the document that
// Document(ctx) hands out, instead of printing text.
const OptionSpec kJsonOption{"--json", "", "", "print one JSON document on stdout (share/doc/vizo-setup/json.md)"};
// -q hides notices and reports, but never errors or the data a command was asked for.
const OptionSpec kQuietOption{"--quiet", "-q", "", "print nothing but errors and the data asked for"};
// Only device commands get -v, because only they have exchanges on the wire to summarise.
const OptionSpec kVerboseOption{"--verbose", "-v", "", "end with a summary of the exchanges on the wire"};

// The options every command but sim takes, and the device commands' own.
std::vector<OptionSpec> WithCommon(std::vector<OptionSpec> options, bool device)
{
    // The shared options come after the command's own, so each row's list starts with the options
    // that belong to it. device adds the two options that only make sense with a connection.
    if (device) {
        options.push_back(kPortOption);
        options.push_back(kVerboseOption);
    }
    // Every command built with WithCommon gets -q and --json, whether or not it connects. sim's
    // rows pass {} and get neither.
    options.push_back(kQuietOption);
    options.push_back(kJsonOption);
    return options;
}

// The table and the texts it uses are function-local statics, built on the first call and kept for
// the rest of the run. The texts made from other tables are therefore ready before the rows that
// use them are built, and every later call returns the same rows.
const std::vector<CommandSpec>& Table()
{
    // Texts made from other tables, kept for the table's views.
    static const std::string exportSynopsis =
        "FILE.qsp --column C [--format " + FilterFormatNames("|") + "] [-o FILTERS.txt] [-q] [--json]";
    // eq export's long help comes from the filter-format table, so a format added there shows up
    // in the help without editing this row.
    static const std::string formatsHelp = FilterFormatsHelp();
    // Joined with " or ", this is the help of --format ("a or b"). exportSynopsis joins the same
    // names with "|".
    static const std::string formatChoices = FilterFormatNames(" or ");
    // The words the shells offer.
    static const std::string formatWords = FilterFormatNames(" ");
    // The space-separated words the shells offer after --mode. The help text beside it is written
    // out by hand.
    static const std::string modeWords = LiveRunNames();
    // The words offered after --column in eq export, eq import and eq fit alike.
    static const std::string columnWords = ColumnChoices();
    // As the rows use them, a row holds: the name (possibly two words, as in "eq export"), the
    // synopsis, a one-line summary, the long help (possibly empty), the fewest and most arguments,
    // the options, a flag set only on sim's rows, and the run function. A row may end with an
    // argument completion and its words, as preset does with "0 1 2 3 4 5". The backups help text
    // differs between _WIN32 and other builds, so each shows only its own folder.
    static const std::vector<CommandSpec> table = {
        {"scan", "[--port PATH] [-v] [-q] [--json]", "find the unit: which port answered, its model and serial number",
         "Tries the port numbers 0 to 49 in order, as the window does, and stops at the first\n"
         "port where a unit answers. Says for every port that could not be used why: missing,\n"
         "busy, permission denied, or no answer (with -q, only the unit's line).\n",
         0, 0, WithCommon({}, true), false, RunScan},
        {"read", "[-o FILE.qsp] [--port PATH] [-v] [-q] [--json]",
         "read the unit's settings and print them (or save them to a preset file)",
         "Prints the six columns as the presets dialog lays them out, the device-wide values\n"
         "and the eight EQ bands of each column as Hz / Q / dB. -o - writes the preset file\n"
         "to stdout.\n",
         0, 0,
         WithCommon({{"--output", "-o", "FILE.qsp", "save a preset file as the window's Save does (- for stdout)"}},
                    true),
         false, RunRead},
        {"volume", "N [--port PATH] [-v] [-q] [--json]", "set the volume of the active preset (0..99)", "", 1, 1,
         WithCommon({}, true), false, RunVolume},
        {"preset", "N [--port PATH] [-v] [-q] [--json]", "select a column: 0 Setup, 1..5 the presets", "", 1, 1,
         WithCommon({}, true), false, RunPreset, cmdline::Completion::kAuto, "0 1 2 3 4 5"},
        {"mute", "[--port PATH] [-v] [-q] [--json]", "toggle the unit's mute", "", 0, 0, WithCommon({}, true), false,
         RunMute},
        {"measure", "--mode auto|self|manual [--cycles N] [--seats N] [-o FILE.qsp] [--port PATH] [-v] [-q] [--json]",
         "run a live mode with the status and the measured signal on the terminal",
         "Prints the unit's status as it changes and one line per half-cycle with the frame's\n"
         "signal maximum. Stops after N cycles, or at Ctrl-C, with \"#MQ$\", and closes the port.\n"
         "With -o (checked before the run), reads the settings again after the run and saves\n"
         "them with the measured response as a preset file (-o - writes it to stdout and the\n"
         "lines to stderr). \"Mic?\" from the unit ends the run with exit 1 and no file.\n"
         "\n"
         "--seats N measures N places of the room in one run, for vizo eq fit: it asks to put\n"
         "the microphone at each seat in turn and waits for Enter (on stdin) before measuring\n"
         "it for --cycles cycles (default 2); the run goes on while it waits, and a frame that\n"
         "may have been measured before Enter does not count. Each seat gets its own file,\n"
         "-o with %d for the seat's number (-o room-%d.qsp: room-1.qsp, room-2.qsp, ...),\n"
         "saved as soon as the seat is measured. Ctrl-C, also at a prompt, ends the run with\n"
         "\"#MQ$\"; the seats measured until then keep their files (exit 1).\n",
         0, 0,
         WithCommon(
             {{"--mode", "", "MODE", "auto (Auto EQ), self (Self EQ) or manual", "", cmdline::Completion::kAuto,
               modeWords},
              {"--cycles", "", "N", "stop after N cycles (two frames each); with --seats, N a seat"},
              {"--seats", "", "N", "measure N seats, asked for one after the other", "", cmdline::Completion::kNone},
              {"--output", "-o", "FILE.qsp",
               "save the settings and the response (- for stdout); with --seats\none file a seat, %d its number"}},
             true),
         false, RunMeasure},
        {"write", "FILE.qsp [--no-save] [--force] [--port PATH] [-v] [-q] [--json]",
         "write a preset file to the unit, check it and save it",
         "Refuses (exit 2, nothing sent) a file with values the unit cannot give back as written\n"
         "(one byte each on the line: Q above 12.7, a frequency above 127 Hz, -0.2 dB, ...);\n"
         "--force sends them anyway. Keeps the unit's settings as a backup first (vizo backups).\n"
         "Then sends the settings block, reads it back and compares every byte; only when all\n"
         "came back as written, on the same connection, does it send \"#XS$\", the unit's save\n"
         "(2 s after the block began, as the window does). When the read on connecting already\n"
         "shows every byte of the block in the unit's working memory, that read is the check:\n"
         "no block is sent, and \"#XS$\" goes out at once. The unit does not answer \"#XS$\" and\n"
         "no read sees its saved memory: what is checked is the working memory, before the\n"
         "save. If the link drops, it connects again and starts over. Once the unit answers\n"
         "again (within 6 s) it reads the settings once more and lists every value that did not\n"
         "come back as written (exit 1). A backup of another unit needs --force too.\n"
         "FILE.qsp - reads stdin.\n",
         1, 1,
         WithCommon({{"--no-save", "", "", "send the block and check it, without \"#XS$\""},
                     {"--force", "", "", "send values the unit cannot give back unchanged, or another unit's backup"}},
                    true),
         false, RunWrite},
        {"restore", "FILE.qsp | --latest [--force] [--port PATH] [-v] [-q] [--json]",
         "write a backup of the unit back to it, as write does",
         "--latest takes the newest backup written of the unit that answers, from its own\n"
         "folder. A backup from another unit's folder is refused (naming that unit) unless\n"
         "--force. The restore itself keeps a backup of what the unit holds first, like every\n"
         "write, and checks and saves as write does. FILE.qsp - reads stdin.\n",
         0, 1,
         WithCommon({{"--latest", "", "", "the unit's newest backup"},
                     {"--force", "", "", "send values the unit cannot give back unchanged, or another unit's backup"}},
                    true),
         false, RunRestore},
        {"backups", "[-q] [--json]", "list the backups kept of every unit: unit, time, file",
         "A backup of a unit's settings is kept before every settings write (vizo write,\n"
         "vizo restore, a Manual run, the window's \"Save to QS+\" and \"Restore Defaults\"), in\n"
#ifdef _WIN32
         "%LOCALAPPDATA%\\vizo\\backups\\MODEL-SERIAL\\,\n"
#else
         "$XDG_DATA_HOME/vizo/backups/MODEL-SERIAL/ (~/.local/share without XDG_DATA_HOME),\n"
#endif
         "one folder per unit (what cannot stand in a file name written as %XX), numbered in\n"
         "the order written; the newest 100 of each unit are kept.\n",
         0, 0, WithCommon({}, false), false, RunBackups},
        {"show", "FILE.qsp [-q] [--json]", "print a preset file as the read command prints a unit",
         "FILE.qsp - reads stdin.\n", 1, 1, WithCommon({}, false), false, RunShow},
        {"diff", "A.qsp B.qsp | --device FILE.qsp [--port PATH] [-v] [-q] [--json]",
         "compare two preset files, or the unit with a file, field by field",
         "Lists each value that differs, by column and band, with its name and display unit\n"
         "(with -q nothing: the exit code tells). Either file may be - for stdin. Exits as\n"
         "diff(1): 0 when nothing differs, 1 when something does, 2 for any trouble (a usage\n"
         "error, a bad file, a unit that was not found or failed).\n",
         1, 2, WithCommon({{"--device", "", "", "compare the unit (A) with the file (B)"}}, true), false, RunDiff},
        {"eq export", exportSynopsis, "a column's eight EQ bands as filter text", formatsHelp, 1, 1,
         WithCommon({{"--column", "", "C", "the column: 0 Setup, 1..5 the presets, or its name", "",
                      cmdline::Completion::kAuto, columnWords},
                     {"--format", "", "FORMAT", formatChoices, "", cmdline::Completion::kAuto, formatWords},
                     {"--output", "-o", "FILE", "write to FILE instead of stdout"}},
                    false),
         false, RunEqExport},
        {"eq import",
         "FILTERS.txt FILE.qsp --column C [--clamp] [--channel NAME] [--if-blocks skip|first] [-o OUT.qsp] [-q] "
         "[--json]",
         "take up to eight peaking filters into a column of a preset file",
         "Reads what eq export writes in either format and what the measurement program and\n"
         "the system-wide equaliser write: numbered or unnumbered lines (also \"Filter  1:\"),\n"
         "blanks or tabs, any case, decimal commas, Q or \"BW Oct\". Ignores headings and\n"
         "comments, skips empty (None) and OFF filters, refuses filter types other than\n"
         "peaking. A frequency outside 15..127 Hz, where the bands lie, is refused (--clamp\n"
         "moves it to the nearer end). Q and level are rounded to values the unit gives back\n"
         "unchanged (Q 0.1..12.7, -13.0..+6.0 dB in tenths, never -0.2 or -12.9 dB); every\n"
         "change is said. The unit has no preamp: a \"Preamp:\" that only keeps the filters from\n"
         "clipping (as eq export --format apo writes it) is passed over, any other is said to\n"
         "be left out; every other line of the equaliser that is not applied (Delay:, Copy:,\n"
         "Device:, Stage:, Include:, ...) is named. With \"Channel:\" lines, --channel picks the\n"
         "channel whose filters are taken. An \"If:\" block is refused unless --if-blocks says\n"
         "how to take it. Bands without a filter keep their frequency and Q at 0 dB. FILE.qsp\n"
         "is changed in place unless -o names another file; either input may be - for stdin\n"
         "(FILE.qsp from stdin goes to stdout unless -o).\n",
         2, 2,
         WithCommon({{"--column", "", "C", "the column: 0 Setup, 1..5 the presets, or its name", "",
                      cmdline::Completion::kAuto, columnWords},
                     {"--clamp", "", "", "move frequencies outside 15..127 Hz into it"},
                     {"--channel", "", "NAME", "the channel to take with \"Channel:\" lines"},
                     {"--if-blocks", "", "HOW",
                      "skip (leave the lines of If: blocks out) or first (take the first\nbranch as if its "
                      "condition held)",
                      "", cmdline::Completion::kAuto, "skip first"},
                     {"--output", "-o", "OUT.qsp", "write the result there, not to FILE.qsp (- for stdout)"}},
                    false),
         false, RunEqImport},
        {"eq fit",
         "SEAT... --column C [--weights W,...] [--into FILE.qsp] [--target flat|FILE] [--range 20-120] [--bands N] "
         "[--max-boost DB] [--cut-only] -o OUT.qsp [-q] [--json]",
         "fit a column's EQ bands to a target from the measured response at one or more seats",
         "Chooses up to N peaking bands that make the RMS deviation of the measured response\n"
         "plus the EQ from the target over the range, the mean difference taken out, as small\n"
         "as it can: that is the figure printed after. The target's level does not count (the\n"
         "volume sets it). The bands lie in the range, within what the unit holds and gives\n"
         "back unchanged (15..127 Hz, Q 0.1..12.7, -13.0..+6.0 dB in tenths, never -0.2 dB,\n"
         "none above the maximum boost), and two limits hold exactly: no point of the EQ rises\n"
         "above the maximum boost (at the measured points and 192 points an octave from 10 to\n"
         "300 Hz), and the level holds: no measured point of the range is cut deeper than it\n"
         "lies above the range's median level, plus 0.4 dB. So peaks come down to the bulk of\n"
         "the response, and a null is never met by lowering the rest. A band is used only if it\n"
         "takes away at least a thousandth of the squared deviation without EQ. Prints the\n"
         "bands and the RMS deviation from the target before and after, and writes the file\n"
         "with the column's new bands to OUT.qsp. A target file holds frequency/level lines as\n"
         "measurement tools export them; name a file called flat as ./flat.\n"
         "\n"
         "Each SEAT is a measurement at one place in the room: a preset file (vizo measure -o,\n"
         "the window's Save) or frequency/level lines (vizo response export, a measurement\n"
         "program's export; levels on the graph's scale, 87 dB at its top line). With several\n"
         "seats one set of bands serves them all: it makes the mean of the seats' deviations\n"
         "(each about its own mean, by --weights) as small as it can, and the level rule holds\n"
         "for the seats' mean response. Every seat's deviation before and after is printed,\n"
         "and their mean. The bands go into the first SEAT's preset file (its settings and\n"
         "measured response go to OUT.qsp), or into --into's. Any one input may be - for\n"
         "stdin, OUT.qsp - for stdout (the report then goes to stderr).\n",
         1, kMaxSeats,
         WithCommon({{"--column", "", "C", "the column: 0 Setup, 1..5 the presets, or its name", "",
                      cmdline::Completion::kAuto, columnWords},
                     {"--weights", "", "W,...", "how much each seat counts, one number above 0 a seat (default: all 1)",
                      "", cmdline::Completion::kNone},
                     {"--into", "", "FILE.qsp", "the preset file to put the bands into (default: the first SEAT)"},
                     {"--target", "", "flat|FILE", "the target: flat (the default) or a frequency/level file"},
                     {"--range", "", "LOW-HIGH", "the range in whole Hz that counts (default 20-120)"},
                     {"--bands", "", "N", "use at most N bands, 1..8 (default 8)"},
                     {"--max-boost", "", "DB", "no point of the EQ rises above DB, 0..6 (default 3)"},
                     {"--cut-only", "", "", "no band boosts"},
                     {"--output", "-o", "OUT.qsp", "the preset file to write (- for stdout)"}},
                    false),
         false, RunEqFit, cmdline::Completion::kFiles},
        {"response export", "FILE.qsp [--phase none|zero] [-o FILE.frd] [-q] [--json]",
         "the measured response as frequency/level text",
         "One \"frequency level\" pair per line, ascending, at the frequencies of the measured\n"
         "graph's points, with levels on the graph's scale (87 dB at its top line), after two\n"
         "comment lines that begin with \"*\". --phase zero adds a third column of 0.000 degrees\n"
         "for tools that want frequency, level and phase (the unit measures no phase).\n",
         1, 1,
         WithCommon({{"--phase", "", "none|zero", "none (two columns, the default) or zero (a third column of zeros)"},
                     {"--output", "-o", "FILE.frd", "write to FILE instead of stdout"}},
                    false),
         false, RunResponseExport},
#ifdef VIZO_WITH_SIM
        {"sim",
         "[vizo-sim options]",
         "run the virtual subwoofer (the options of vizo-sim)",
         "",
         0,
         0,
         {},
         true,
         RunSim},
#else
        {"sim", "", "the virtual subwoofer, which runs on Linux only", "", 0, 0, {}, true, RunSim},
#endif
    };
    // Both builds have a "sim" row, so the name is known everywhere. With VIZO_WITH_SIM it runs
    // the simulator; without it, it only says why it cannot.
    return table;
}

}  // namespace

// The span views the static vector without copying it, so it stays valid for the rest of the
// program and keeps the table's row order.
std::span<const CommandSpec> Commands() { return Table(); }

}  // namespace cli
