#pragma once
// What one EQ band of the unit holds, in its device words: the one table the
// EQ fit keeps its bands to and `vizo eq import` brings a filter text's
// bands within. Qt-free.

namespace eqband {

struct Range {
    int min, max;
};

inline constexpr Range kFrequency{15, 127};  // Hz
inline constexpr Range kQ{1, 127};           // Q x 10
inline constexpr Range kLevel{-130, 60};     // tenths of a dB

}  // namespace eqband
