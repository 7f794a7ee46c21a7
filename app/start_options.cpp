#include "app/start_options.h"

StartOptions ParseStartOptions(const QStringList& args) {
    StartOptions o;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](QString& into) {
            if (i + 1 >= args.size()) {
                o.error = QStringLiteral("%1 needs a value").arg(a);
                return false;
            }
            into = args[++i];
            return true;
        };
        if (a == QLatin1String("--demo")) {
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
            if (!ok || o.afterMs < 0) o.error = QStringLiteral("--after needs a number of milliseconds");
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.help = true;
        } else if (a == QLatin1String("--version")) {
            o.version = true;
        } else {
            o.error = QStringLiteral("unknown option %1").arg(a);
        }
        if (!o.error.isEmpty()) return o;
    }
    if (o.demo && !o.port.isEmpty()) o.error = QStringLiteral("--demo and --port cannot be used together");
    else if (o.afterMs > 0 && o.screenshot.isEmpty()) o.error = QStringLiteral("--after goes with --screenshot");
    return o;
}

QString StartOptionsHelp() {
    return QStringLiteral(
        "Usage: vizo-setup [options]\n"
        "Set-up tool for the VIZO subwoofers on a serial port.\n"
        "\n"
        "  --demo               start with the virtual subwoofer attached\n"
        "  --port PATH          look for the subwoofer on this port only\n"
        "  --screenshot FILE    render the main window into a PNG after start-up and exit\n"
        "  --after MS           wait this long before the screenshot (default 0)\n"
        "  --help               show this text\n"
        "  --version            show the version\n");
}
