#include "platform/file_names.h"

namespace {

// U+DC80..U+DCFF stand for the bytes 0x80..0xFF that are not text. They are
// lone low surrogates, which valid UTF-8 never decodes to.
constexpr char16_t kByteBase = 0xDC00;

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at text[i], 0 if there is none.
int SequenceLength(const QByteArray& text, qsizetype i)
{
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = at(i);
    if (c < 0x80) return 1;
    int length = 0;
    char32_t code = 0;
    char32_t lowest = 0;
    if ((c & 0xE0) == 0xC0) {
        length = 2, code = c & 0x1F, lowest = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3, code = c & 0x0F, lowest = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4, code = c & 0x07, lowest = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (int k = 1; k < length; ++k) {
        if (!IsContinuation(at(i + k))) return 0;
        code = (code << 6) | (at(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and what lies beyond Unicode are no text.
    if (code < lowest || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return length;
}

}  // namespace

QString FileNameFromBytes(const QByteArray& bytes)
{
    QString name;
    name.reserve(bytes.size());
    qsizetype i = 0;
    while (i < bytes.size()) {
        const int length = SequenceLength(bytes, i);
        if (length == 0) {
            name.append(QChar(char16_t(kByteBase + static_cast<unsigned char>(bytes[i]))));
            ++i;
            continue;
        }
        name.append(QString::fromUtf8(bytes.constData() + i, length));
        i += length;
    }
    return name;
}

QByteArray FileNameToBytes(const QString& name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype start = 0;  // the text not yet encoded
    const auto flush = [&](qsizetype end) {
        if (end > start) bytes.append(QStringView(name).mid(start, end - start).toUtf8());
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name[i].unicode();
        const bool carriedByte = u >= kByteBase + 0x80 && u <= kByteBase + 0xFF;
        // A lone low surrogate: a high one just before would make it half
        // of a pair, which is text.
        if (!carriedByte || (i > 0 && name[i - 1].isHighSurrogate())) continue;
        flush(i);
        bytes.append(static_cast<char>(u - kByteBase));
        start = i + 1;
    }
    flush(name.size());
    return bytes;
}

QString DisplayFileName(const QString& name) { return QString::fromUtf8(FileNameToBytes(name)); }

QStringList ArgumentsFromBytes(int argc, const char* const* argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << FileNameFromBytes(QByteArray(argv[i]));
    return arguments;
}

std::filesystem::path FileSystemPath(const QString& name)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(name.toStdWString());
#else
    return std::filesystem::path(FileNameToBytes(name).toStdString());
#endif
}

QString FileSystemName(const std::filesystem::path& path)
{
#ifdef Q_OS_WIN
    return QString::fromStdWString(path.native());
#else
    return FileNameFromBytes(QByteArray::fromStdString(path.native()));
#endif
}
