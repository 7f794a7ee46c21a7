#pragma once
// File names between the file system and the window. The file system's
// names are bytes, which need not be valid UTF-8 (a name made on an older
// system, say); QString cannot hold such bytes as they are, and Qt's own
// conversion replaces them, so that the file could no longer be found.
// Here every byte that is not part of valid UTF-8 is carried through the
// text as a code unit of its own (U+DC80 + byte) and becomes that byte
// again on the way back, so that any name opens and saves as it is.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <filesystem>

QString FileNameFromBytes(const QByteArray& bytes);
QByteArray FileNameToBytes(const QString& name);

// A name as people read it, the bytes that are no text shown as U+FFFD:
// for titles and messages.
QString DisplayFileName(const QString& name);

// The program's arguments, argv[1] on, as FileNameFromBytes gives them.
QStringList ArgumentsFromBytes(int argc, const char* const* argv);

// A name as the file system functions of the C++ library take it, and
// back: its bytes as above on Linux; UTF-16 on Windows, where a narrow name
// would go through a code page and lose what it cannot hold.
std::filesystem::path FileSystemPath(const QString& name);
QString FileSystemName(const std::filesystem::path& path);
