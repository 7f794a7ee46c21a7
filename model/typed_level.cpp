#include "model/typed_level.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

using Wide = __int128;

// value = mantissa * 10^exponent, exactly, for the float's shortest decimal
// form (the one that reads back as the same float; for a float read from a
// text of up to seven significant digits, that text's number).
struct Decimal {
    std::int64_t mantissa = 0;
    int exponent = 0;
};

Decimal ShortestDecimal(float value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    Decimal d;
    bool negative = false;
    int fractionDigits = 0;
    bool inFraction = false;
    const char* p = buffer;
    for (; p < result.ptr && *p != 'e'; ++p) {
        if (*p == '-')
            negative = true;
        else if (*p == '.')
            inFraction = true;
        else {
            d.mantissa = d.mantissa * 10 + (*p - '0');
            if (inFraction) ++fractionDigits;
        }
    }
    int exponent = 0;
    if (p < result.ptr) std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), result.ptr, exponent);
    d.exponent = exponent - fractionDigits;
    if (negative) d.mantissa = -d.mantissa;
    return d;
}

Wide Power10(int n)
{
    Wide p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

std::int64_t Saturate(Wide v)
{
    constexpr Wide lo = std::numeric_limits<std::int32_t>::min();
    constexpr Wide hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int64_t>(v < lo ? lo : (v > hi ? hi : v));
}

// trunc((db * 10 + offset) / divisor), exactly.
std::int64_t ScaledTenths(float db, int offset, int divisor)
{
    if (!std::isfinite(db)) return 0;
    const Decimal d = ShortestDecimal(db);
    const int k = d.exponent + 1;  // db * 10 = mantissa * 10^k
    if (d.mantissa == 0) return Saturate(Wide(offset) / divisor);
    if (k >= 0) {
        // A float has at most nine significant digits and a magnitude below
        // 10^39: beyond 10^20 tenths the result saturates anyway.
        if (k > 20)
            return d.mantissa > 0 ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min();
        return Saturate((Wide(d.mantissa) * Power10(k) + offset) / divisor);
    }
    int n = -k;
    Wide mantissa = d.mantissa;
    if (n > 28) {
        // |db * 10| < 10^-19: only its sign can move the truncation, so a
        // smaller number of the same sign gives the same result.
        mantissa = d.mantissa > 0 ? 1 : -1;
        n = 28;
    }
    const Wide scale = Power10(n);
    return Saturate((mantissa + Wide(offset) * scale) / (Wide(divisor) * scale));
}

}  // namespace

std::int64_t TypedLevelTenths(float db) { return ScaledTenths(db, 0, 1); }

TypedLevelWord TypedLevelToWord(float db)
{
    if (!std::isfinite(db)) return {};
    const Decimal d = ShortestDecimal(db);
    if (d.mantissa == 0) return {};
    const int k = d.exponent + 1;  // db * 10 = mantissa * 10^k
    Wide tenths = 0;
    if (k >= 16) {
        // 10^k is a multiple of 2^16: the low 16 bits are all zero, and
        // the number itself is far beyond the word.
        return {0, false};
    } else if (k >= 0) {
        tenths = Wide(d.mantissa) * Power10(k);
    } else {
        // Below one tenth in magnitude only zero remains; the scale stays
        // within what 128 bits hold.
        const int n = -k;
        tenths = n > 28 ? 0 : Wide(d.mantissa) / Power10(n);
    }
    const auto low = static_cast<std::uint16_t>(static_cast<unsigned __int128>(tenths));
    return {static_cast<std::int16_t>(low), tenths >= -32768 && tenths <= 32767};
}

std::int64_t TypedContourLevelSpinPosition(float db)
{
    // (db + 13) * 5 = (db * 10 + 130) / 2
    return ScaledTenths(db, 130, 2);
}
