#pragma once
// The unit's replies, byte for byte: identification (28 bytes), the settings
// block (456 bytes in two pages), the status (3 bytes) and the measurement
// frame (498 bytes).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "sim/memory_image.h"

namespace sim {

inline constexpr int kIdentityReplySize = 28;
inline constexpr int kBlockReplySize = 456;
inline constexpr int kStatusReplySize = 3;
inline constexpr int kFrameValues = 494;
inline constexpr int kFrameSize = 498;
inline constexpr std::uint8_t kEscapedDollar = 0xFE;  // a payload 0x24 goes out as this

using Bytes = std::string;  // raw bytes; std::string keeps them simple to compare and log

// "#SN", firmware text, the serial number (up to 9 characters, zero-padded),
// hardware text, the 4-character model code, "$".
Bytes IdentityReply(std::string_view modelCode, std::string_view serial);

// Two framed pages "#<" 0x00 ... "$" "#<" 0xE0 ... "$"; payload bytes 0x24
// are sent as 0xFE so that a "$" inside the data cannot end a page early.
Bytes BlockReply(const MemoryImage& memory);

// Byte 1 carries the status code.
Bytes StatusReply(int code);

// Three header bytes, the 494 values, one trailer byte. The values are sent
// as they are: they are never 0x24-escaped.
Bytes FrameReply(const std::array<std::uint8_t, kFrameValues>& values);

}  // namespace sim
