#pragma once
// Text files as Windows tools write them, taken as UTF-8: Notepad may begin
// a file with a UTF-8 byte order mark, and PowerShell 5.1's ">" writes
// UTF-16 with one. Both programs read every text file (preset files,
// filter and target files) through these, so that such a file reads as its
// plain UTF-8 twin does.
//
// A leading UTF-8 mark is dropped; bytes that begin with a UTF-16 mark
// (FF FE little-endian, FE FF big-endian) are decoded, a lone surrogate or
// a last odd byte becoming U+FFFD; any other bytes are passed as they are.

#include <string>
#include <string_view>

// The text of a whole file's bytes as UTF-8.
std::string TextAsUtf8(std::string bytes);

// The same for bytes that come in pieces of any size (a mark or a UTF-16
// character may be split between two), without holding more than a piece.
class TextDecoder {
public:
    // The UTF-8 text of the next piece; valid until the next call.
    std::string_view Feed(std::string_view bytes);
    // What the end of the bytes leaves: a short start that was held back
    // to see whether it was a mark, or U+FFFD for a character cut short.
    std::string_view Finish();

private:
    enum class Encoding { Unknown, Utf8, Utf16Le, Utf16Be };
    std::string_view Decode(std::string_view bytes);
    void PutUnit(char16_t unit);

    Encoding encoding = Encoding::Unknown;
    std::string head;  // the first bytes, while they may still be a mark
    std::string out;
    int oddByte = -1;       // the first byte of a UTF-16 unit cut between pieces
    char16_t highHalf = 0;  // a high surrogate waiting for its low half
};
