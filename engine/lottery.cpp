// SPDX-License-Identifier: GPL-3.0-or-later
// The catastrophe lottery: up to five member slots, each struck independently; the utility of an
// outcome is the logarithm of one share's wealth, weighted by the outcome's probability.
#include "engine/lottery.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/economy.h"
#include "engine/engine.h"
#include "engine/extended_log.h"
#include "engine/float_log.h"
#include "world/numeric.h"

namespace quorvath {

namespace {

// Slot s is struck in outcome k when bit (4 - s) of k is set.
constexpr bool Struck(int k, int s) { return (k >> (SlotMax - 1 - s)) & 1; }

void FillSlot(TLottery& L, int slot, double good, const TCell& x) {
    L.GoodYield[slot] = good;
    L.BadYield[slot] = static_cast<double>(good * (1 - static_cast<ld>(x.Influence)));
}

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
std::uint32_t PatternWealths(const TLottery& L, int used, int shares, float* incomeOf, float* wealthOf) {
    const std::uint32_t all = static_cast<std::uint32_t>((std::uint64_t{1} << (1 << used)) - 1);
    double magnitude = 0;
    for (int s = 0; s < used; ++s) magnitude += std::max(std::fabs(L.GoodYield[s]), std::fabs(L.BadYield[s]));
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
        const __m128d y = _mm_set_pd(L.BadYield[s], L.GoodYield[s]);
        for (int q = n - 1; q >= 0; --q) _mm_store_pd(sumOf + 2 * q, _mm_add_pd(_mm_set1_pd(sumOf[q]), y));
    }
    const __m128d sumMargin = _mm_set1_pd(magnitude * 0x1p-48);
    const __m128d divisor = _mm_set1_pd(shares);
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
    return static_cast<double>(ExtendedLog(wealth));
}

namespace {

// Fills the slots, carries and share count of cell's lottery with partner (0 for none), the
// members given as a bit set; returns the share count.
int FillLottery(TWorld& w, int cell, int partner, std::uint64_t allianceMembers) {
    TLottery& L = w.Lottery;
    const TCell& C = w.Cells[cell];
    const double c = static_cast<double>(1 - static_cast<ld>(w.Params.Depreciation));
    L.CarryGood = static_cast<double>(static_cast<ld>(c) * C.Reserve);
    L.CarryBad = static_cast<double>(static_cast<ld>(c) * C.Reserve * (1 - static_cast<ld>(C.Influence)));

    L.SlotCount = C.AllyCount + 1;
    const int cap = partner != 0 ? SlotMax - 1 : SlotMax;
    if (L.SlotCount > cap) L.SlotCount = cap;

    if (L.SlotCount == 1) {
        if (partner == 0)
            FillSlot(L, 0, C.Resources, C);
        else
            FillSlot(L, 0, TEconomy::GoodAllianceYield(C), C);
    } else {
        // The members in increasing id order, up to SlotCount of them.
        int filled = 0;
        for (std::uint64_t m = allianceMembers; m != 0 && filled < L.SlotCount; m &= m - 1) {
            const TCell& J = w.Cells[__builtin_ctzll(m)];
            FillSlot(L, filled++, TEconomy::GoodAllianceYield(J), J);
        }
    }
    if (partner != 0) {
        const TCell& Pt = w.Cells[partner];
        FillSlot(L, L.SlotCount, TEconomy::GoodAllianceYield(Pt), Pt);
        ++L.SlotCount;
    }
    const int shares = L.SlotCount < 1 ? 1 : L.SlotCount;
    L.ShareCount[cell] = shares;
    return shares;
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

void EvaluatePatterns(const TLottery& L, int shares, TPatterns& P) {
    P.Used = L.SlotCount;
    P.Shift = SlotMax - P.Used;
    const std::uint32_t plain = PatternWealths(L, P.Used, shares, P.Income, P.Wealth);
    for (std::uint32_t m = plain; m != 0; m &= m - 1) {
        const int pattern = __builtin_ctz(m);
        const int k = pattern << P.Shift;
        ld sum = 0;
        for (int s = 0; s < SlotMax; ++s) sum += Struck(k, s) ? L.BadYield[s] : L.GoodYield[s];
        P.Income[pattern] = static_cast<float>(sum);
        P.Wealth[pattern] = static_cast<float>(static_cast<ld>(P.Income[pattern]) / shares +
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
    TLottery& L = w.Lottery;
    TPatterns P;
    EvaluatePatterns(L, FillLottery(w, cell, partner, members), P);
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
    // The steps k = 1..31 two at a time: 1 and 2, ..., 29 and 30, then 30 and 31.
    auto exactSteps = [&](int k) {
        const __m128 f = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(utility + k)));
        return ExactInExtended(_mm_loadu_pd(partial + k - 1), f);
    };
    bool exact = exactSteps(OutcomeCount - 2);
    for (int k = 1; k < OutcomeCount - 1; k += 2) exact &= exactSteps(k);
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

double LotteryUtility(TWorld& w, int cell, int partner, std::uint64_t allianceMembers, const TOutcomeClasses& classes) {
    ClearLotterySlots(w);
    TPatterns P;
    EvaluatePatterns(w.Lottery, FillLottery(w, cell, partner, allianceMembers), P);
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

}  // namespace quorvath
