// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// Alliance evaluation: every capital rates an alliance with the state of each frontier cell
// through a pooled lottery.
#include <cmath>
#include <cstdlib>

#include "engine/alliance_index.h"
#include "engine/engine.h"
#include "engine/lottery.h"
#include "engine/memo.h"
#include "world/numeric.h"

namespace quorvath {

namespace {

// The lottery of an alliance of capital i with the state of frontier cell t: the capital joins
// the side of an alliance member; otherwise the partner joins the capital.
struct TAllianceLottery {
    int Base;
    int Partner;
};

TAllianceLottery AllianceLottery(const TWorld& w, int i, int t) {
    const int base = w.Cells[t].InAlliance ? t : i;
    return {base, base == t ? i : t};
}

// Rates the alliance of capital i with the state of t whose lottery has the expected utility E.
void RateAlliance(TWorld& w, int i, int t, double E, TCultureFactors& culture) {
    TCell& I = w.Cells[i];
    const int k = w.Cells[t].Capital;
    const double U = static_cast<double>(E * culture.Of(std::abs(w.Cells[k].Marker - I.Marker)));
    I.LastAllianceUtility = U;
    if (U > I.AllianceUtility) {
        I.AllianceUtility = U;
        I.AllianceTarget = k;
    }
}

}  // namespace

void EvaluateAlliancePartner(TWorld& w, int i, int t) {
    // A single rating leaves the lottery's rows for whoever inspects it.
    const TAllianceLottery l = AllianceLottery(w, i, t);
    ClearLotterySlots(w);
    EvaluateLottery(w, l.Base, l.Partner);
    TCultureFactors culture(w.Cells[i].Altruism, false);
    RateAlliance(w, i, t, ExpectedUtility(w, l.Base), culture);
}

void EvaluateAlliances(TWorld& w) {
    TAllianceIndex index;
    BuildAllianceIndex(w, index);
    TSlotYields yields;
    BuildSlotYields(w, yields);
    // The options' lotteries read nothing that rating an option changes: they are filled first,
    // rated together, and the options then take their ratings in order.
    struct TOptions {
        TLotteryInput Lottery[CellSlots * FrontierOptions];
        double Utility[CellSlots * FrontierOptions];
        int Capital[CellSlots * FrontierOptions];
        int Position[CellSlots * FrontierOptions];
    };
    thread_local TOptions options;
    int n = 0;
    for (int i = 1; i < CellSlots; ++i) {
        TCell& I = w.Cells[i];
        if (I.Capital != i) continue;
        for (int j = 1; j <= I.FrontierCount; ++j) {
            I.AllianceUtilityOf[j] = -1;
            const int t = I.Frontier[j];
            if (t == 0) continue;
            const TCell& T = w.Cells[t];
            // Two alliances never merge; a vassal is never a partner.
            if ((T.InAlliance && I.InAlliance) || T.IsVassal || T.Capital == I.Capital) continue;
            const TAllianceLottery l = AllianceLottery(w, i, t);
            FillLotteryInput(w, yields, l.Base, l.Partner, index.Members[w.Cells[l.Base].Capital], options.Lottery[n]);
            options.Capital[n] = i;
            options.Position[n] = j;
            ++n;
        }
    }
    LotteryUtilities(w, options.Lottery, n, OutcomeClassesOf(w), options.Utility);
    for (int k = 0; k < n;) {
        const int i = options.Capital[k];
        TCell& I = w.Cells[i];
        TCultureFactors culture(I.Altruism, false);
        for (; k < n && options.Capital[k] == i; ++k) {
            const int j = options.Position[k];
            RateAlliance(w, i, I.Frontier[j], options.Utility[k], culture);
            I.AllianceUtilityOf[j] = I.LastAllianceUtility;
        }
    }
}

}  // namespace quorvath
