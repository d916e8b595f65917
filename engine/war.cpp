// War evaluation: every capital rates a war against each cell of its frontier.
#include <cmath>
#include <cstdlib>

#include "engine/alliance_index.h"
#include "engine/engine.h"
#include "engine/memo.h"
#include "world/numeric.h"
#include "world/tables.h"

namespace quorvath {

namespace {

// What a war of capital i shares with every other war against the same state (capital k): the
// win chance, the distance, its own wealth and the utility of losing.
struct TWarOnState {
    double P;
    double d;
    double Wown;
    double LostUtility;
};

TWarOnState WarOnState(const TWorld& w, int i, int k, double Ri, double Ti) {
    const TCell& I = w.Cells[i];
    const TCell& K = w.Cells[k];
    TWarOnState s;
    // Win chance against the target state's capital.
    const double Si = static_cast<double>(static_cast<ld>(I.Cruelty) * I.Gdp);
    const double Sk = static_cast<double>(static_cast<ld>(K.Cruelty) * K.Gdp);
    const ld sum = static_cast<ld>(Si) + Sk;
    s.P = sum == 0 ? 0.0 : static_cast<double>(Si / sum);
    s.d = Distance(i, k);
    const ld delta = w.Params.Depreciation;
    const ld G = w.Params.G;
    const ld p = w.Params.CatastropheProbability;
    s.Wown = static_cast<double>((Ri * (1 - delta) / (G * s.d) + I.Resources) * (1 - I.Influence * p));
    const double Wlost = static_cast<double>(static_cast<ld>(s.Wown) + Ti);
    s.LostUtility = LogUtility(Wlost);
    return s;
}

// The rating of a war of capital i against cell t, given the target cell's reserve and i's
// transfer balance.
void RateWar(TWorld& w, int i, int t, double Rt, double Ti, const TWarOnState& s) {
    TCell& I = w.Cells[i];
    const TCell& Tc = w.Cells[t];
    I.LastWarUtility = -1;
    const ld delta = w.Params.Depreciation;
    const ld G = w.Params.G;
    const ld tau = w.Params.TributePercent;
    const double d = s.d;
    const double Wwon = static_cast<double>(s.Wown + Rt * (1 - delta) / (G * d) + (tau / 100) * Tc.Resources / d + Ti);

    double U =
        static_cast<double>(s.P * static_cast<ld>(LogUtility(Wwon)) + (1 - static_cast<ld>(s.P)) * s.LostUtility);
    // A larger cultural distance makes the war more attractive, a higher altruism less.
    U = static_cast<double>(U * TMemo::Exp(std::abs(I.Marker - Tc.Marker) - static_cast<ld>(I.Altruism)));

    I.LastWarUtility = U;
    if (U > I.WarUtility) {
        I.WarUtility = U;
        I.WarTarget = t;
    }
}

}  // namespace

void EvaluateWarTarget(TWorld& w, int i, int t) {
    const double Ri = ComputeReserve(w, i);
    const double Rt = ComputeReserve(w, t);
    const double Ti = TransferBalance(w, i);
    RateWar(w, i, t, Rt, Ti, WarOnState(w, i, w.Cells[t].Capital, Ri, Ti));
}

void EvaluateWars(TWorld& w) {
    // The war flags are clear in this phase and nothing that ComputeReserve and TransferBalance
    // read changes here, so each cell's reserve is computed once; its Transfer is left as the
    // first call wrote it, as every later call would write it again.
    TAlliancePools pools;
    BuildAlliancePools(w, pools);
    double reserve[CellSlots];
    bool known[CellSlots] = {};
    auto reserveOf = [&](int x) {
        if (!known[x]) {
            reserve[x] = ComputeReserveWith(w, x, pools);
            known[x] = true;
        }
        return reserve[x];
    };
    for (int i = 1; i < CellSlots; ++i) {
        TCell& I = w.Cells[i];
        if (I.Capital != i) continue;
        double Ti = 0;
        bool haveTi = false;
        TWarOnState onState[CellSlots];
        int stateKnown[CellSlots] = {};
        for (int j = 1; j <= I.FrontierCount; ++j) {
            I.WarUtilityOf[j] = -1;
            // A capital without GDP rates no war at all.
            if (I.Gdp == 0) continue;
            const int t = I.Frontier[j];
            if (t == 0 || w.Cells[t].Capital == I.Capital) continue;
            const double Ri = reserveOf(i);
            const double Rt = reserveOf(t);
            if (!haveTi) Ti = TransferBalance(w, i), haveTi = true;
            const int k = w.Cells[t].Capital;
            if (!stateKnown[k]) onState[k] = WarOnState(w, i, k, Ri, Ti), stateKnown[k] = 1;
            RateWar(w, i, t, Rt, Ti, onState[k]);
            I.WarUtilityOf[j] = I.LastWarUtility;
        }
    }
}

}  // namespace quorvath
