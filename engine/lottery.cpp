// The catastrophe lottery: up to five member slots, each struck independently; the utility of an
// outcome is the logarithm of one share's wealth, weighted by the outcome's probability.
#include <cmath>

#include "engine/engine.h"
#include "world/numeric.h"

namespace quorvath {

namespace {

// Slot s is struck in outcome k when bit (4 - s) of k is set.
constexpr bool Struck(int k, int s) { return (k >> (SlotMax - 1 - s)) & 1; }

void FillSlot(TLottery& L, int slot, double good, const TCell& x) {
    L.GoodYield[slot] = good;
    L.BadYield[slot] = static_cast<double>(good * (1 - static_cast<ld>(x.Influence)));
}

}  // namespace

void ClearLotterySlots(TWorld& w) {
    for (int s = 0; s < SlotMax; ++s) w.Lottery.GoodYield[s] = w.Lottery.BadYield[s] = 0;
}

double LogUtility(double wealth) {
    // Below the logarithm of any positive double, so the utility stays monotone and finite.
    if (!(wealth > 0)) return -1000;
    return static_cast<double>(std::log(static_cast<ld>(wealth)));
}

void EvaluateLottery(TWorld& w, int cell, int partner) {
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
            FillSlot(L, 0, static_cast<double>((C.Altruism + static_cast<ld>(5)) * 0.1 * C.Resources), C);
    } else {
        int filled = 0;
        for (int j = 1; j < CellSlots && filled < L.SlotCount; ++j) {
            const TCell& J = w.Cells[j];
            if (J.Capital != C.Capital || !J.InAlliance) continue;
            FillSlot(L, filled++, static_cast<double>((J.Altruism + static_cast<ld>(5)) * 0.1 * J.Resources), J);
        }
    }
    if (partner != 0) {
        const TCell& Pt = w.Cells[partner];
        FillSlot(L, L.SlotCount, static_cast<double>((Pt.Altruism + static_cast<ld>(5)) * 0.1 * Pt.Resources), Pt);
        ++L.SlotCount;
    }
    const int shares = L.SlotCount < 1 ? 1 : L.SlotCount;
    L.ShareCount[cell] = shares;

    // Only the used slots can differ between outcomes (empty slots add 0 either way), so there
    // are at most 2^used distinct wealths: take each logarithm once.
    const int used = L.SlotCount;
    const int shift = SlotMax - used;
    double logOf[OutcomeCount];
    float* income = L.OutcomeIncome[cell];
    float* wealth = L.OutcomeWealth[cell];
    float* utility = L.OutcomeUtility[cell];
    for (int pattern = 0; pattern < (1 << used); ++pattern) {
        const int k = pattern << shift;
        ld sum = 0;
        for (int s = 0; s < SlotMax; ++s) sum += Struck(k, s) ? L.BadYield[s] : L.GoodYield[s];
        const float in = static_cast<float>(sum);
        const float we = static_cast<float>(static_cast<ld>(in) / shares + (Struck(k, 0) ? L.CarryBad : L.CarryGood));
        logOf[pattern] = LogUtility(we);
        for (int low = 0; low < (1 << shift); ++low) {
            income[k | low] = in;
            wealth[k | low] = we;
        }
    }
    for (int k = 0; k < OutcomeCount; ++k)
        utility[k] = static_cast<float>(static_cast<ld>(logOf[k >> shift]) * w.OutcomeProbability[k]);
}

double ExpectedUtility(const TWorld& w, int cell) {
    const float* utility = w.Lottery.OutcomeUtility[cell];
    double sum = 0;
    for (int k = 0; k < OutcomeCount; ++k) sum = static_cast<double>(static_cast<ld>(sum) + utility[k]);
    return sum < 0 ? 0 : sum;
}

}  // namespace quorvath
