// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The rating of one war option by the exact rule, and bounds of it from double logarithms.
#pragma once

#include <cmath>

#include "engine/engine.h"
#include "world/numeric.h"

namespace quorvath {

// The terms of one war option's rating by the exact rule, and bounds it surely lies within.
struct TWarOption {
    ld Scale;       // factor of the cultural distance and altruism
    double Won;     // wealth after a won war
    double Lost;    // wealth after a lost war
    double Chance;  // chance to win
    double Low, High;
};

// The rating of a war: the utilities of winning and losing weighted by the win chance, times the
// scale.
inline double Rating(double P, double wonUtility, double lostUtility, ld scale) {
    const double U = static_cast<double>(P * static_cast<ld>(wonUtility) + (1 - static_cast<ld>(P)) * lostUtility);
    return static_cast<double>(U * scale);
}

inline double ExactRating(const TWarOption& o) {
    return Rating(o.Chance, LogUtility(o.Won), LogUtility(o.Lost), o.Scale);
}

// LogUtility of a finite wealth with the double logarithm in place of the extended one.
inline double QuickLogUtility(double wealth) { return wealth > 0 ? std::log(wealth) : -1000; }

// Sets the bounds of ExactRating(o) from the double logarithms a and l of its finite wealths won
// and lost. LogUtility gives the extended logarithm rounded to double, and the double logarithm
// (QuickLogs, or the library's) lies within two units in the last place of the true one (both
// give 0 at 1, and -1000 alike), so each lies within 2^-50 of its magnitude of the other. The
// rule rounds its extended products and sums by 2^-64 each and twice to double by 2^-53; here the
// scale is rounded to double and five double operations round by 2^-53 each. Relative to M = |P a| + |(1 - P) l| times the scale, the
// rule's rating and the quick one lie less than 2^-48 M apart. The margin is 2^-44 M, and 2^-1000
// more for products among the subnormals, whose rounding is no longer relative.
inline void BoundRating(TWarOption& o, double a, double l) {
    const double P = o.Chance, scale = static_cast<double>(o.Scale);
    const double quick = (P * a + (1 - P) * l) * scale;
    const double margin = (std::fabs(P * a) + std::fabs((1 - P) * l)) * scale * 0x1p-44 + 0x1p-1000;
    o.Low = quick - margin;
    o.High = quick + margin;
}

}  // namespace quorvath
