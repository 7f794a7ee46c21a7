#include "sim/replies.h"

namespace sim {

namespace {

// Copies up to width characters of text and pads the rest with zero bytes.
void PutText(Bytes& out, std::string_view text, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i) out += i < text.size() ? text[i] : '\0';
}

void PutPage(Bytes& out, const MemoryImage& memory, int start)
{
    out += "#<";
    out += static_cast<char>(start);
    for (int a = start; a < start + 224; ++a) {
        const std::uint8_t b = memory[a];
        out += static_cast<char>(b == '$' ? kEscapedDollar : b);
    }
    out += '$';
}

}  // namespace

Bytes IdentityReply(std::string_view modelCode, std::string_view serial)
{
    Bytes r = "#SN";
    r += "V1.32";  // firmware
    PutText(r, serial, 9);
    r += "-R03";  // board revision
    PutText(r, modelCode, 4);
    r += "+1";
    r += '$';
    return r;
}

Bytes BlockReply(const MemoryImage& memory)
{
    Bytes r;
    r.reserve(kBlockReplySize);
    PutPage(r, memory, 0);
    PutPage(r, memory, 224);
    return r;
}

Bytes StatusReply(int code)
{
    Bytes r = "S";
    r += static_cast<char>(code);
    r += '$';
    return r;
}

Bytes FrameReply(const std::array<std::uint8_t, kFrameValues>& values)
{
    Bytes r = "#MD";
    for (std::uint8_t v : values) r += static_cast<char>(v);
    r += '$';
    return r;
}

}  // namespace sim
