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

}  // namespace

QString RunModeName(int eqMode)
{
    if (eqMode < 0 || eqMode >= int(kLiveRuns.size())) return QString();
    const std::string_view name = kLiveRuns[std::size_t(eqMode)].name;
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
        auto number = [&](int& into, int lower, int upper, const char* what) {
            QString text;
            if (!value(text)) return false;
            into = NumberIn(text, lower, upper);
            if (into < 0) o.error = QStringLiteral("%1 needs %2").arg(a, QString::fromUtf8(what));
            return into >= 0;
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
        } else if (a == QLatin1String("--demo")) {
            o.demo = true;
        } else if (a == QLatin1String("--port")) {
            if (!value(o.port)) return o;
            if (o.port.isEmpty()) o.error = QStringLiteral("--port needs a path");
        } else if (a == QLatin1String("--screenshot")) {
            if (!value(o.screenshot)) return o;
        } else if (a == QLatin1String("--after")) {
            QString ms;
            if (!value(ms)) return o;
            bool ok = false;
            o.afterMs = ms.toInt(&ok);
            if (!ok || o.afterMs < 0 || o.afterMs > kMaxAfterMs)
                o.error = QStringLiteral("--after needs a number of milliseconds up to %1").arg(kMaxAfterMs);
        } else if (a == QLatin1String("--control")) {
            if (!number(o.control, 1, 65535, "a control id")) return o;
        } else if (a == QLatin1String("--column")) {
            if (!number(o.column, 0, 5, "a column from 0 (Setup) to 5")) return o;
        } else if (a == QLatin1String("--band")) {
            if (!number(o.band, 1, 8, "a band from 1 to 8")) return o;
        } else if (a == QLatin1String("--run")) {
            QString mode;
            if (!value(mode)) return o;
            const QString lower = mode.toLower();
            o.run = int(std::find_if(kLiveRuns.begin(), kLiveRuns.end(),
                                     [&](const LiveRun& r) {
                                         return QLatin1String(r.name.data(), qsizetype(r.name.size())) == lower;
                                     }) -
                        kLiveRuns.begin());
            if (o.run >= int(kLiveRuns.size())) {
                o.run = -1;
                o.error = QStringLiteral("--run needs manual, auto or self");
            }
        } else if (a == QLatin1String("--presets")) {
            o.presets = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.help = true;
        } else if (a == QLatin1String("--version")) {
            o.version = true;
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
    return QStringLiteral("Usage: vizo-setup [options] [FILE.qsp]\n"
                          "Set-up tool for the VIZO subwoofers on a serial port.\n"
                          "FILE.qsp is opened at start-up as with File > Open.\n"
                          "\n"
                          "  --demo               start with the virtual subwoofer attached\n"
                          "  --port PATH          look for the subwoofer on this port only\n"
                          "\n"
                          "Once the first connection attempt has ended:\n"
                          "  --column N           show column N (0 Setup, 1 to 5 the presets)\n"
                          "  --band N             edit EQ band N (1 to 8)\n"
                          "  --run MODE           press Start in EQ mode manual, auto or self\n"
                          "  --presets            open the presets dialog\n"
                          "\n"
                          "  --screenshot FILE    then render the window into a PNG and exit\n"
                          "  --after MS           wait this long before the screenshot (default 0)\n"
                          "  --control ID         with --screenshot, render only the control with this id\n"
                          "                       (1022 the measured response, 1023 the EQ plot)\n"
                          "  --help               show this text\n"
                          "  --version            show the version\n");
}
