// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The rule's roundings of one extended operation on two doubles, (double)((ld)a / b) and
// (double)((ld)a * b), by the double operation wherever it surely gives the same double.
//
// The extended result is the exact one z rounded to 64 bits, then to double. The halfway points
// between doubles have 54 significant bits, so rounding to 64 bits never crosses one; the two
// roundings give the double nearest to z, d, unless z lies within 2^-64 |z| of a halfway point
// and lands on it. FMA gives the double result's exact error; where that error is more than
// 2^-10 of a unit of d inside the half unit around d, the double result stands. The operands are
// kept between 2^-250 and 2^250 (d then lies between 2^-500 and 2^500), so that nothing here
// overflows or underflows (nor raises a flag the rule would not) and the errors are exact, and d
// off powers of two, where the unit below is finer. FirmQuotient and FirmProduct are for functions
// built for processors with FMA (gnu::target("fma")), where std::fma is one instruction.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace quorvath {

namespace firm {

// The bits of |v|.
[[gnu::always_inline]] inline std::uint64_t Magnitude(double v) {
    return std::bit_cast<std::uint64_t>(v) & 0x7FFFFFFFFFFFFFFFull;
}

// Whether |v| lies in [2^-limit, 2^limit).
[[gnu::always_inline]] inline bool InRange(double v, int limit) {
    const std::uint64_t field = Magnitude(v) >> 52;
    return field >= static_cast<std::uint64_t>(1023 - limit) && field < static_cast<std::uint64_t>(1023 + limit);
}

// The unit in the last place of d, whose exponent field must exceed 52; 0 where d is a power of
// two.
[[gnu::always_inline]] inline double UnitOf(double d) {
    const std::uint64_t bits = Magnitude(d);
    if ((bits & 0x000FFFFFFFFFFFFFull) == 0) return 0;
    return std::bit_cast<double>(((bits >> 52) - 52) << 52);
}

}  // namespace firm

// (double)((ld)a / b) to q where the double quotient surely is it; false otherwise.
[[gnu::always_inline]] inline bool FirmQuotient(double a, double b, double& q) {
    if (!firm::InRange(a, 250) || !firm::InRange(b, 250)) return false;
    q = a / b;
    // a - q b exactly, and the quotient's error is that over b.
    const double unit = firm::UnitOf(q);
    const double remainder = std::fma(-q, b, a);
    return std::fabs(remainder) < std::fabs(b) * unit * (0.5 - 0x1p-9);
}

// (double)((ld)a * b) to p where the double product surely is it; false otherwise.
[[gnu::always_inline]] inline bool FirmProduct(double a, double b, double& p) {
    if (!firm::InRange(a, 250) || !firm::InRange(b, 250)) return false;
    p = a * b;
    const double unit = firm::UnitOf(p);
    return std::fabs(std::fma(a, b, -p)) < unit * (0.5 - 0x1p-10);
}

// The rule's (double)Floor((ld)a * b + 0.5) to out where the double arithmetic surely gives it;
// false otherwise. The double y = a b + 0.5 lies within a unit of its last place, below 2^-52 y,
// of the exact value, and the rule's extended one within 2^-62 y; where y is below 2^40 and more
// than 2^-50 y (and 2^-60) from a whole number, all three floor alike, by truncation. Operands
// of 2^500 and more, whose double product might overflow, are left to the rule.
[[gnu::always_inline]] inline bool FirmRoundedProduct(double a, double b, double& out) {
    constexpr std::uint64_t Large = std::uint64_t{1023 + 500} << 52;
    if (firm::Magnitude(a) >= Large || firm::Magnitude(b) >= Large) return false;
    const double p = a * b;
    if (!(p >= 0 && p < 0x1p40)) return false;
    const double y = p + 0.5;
    const double whole = static_cast<double>(static_cast<std::int64_t>(y));
    const double fraction = y - whole;
    const double margin = y * 0x1p-50 + 0x1p-60;
    if (!(fraction > margin && 1 - fraction > margin)) return false;
    out = whole;
    return true;
}

}  // namespace quorvath
