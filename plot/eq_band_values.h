#pragma once
// The main dialog's floating-point working copy of the current column's
// eight EQ bands; the EQ plot reads it, never writes it.

#include <array>

#include "plot/eq_filter_bank.h"

struct EqBandValues {
    std::array<float, kEqBandCount> frequency{};  // Hz, whole numbers
    std::array<float, kEqBandCount> q{};          // 1.0 = a Q of one
    std::array<float, kEqBandCount> level{};      // dB
};
