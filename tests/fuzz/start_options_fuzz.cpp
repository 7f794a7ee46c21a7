// The window program's command line: any arguments either give a clear
// error or options that hold together, and options that were understood
// come out the same when written back as a command line and read again.

#include <QString>
#include <QStringList>

#include "app/start_options.h"
#include "fuzz_check.h"

namespace {

// An option and its value as a person writes them: in one argument only
// when the value starts with "--", since only that way is it one.
void AddValue(QStringList& args, const QString& option, const QString& value)
{
    if (value.startsWith(QLatin1String("--")))
        args << option + QLatin1Char('=') + value;
    else
        args << option << value;
}

QStringList Render(const StartOptions& o)
{
    QStringList args;
    if (o.demo) args << QStringLiteral("--demo");
    if (!o.port.isNull()) AddValue(args, QStringLiteral("--port"), o.port);
    if (!o.screenshot.isNull()) AddValue(args, QStringLiteral("--screenshot"), o.screenshot);
    if (o.afterMs != 0) args << QStringLiteral("--after") << QString::number(o.afterMs);
    if (o.control != 0) args << QStringLiteral("--control") << QString::number(o.control);
    if (o.column >= 0) args << QStringLiteral("--column") << QString::number(o.column);
    if (o.band != 0) args << QStringLiteral("--band") << QString::number(o.band);
    if (o.run >= 0) args << QStringLiteral("--run") << RunModeName(o.run);
    if (o.presets) args << QStringLiteral("--presets");
    if (o.help) args << QStringLiteral("--help");
    if (o.version) args << QStringLiteral("--version");
    // Last, after "--", so that a name that looks like an option stays a name.
    if (!o.file.isNull()) args << QStringLiteral("--") << o.file;
    return args;
}

bool Same(const StartOptions& a, const StartOptions& b)
{
    return a.demo == b.demo && a.port == b.port && a.screenshot == b.screenshot && a.afterMs == b.afterMs &&
           a.control == b.control && a.file == b.file && a.column == b.column && a.band == b.band && a.run == b.run &&
           a.presets == b.presets && a.help == b.help && a.version == b.version && a.error == b.error;
}

// The arguments before "--", where anything that starts with "--" is an
// option: a value never does unless given as "--opt=value".
QStringList OptionPart(const QStringList& args)
{
    const qsizetype end = args.indexOf(QStringLiteral("--"));
    return end < 0 ? args : args.mid(0, end);
}

bool GivenInline(const QStringList& options, const QString& option, const QString& value)
{
    return options.contains(option + QLatin1Char('=') + value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    QStringList args;
    for (const std::string& a : fuzz::SplitArguments(data, size))
        args << QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()));

    const StartOptions o = ParseStartOptions(args);
    FUZZ_CHECK(Same(o, ParseStartOptions(args)));
    if (!o.error.isEmpty()) return 0;
    FUZZ_CHECK(o.afterMs >= 0);
    FUZZ_CHECK(!(o.demo && !o.port.isEmpty()));
    FUZZ_CHECK(o.afterMs == 0 || !o.screenshot.isEmpty());
    FUZZ_CHECK(o.control == 0 || !o.screenshot.isEmpty());
    FUZZ_CHECK(o.column >= -1 && o.column <= 5 && o.band >= 0 && o.band <= 8 && o.run >= -1 && o.run <= 2);
    FUZZ_CHECK(!(o.presets && o.run >= 0));
    // A --port that was given names a path; after "--" it is a file name.
    const QStringList options = OptionPart(args);
    FUZZ_CHECK(!options.contains(QStringLiteral("--port")) || !o.port.isEmpty());
    // A value that starts with "--" was given as one, never taken from the
    // option after a forgotten value.
    if (o.port.startsWith(QLatin1String("--"))) FUZZ_CHECK(GivenInline(options, QStringLiteral("--port"), o.port));
    if (o.screenshot.startsWith(QLatin1String("--")))
        FUZZ_CHECK(GivenInline(options, QStringLiteral("--screenshot"), o.screenshot));

    const StartOptions again = ParseStartOptions(Render(o));
    FUZZ_CHECK(again.error.isEmpty());
    FUZZ_CHECK(again.demo == o.demo && again.port == o.port && again.afterMs == o.afterMs);
    FUZZ_CHECK(again.screenshot == o.screenshot && again.help == o.help && again.version == o.version);
    FUZZ_CHECK(again.control == o.control && again.file == o.file && again.column == o.column && again.band == o.band &&
               again.run == o.run && again.presets == o.presets);
    return 0;
}
