// The catastrophe lottery: up to five member slots, each struck independently; the utility of an
// outcome is the logarithm of one share's wealth, weighted by the outcome's probability.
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

// For each pattern of the low bits, the smallest pattern with as many bits set.
constexpr int FirstWithAsManyStruck[OutcomeCount] = {0, 1, 1, 3, 1, 3, 3, 7, 1, 3, 3, 7, 3, 7, 7, 15,
                                                     1, 3, 3, 7, 3, 7, 7, 15, 3, 7, 7, 15, 7, 15, 15, 31};

// Slot s is struck in outcome k when bit (4 - s) of k is set.
constexpr bool Struck(int k, int s) { return (k >> (SlotMax - 1 - s)) & 1; }

void FillSlot(TLottery& L, int slot, double good, const TCell& x) {
    L.GoodYield[slot] = good;
    L.BadYield[slot] = static_cast<double>(good * (1 - static_cast<ld>(x.Influence)));
}

// Whether every value within 2^-20 units in the last place of f from p rounds to the float f,
// as p did: f is normal and not a power of two (whose lower neighbour is closer), and p lies
// inside f's rounding interval by more than that margin. The products of the double logarithm
// differ from those of the extended one by far less (about 2^-26 units of f).
bool RoundsSafely(double p, float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    const std::uint32_t exponent = (bits >> 23) & 0xFF;
    const std::uint32_t ulpBits = (exponent - 23) << 23;  // 2^(exponent - 150), f's unit in the last place
    float ulp;
    std::memcpy(&ulp, &ulpBits, sizeof ulp);
    const bool normal = exponent >= 25 && exponent != 0xFF && (bits & 0x7FFFFF) != 0;
    return normal & (std::fabs(p - static_cast<double>(f)) < static_cast<double>(ulp) * (0.5 - 0x1p-20));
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
    EvaluateLotteryOf(w, cell, partner, members);
}

void EvaluateLotteryOf(TWorld& w, int cell, int partner, std::uint64_t allianceMembers) {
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

    // Only the used slots can differ between outcomes (empty slots add 0 either way), so there
    // are at most 2^used distinct wealths: take each logarithm once.
    const int used = L.SlotCount;
    const int shift = SlotMax - used;
    float* income = L.OutcomeIncome[cell];
    float* wealth = L.OutcomeWealth[cell];
    float* utility = L.OutcomeUtility[cell];
    for (int pattern = 0; pattern < (1 << used); ++pattern) {
        const int k = pattern << shift;
        ld sum = 0;
        for (int s = 0; s < SlotMax; ++s) sum += Struck(k, s) ? L.BadYield[s] : L.GoodYield[s];
        const float in = static_cast<float>(sum);
        const float we = static_cast<float>(static_cast<ld>(in) / shares + (Struck(k, 0) ? L.CarryBad : L.CarryGood));
        for (int low = 0; low < (1 << shift); ++low) {
            income[k | low] = in;
            wealth[k | low] = we;
        }
        // The utility of an outcome is float((long double)LogUtility(we) * probability). The
        // double logarithm (within 0.52 units in the last place) times the probability in double
        // gives the same floats whenever every product lies clearly inside one float's rounding
        // interval; otherwise the extended logarithm decides.
        const double* probability = w.OutcomeProbability + k;
        float* u = utility + k;
        bool safe = we > 0 && std::isfinite(we);
        // Outcomes with as many struck slots have the same probability (the table is checked, not
        // assumed): such a product is taken from the first of them, (1 << struck) - 1.
        if (safe) {
            const double quick = std::log(static_cast<double>(we));
            for (int low = 0; low < (1 << shift); ++low) {
                const int first = FirstWithAsManyStruck[low];
                if (first < low && probability[first] == probability[low]) {
                    u[low] = u[first];
                    continue;
                }
                const double product = quick * probability[low];
                u[low] = static_cast<float>(product);
                safe &= RoundsSafely(product, u[low]);
            }
        }
        if (!safe) {
            const ld exact = LogUtility(we);
            for (int low = 0; low < (1 << shift); ++low) u[low] = static_cast<float>(exact * probability[low]);
        }
    }
}

namespace {

int ExponentField(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return static_cast<int>((bits >> 52) & 0x7FF);
}

// Whether the exact sum of a and f fits in the 64-bit mantissa of an extended value, so that the
// extended addition is exact and its one rounding to double equals the double addition: neither
// is zero, subnormal or non-finite, and a's exponent is at most 10 below and at most 39 above f's
// (a has 53 significant bits, f 24).
bool ExactInExtended(double a, double f) {
    const int ea = ExponentField(a), ef = ExponentField(f);
    return ea != 0 && ef != 0 && ea != 0x7FF && ef != 0x7FF && ea - ef >= -10 && ea - ef <= 39;
}

}  // namespace

double ExpectedUtility(const TWorld& w, int cell) {
    const float* utility = w.Lottery.OutcomeUtility[cell];
    // Each step is (double)((long double)sum + utility[k]). The sum runs in doubles while every
    // step is one where both give the same; otherwise it is done again in extended.
    double sum = utility[0];
    bool exact = true;
    for (int k = 1; k < OutcomeCount; ++k) {
        exact &= ExactInExtended(sum, utility[k]);
        sum += utility[k];
    }
    if (!exact) {
        sum = 0;
        for (int k = 0; k < OutcomeCount; ++k) sum = static_cast<double>(static_cast<ld>(sum) + utility[k]);
    }
    return sum < 0 ? 0 : sum;
}

}  // namespace quorvath
