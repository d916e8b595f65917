// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The double logarithm of a positive normal float x, two or four lanes at a time.
//
// x = 2^e z with z in [0.69921875, 1.3984375) (z is a float, taken straight from x's bits), and
// z lies in one of 256 intervals, 2^-9 wide below 1 and 2^-8 above. Each interval has a factor
// v near 1/c, c its centre, of 21 significant bits (exactly 1 for the two intervals that meet at
// 1), and T = -log v from the extended logarithm. Then
//     log x = e ln2 + T + log1p(r),   r = z v - 1,
// where z v (24 + 21 bits) and r are exact in double and |r| < 2^-8.
//
// Error: log1p(r) - r is its series up to r^7, whose remainder stays below 2^-59 |r|; its
// roundings stay below 2^-60 |r| (every term after r^2 / 2 is below 2^-8 of it). e ln2 + T + r
// is summed exactly as hi + lo (ln2's leading part is short enough for e ln2 to be exact, the two
// sums are taken with their errors); ln2's tail and T's are good to 2^-62 of themselves, and lo's few roundings
// to 2^-53 of terms below 2^-8 |hi|. Where e = 0 and v = 1 the result is r + (log1p(r) - r), off
// the true value by less than 2^-58 of it before the last rounding; elsewhere |log x| is at least
// 2^-9 and every error before the last rounding stays below 2^-60 of it. The last rounding adds
// half a unit, so the result lies within 0.6 of a unit in the last place of log x.
#include "engine/float_log.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/extended_log.h"
#include "engine/float_log_lanes.h"
#include "world/numeric.h"

// The lanes pass vectors only between functions inlined into one another.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace quorvath {

namespace float_log {

namespace {

TLogTable BuildTable() {
    TLogTable t;
    for (int i = 0; i < TableSize; ++i) {
        const std::uint32_t first = Offset + (static_cast<std::uint32_t>(i) << IntervalShift);
        const std::uint32_t end = first + (1u << IntervalShift);
        float a, b;
        std::memcpy(&a, &first, sizeof a);
        std::memcpy(&b, &end, sizeof b);
        const double centre = (static_cast<double>(a) + b) / 2;
        double v = std::ldexp(std::round(std::ldexp(1 / centre, 20)), -20);
        if (a == 1 || b == 1) v = 1;
        const ld log = v == 1 ? 0 : -ExtendedLog(v);
        t.Factor[i] = v;
        t.LogHi[i] = static_cast<double>(log);
        t.LogLo[i] = static_cast<double>(log - t.LogHi[i]);
    }
    return t;
}

}  // namespace

const TLogTable& Table() {
    static const TLogTable table = BuildTable();
    return table;
}

}  // namespace float_log

namespace {

using namespace float_log;

// The lottery's utility logarithm of a float that is not positive, finite and normal.
double SpecialLog(float x) { return !(x > 0) ? -1000.0 : std::isfinite(x) ? std::log(static_cast<double>(x)) : 0.0; }

void FixSpecialLanes(const float* x, int n, double* out) {
    for (int k = 0; k < n; ++k) {
        std::uint32_t bits;
        std::memcpy(&bits, x + k, sizeof bits);
        if (bits - 0x00800000u >= 0x7F000000u) out[k] = SpecialLog(x[k]);
    }
}

// W lanes at a time, to a multiple of W at least n. Any bits give a z in range and raise no
// floating-point flag, so the lanes of special values are computed like the rest and replaced
// afterwards.
template <int W>
[[gnu::always_inline]] inline void LogLanes(const float* x, int n, double* out) {
    const TLogTable& t = Table();
    for (int k = 0; k < n; k += W) {
        typename TLanes<W>::U ix;
        std::memcpy(&ix, x + k, sizeof ix);
        const typename TLanes<W>::D result = LogOfBits<W>(ix, t);
        std::memcpy(out + k, &result, sizeof result);
    }
}

}  // namespace

void FloatLogsSse2(const float* x, int n, double* out) {
    const int lanes = (n + 3) & ~3;
    LogLanes<2>(x, lanes, out);
    FixSpecialLanes(x, lanes, out);
}

[[gnu::target("avx2")]] void FloatLogsAvx2(const float* x, int n, double* out) {
    const int lanes = (n + 3) & ~3;
    LogLanes<4>(x, lanes, out);
    FixSpecialLanes(x, lanes, out);
}

bool HaveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

void FloatLogs(const float* x, int n, double* out) {
    static void (*const variant)(const float*, int, double*) = HaveAvx2() ? FloatLogsAvx2 : FloatLogsSse2;
    variant(x, n, out);
}

}  // namespace quorvath
