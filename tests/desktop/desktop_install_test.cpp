// `cmake --install` of this build into a scratch prefix: the programs with
// their manuals and shell completions, the menu entry (checked by
// desktop-file-validate), the icon in every size of the hicolor theme, and
// the MIME type that sends .qsp files to the tool.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

Run RunProgram(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(120000)) return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Key=value lines of the [Desktop Entry] group, without QSettings' own
// escaping rules (a desktop file is not an INI file).
QMap<QString, QString> ReadDesktopEntry(const QString& path)
{
    QMap<QString, QString> keys;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return keys;
    bool inEntry = false;
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
        if (line.startsWith('[')) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const int eq = line.indexOf('=');
        if (inEntry && eq > 0) keys.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return keys;
}

// glob pattern -> MIME type, from a shared-mime-info package file.
QMap<QString, QString> ReadMimeGlobs(const QString& path, QString* error)
{
    QMap<QString, QString> globs;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = "cannot open";
        return globs;
    }
    QXmlStreamReader xml(&f);
    QString type;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == QLatin1String("mime-info") &&
            xml.namespaceUri() != QLatin1String("http://www.freedesktop.org/standards/shared-mime-info"))
            *error = "wrong namespace";
        if (xml.name() == QLatin1String("mime-type")) type = xml.attributes().value("type").toString();
        if (xml.name() == QLatin1String("glob")) globs.insert(xml.attributes().value("pattern").toString(), type);
    }
    if (xml.hasError()) *error = xml.errorString();
    return globs;
}

}  // namespace

class TestDesktopInstall : public QObject {
    Q_OBJECT
    QTemporaryDir prefix;
    QString share;

private slots:
    void initTestCase()
    {
        QVERIFY(prefix.isValid());
        share = prefix.filePath("share");
        const Run install = RunProgram(VIZO_CMAKE, {"--install", VIZO_BUILD_DIR, "--prefix", prefix.path()});
        QVERIFY2(install.exitCode == 0, qPrintable(install.out + install.err));
    }

    void programsInBin()
    {
        for (const QString& name : QString(VIZO_INSTALLED_PROGRAMS).split(',')) {
            const QFileInfo program(prefix.filePath("bin/" + name));
            QVERIFY2(program.isFile() && program.isExecutable(), qPrintable(program.filePath()));
        }
        // The installed program runs from its new place (no path back into
        // the build tree is needed).
        const Run version = RunProgram(prefix.filePath("bin/vizo-setup"), {"--version"});
        QCOMPARE(version.exitCode, 0);
        QCOMPARE(version.out.trimmed(), QString("vizo-setup " VIZO_VERSION));
    }

    // Each program's manual, where man finds it, and its completion for
    // each shell, where the shells look for vendors' completions.
    void manualAndCompletions()
    {
        for (const QString& name : QString(VIZO_INSTALLED_PROGRAMS).split(',')) {
            const Run where = RunProgram("man", {"-M", share + "/man", "-w", name});
            QCOMPARE(where.exitCode, 0);
            QCOMPARE(where.out.trimmed(), share + "/man/man1/" + name + ".1.gz");
            for (const QString& file : {"bash-completion/completions/" + name, "zsh/vendor-completions/_" + name,
                                        "fish/vendor_completions.d/" + name + ".fish"}) {
                QFile script(share + "/" + file);
                QVERIFY2(script.open(QIODevice::ReadOnly), qPrintable(script.fileName()));
                QVERIFY2(script.readAll().contains(name.toUtf8()), qPrintable(script.fileName()));
            }
        }
    }

    // The page of vizo --json and its schema are where the man page and
    // --help say.
    void jsonPageWhereTheManualSays()
    {
        for (const char* file : {"json.md", "vizo.schema.json"})
            QVERIFY2(QFileInfo(share + "/doc/vizo-setup/" + file).isFile(), qPrintable(file));
        if (!QString(VIZO_INSTALLED_PROGRAMS).split(',').contains("vizo")) return;
        const Run help = RunProgram(prefix.filePath("bin/vizo"), {"--help"});
        QVERIFY(help.out.contains("/usr/share/doc/vizo-setup/json.md"));
        QVERIFY(help.out.contains("share/doc/vizo-setup/json.md where vizo is installed"));
    }

    void desktopEntryIsValid()
    {
        const QString desktopFile = share + "/applications/" VIZO_APP_ID ".desktop";
        QVERIFY(QFileInfo::exists(desktopFile));
        const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
        QVERIFY2(!validator.isEmpty(), "desktop-file-validate is missing (scripts/install-deps.sh installs it)");
        const Run check = RunProgram(validator, {desktopFile});
        // Hints and warnings count as failures too: the entry is meant to be clean.
        QVERIFY2(check.exitCode == 0 && check.out.isEmpty() && check.err.isEmpty(), qPrintable(check.out + check.err));

        const auto entry = ReadDesktopEntry(desktopFile);
        QCOMPARE(entry.value("Type"), QString("Application"));
        // The program named in Exec is the one installed, and it is handed
        // the file that was opened.
        const QStringList exec = entry.value("Exec").split(' ', Qt::SkipEmptyParts);
        QVERIFY(!exec.isEmpty());
        QVERIFY2(QFileInfo(prefix.filePath("bin/" + exec.first())).isExecutable(), qPrintable(exec.first()));
        QVERIFY2(exec.contains("%f") || exec.contains("%F"), qPrintable(entry.value("Exec")));
    }

    void iconInEverySize()
    {
        const QString icon = ReadDesktopEntry(share + "/applications/" VIZO_APP_ID ".desktop").value("Icon");
        // The icon is named by the id, as the entry and the metainfo are.
        QCOMPARE(icon, QString(VIZO_APP_ID));
        QVERIFY2(!icon.contains('/'), "a theme icon name, not a path");
        const QString hicolor = share + "/icons/hicolor";
        QVERIFY(QFileInfo::exists(hicolor + "/scalable/apps/" + icon + ".svg"));
        int sizes = 0;
        const QRegularExpression sizeDir("^(\\d+)x(\\d+)$");
        for (const QString& dir : QDir(hicolor).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const auto m = sizeDir.match(dir);
            if (!m.hasMatch()) continue;
            const QString png = hicolor + "/" + dir + "/apps/" + icon + ".png";
            QImage image(png);
            QVERIFY2(!image.isNull(), qPrintable(png));
            // Each picture is exactly the size its folder claims, and not empty.
            QCOMPARE(image.width(), m.captured(1).toInt());
            QCOMPARE(image.height(), m.captured(2).toInt());
            QVERIFY2(image.pixelColor(image.width() / 2, image.height() / 2).alpha() > 0, qPrintable(png));
            ++sizes;
        }
        for (int size : {16, 32, 48, 256})
            QVERIFY2(QFileInfo::exists(QString("%1/%2x%2/apps/%3.png").arg(hicolor).arg(size).arg(icon)),
                     qPrintable(QString::number(size)));
        QVERIFY(sizes >= 4);
    }

    // The metainfo names the entry it describes, the releases of the
    // changelog, and the id it replaces; appstreamcli finds nothing to say
    // about it, also pedantically.
    void metainfoIsValid()
    {
        const QString metainfo = share + "/metainfo/" VIZO_APP_ID ".metainfo.xml";
        QFile file(metainfo);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(metainfo));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.contains("<id>" VIZO_APP_ID "</id>"));
        QVERIFY(text.contains("<launchable type=\"desktop-id\">" VIZO_APP_ID ".desktop</launchable>"));
        QVERIFY(text.contains("<release version=\"" VIZO_VERSION "\" date=\""));
        QVERIFY(text.contains("<replaces>\n    <id>vizo-setup</id>"));
        const QString validator = QStandardPaths::findExecutable("appstreamcli");
        QVERIFY2(!validator.isEmpty(), "appstreamcli is missing (scripts/install-deps.sh installs it)");
        const Run check = RunProgram(validator, {"validate", "--pedantic", "--no-net", "--explain", metainfo});
        QVERIFY2(check.exitCode == 0 &&
                     !check.out.contains(QRegularExpression("^[EWIP]: ", QRegularExpression::MultilineOption)),
                 qPrintable(check.out + check.err));
    }

    void presetFilesOpenInTheTool()
    {
        QString error;
        const auto globs = ReadMimeGlobs(share + "/mime/packages/" VIZO_APP_ID ".xml", &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString type = globs.value("*.qsp");
        QVERIFY(!type.isEmpty());
        // The menu entry claims that very type.
        const QStringList claimed = ReadDesktopEntry(share + "/applications/" VIZO_APP_ID ".desktop")
                                        .value("MimeType")
                                        .split(';', Qt::SkipEmptyParts);
        QVERIFY2(claimed.contains(type), qPrintable(claimed.join(';')));
        // The install ran the database update on its own prefix: the type is
        // known to the compiled database, and the type-to-application cache
        // names our entry.
        QVERIFY2(QFileInfo::exists(share + "/mime/" + type + ".xml"), qPrintable(type));
        QFile globsFile(share + "/mime/globs2");
        QVERIFY(globsFile.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(globsFile.readAll()).contains(type + ":*.qsp"));
        QFile apps(share + "/applications/mimeinfo.cache");
        QVERIFY(apps.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(apps.readAll()).contains(type + "=" VIZO_APP_ID ".desktop;"));
    }
};

QTEST_GUILESS_MAIN(TestDesktopInstall)
#include "desktop_install_test.moc"
