/*
 * Turns the program's arguments into StartOptions through one table of rows, each pairing an
 * option's spec with a handler that stores its value. The same specs feed the shared parser, the
 * --help text and the manual document, so a new option needs only a new row. ParseStartOptions
 * turns each argument into bytes and lets the parser match them against Specs(). It then finds
 * each matched item's row by its position in the spec array and calls that row's take. Handling
 * stops at the first error; the combinations that cannot go together are checked only after every
 * item has been taken.
 */
#include "app/start_options.h"

#include "cmdline/option_parser.h"
#include "link/proc_thread.h"
#include "platform/file_names.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

// An hour: a longer wait is a mistake, and the sums with it stay in range.
constexpr int kMaxAfterMs = 3600000;

// A whole number in [lower, upper], or -1.
int NumberIn(const QString& text, int lower, int upper)
{
    // Returns -1 for text that is not a number as well as for one out of range. No caller can
    // mistake -1 for a value, since each caller's lower bound is 0 or more.
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok && n >= lower && n <= upper ? n : -1;
}

// A number option's value into `into`: the error when it is not a whole
// number in [lower, upper] ("--band needs a band from 1 to 8").
QString Number(int& into, const QString& option, const QString& value, int lower, int upper, const char* what)
{
    // The field itself receives the result, so a refused value leaves -1 in it. For example,
    // "--band 0" gives -1 and the error "--band needs a band from 1 to 8".
    into = NumberIn(value, lower, upper);
    return into < 0 ? QStringLiteral("%1 needs %2").arg(option, QString::fromUtf8(what)) : QString();
}

// The names --run takes, as the shells offer them.
const std::string kRunWords = LiveRunNames();

// One option: how it is written and helped (the parser, --help, the manual
// and the completions are made from these), and what it does with its
// value. take gets the value (empty for an option without one) and returns
// the error, empty when there is none.
struct OptionRow {
    cmdline::OptionSpec spec;
    QString (*take)(StartOptions& o, const QString& option, const QString& value);
};

// The order here is the order of --help. The parser's matches are mapped back to these rows by
// index, so each row must stay paired with its own spec.
const OptionRow kOptions[] = {
    {{.name = "--demo", .help = "start with the virtual subwoofer attached", .before = "\n"},
     [](StartOptions& o, const QString&, const QString&) {
         o.demo = true;
         return QString();
     }},
    {{.name = "--port",
      .valueName = "PATH",
      .help = "look for the subwoofer on this port only",
      .values = cmdline::Completion::kPorts},
     [](StartOptions& o, const QString&, const QString& value) {
         o.port = value;
         // The value is stored before it is checked; an empty path still ends the parse with this
         // error.
         return o.port.isEmpty() ? QStringLiteral("--port needs a path") : QString();
     }},
    {{.name = "--seat",
      .valueName = "FILE",
      .help = "add a seat measured elsewhere (a .qsp or frequency/level\nfile) to the measured graph and the fit; "
              "again for more"},
     [](StartOptions& o, const QString&, const QString& value) {
         if (value.isEmpty()) return QStringLiteral("--seat needs a file name");
         // Each --seat adds one file, in the order given; duplicates are kept.
         o.seats << value;
         return QString();
     }},
    {{.name = "--compare",
      .valueName = "N",
      .help = "draw column N's EQ over the current one (View > Compare\nColumns); again for more"},
     [](StartOptions& o, const QString& option, const QString& value) {
         int column = -1;
         const QString error = Number(column, option, value, 0, 5, "a column from 0 (Setup) to 5");
         // Only a valid column is appended, so a bad --compare adds nothing before the parse
         // stops.
         if (error.isEmpty()) o.compare << column;
         return error;
     }},
    {{.name = "--column",
      .valueName = "N",
      .help = "show column N (0 Setup, 1 to 5 the presets)",
      .before = "\nOnce the first connection attempt has ended:\n"},
     [](StartOptions& o, const QString& option, const QString& value) {
         return Number(o.column, option, value, 0, 5, "a column from 0 (Setup) to 5");
     }},
    {{.name = "--band", .valueName = "N", .help = "edit EQ band N (1 to 8)"},
     [](StartOptions& o, const QString& option, const QString& value) {
         return Number(o.band, option, value, 1, 8, "a band from 1 to 8");
     }},
    {{.name = "--run",
      .valueName = "MODE",
      .help = "press Start in EQ mode manual, auto or self",
      .choices = kRunWords},
     [](StartOptions& o, const QString&, const QString& value) {
         // Lowering the value makes the match case-blind: "Auto" and "AUTO" both find the "auto"
         // entry.
         const QString lower = value.toLower();
         o.run = int(std::find_if(kLiveRuns.begin(), kLiveRuns.end(),
                                  [&](const LiveRun& r) {
                                      return QLatin1String(r.name.data(), qsizetype(r.name.size())) == lower;
                                  }) -
                     kLiveRuns.begin());
         // find_if returns end() when nothing matches, which makes the index equal to the size;
         // that case falls through.
         if (o.run < int(kLiveRuns.size())) return QString();
         // Reset so that HasActions does not see a run that was refused.
         o.run = -1;
         return QStringLiteral("--run needs manual, auto or self");
     }},
    {{.name = "--presets", .help = "open the presets dialog"},
     [](StartOptions& o, const QString&, const QString&) {
         o.presets = true;
         return QString();
     }},
    {{.name = "--screenshot",
      .valueName = "FILE",
      .help = "then render the window into a PNG and exit",
      .before = "\n"},
     [](StartOptions& o, const QString&, const QString& value) {
         o.screenshot = value;
         return QString();
     }},
    {{.name = "--after", .valueName = "MS", .help = "wait this long before the screenshot (default 0)"},
     [](StartOptions& o, const QString&, const QString& value) {
         bool ok = false;
         o.afterMs = value.toInt(&ok);
         // The range is 0 to one hour. 0 is accepted and is the default, while 3600001 is refused.
         if (ok && o.afterMs >= 0 && o.afterMs <= kMaxAfterMs) return QString();
         return QStringLiteral("--after needs a number of milliseconds up to %1").arg(kMaxAfterMs);
     }},
    {{.name = "--control",
      .valueName = "ID",
      .help =
          "with --screenshot, render only the control with this id\n(1022 the measured response, 1023 the EQ plot)"},
     [](StartOptions& o, const QString& option, const QString& value) {
         // The lower bound is 1 because 0 in control means the whole window.
         return Number(o.control, option, value, 1, 65535, "a control id");
     }},
    {{.name = "--help", .help = "show this text", .alias = "-h"},
     [](StartOptions& o, const QString&, const QString&) {
         o.help = true;
         return QString();
     }},
    {{.name = "--version", .help = "show the version"},
     [](StartOptions& o, const QString&, const QString&) {
         o.version = true;
         return QString();
     }},
};

const std::array<cmdline::OptionSpec, std::size(kOptions)>& Specs()
{
    // Built once and kept, so its data() address stays the same for the pointer arithmetic in
    // ParseStartOptions.
    static const auto specs = cmdline::SpecsOf(kOptions);
    return specs;
}

constexpr std::string_view kAbout = "Set-up tool for the VIZO subwoofers on a serial port.\n"
                                    "FILE.qsp is opened at start-up as with File > Open.\n";
// The column where --help puts an option's text.
constexpr std::size_t kHelpColumn = 23;

}  // namespace

QString RunModeName(int radio)
{
    // Any index outside kLiveRuns, including the -1 that means no run, gives an empty string.
    if (radio < 0 || radio >= int(kLiveRuns.size())) return QString();
    const std::string_view name = kLiveRuns[std::size_t(radio)].name;
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

StartOptions ParseStartOptions(const QStringList& args)
{
    StartOptions o;
    // The parser reads the bytes the program was given, so that a file name
    // that is no text comes back as it was.
    std::vector<std::string> bytes;
    for (const QString& a : args) bytes.push_back(FileNameToBytes(a).toStdString());
    // The parser returns every matched item plus its own error. The items are handled first, so a
    // handler's error is reported ahead of the parser's.
    const cmdline::ParsedLine line = cmdline::ParseOptions(bytes, 0, {Specs()}, {});
    for (const cmdline::ParsedItem& item : line.items) {
        const QString value = FileNameFromBytes(QByteArray::fromStdString(item.value));
        // An item with no option is the preset file. An empty name or a second file is an error.
        if (!item.option) {
            if (value.isEmpty())
                o.error = QStringLiteral("an empty file name was given");
            else if (!o.file.isEmpty())
                o.error = QStringLiteral("only one preset file can be opened");
            else
                o.file = value;
        } else {
            // item.option points into the array Specs() returns, so its distance from data() is
            // the row's index in kOptions.
            const OptionRow& row = kOptions[std::size_t(item.option - Specs().data())];
            // The table's name is passed rather than what was typed, so the messages say the full
            // option name.
            o.error = row.take(o, QLatin1String(row.spec.name.data(), qsizetype(row.spec.name.size())), value);
        }
        // The first error wins; items after it are not applied.
        if (!o.error.isEmpty()) return o;
    }
    // An empty parser error leaves o.error empty, so the checks below still run.
    o.error = QString::fromStdString(line.error);
    if (!o.error.isEmpty()) return o;
    // Only one combination error is reported, the first in this order. For example, "--demo --port
    // X --after 5" reports only the --demo and --port clash.
    if (o.demo && !o.port.isEmpty())
        o.error = QStringLiteral("--demo and --port cannot be used together");
    else if (o.afterMs > 0 && o.screenshot.isEmpty())
        o.error = QStringLiteral("--after goes with --screenshot");
    else if (o.control > 0 && o.screenshot.isEmpty())
        o.error = QStringLiteral("--control goes with --screenshot");
    // The presets dialog is not offered while a run owns the settings.
    else if (o.presets && o.run >= 0)
        o.error = QStringLiteral("--presets and --run cannot be used together");
    return o;
}

QString StartOptionsHelp()
{
    // The usage line comes first, then the about text, then the option table with each option's
    // help aligned at kHelpColumn.
    return QStringLiteral("Usage: vizo-setup [options] [FILE.qsp]\n") +
           QString::fromStdString(std::string(kAbout) + cmdline::OptionsHelp(Specs(), kHelpColumn));
}

cmdline::ProgramDoc StartOptionsDoc(const std::string& version)
{
    cmdline::ProgramDoc doc;
    doc.name = "vizo-setup";
    doc.version = version;
    doc.title = "set-up tool for the VIZO subwoofers on a serial port";
    doc.synopsis = "[options] [FILE.qsp]";
    // The manual's description starts with the same about text as --help and adds the longer
    // paragraph below.
    doc.description = kAbout;
    doc.description += "\nIt finds the subwoofer on the serial ports, reads its settings, and edits the Setup\n"
                       "column and the five presets with their eight-band EQ. It runs the unit's Manual,\n"
                       "Auto EQ and Self EQ modes with the measured response on screen, writes the settings\n"
                       "back, and saves and loads preset files.\n";
    // The specs are copied so that the manual lists exactly the options that --help and the parser
    // know.
    doc.options.assign(Specs().begin(), Specs().end());
    // The free argument completes as a preset file in the shells.
    doc.arguments = cmdline::Completion::kPresetFiles;
    doc.exitStatus = "0 once the window is closed, or after --help, --version or a screenshot; 1 when\n"
                     "the virtual subwoofer cannot start or no screenshot could be made; 2 for a usage\n"
                     "error.\n";
    doc.environment = {
        {"VIZO_PORT_TEMPLATE", "A pattern with one %d, such as /tmp/vizo/port%d: port n is the pattern with n in it,\n"
                               "instead of the machine's n-th serial port."},
        {"XDG_DATA_HOME", "The backups of the units are kept in $XDG_DATA_HOME/vizo/backups\n"
                          "(~/.local/share/vizo/backups without it)."},
    };
    doc.seeAlso = {"vizo(1)", "vizo-sim(1)"};
    return doc;
}
