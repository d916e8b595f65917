// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The logarithm in double-double arithmetic:
//     x = 2^e m, m in [1, 2), c a multiple of 2^-8 near 1/m (from the top 8 bits of m),
//     log x = E ln2 + T + log1p(r),   r = m c - 1,
// with E = e, T = -log c where m < 1.5, and E = e + 1, T = -log c - ln2 otherwise (so that x
// near 1 from below has E = 0 and T = 0). |r| < 2^-7, so r = fma(m, c, -1) is exact (m c - 1 is a
// multiple of 2^-60 below 2^53 of them). log1p(r) = r - r^2/2 + r^3 P(r): r^2 is taken as a
// double-double by FMA, P in doubles to the term r^10 (the rest is below 2^-70 |r|).
// E ln2 is E Ln2A, exact (Ln2A has 42 significant bits), plus E Ln2B; T is a table entry hi + lo
// from 60-digit arithmetic. The leading terms are added with their rounding errors.
//
// Error: P's roundings, a few times 2^-53 of r^3 P, which is below 2^-14 |r| / 3, stay below
// 2^-66 |r|, and every other error below 2^-80. Where E = T = 0, |log x| is about |r|; elsewhere
// it is at least 2^-9 while |r| < 2^-7. So the double-double sum s + lo lies within 2^-64 |log x|
// of log x, and the extended logarithm (fyl2x with ln2 rounded to 64 bits: within a few units of
// 2^-64) within 2^-62. Both round to the same double d = s + lo wherever s + lo is more than 2^-60 |d| inside
// the half-unit around d; otherwise the caller takes the extended logarithm.
#include "engine/rounded_log.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/firm_double.h"

namespace quorvath {

namespace {

struct TEntry {
    double C;
    double Hi, Lo;
};

constexpr TEntry Table[256] = {
#include "engine/log_table.inc"
};

constexpr double Ln2A = 0x1.62e42fefa38p-1;
constexpr double Ln2B = 0x1.ef35793c7673p-45;

// a + b = s + error exactly, whatever their order.
[[gnu::always_inline]] inline double TwoSum(double a, double b, double& error) {
    const double s = a + b;
    const double bb = s - a;
    error = (a - (s - bb)) + (b - bb);
    return s;
}

// A positive normal double reduced for the table: E, the entry of its interval, and r = m c - 1,
// exact by FMA.
struct TReduced {
    double E;
    const TEntry* T;
    double R;
};

[[gnu::target("fma"), gnu::always_inline]] inline TReduced Reduce(std::uint64_t bits) {
    const int field = static_cast<int>(bits >> 52);
    const int i = static_cast<int>(bits >> 44) & 0xFF;
    const TEntry& t = Table[i];
    const double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    return {static_cast<double>(field - 1023 + (i >= 128)), &t, std::fma(m, t.C, -1.0)};
}

[[gnu::target("fma")]] bool RoundedLogFma(double x, double& out) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    const int field = static_cast<int>(bits >> 52);
    // Positive normal doubles only.
    if (field <= 0 || field >= 0x7FF) return false;
    if (x == 1) {
        out = 0;
        return true;
    }
    const TReduced z = Reduce(bits);
    const TEntry& t = *z.T;
    const double E = z.E, r = z.R;
    const double p = r * r;
    const double pe = std::fma(r, r, -p);
    const double poly =
        1.0 / 3 +
        r * (-1.0 / 4 +
             r * (1.0 / 5 + r * (-1.0 / 6 + r * (1.0 / 7 + r * (-1.0 / 8 + r * (1.0 / 9 + r * (-1.0 / 10)))))));
    const double tail = p * r * poly;
    double e1, e2, e3;
    const double s1 = TwoSum(E * Ln2A, t.Hi, e1);
    const double s2 = TwoSum(s1, r, e2);
    const double s3 = TwoSum(s2, -0.5 * p, e3);
    const double lo = ((E * Ln2B + t.Lo) + (e1 + e2 + e3)) + (tail - 0.5 * pe);
    const double d = s3 + lo;
    const double rest = (s3 - d) + lo;  // s3 + lo - d, exactly: |lo| is far below |s3|
    // The half-unit of d; a d that is a power of two (a finer unit below it) or too small for a
    // normal unit is left to the extended logarithm.
    const std::uint64_t dBits = firm::Magnitude(d);
    const int dField = static_cast<int>(dBits >> 52);
    if (dField <= 54 || (dBits & 0x000FFFFFFFFFFFFFull) == 0) return false;
    const double halfUnit = std::bit_cast<double>(static_cast<std::uint64_t>(dField - 53) << 52);
    if (!(std::fabs(rest) + std::fabs(d) * 0x1p-60 < halfUnit)) return false;
    out = d;
    return true;
}

}  // namespace

bool HaveFma() {
    static const bool have = __builtin_cpu_supports("fma");
    return have;
}

bool RoundedLog(double x, double& out) { return HaveFma() && RoundedLogFma(x, out); }

// The quick logarithm, four lanes at a time, by the same reduction in plain doubles:
//     log x = (E Ln2A + T.hi) + (r + (E Ln2B + T.lo + r^2 Q(r))),
// Q to the term r^6 (log1p(r) - r = r^2 Q(r) to below 2^-60 |r|). The first sum is taken with its
// rounding error, which joins the second (Fast2Sum: |E Ln2A| exceeds |T| < 0.35 unless E = 0), so
// the result carries two roundings that matter: the second sum's, half a unit of it, and the
// last, half a unit of the result. Where E = T = 0 the second sum is the result; elsewhere
// |log x| is at least 2^-9 and above half the second sum (|r| < 2^-7, and T is within 2^-8 of the
// logarithm of the interval's centre), so its half unit is at most a unit of the result. With the
// polynomial's and the tables' errors, far below a unit, the result lies within 1.6 units in the
// last place of log x. Lanes of 0 or less, not finite or subnormal are taken by the library.
[[gnu::target("avx2,fma")]] void QuickLogsLanes(const double* x, int n, double* out) {
    typedef double D __attribute__((vector_size(32)));
    typedef std::int64_t I __attribute__((vector_size(32)));
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        D v;
        std::memcpy(&v, x + k, sizeof v);
        I bits;
        std::memcpy(&bits, &v, sizeof bits);
        const I field = bits >> 52;
        D E, r, hi, lo;
        for (int l = 0; l < 4; ++l) {
            const TReduced z = Reduce(static_cast<std::uint64_t>(bits[l]));
            E[l] = z.E, r[l] = z.R, hi[l] = z.T->Hi, lo[l] = z.T->Lo;
        }
        const D q = -1.0 / 2 + r * (1.0 / 3 + r * (-1.0 / 4 + r * (1.0 / 5 + r * (-1.0 / 6 + r * (1.0 / 7)))));
        const D e = E * Ln2A;
        const D a = e + hi;
        const D aError = hi - (a - e);
        const D result = a + (r + (((E * Ln2B + lo) + aError) + r * r * q));
        std::memcpy(out + k, &result, sizeof result);
        // Positive normal finite lanes only; the rest by the library.
        for (int l = 0; l < 4; ++l)
            if (field[l] <= 0 || field[l] >= 0x7FF) out[k + l] = x[k + l] > 0 ? std::log(x[k + l]) : -1000;
    }
    QuickLogsLibrary(x + k, n - k, out + k);
}

void QuickLogsLibrary(const double* x, int n, double* out) {
    for (int k = 0; k < n; ++k) out[k] = x[k] > 0 ? std::log(x[k]) : -1000;
}

bool HaveQuickLogLanes() {
    static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return have;
}

void QuickLogs(const double* x, int n, double* out) {
    if (HaveQuickLogLanes())
        QuickLogsLanes(x, n, out);
    else
        QuickLogsLibrary(x, n, out);
}

}  // namespace quorvath
