// Arithmetic conventions of the model: every expression is evaluated in extended precision
// (long double) and rounded to its declared width when stored. Decimal constants are double
// constants widened exactly, so (ld)0.6 * 50 falls just short of 30.
#pragma once

#include <cmath>

namespace quorvath {

using ld = long double;

// floor of an extended value, by truncation to a 64-bit integer where the value fits (the
// library's floorl switches the rounding mode, which is slow); the same value, -0 included.
inline ld Floor(ld x) {
    if (!(std::fabs(x) < 0x1p62L)) return std::floor(x);
    const ld t = static_cast<ld>(static_cast<long long>(x));
    if (t == x) return x;
    return t > x ? t - 1 : t;
}

// A draw m in 0..99 as a fraction: the double nearest to the extended m * 0.01.
inline double Percent(unsigned m) { return static_cast<double>(static_cast<ld>(m) * 0.01); }

// Rounding half upward to two decimals; the argument is a double first.
inline double Round2(double v) { return static_cast<double>(Floor(static_cast<ld>(v) * 100 + 0.5) * 0.01); }

// Rounding half upward to one decimal, as floor(v * 10 + 0.5) * 0.1.
inline double Round1(double v) { return static_cast<double>(Floor(static_cast<ld>(v) * 10 + 0.5) * 0.1); }

}  // namespace quorvath
