// SPDX-License-Identifier: GPL-3.0-or-later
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
#include "world/numeric.h"

namespace quorvath {

namespace {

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

const TLogTable& Table() {
    static const TLogTable table = BuildTable();
    return table;
}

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

template <int W>
[[gnu::always_inline]] inline void LogLanes(const float* x, int n, double* out) {
    using D = typename TLanes<W>::D;
    using I = typename TLanes<W>::I;
    using U = typename TLanes<W>::U;
    using F = typename TLanes<W>::F;
    const TLogTable& t = Table();
    for (int k = 0; k < n; k += W) {
        U ix;
        std::memcpy(&ix, x + k, sizeof ix);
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
        const D result = hi + lo;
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
