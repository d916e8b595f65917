// The catastrophe lottery: up to five member slots, each struck independently; the utility of an
// outcome is the logarithm of one share's wealth, weighted by the outcome's probability.
#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/alliance_index.h"
#include "engine/economy.h"
#include "engine/engine.h"
#include "engine/extended_log.h"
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
int UnsafeProducts(__m128d p, float* out) {
    const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), p);
    const __m128d margin = _mm_mul_pd(magnitude, _mm_set1_pd(0x1p-50));
    const __m128 f = _mm_cvtpd_ps(p);
    _mm_storel_pi(reinterpret_cast<__m64*>(out), f);
    const __m128 same = _mm_and_ps(_mm_cmpeq_ps(_mm_cvtpd_ps(_mm_sub_pd(p, margin)), f),
                                   _mm_cmpeq_ps(_mm_cvtpd_ps(_mm_add_pd(p, margin)), f));
    const int large = _mm_movemask_pd(_mm_cmpge_pd(magnitude, _mm_set1_pd(0x1p-1000)));
    return ~(_mm_movemask_ps(same) & large) & 3;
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

void EvaluateLottery(TWorld& w, int cell, int partner) {
    std::uint64_t members = 0;
    for (int j = 1; j < CellSlots; ++j)
        if (w.Cells[j].Capital == w.Cells[cell].Capital && w.Cells[j].InAlliance) members |= std::uint64_t{1} << j;
    EvaluateLotteryOf(w, cell, partner, members, true);
}

void EvaluateLotteryOf(TWorld& w, int cell, int partner, std::uint64_t allianceMembers, bool fillTables) {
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

    // Only the used slots can differ between outcomes (empty slots add 0 either way): outcome k
    // belongs to pattern k >> shift, and each pattern's wealth and logarithm are taken once.
    const int used = L.SlotCount;
    const int shift = SlotMax - used;
    const int lows = 1 << shift;
    float incomeOf[OutcomeCount], wealthOf[OutcomeCount];
    double quickOf[OutcomeCount];
    for (int pattern = 0; pattern < (1 << used); ++pattern) {
        const int k = pattern << shift;
        ld sum = 0;
        for (int s = 0; s < SlotMax; ++s) sum += Struck(k, s) ? L.BadYield[s] : L.GoodYield[s];
        const float in = static_cast<float>(sum);
        const float we = static_cast<float>(static_cast<ld>(in) / shares + (Struck(k, 0) ? L.CarryBad : L.CarryGood));
        incomeOf[pattern] = in;
        wealthOf[pattern] = we;
        // A wealth of 0 or less has the exact utility logarithm -1000; an infinite one is left to
        // the extended rule (a quick 0 is never safe).
        quickOf[pattern] = !(we > 0) ? -1000.0 : std::isfinite(we) ? std::log(static_cast<double>(we)) : 0.0;
    }
    if (fillTables) {
        for (int k = 0; k < OutcomeCount; ++k) {
            L.OutcomeIncome[cell][k] = incomeOf[k >> shift];
            L.OutcomeWealth[cell][k] = wealthOf[k >> shift];
        }
    }

    // The utility of an outcome is float((long double)LogUtility(we) * probability). The double
    // logarithm times the probability in double gives the same float wherever RoundsSafely says
    // so; in a pattern where it does not, the extended logarithm decides.
    float* utility = L.OutcomeUtility[cell];
    std::uint32_t unsafe = 0;
    for (int k = 0; k < OutcomeCount; k += 2) {
        const __m128d q = _mm_set_pd(quickOf[(k + 1) >> shift], quickOf[k >> shift]);
        unsafe |= static_cast<std::uint32_t>(
                      UnsafeProducts(_mm_mul_pd(q, _mm_loadu_pd(w.OutcomeProbability + k)), utility + k))
                  << k;
    }
    const std::uint64_t lowMask = (std::uint64_t{1} << lows) - 1;
    for (int k = 0; unsafe != 0 && k < OutcomeCount; k += lows) {
        if (((unsafe >> k) & lowMask) == 0) continue;
        const ld exact = LogUtility(wealthOf[k >> shift]);
        for (int low = 0; low < lows; ++low)
            utility[k | low] = static_cast<float>(exact * w.OutcomeProbability[k | low]);
    }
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

}  // namespace

double ExpectedUtility(const TWorld& w, int cell) {
    const float* utility = w.Lottery.OutcomeUtility[cell];
    // Each step is (double)((long double)sum + utility[k]). The sum runs in doubles; where every
    // step is one where both give the same (checked afterwards on the kept partial sums, apart
    // from the chain of additions) it stands, otherwise it is done again in extended.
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
    return sum < 0 ? 0 : sum;
}

}  // namespace quorvath
