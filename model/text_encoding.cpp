#include "model/text_encoding.h"

#include <cstdint>

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

bool IsHighHalf(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool IsLowHalf(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

// True while head, a file's first bytes, may still grow into a mark.
bool MayBecomeMark(std::string_view head)
{
    for (std::string_view mark : {kUtf8Mark, kUtf16LeMark, kUtf16BeMark})
        if (head.size() < mark.size() && mark.starts_with(head)) return true;
    return false;
}

}  // namespace

std::string TextAsUtf8(std::string bytes)
{
    // The plain case (no mark) keeps its bytes without a copy.
    const std::string_view view(bytes);
    if (!view.starts_with(kUtf8Mark) && !view.starts_with(kUtf16LeMark) && !view.starts_with(kUtf16BeMark))
        return bytes;
    TextDecoder decoder;
    std::string text(decoder.Feed(view));
    text += decoder.Finish();
    return text;
}

std::string_view TextDecoder::Feed(std::string_view bytes)
{
    if (encoding != Encoding::Unknown) return Decode(bytes);
    head.append(bytes);
    const std::string_view held(head);
    std::string_view rest = held;
    if (held.starts_with(kUtf8Mark)) {
        encoding = Encoding::Utf8;
        rest.remove_prefix(kUtf8Mark.size());
    } else if (held.starts_with(kUtf16LeMark)) {
        encoding = Encoding::Utf16Le;
        rest.remove_prefix(kUtf16LeMark.size());
    } else if (held.starts_with(kUtf16BeMark)) {
        encoding = Encoding::Utf16Be;
        rest.remove_prefix(kUtf16BeMark.size());
    } else if (MayBecomeMark(held)) {
        return {};
    } else {
        encoding = Encoding::Utf8;
    }
    // head holds rest until the next call, which never reads it again.
    return Decode(rest);
}

std::string_view TextDecoder::Finish()
{
    out.clear();
    if (encoding == Encoding::Unknown) return head;
    if (highHalf != 0) AppendUtf8(out, kReplacement);
    if (oddByte >= 0) AppendUtf8(out, kReplacement);
    highHalf = 0;
    oddByte = -1;
    return out;
}

std::string_view TextDecoder::Decode(std::string_view bytes)
{
    if (encoding == Encoding::Utf8) return bytes;
    out.clear();
    for (const char byte : bytes) {
        if (oddByte < 0) {
            oddByte = std::uint8_t(byte);
            continue;
        }
        const auto first = std::uint8_t(oddByte), second = std::uint8_t(byte);
        oddByte = -1;
        PutUnit(encoding == Encoding::Utf16Be ? char16_t(first << 8 | second) : char16_t(second << 8 | first));
    }
    return out;
}

void TextDecoder::PutUnit(char16_t unit)
{
    if (highHalf != 0) {
        const char16_t high = highHalf;
        highHalf = 0;
        if (IsLowHalf(unit)) {
            AppendUtf8(out, 0x10000 + ((char32_t(high) - 0xD800) << 10) + (char32_t(unit) - 0xDC00));
            return;
        }
        AppendUtf8(out, kReplacement);
    }
    if (IsHighHalf(unit))
        highHalf = unit;
    else
        AppendUtf8(out, IsLowHalf(unit) ? kReplacement : char32_t(unit));
}
