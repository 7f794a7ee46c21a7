#include "app/start_options.h"

#include "link/proc_thread.h"

#include <algorithm>
#include <array>

namespace {

// An hour: a longer wait is a mistake, and the sums with it stay in range.
constexpr int kMaxAfterMs = 3600000;

// A whole number in [lower, upper], or -1.
int NumberIn(const QString& text, int lower, int upper)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok && n >= lower && n <= upper ? n : -1;
}

// A number option's value into `into`: the error when it is not a whole
// number in [lower, upper] ("--band needs a band from 1 to 8").
QString Number(int& into, const QString& option, const QString& value, int lower, int upper, const char* what)
{
    into = NumberIn(value, lower, upper);
    return into < 0 ? QStringLiteral("%1 needs %2").arg(option, QString::fromUtf8(what)) : QString();
}

// One option: how it is written, what the help says of it, and what it does
// with its value. The parser and the help are both made from kOptions.
struct OptionRow {
    const char* name;       // "--port"
    const char* alias;      // another spelling ("-h"), not in the help; nullptr for none
    const char* valueName;  // "PATH"; nullptr for an option without a value
    const char* help;       // a "\n" starts a line of its own under the first
    const char* before;     // what the help puts before the option: a blank line, a heading
    // Takes the value (empty for an option without one) into the options;
    // returns the error, empty when there is none. option is as typed.
    QString (*take)(StartOptions& o, const QString& option, const QString& value);
};

constexpr OptionRow kOptions[] = {
    {"--demo", nullptr, nullptr, "start with the virtual subwoofer attached", "\n",
     [](StartOptions& o, const QString&, const QString&) {
         o.demo = true;
         return QString();
     }},
    {"--port", nullptr, "PATH", "look for the subwoofer on this port only", "",
     [](StartOptions& o, const QString&, const QString& value) {
         o.port = value;
         return o.port.isEmpty() ? QStringLiteral("--port needs a path") : QString();
     }},
    {"--column", nullptr, "N", "show column N (0 Setup, 1 to 5 the presets)",
     "\nOnce the first connection attempt has ended:\n",
     [](StartOptions& o, const QString& option, const QString& value) {
         return Number(o.column, option, value, 0, 5, "a column from 0 (Setup) to 5");
     }},
    {"--band", nullptr, "N", "edit EQ band N (1 to 8)", "",
     [](StartOptions& o, const QString& option, const QString& value) {
         return Number(o.band, option, value, 1, 8, "a band from 1 to 8");
     }},
    {"--run", nullptr, "MODE", "press Start in EQ mode manual, auto or self", "",
     [](StartOptions& o, const QString&, const QString& value) {
         const QString lower = value.toLower();
         o.run = int(std::find_if(kLiveRuns.begin(), kLiveRuns.end(),
                                  [&](const LiveRun& r) {
                                      return QLatin1String(r.name.data(), qsizetype(r.name.size())) == lower;
                                  }) -
                     kLiveRuns.begin());
         if (o.run < int(kLiveRuns.size())) return QString();
         o.run = -1;
         return QStringLiteral("--run needs manual, auto or self");
     }},
    {"--presets", nullptr, nullptr, "open the presets dialog", "",
     [](StartOptions& o, const QString&, const QString&) {
         o.presets = true;
         return QString();
     }},
    {"--screenshot", nullptr, "FILE", "then render the window into a PNG and exit", "\n",
     [](StartOptions& o, const QString&, const QString& value) {
         o.screenshot = value;
         return QString();
     }},
    {"--after", nullptr, "MS", "wait this long before the screenshot (default 0)", "",
     [](StartOptions& o, const QString&, const QString& value) {
         bool ok = false;
         o.afterMs = value.toInt(&ok);
         if (ok && o.afterMs >= 0 && o.afterMs <= kMaxAfterMs) return QString();
         return QStringLiteral("--after needs a number of milliseconds up to %1").arg(kMaxAfterMs);
     }},
    {"--control", nullptr, "ID",
     "with --screenshot, render only the control with this id\n(1022 the measured response, 1023 the EQ plot)", "",
     [](StartOptions& o, const QString& option, const QString& value) {
         return Number(o.control, option, value, 1, 65535, "a control id");
     }},
    {"--help", "-h", nullptr, "show this text", "",
     [](StartOptions& o, const QString&, const QString&) {
         o.help = true;
         return QString();
     }},
    {"--version", nullptr, nullptr, "show the version", "",
     [](StartOptions& o, const QString&, const QString&) {
         o.version = true;
         return QString();
     }},
};

// The help's column of option names, and where each option's text starts.
constexpr int kHelpIndent = 2;
constexpr int kHelpTextColumn = 23;

const OptionRow* FindOption(const QString& name)
{
    for (const OptionRow& row : kOptions)
        if (name == QLatin1String(row.name) || (row.alias && name == QLatin1String(row.alias))) return &row;
    return nullptr;
}

}  // namespace

QString RunModeName(int radio)
{
    if (radio < 0 || radio >= int(kLiveRuns.size())) return QString();
    const std::string_view name = kLiveRuns[std::size_t(radio)].name;
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

StartOptions ParseStartOptions(const QStringList& args)
{
    StartOptions o;
    bool optionsEnded = false;  // after "--" every argument is a file name
    for (int i = 0; i < args.size(); ++i) {
        QString a = args[i];
        // "--port=PATH" gives the value in the same argument; it is the only
        // way to give one that starts with "--".
        QString inlineValue;
        bool inlineUnused = false;
        if (!optionsEnded && a.startsWith(QLatin1String("--")) && a.contains(QLatin1Char('='))) {
            const qsizetype eq = a.indexOf(QLatin1Char('='));
            inlineValue = a.mid(eq + 1);
            inlineUnused = true;
            a.truncate(eq);
        }
        auto value = [&](QString& into) {
            if (inlineUnused) {
                into = inlineValue;
                inlineUnused = false;
                return true;
            }
            if (i + 1 >= args.size()) {
                o.error = QStringLiteral("%1 needs a value").arg(a);
                return false;
            }
            // An option where a value should be is a forgotten value, not a
            // value: "--screenshot --port x" must not save to "--port".
            const QString& next = args[i + 1];
            if (next.startsWith(QLatin1String("--"))) {
                o.error = QStringLiteral("%1 needs a value, not %2 (write %1=%2 if that is the value)").arg(a, next);
                return false;
            }
            into = args[++i];
            return true;
        };
        if (optionsEnded || !a.startsWith(QLatin1Char('-'))) {
            if (a.isEmpty())
                o.error = QStringLiteral("an empty file name was given");
            else if (!o.file.isEmpty())
                o.error = QStringLiteral("only one preset file can be opened");
            else
                o.file = a;
        } else if (a == QLatin1String("--")) {
            optionsEnded = true;
        } else if (const OptionRow* row = FindOption(a)) {
            QString given;
            if (row->valueName && !value(given)) return o;
            o.error = row->take(o, a, given);
        } else {
            o.error = QStringLiteral("unknown option %1").arg(a);
        }
        if (o.error.isEmpty() && inlineUnused) o.error = QStringLiteral("%1 takes no value").arg(a);
        if (!o.error.isEmpty()) return o;
    }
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
    QString help = QStringLiteral("Usage: vizo-setup [options] [FILE.qsp]\n"
                                  "Set-up tool for the VIZO subwoofers on a serial port.\n"
                                  "FILE.qsp is opened at start-up as with File > Open.\n");
    for (const OptionRow& row : kOptions) {
        help += QString::fromUtf8(row.before);
        QString head = QString(kHelpIndent, QLatin1Char(' ')) + QLatin1String(row.name);
        if (row.valueName) head += QLatin1Char(' ') + QLatin1String(row.valueName);
        const QStringList lines = QString::fromUtf8(row.help).split(QLatin1Char('\n'));
        help += head.leftJustified(kHelpTextColumn) + lines.first() + QLatin1Char('\n');
        for (qsizetype l = 1; l < lines.size(); ++l)
            help += QString(kHelpTextColumn, QLatin1Char(' ')) + lines[l] + QLatin1Char('\n');
    }
    return help;
}
