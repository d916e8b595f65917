// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The natural logarithm in extended precision for positive finite arguments, computed by the
// same x87 instruction sequence as the C library's logl (fyl2xp1 near 1, fyl2x elsewhere), so
// the results are the same to the bit, without the cost of the call and its special cases.
#pragma once

#include <cmath>

#include "world/numeric.h"

namespace quorvath {

inline ld ExtendedLog(ld x) {
    const ld xm1 = x - 1.0;
    ld r;
    if (std::fabs(xm1) <= static_cast<ld>(0.29)) {
        if (xm1 == 0) return 0;
        asm("fldln2\n\tfxch\n\tfyl2xp1" : "=t"(r) : "0"(xm1) : "st(1)");
    } else {
        asm("fldln2\n\tfxch\n\tfyl2x" : "=t"(r) : "0"(x) : "st(1)");
    }
    return r;
}

}  // namespace quorvath
