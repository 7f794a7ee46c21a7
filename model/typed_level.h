#pragma once
// Levels that the user types in dB, held as a 32-bit float, converted to the
// record's tenths of a dB and to a 0.2 dB spin position. The conversions work
// on the decimal number the float was read from, not on its binary value:
// 1.4 is stored as 1.39999998f, and multiplying that by 10 would truncate to
// 13 tenths where the user typed 14.

#include <cstdint>

// trunc(db * 10), saturated to the 32-bit range.
std::int64_t TypedLevelTenths(float db);
// trunc((db + 13) * 5), the contour level spin position, saturated likewise.
std::int64_t TypedContourLevelSpinPosition(float db);

// The record's word for a typed level: the low 16 bits of trunc(db * 10),
// worked out exactly however large the level, as a typed integer keeps its
// low 16 bits. exact is false when trunc(db * 10) itself does not fit the
// word, so that what the word holds differs from what was typed.
struct TypedLevelWord {
    std::int16_t word = 0;
    bool exact = true;
};
TypedLevelWord TypedLevelToWord(float db);
