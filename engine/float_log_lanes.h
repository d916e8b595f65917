// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The vector kernel of FloatLogs (float_log.cpp explains the method and its error bound), for
// callers that keep their floats in vector registers: W lanes of positive normal floats to their
// double logarithms. Any bits give a result and raise no floating-point flag; lanes that are not
// positive, finite and normal give meaningless values and are the caller's to replace.
#pragma once

#include <cstdint>
#include <cstring>

// The lanes are returned in vector registers only between functions inlined into one another.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace quorvath {

namespace float_log {

constexpr std::uint32_t Offset = 0x3F330000;  // the bits of 0.69921875
constexpr int TableBits = 8;
constexpr int TableSize = 1 << TableBits;
constexpr int IntervalShift = 23 - TableBits;

// ln2 as a leading part of 45 significant bits (e ln2 is exact for |e| < 256) and the rest.
constexpr double Ln2Hi = 0x1.62e42fefa38p-1;
constexpr double Ln2Lo = 0x1.ef35793c7673p-45;

struct TLogTable {
    double Factor[TableSize];  // v
    double LogHi[TableSize];   // -log v as the sum LogHi + LogLo
    double LogLo[TableSize];
};

const TLogTable& Table();

template <int W>
struct TLanes {
    typedef double D __attribute__((vector_size(8 * W)));
    typedef std::int32_t I __attribute__((vector_size(4 * W)));
    typedef std::uint32_t U __attribute__((vector_size(4 * W)));
    typedef float F __attribute__((vector_size(4 * W)));
};

template <typename To, typename From>
[[gnu::always_inline]] inline To Bits(const From& v) {
    static_assert(sizeof(To) == sizeof(From));
    To r;
    std::memcpy(&r, &v, sizeof r);
    return r;
}

// The double logarithms of the W floats whose bits are ix.
template <int W>
[[gnu::always_inline]] inline typename TLanes<W>::D LogOfBits(typename TLanes<W>::U ix, const TLogTable& t) {
    using D = typename TLanes<W>::D;
    using I = typename TLanes<W>::I;
    using U = typename TLanes<W>::U;
    using F = typename TLanes<W>::F;
    const U tmp = ix - Offset;
    const U index = (tmp >> IntervalShift) & (TableSize - 1);
    const I e = Bits<I>(tmp) >> 23;
    const U iz = ix - (tmp & 0xFF800000u);
    const D z = __builtin_convertvector(Bits<F>(iz), D);
    D v, logHi, logLo;
    for (int l = 0; l < W; ++l) {
        v[l] = t.Factor[index[l]];
        logHi[l] = t.LogHi[index[l]];
        logLo[l] = t.LogLo[index[l]];
    }
    const D r = z * v - 1.0;
    // log1p(r) - r by its series to r^7, in Estrin's order for a shorter chain:
    // r^2 (c2 + c3 r + r^2 (c4 + c5 r + r^2 (c6 + c7 r))).
    const D r2 = r * r;
    const D p23 = -0.5 + r * (1.0 / 3), p45 = -0.25 + r * 0.2, p67 = -1.0 / 6 + r * (1.0 / 7);
    const D q = r2 * (p23 + r2 * (p45 + r2 * p67));
    // e ln2 + T + r = hi + (errorA + errorB), each sum with its rounding error. |e ln2| exceeds
    // |T| < 0.36 unless e = 0, and |a| exceeds |r| unless a = 0 (the intervals next to 1 have
    // T = 0, every other one a |T| above twice the largest |r| in it), so each error is the
    // plain difference (Dekker's sum of two values ordered by magnitude).
    const D ed = __builtin_convertvector(e, D);
    const D s = ed * Ln2Hi;
    const D a = s + logHi;
    const D errorA = logHi - (a - s);
    const D hi = a + r;
    const D errorB = r - (hi - a);
    const D lo = ((ed * Ln2Lo + logLo) + (errorA + errorB)) + q;
    return hi + lo;
}

}  // namespace float_log

}  // namespace quorvath

#pragma GCC diagnostic pop
