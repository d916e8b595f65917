// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// Arithmetic conventions of the model: every expression is evaluated in extended precision
// (long double) and rounded to its declared width when stored. Decimal constants are double
// constants widened exactly, so (ld)0.6 * 50 falls just short of 30.
#pragma once

#include <cmath>

namespace quorvath {

using ld = long double;

// floor of an extended value: the nearest integer (frndint in the default rounding mode, without
// the rounding-mode switches of the library's floorl), one less where that lies above x. The same
// value as floorl for every x, -0, infinities and NaN included.
inline ld Floor(ld x) {
    ld r;
    asm("frndint" : "=t"(r) : "0"(x));
    return r > x ? r - 1 : r;
}

// A draw m in 0..99 as a fraction: the double nearest to the extended m * 0.01.
inline double Percent(unsigned m) { return static_cast<double>(static_cast<ld>(m) * 0.01); }

// Rounding half upward to two decimals; the argument is a double first.
inline double Round2(double v) { return static_cast<double>(Floor(static_cast<ld>(v) * 100 + 0.5) * 0.01); }

// Rounding half upward to one decimal, as floor(v * 10 + 0.5) * 0.1.
inline double Round1(double v) { return static_cast<double>(Floor(static_cast<ld>(v) * 10 + 0.5) * 0.1); }

}  // namespace quorvath
