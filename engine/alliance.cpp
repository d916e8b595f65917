// Alliance evaluation: every capital rates an alliance with the state of each frontier cell
// through a pooled lottery.
#include <cmath>
#include <cstdlib>

#include "engine/alliance_index.h"
#include "engine/engine.h"
#include "engine/memo.h"
#include "world/numeric.h"

namespace quorvath {

namespace {

void RateAlliance(TWorld& w, int i, int t, const TAllianceIndex& index) {
    TCell& I = w.Cells[i];
    const int k = w.Cells[t].Capital;
    ClearLotterySlots(w);
    // The capital joins the side of an alliance member; otherwise the partner joins the capital.
    const int base = w.Cells[t].InAlliance ? t : i;
    const int partner = base == t ? i : t;
    EvaluateLotteryOf(w, base, partner, index.Members[w.Cells[base].Capital]);
    const double E = ExpectedUtility(w, base);
    const double U = static_cast<double>(
        E * TMemo::Exp(static_cast<ld>(I.Altruism) - std::abs(w.Cells[k].Marker - I.Marker)));
    I.LastAllianceUtility = U;
    if (U > I.AllianceUtility) {
        I.AllianceUtility = U;
        I.AllianceTarget = k;
    }
}

}  // namespace

void EvaluateAlliancePartner(TWorld& w, int i, int t) {
    TAllianceIndex index;
    BuildAllianceIndex(w, index);
    RateAlliance(w, i, t, index);
}

void EvaluateAlliances(TWorld& w) {
    TAllianceIndex index;
    BuildAllianceIndex(w, index);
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
            RateAlliance(w, i, t, index);
            I.AllianceUtilityOf[j] = I.LastAllianceUtility;
        }
    }
}

}  // namespace quorvath
