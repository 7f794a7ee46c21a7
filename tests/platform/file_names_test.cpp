// File names between the file system's bytes and the window's text: every
// name comes back byte for byte, text shows as text.
#include "platform/file_names.h"

#include <QtTest>

class TestFileNames : public QObject {
    Q_OBJECT
private slots:
    void bytesComeBackAsTheyWere_data();
    void bytesComeBackAsTheyWere();
    void argumentsAreReadAsBytes();
    void fileSystemPathsKeepTheName();
};

void TestFileNames::bytesComeBackAsTheyWere_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("text");  // valid UTF-8: the name is that text
    QTest::newRow("plain") << QByteArray("/home/a/studio.qsp") << true;
    QTest::newRow("UTF-8 text") << QByteArray("/home/a/K\xc3\xbc"
                                              "che.qsp")
                                << true;
    QTest::newRow("beyond the first plane") << QByteArray("\xf0\x9f\x8e\xb5.qsp") << true;
    QTest::newRow("Latin-1 byte") << QByteArray("caf\xe9.qsp") << false;
    QTest::newRow("bytes that are never text") << QByteArray("\xff\xfe\x80") << false;
    QTest::newRow("a sequence cut short") << QByteArray("a\xe2\x82") << false;
    QTest::newRow("an overlong slash") << QByteArray("a\xc0\xaf") << false;
    QTest::newRow("an encoded surrogate") << QByteArray("\xed\xb2\x80") << false;
    // A pair whose second half looks like a carried byte is still text.
    QTest::newRow("U+10080, then a byte") << QByteArray("\xf0\x90\x82\x80\xff") << false;
}

void TestFileNames::bytesComeBackAsTheyWere()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, text);
    const QString name = FileNameFromBytes(bytes);
    QCOMPARE(FileNameToBytes(name), bytes);
    if (text) QCOMPARE(name, QString::fromUtf8(bytes));
    // Shown as the rest of the program shows such a name.
    QCOMPARE(DisplayFileName(name), QString::fromUtf8(bytes));
    // Qt's own conversion would have lost the bytes.
    QCOMPARE(QString::fromUtf8(bytes).toUtf8() == bytes, text);
}

void TestFileNames::argumentsAreReadAsBytes()
{
    const char* argv[] = {"vizo-setup", "--column", "2", "caf\xe9.qsp"};
    const QStringList arguments = ArgumentsFromBytes(4, argv);
    QCOMPARE(arguments.size(), 3);
    QCOMPARE(arguments[0], QString("--column"));
    QCOMPARE(FileNameToBytes(arguments[2]), QByteArray("caf\xe9.qsp"));
}

void TestFileNames::fileSystemPathsKeepTheName()
{
    // Text in and beyond the first plane, and bytes that are no text.
    for (const QString& name :
         {QStringLiteral("/home/a/Réglages № 1 – 日本 🎵.qsp"), FileNameFromBytes(QByteArray("/home/a/caf\xe9.qsp"))}) {
        const std::filesystem::path path = FileSystemPath(name);
        QCOMPARE(FileSystemName(path), name);
        QCOMPARE(FileSystemName(path.filename()), name.mid(name.lastIndexOf('/') + 1));
        QCOMPARE(QByteArray::fromStdString(path.native()), FileNameToBytes(name));
    }
}

QTEST_MAIN(TestFileNames)
#include "file_names_test.moc"
