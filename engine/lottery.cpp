// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The catastrophe lottery: up to five member slots, each struck independently; the utility of an
// outcome is the logarithm of one share's wealth, weighted by the outcome's probability.
#include "engine/lottery.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/economy.h"
#include "engine/engine.h"
#include "engine/extended_log.h"
#include "engine/float_log.h"
#include "engine/float_log_lanes.h"
#include "engine/rounded_log.h"
#include "world/numeric.h"

// The lottery lanes pass vectors only between functions inlined into one another.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace quorvath {

namespace {

// Whether the sums of utilities far apart in size are taken step by step in doubles.
std::atomic<bool> StepwiseSums{true};

// Slot s is struck in outcome k when bit (4 - s) of k is set.
constexpr bool Struck(int k, int s) { return (k >> (SlotMax - 1 - s)) & 1; }

// Stores the floats of the two double products p of a double logarithm and a probability and
// returns a bit for each (bit 0 for the first) whose float the extended rule,
// float((long double)log * probability), might not give. It surely gives it where every value
// within 2^-50 |p| of p rounds to that float: the double logarithm and the extended one rounded to
// double both lie within a unit in the last place of the true one, and each product rounds once
// more, so the extended product lies within about 2^-51 |p| of p (the bounds p -+ margin are
// themselves within 2^-53 |p| of their exact values) and, rounding being monotone, rounds to the
// same float as p. Products below 2^-1000 (zero included), whose rounding is no longer relative,
// are left to the rule.
// The floats are returned in the low half of f.
int UnsafeProducts(__m128d p, __m128& f) {
    const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), p);
    const __m128d margin = _mm_mul_pd(magnitude, _mm_set1_pd(0x1p-50));
    f = _mm_cvtpd_ps(p);
    const __m128 same = _mm_and_ps(_mm_cmpeq_ps(_mm_cvtpd_ps(_mm_sub_pd(p, margin)), f),
                                   _mm_cmpeq_ps(_mm_cvtpd_ps(_mm_add_pd(p, margin)), f));
    const int large = _mm_movemask_pd(_mm_cmpge_pd(magnitude, _mm_set1_pd(0x1p-1000)));
    return ~(_mm_movemask_ps(same) & large) & 3;
}

// Whether a float conversion of each lane of v gives what it gives to every value within margin
// of it, with a finite result; the floats go to out. Bit 0 is the first lane.
int RoundsFirmly(__m128d v, __m128d margin, float* out) {
    const __m128 f = _mm_cvtpd_ps(v);
    _mm_storel_pi(reinterpret_cast<__m64*>(out), f);
    const __m128 firm = _mm_and_ps(_mm_cmpeq_ps(_mm_cvtpd_ps(_mm_sub_pd(v, margin)), f),
                                   _mm_cmpeq_ps(_mm_cvtpd_ps(_mm_add_pd(v, margin)), f));
    const __m128 finite = _mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), f), _mm_set1_ps(HUGE_VALF));
    return _mm_movemask_ps(_mm_and_ps(firm, finite)) & 3;
}

// The income and wealth floats of every pattern of the used slots, computed in doubles two
// patterns at a time. Returns a bit for each pattern whose floats the extended rule,
// float(sum of the yields) and float((long double)income / shares + carry), might not give;
// those are left to the rule. The double sums of at most five yields lie within
// 4 * 2^-53 of the magnitudes' sum of the exact ones, as do the extended sums (closer still),
// and the wealth within 2^-52 of |income / shares| + |carry|; a float that every value within
// 2^-48 of those magnitudes rounds to is therefore the rule's float too. Magnitudes are kept
// below 2^100 and above 2^-72 (margins above float's smallest normal), so that no conversion
// here can overflow or lose the sign of a zero; otherwise every pattern goes to the rule.
std::uint32_t PatternWealths(const TLotteryInput& L, float* incomeOf, float* wealthOf) {
    const int used = L.Used;
    const std::uint32_t all = static_cast<std::uint32_t>((std::uint64_t{1} << (1 << used)) - 1);
    double magnitude = 0;
    for (int s = 0; s < used; ++s) magnitude += std::max(std::fabs(L.Good[s]), std::fabs(L.Bad[s]));
    const double carryOf[2] = {L.CarryGood, L.CarryBad};
    constexpr double Largest = 0x1p100, Smallest = 0x1p-72;
    if (!(magnitude >= Smallest && magnitude < Largest && std::fabs(carryOf[0]) < Largest &&
          std::fabs(carryOf[1]) < Largest))
        return all;

    // The sums slot by slot in the rule's order: level s turns each sum of slots 0..s-1 into
    // two, without and with slot s struck, so pattern bits run from slot 0 (highest) down.
    alignas(16) double sumOf[OutcomeCount];
    sumOf[0] = 0;
    for (int s = 0, n = 1; s < used; ++s, n *= 2) {
        const __m128d y = _mm_set_pd(L.Bad[s], L.Good[s]);
        for (int q = n - 1; q >= 0; --q) _mm_store_pd(sumOf + 2 * q, _mm_add_pd(_mm_set1_pd(sumOf[q]), y));
    }
    const __m128d sumMargin = _mm_set1_pd(magnitude * 0x1p-48);
    const __m128d divisor = _mm_set1_pd(L.Shares);
    const __m128d sign = _mm_set1_pd(-0.0);
    std::uint32_t firm = 0;
    for (int p = 0; p < (1 << used); p += 2) {
        const int top = used - 1;
        const __m128d sum = _mm_load_pd(sumOf + p);
        int ok = RoundsFirmly(sum, sumMargin, incomeOf + p);
        const __m128d q = _mm_div_pd(
            _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(incomeOf + p)))), divisor);
        const __m128d carry = _mm_set_pd(carryOf[((p + 1) >> top) & 1], carryOf[(p >> top) & 1]);
        const __m128d margin =
            _mm_mul_pd(_mm_add_pd(_mm_andnot_pd(sign, q), _mm_andnot_pd(sign, carry)), _mm_set1_pd(0x1p-48));
        ok &= RoundsFirmly(_mm_add_pd(q, carry), margin, wealthOf + p);
        ok &= _mm_movemask_pd(_mm_cmpge_pd(margin, _mm_set1_pd(Smallest * 0x1p-48)));
        firm |= static_cast<std::uint32_t>(ok) << p;
    }
    return ~firm & all;
}
}  // namespace

void ClearLotterySlots(TWorld& w) {
    for (int s = 0; s < SlotMax; ++s) w.Lottery.GoodYield[s] = w.Lottery.BadYield[s] = 0;
}

double LogUtility(double wealth) {
    // Below the logarithm of any positive double, so the utility stays monotone and finite.
    if (!(wealth > 0)) return -1000;
    if (!std::isfinite(wealth)) return static_cast<double>(std::log(static_cast<ld>(wealth)));
    double log;
    if (RoundedLog(wealth, log)) return log;
    return static_cast<double>(ExtendedLog(wealth));
}

void BuildSlotYields(const TWorld& w, TSlotYields& yields) {
    const double c = static_cast<double>(1 - static_cast<ld>(w.Params.Depreciation));
    for (int j = 1; j < CellSlots; ++j) {
        const TCell& J = w.Cells[j];
        const ld survival = 1 - static_cast<ld>(J.Influence);
        yields.CarryGood[j] = static_cast<double>(static_cast<ld>(c) * J.Reserve);
        yields.CarryBad[j] = static_cast<double>(static_cast<ld>(c) * J.Reserve * survival);
        const double alliance = TEconomy::GoodAllianceYield(J);
        yields.OwnGood[j] = J.Resources;
        yields.OwnBad[j] = static_cast<double>(static_cast<double>(J.Resources) * survival);
        yields.AllianceGood[j] = alliance;
        yields.AllianceBad[j] = static_cast<double>(alliance * survival);
    }
}

void FillLotteryInput(const TWorld& w, const TSlotYields& yields, int cell, int partner,
                      std::uint64_t allianceMembers, TLotteryInput& in) {
    const TCell& C = w.Cells[cell];
    in.CarryGood = yields.CarryGood[cell];
    in.CarryBad = yields.CarryBad[cell];
    in.Cell = cell;
    for (int s = 0; s < SlotMax; ++s) in.Good[s] = in.Bad[s] = 0;

    int used = C.AllyCount + 1;
    const int cap = partner != 0 ? SlotMax - 1 : SlotMax;
    if (used > cap) used = cap;
    if (used == 1) {
        in.Good[0] = partner == 0 ? yields.OwnGood[cell] : yields.AllianceGood[cell];
        in.Bad[0] = partner == 0 ? yields.OwnBad[cell] : yields.AllianceBad[cell];
    } else {
        // The members in increasing id order, up to `used` of them; slots without a member stay
        // empty.
        int filled = 0;
        for (std::uint64_t m = allianceMembers; m != 0 && filled < used; m &= m - 1, ++filled) {
            const int j = __builtin_ctzll(m);
            in.Good[filled] = yields.AllianceGood[j];
            in.Bad[filled] = yields.AllianceBad[j];
        }
    }
    if (partner != 0) {
        in.Good[used] = yields.AllianceGood[partner];
        in.Bad[used] = yields.AllianceBad[partner];
        ++used;
    }
    in.Used = used;
    in.Shares = used < 1 ? 1 : used;
}

namespace {

// Copies a lottery's slots, carries and share count to the world's lottery record, as filling
// it there leaves them.
void StoreSlots(TWorld& w, const TLotteryInput& in) {
    TLottery& L = w.Lottery;
    for (int s = 0; s < SlotMax; ++s) L.GoodYield[s] = in.Good[s], L.BadYield[s] = in.Bad[s];
    L.CarryGood = in.CarryGood;
    L.CarryBad = in.CarryBad;
    L.SlotCount = in.Used;
    L.ShareCount[in.Cell] = in.Shares;
}

// Only the used slots can differ between outcomes (empty slots add 0 either way): outcome k
// belongs to pattern k >> Shift, and each pattern's income, wealth and logarithm are taken once.
struct TPatterns {
    int Used;
    int Shift;
    float Income[OutcomeCount];
    float Wealth[OutcomeCount];
    double Quick[OutcomeCount];  // the double logarithm of the wealth (see below)
};

void EvaluatePatterns(const TLotteryInput& L, TPatterns& P) {
    P.Used = L.Used;
    P.Shift = SlotMax - P.Used;
    const std::uint32_t plain = PatternWealths(L, P.Income, P.Wealth);
    for (std::uint32_t m = plain; m != 0; m &= m - 1) {
        const int pattern = __builtin_ctz(m);
        const int k = pattern << P.Shift;
        ld sum = 0;
        for (int s = 0; s < SlotMax; ++s) sum += Struck(k, s) ? L.Bad[s] : L.Good[s];
        P.Income[pattern] = static_cast<float>(sum);
        P.Wealth[pattern] = static_cast<float>(static_cast<ld>(P.Income[pattern]) / L.Shares +
                                               (Struck(k, 0) ? L.CarryBad : L.CarryGood));
    }
    // A wealth of 0 or less has the exact utility logarithm -1000; an infinite one is left to the
    // extended rule (a quick 0 is never safe). The logarithms are taken four at a time.
    for (int pattern = 1 << P.Used; pattern % 4 != 0; ++pattern) P.Wealth[pattern] = 1;
    FloatLogs(P.Wealth, 1 << P.Used, P.Quick);
}

// The utility of an outcome is float((long double)LogUtility(we) * probability). The double
// logarithm times the probability in double gives the same float wherever UnsafeProducts says
// so; where it does not, the extended logarithm decides. Fills the utilities of the pairs
// (pattern[i], probability[i]), n of them and up to a multiple of 4 with padding of probability
// 0, whose utilities are zeros.
void ProductUtilities(const TPatterns& P, const int* pattern, const double* probability, int n, float* utility) {
    // Four at a time, stored whole, so that the sums that load them four at a time read them
    // straight from the stores.
    std::uint64_t unsafe = 0;
    for (int i = 0; i < n; i += 4) {
        const __m128d q0 = _mm_set_pd(P.Quick[pattern[i + 1]], P.Quick[pattern[i]]);
        const __m128d q1 = _mm_set_pd(P.Quick[pattern[i + 3]], P.Quick[pattern[i + 2]]);
        __m128 f0, f1;
        const int u0 = UnsafeProducts(_mm_mul_pd(q0, _mm_loadu_pd(probability + i)), f0);
        const int u1 = UnsafeProducts(_mm_mul_pd(q1, _mm_loadu_pd(probability + i + 2)), f1);
        _mm_storeu_ps(utility + i, _mm_movelh_ps(f0, f1));
        unsafe |= static_cast<std::uint64_t>(u0 | u1 << 2) << i;
    }
    unsafe &= (std::uint64_t{1} << n) - 1;
    int last = -1;
    ld exact = 0;
    for (; unsafe != 0; unsafe &= unsafe - 1) {
        const int i = __builtin_ctzll(unsafe);
        if (pattern[i] != last) exact = LogUtility(P.Wealth[last = pattern[i]]);
        utility[i] = static_cast<float>(exact * probability[i]);
    }
}

// The row of the 32 outcomes' utilities.
void FillUtilityRow(const TWorld& w, const TPatterns& P, float* utility) {
    int pattern[OutcomeCount];
    for (int k = 0; k < OutcomeCount; ++k) pattern[k] = k >> P.Shift;
    ProductUtilities(P, pattern, w.OutcomeProbability, OutcomeCount, utility);
}

}  // namespace

void EvaluateLottery(TWorld& w, int cell, int partner) {
    std::uint64_t members = 0;
    for (int j = 1; j < CellSlots; ++j)
        if (w.Cells[j].Capital == w.Cells[cell].Capital && w.Cells[j].InAlliance) members |= std::uint64_t{1} << j;
    TSlotYields yields;
    BuildSlotYields(w, yields);
    TLotteryInput in;
    FillLotteryInput(w, yields, cell, partner, members, in);
    StoreSlots(w, in);
    TLottery& L = w.Lottery;
    TPatterns P;
    EvaluatePatterns(in, P);
    for (int k = 0; k < OutcomeCount; ++k) {
        L.OutcomeIncome[cell][k] = P.Income[k >> P.Shift];
        L.OutcomeWealth[cell][k] = P.Wealth[k >> P.Shift];
    }
    FillUtilityRow(w, P, L.OutcomeUtility[cell]);
}

namespace {

// Whether, for both lanes, the exact sum of a and f fits in the 64-bit mantissa of an extended
// value, so that the extended addition is exact and its one rounding to double equals the double
// addition: neither is zero, subnormal or non-finite, and a's exponent is at most 10 below and at
// most 39 above f's (a has 53 significant bits, f 24). a holds two doubles, f two floats.
bool ExactInExtended(__m128d a, __m128 f) {
    const __m128i mask = _mm_set1_epi64x(0x7FF);
    const __m128i ea = _mm_and_si128(_mm_srli_epi64(_mm_castpd_si128(a), 52), mask);
    const __m128i ef = _mm_and_si128(_mm_srli_epi64(_mm_castpd_si128(_mm_cvtps_pd(f)), 52), mask);
    // The fields and their difference are small: the low 32 bits of each lane hold them.
    const __m128i d = _mm_sub_epi32(ea, ef);
    const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi32(0x7FF);
    __m128i ok = _mm_and_si128(_mm_cmpgt_epi32(ea, zero), _mm_cmpgt_epi32(top, ea));
    ok = _mm_and_si128(ok, _mm_and_si128(_mm_cmpgt_epi32(ef, zero), _mm_cmpgt_epi32(top, ef)));
    ok = _mm_and_si128(ok,
                       _mm_and_si128(_mm_cmpgt_epi32(d, _mm_set1_epi32(-11)), _mm_cmpgt_epi32(_mm_set1_epi32(40), d)));
    return (_mm_movemask_ps(_mm_castsi128_ps(ok)) & 5) == 5;
}

// Whether utilities whose outcomes number at most 32 add up exactly in doubles in any order,
// weighted by how many outcomes share each: every one of the n (a multiple of 4) is finite and
// the nonzero ones are normal, with exponents at most 24 apart. Each is then a whole multiple of
// the smallest one's unit 2^(e_min - 23) and every partial sum of the outcomes lies below
// 32 * 2^(e_max + 1), so it is a multiple of that unit smaller than 2^53 units: exact in double
// as in extended.
bool SumsExactly(const float* utility, int n) {
    const __m128i magnitude = _mm_set1_epi32(0x7FFFFFFF);
    __m128i largest = _mm_setzero_si128(), smallest = _mm_set1_epi32(0x7FFFFFFF);
    for (int k = 0; k < n; k += 4) {
        // The bits of a float's magnitude, as integers, order like the magnitudes themselves.
        const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(utility + k)), magnitude);
        const __m128i above = _mm_cmpgt_epi32(a, largest);
        largest = _mm_or_si128(_mm_and_si128(above, a), _mm_andnot_si128(above, largest));
        // Zeros add exactly whatever their sign and are left out of the smallest.
        const __m128i below = _mm_andnot_si128(_mm_cmpeq_epi32(a, _mm_setzero_si128()), _mm_cmpgt_epi32(smallest, a));
        smallest = _mm_or_si128(_mm_and_si128(below, a), _mm_andnot_si128(below, smallest));
    }
    alignas(16) std::int32_t hi[4], lo[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(hi), largest);
    _mm_store_si128(reinterpret_cast<__m128i*>(lo), smallest);
    const std::int32_t top = std::max(std::max(hi[0], hi[1]), std::max(hi[2], hi[3]));
    const std::int32_t bottom = std::min(std::min(lo[0], lo[1]), std::min(lo[2], lo[3]));
    constexpr std::int32_t Infinity = 0x7F800000, SmallestNormal = 0x00800000;
    if (top == 0) return true;  // all zeros
    return top < Infinity && bottom >= SmallestNormal && (top >> 23) - (bottom >> 23) <= 24;
}

// The sum of n utilities (a multiple of 4) times their weights, whole numbers of at most 3 bits,
// in doubles, in pairs of lanes; exact under SumsExactly, as every product is. The lanes start
// at +0 as the rule's sum does, so an exact zero is +0.
double ExactSum(const float* utility, const double* weight, int n) {
    __m128d a = _mm_setzero_pd(), b = _mm_setzero_pd();
    for (int k = 0; k < n; k += 4) {
        const __m128 f = _mm_loadu_ps(utility + k);
        a = _mm_add_pd(a, _mm_mul_pd(_mm_cvtps_pd(f), _mm_loadu_pd(weight + k)));
        b = _mm_add_pd(b, _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(f, f)), _mm_loadu_pd(weight + k + 2)));
    }
    a = _mm_add_pd(a, b);
    return _mm_cvtsd_f64(_mm_add_sd(a, _mm_unpackhi_pd(a, a)));
}

// Whether the rule's step (double)((long double)a + b) gives the double sum s = a + b of finite
// doubles. The error e of s is exact (Knuth's two-sum). Where it is a multiple of 2^(E-63), E
// being s's exponent (taken as -960 at least, which only asks more of e), the exact sum has at
// most 64 significant bits: the extended sum is exact and rounds to s. Otherwise
// the extended sum, the exact one rounded to 64 bits, lies within 2^-63 |s| <= 2^-10 u of it, u
// being the unit of s's last place, and rounds to s as the exact one does unless that lies
// within 2^-10 u of a halfway point next to s, e then being more than (0.5 - 2^-9) u away from
// 0. s must be off powers of two there, where the unit below is finer.
[[gnu::always_inline]] inline bool FirmSum(double a, double b, double s) {
    const double bb = s - a;
    const double e = (a - (s - bb)) + (b - bb);
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(s);
    const std::uint64_t field = bits & 0x7FF0000000000000;
    // e times 2^(63-E), below 2^10 in size, rounded to a whole number.
    const double t = e * std::bit_cast<double>((std::uint64_t{2109} << 52) - std::max(field, std::uint64_t{63} << 52));
    // 0 for a zero or subnormal s, whose error is 0.
    const double half = std::bit_cast<double>(field) * (0x1p-53 * (1 - 0x1p-8));
    return (t + 0x1.8p52) - 0x1.8p52 == t || (std::fabs(e) < half && (bits & 0x000FFFFFFFFFFFFF) != 0);
}

constexpr double Ones[OutcomeCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                       1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// The rule's sum, step by step in extended and rounded to double: (double)((long double)sum +
// utility[k]). The sum runs in doubles; where every step is one where both give the same
// (checked afterwards on the kept partial sums, apart from the chain of additions) it stands,
// otherwise it is done again in extended.
double StepwiseSum(const float* utility) {
    double partial[OutcomeCount];
    double sum = utility[0];
    for (int k = 1; k < OutcomeCount; ++k) {
        partial[k - 1] = sum;
        sum += utility[k];
    }
    partial[OutcomeCount - 1] = sum;
    // The steps k = 1..31 two at a time: 1 and 2, ..., 29 and 30, then 30 and 31.
    auto exactSteps = [&](int k) {
        const __m128 f = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(utility + k)));
        return ExactInExtended(_mm_loadu_pd(partial + k - 1), f);
    };
    bool exact = exactSteps(OutcomeCount - 2);
    for (int k = 1; k < OutcomeCount - 1; k += 2) exact &= exactSteps(k);
    // Otherwise each step where the sum's rounding is firm. A finite sum had finite partial sums
    // only, so that the check raises no flag.
    if (!exact && StepwiseSums.load(std::memory_order_relaxed) &&
        (std::bit_cast<std::uint64_t>(sum) & 0x7FF0000000000000) != 0x7FF0000000000000) {
        exact = true;
        for (int k = 1; k < OutcomeCount; ++k) exact &= FirmSum(partial[k - 1], utility[k], partial[k]);
    }
    if (!exact) {
        sum = 0;
        for (int k = 0; k < OutcomeCount; ++k) sum = static_cast<double>(static_cast<ld>(sum) + utility[k]);
    }
    return sum;
}

// The expected utility of a row of the 32 outcomes' utilities.
double RowUtility(const float* row) {
    const double sum = SumsExactly(row, OutcomeCount) ? ExactSum(row, Ones, OutcomeCount) : StepwiseSum(row);
    return sum < 0 ? 0 : sum;
}

}  // namespace

double ExpectedUtility(const TWorld& w, int cell) { return RowUtility(w.Lottery.OutcomeUtility[cell]); }

namespace {

// The outcomes of a pattern of the used slots with the same number m of the other slots struck
// have the same probability wherever every outcome's probability is the one of its number of
// strikes (as BuildOutcomeTable makes them), so the same utility: one class per pattern and m,
// weighted by the number of its outcomes, C(others, m). Where the table is not so, every outcome
// is a class of its own.
void BuildOutcomeClasses(const TWorld& w, TOutcomeClasses& classes) {
    bool byCount = true;
    for (int used = 0; used <= SlotMax; ++used) {
        const int others = SlotMax - used;
        int n = 0;
        for (int p = 0; p < (1 << used); ++p) {
            for (int m = 0, weight = 1; m <= others; ++m, ++n) {
                classes.Pattern[used][n] = p;
                // The probability of the outcome with the first m other slots struck.
                const int k = (p << others) | (((1 << m) - 1) << (others - m));
                classes.Probability[used][n] = w.OutcomeProbability[k];
                classes.Weight[used][n] = weight;
                weight = weight * (others - m) / (m + 1);
            }
        }
        classes.Count[used] = n;
        for (; n % 4 != 0; ++n)
            classes.Pattern[used][n] = 0, classes.Probability[used][n] = 0, classes.Weight[used][n] = 0;
        for (int k = 0; k < OutcomeCount; ++k) {
            int m = 0;
            for (int b = 0; b < others; ++b) m += (k >> b) & 1;
            const int c = (k >> others) * (others + 1) + m;
            classes.Of[used][k] = c;
            byCount &= std::memcmp(&w.OutcomeProbability[k], &classes.Probability[used][c], sizeof(double)) == 0;
        }
    }
    if (byCount) return;
    for (int used = 0; used <= SlotMax; ++used) {
        classes.Count[used] = OutcomeCount;
        for (int k = 0; k < OutcomeCount; ++k) {
            classes.Pattern[used][k] = k >> (SlotMax - used);
            classes.Probability[used][k] = w.OutcomeProbability[k];
            classes.Weight[used][k] = 1;
            classes.Of[used][k] = k;
        }
    }
}

}  // namespace

const TOutcomeClasses& OutcomeClassesOf(const TWorld& w) {
    // One set per thread, rebuilt when the table of outcome probabilities changes.
    struct TCache {
        bool Valid = false;
        double Table[OutcomeCount];
        TOutcomeClasses Classes;
    };
    thread_local TCache cache;
    if (!cache.Valid || std::memcmp(cache.Table, w.OutcomeProbability, sizeof cache.Table) != 0) {
        std::memcpy(cache.Table, w.OutcomeProbability, sizeof cache.Table);
        BuildOutcomeClasses(w, cache.Classes);
        cache.Valid = true;
    }
    return cache.Classes;
}

namespace {

// One lottery's expected utility by the scalar path: the patterns' wealths and logarithms, the
// classes' products, and their sum, each checked and otherwise left to the extended rule.
double ScalarLotteryUtility(const TLotteryInput& in, const TOutcomeClasses& classes) {
    TPatterns P;
    EvaluatePatterns(in, P);
    const int used = P.Used;
    const int n = classes.Count[used];
    const int padded = (n + 3) & ~3;
    alignas(16) float utility[OutcomeCount];
    ProductUtilities(P, classes.Pattern[used], classes.Probability[used], n, utility);
    if (SumsExactly(utility, padded)) {
        const double sum = ExactSum(utility, classes.Weight[used], padded);
        return sum < 0 ? 0 : sum;
    }
    // Otherwise the rule's own order of the 32 outcomes decides.
    alignas(16) float row[OutcomeCount];
    for (int k = 0; k < OutcomeCount; ++k) row[k] = utility[classes.Of[used][k]];
    const double sum = StepwiseSum(row);
    return sum < 0 ? 0 : sum;
}

// Lottery lanes: W lotteries with the same number U of used slots, one in each lane, computed
// with the scalar path's doubles and checks (see PatternWealths, UnsafeProducts and
// SumsExactly), which give the rule's floats and sum wherever they pass. A lane where one does
// not, or whose wealth is a subnormal float, is left to the scalar path.
constexpr int Lanes = 4;
using TLaneD = float_log::TLanes<Lanes>::D;
using TLaneF = float_log::TLanes<Lanes>::F;
using TLaneU = float_log::TLanes<Lanes>::U;
using TLaneI = float_log::TLanes<Lanes>::I;
typedef std::int64_t TLaneMask __attribute__((vector_size(8 * Lanes)));

[[gnu::always_inline]] inline TLaneD Magnitude(TLaneD v) {
    return float_log::Bits<TLaneD>(float_log::Bits<TLaneMask>(v) & 0x7FFFFFFFFFFFFFFF);
}

// Whether the float conversion of each lane of v gives what it gives to every value within
// margin of it, with a finite result; the floats go to f.
[[gnu::always_inline]] inline TLaneMask FirmFloats(TLaneD v, TLaneD margin, TLaneF& f) {
    f = __builtin_convertvector(v, TLaneF);
    const TLaneI firm = (__builtin_convertvector(v - margin, TLaneF) == f) &
                        (__builtin_convertvector(v + margin, TLaneF) == f) &
                        (float_log::Bits<TLaneF>(float_log::Bits<TLaneU>(f) & 0x7FFFFFFFu) < HUGE_VALF);
    return __builtin_convertvector(firm, TLaneMask);
}

// Outcome k's utility in each lane for StepwiseLanes: the float of quick[pattern of its class c]
// times c's probability, or zero where that is not finite. A function of its own, inlined, and
// not a lambda: a lambda is one function for the SSE2 and the AVX2 lanes, compiled for SSE2, and
// where the compiler does not inline it (clang's sanitizer build), the AVX2 lanes would read its
// four doubles from a register that holds only two.
template <int U>
[[gnu::always_inline]] inline TLaneD StepValue(const TLaneD* quick, const TOutcomeClasses& classes, int k) {
    constexpr std::int64_t Exponent = 0x7FF0000000000000;
    const int c = classes.Of[U][k];
    const TLaneF f = __builtin_convertvector(quick[classes.Pattern[U][c]] * classes.Probability[U][c], TLaneF);
    const TLaneD d = __builtin_convertvector(f, TLaneD);
    return (float_log::Bits<TLaneMask>(d) & Exponent) != Exponent ? d : TLaneD{};
}

// The rule's sum of the 32 outcomes' utilities in its order, step by step in doubles, outcome k
// having the utility of its class c, the float of quick[pattern of c] times c's probability, as
// LotteryLanes takes it; firm marks the lanes where every step surely gives the rule's double (as
// FirmSum checks it). Lanes with a utility that is not finite take zeros, so that no step raises
// a flag; their lotteries are the scalar path's.
template <int U>
[[gnu::always_inline]] inline TLaneD StepwiseLanes(const TLaneD* quick, const TOutcomeClasses& classes,
                                                   TLaneMask& firm) {
    constexpr std::int64_t Exponent = 0x7FF0000000000000, Lowest = std::int64_t{63} << 52;
    TLaneD sum = TLaneD{} + StepValue<U>(quick, classes, 0);
    firm = TLaneMask{} == TLaneMask{};
    for (int k = 1; k < OutcomeCount; ++k) {
        const TLaneD a = sum, b = StepValue<U>(quick, classes, k);
        sum = a + b;
        const TLaneD bb = sum - a;
        const TLaneD e = (a - (sum - bb)) + (b - bb);
        const TLaneMask bits = float_log::Bits<TLaneMask>(sum);
        const TLaneMask field = bits & Exponent;
        const TLaneD t = e * float_log::Bits<TLaneD>((std::int64_t{2109} << 52) - (field < Lowest ? Lowest : field));
        const TLaneD half = float_log::Bits<TLaneD>(field) * (0x1p-53 * (1 - 0x1p-8));
        firm &= ((t + 0x1.8p52) - 0x1.8p52 == t) | ((Magnitude(e) < half) & ((bits & 0x000FFFFFFFFFFFFF) != 0));
    }
    return sum;
}

// Returns a bit for each lane whose result stands; the results go to out. Where the utilities of
// a lane do not add up exactly in any order, stepwise takes the rule's order in doubles.
template <int U>
[[gnu::always_inline]] inline int LotteryLanes(const TLotteryInput* const* lane, const TOutcomeClasses& classes,
                                               bool stepwise, double* out) {
    constexpr int Patterns = 1 << U;
    constexpr double Largest = 0x1p100, Smallest = 0x1p-72;
    TLaneD good[U], bad[U], carryGood, carryBad, shares;
    for (int l = 0; l < Lanes; ++l) {
        for (int s = 0; s < U; ++s) good[s][l] = lane[l]->Good[s], bad[s][l] = lane[l]->Bad[s];
        carryGood[l] = lane[l]->CarryGood;
        carryBad[l] = lane[l]->CarryBad;
        shares[l] = lane[l]->Shares;
    }
    // The patterns' sums, slot by slot in the scalar path's order, and their floats.
    TLaneD magnitude = {};
    for (int s = 0; s < U; ++s) {
        const TLaneD g = Magnitude(good[s]), b = Magnitude(bad[s]);
        magnitude += g < b ? b : g;
    }
    TLaneMask ok = (magnitude >= Smallest) & (magnitude < Largest) & (Magnitude(carryGood) < Largest) &
                   (Magnitude(carryBad) < Largest);
    // Lanes out of range take harmless values, so that no conversion below can overflow or raise
    // another flag the rule would not raise; their lotteries go to the scalar path.
    for (int s = 0; s < U; ++s) good[s] = ok ? good[s] : 1.0, bad[s] = ok ? bad[s] : 1.0;
    carryGood = ok ? carryGood : 0.0;
    carryBad = ok ? carryBad : 0.0;
    magnitude = ok ? magnitude : static_cast<double>(U);
    TLaneD sum[Patterns];
    sum[0] = TLaneD{};
    for (int s = 0, n = 1; s < U; ++s, n *= 2)
        for (int q = n - 1; q >= 0; --q) sum[2 * q + 1] = sum[q] + bad[s], sum[2 * q] = sum[q] + good[s];
    const TLaneD sumMargin = magnitude * 0x1p-48;
    TLaneD quick[Patterns];
    const float_log::TLogTable& table = float_log::Table();
    for (int p = 0; p < Patterns; ++p) {
        TLaneF income, wealth;
        ok &= FirmFloats(sum[p], sumMargin, income);
        // A share count that is a power of two divides exactly as a product.
        const TLaneD q = U == 1   ? __builtin_convertvector(income, TLaneD)
                         : U == 2 ? __builtin_convertvector(income, TLaneD) * 0.5
                         : U == 4 ? __builtin_convertvector(income, TLaneD) * 0.25
                                  : __builtin_convertvector(income, TLaneD) / shares;
        const TLaneD carry = (p >> (U - 1)) & 1 ? carryBad : carryGood;
        const TLaneD margin = (Magnitude(q) + Magnitude(carry)) * 0x1p-48;
        ok &= FirmFloats(q + carry, margin, wealth);
        ok &= margin >= Smallest * 0x1p-48;
        // Wealths of 0 and below have the logarithm -1000, as in the rule; subnormal ones go to
        // the scalar path.
        const TLaneU bits = float_log::Bits<TLaneU>(wealth);
        const TLaneI positive = float_log::Bits<TLaneI>(bits) > 0;
        ok &= __builtin_convertvector(~positive | (bits >= 0x00800000u), TLaneMask);
        const TLaneD log = float_log::LogOfBits<Lanes>(bits, table);
        quick[p] = __builtin_convertvector(positive, TLaneMask) ? log : TLaneD{} - 1000;
    }
    // The classes' products, their floats, and their sum when it is exact.
    const int n = classes.Count[U];
    TLaneI largest = {}, smallest = TLaneI{} + 0x7FFFFFFF;
    TLaneD total = {};
    for (int c = 0; c < n; ++c) {
        const double probability = classes.Probability[U][c];
        const TLaneD product = quick[classes.Pattern[U][c]] * probability;
        TLaneF f = __builtin_convertvector(product, TLaneF);
        // A probability of 0 gives a zero of the logarithm's sign, which the double logarithm
        // shares with the extended one.
        // Every value within 2^-50 |product| of it rounds to the same float wherever the product
        // is more than 8 units of its last place from a halfway point between two floats (the
        // low 29 bits of its mantissa, 2^28 there) and within the normal floats.
        if (probability != 0) {
            const TLaneMask bits = float_log::Bits<TLaneMask>(product);
            const TLaneMask apart = (bits & 0x1FFFFFFF) - 0x10000000;
            const TLaneMask size = bits & 0x7FFFFFFFFFFFFFFF;
            ok &= ((apart > 8) | (apart < -8)) & (size >= 0x3810000000000000) & (size < 0x47E0000000000000);
        }
        const TLaneI a = float_log::Bits<TLaneI>(f) & 0x7FFFFFFF;
        largest = a > largest ? a : largest;
        smallest = (a != 0) & (a < smallest) ? a : smallest;
        total += __builtin_convertvector(f, TLaneD) * classes.Weight[U][c];
    }
    constexpr std::int32_t Infinity = 0x7F800000, SmallestNormal = 0x00800000;
    const TLaneI exactSum = (largest == 0) | ((largest < Infinity) & (smallest >= SmallestNormal) &
                                              ((largest >> 23) - (smallest >> 23) <= 24));
    const TLaneMask exact = __builtin_convertvector(exactSum, TLaneMask);
    // Whether every lane's sum is exact, by the lanes' bits at once.
    static_assert(sizeof exactSum == sizeof(unsigned __int128));
    if (std::bit_cast<unsigned __int128>(exactSum) == ~static_cast<unsigned __int128>(0) || !stepwise) {
        ok &= exact;
    } else {
        // Utilities far apart in size (small catastrophe probabilities): the rule's order.
        TLaneMask firm;
        const TLaneD sum = StepwiseLanes<U>(quick, classes, firm);
        total = exact ? total : sum;
        ok &= exact | firm;
    }
    int stands = 0;
    for (int l = 0; l < Lanes; ++l) {
        out[l] = total[l] < 0 ? 0 : total[l];
        stands |= (ok[l] != 0) << l;
    }
    return stands;
}

using TLotteryLanes = int (*)(const TLotteryInput* const*, const TOutcomeClasses&, bool, double*);

template <int U>
int LotteryLanesSse2(const TLotteryInput* const* lane, const TOutcomeClasses& classes, bool stepwise, double* out) {
    return LotteryLanes<U>(lane, classes, stepwise, out);
}

template <int U>
[[gnu::target("avx2")]] int LotteryLanesAvx2(const TLotteryInput* const* lane, const TOutcomeClasses& classes,
                                             bool stepwise, double* out) {
    return LotteryLanes<U>(lane, classes, stepwise, out);
}

std::atomic<bool> Avx2Lanes{HaveAvx2()};

// Rates the lotteries of `index` (count of them) that have U used slots, Lanes at a time.
template <int U>
void RateGroup(const TLotteryInput* in, const int* index, int count, const TOutcomeClasses& classes, double* out) {
    const TLotteryLanes rate = Avx2Lanes.load(std::memory_order_relaxed) ? LotteryLanesAvx2<U> : LotteryLanesSse2<U>;
    const bool stepwise = StepwiseSums.load(std::memory_order_relaxed);
    for (int first = 0; first < count; first += Lanes) {
        const TLotteryInput* lane[Lanes];
        // A last group that is not full repeats its last lottery.
        for (int l = 0; l < Lanes; ++l) lane[l] = &in[index[first + l < count ? first + l : count - 1]];
        double result[Lanes];
        const int stands = rate(lane, classes, stepwise, result);
        for (int l = 0; l < Lanes && first + l < count; ++l) {
            const int k = index[first + l];
            out[k] = (stands >> l) & 1 ? result[l] : ScalarLotteryUtility(in[k], classes);
        }
    }
}

}  // namespace

void UseAvx2Lanes(bool use) { Avx2Lanes.store(use && HaveAvx2(), std::memory_order_relaxed); }

void UseStepwiseSums(bool use) { StepwiseSums.store(use, std::memory_order_relaxed); }

void LotteryUtilities(TWorld& w, const TLotteryInput* in, int n, const TOutcomeClasses& classes, double* out) {
    // The lotteries by their number of used slots, in order, a block at a time.
    constexpr int Block = 256;
    for (int start = 0; start < n; start += Block) {
        int index[SlotMax + 1][Block];
        int count[SlotMax + 1] = {};
        for (int k = start; k < n && k < start + Block; ++k) {
            const int used = in[k].Used;
            if (used >= 1 && used <= SlotMax)
                index[used][count[used]++] = k;
            else
                out[k] = ScalarLotteryUtility(in[k], classes);
        }
        RateGroup<1>(in, index[1], count[1], classes, out);
        RateGroup<2>(in, index[2], count[2], classes, out);
        RateGroup<3>(in, index[3], count[3], classes, out);
        RateGroup<4>(in, index[4], count[4], classes, out);
        RateGroup<5>(in, index[5], count[5], classes, out);
    }
    for (int k = 0; k < n; ++k) w.Lottery.ShareCount[in[k].Cell] = in[k].Shares;
    if (n > 0) StoreSlots(w, in[n - 1]);
}

double LotteryUtility(TWorld& w, int cell, int partner, std::uint64_t allianceMembers, const TOutcomeClasses& classes) {
    TSlotYields yields;
    BuildSlotYields(w, yields);
    TLotteryInput in;
    FillLotteryInput(w, yields, cell, partner, allianceMembers, in);
    double utility;
    LotteryUtilities(w, &in, 1, classes, &utility);
    return utility;
}

}  // namespace quorvath
