// War evaluation: every capital rates a war against each cell of its frontier.
#include <cmath>
#include <cstdlib>

#include "engine/engine.h"
#include "engine/memo.h"
#include "world/numeric.h"
#include "world/tables.h"

namespace quorvath {

namespace {

// The utility of the lost war of one capital depends only on the distance to the target's
// capital, so it repeats across its frontier: the last one is kept.
struct TLostUtility {
    double Wealth = 0;
    double Utility = 0;
    bool Known = false;

    double Of(double wealth) {
        if (!Known || !(wealth == Wealth)) {
            Wealth = wealth;
            Utility = LogUtility(wealth);
            Known = true;
        }
        return Utility;
    }
};

// The rating of a war of capital i against cell t, given the reserves of both cells and the
// transfer balance of i.
void RateWar(TWorld& w, int i, int t, double Ri, double Rt, double Ti, TLostUtility& lost) {
    TCell& I = w.Cells[i];
    I.LastWarUtility = -1;
    const int k = w.Cells[t].Capital;
    const TCell& K = w.Cells[k];

    // Win chance against the target state's capital.
    const double Si = static_cast<double>(static_cast<ld>(I.Cruelty) * I.Gdp);
    const double Sk = static_cast<double>(static_cast<ld>(K.Cruelty) * K.Gdp);
    const ld sum = static_cast<ld>(Si) + Sk;
    const double P = sum == 0 ? 0.0 : static_cast<double>(Si / sum);
    const double d = Distance(i, k);

    const ld delta = w.Params.Depreciation;
    const ld G = w.Params.G;
    const ld p = w.Params.CatastropheProbability;
    const ld tau = w.Params.TributePercent;
    const TCell& Tc = w.Cells[t];

    const double Wown = static_cast<double>((Ri * (1 - delta) / (G * d) + I.Resources) * (1 - I.Influence * p));
    const double Wlost = static_cast<double>(static_cast<ld>(Wown) + Ti);
    const double Wwon = static_cast<double>(Wown + Rt * (1 - delta) / (G * d) + (tau / 100) * Tc.Resources / d + Ti);

    double U = static_cast<double>(P * static_cast<ld>(LogUtility(Wwon)) + (1 - static_cast<ld>(P)) * lost.Of(Wlost));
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
    TLostUtility lost;
    RateWar(w, i, t, Ri, Rt, TransferBalance(w, i), lost);
}

void EvaluateWars(TWorld& w) {
    // The war flags are clear in this phase and nothing that ComputeReserve and TransferBalance
    // read changes here, so each cell's reserve is computed once; its Transfer is left as the
    // first call wrote it, as every later call would write it again.
    double reserve[CellSlots];
    bool known[CellSlots] = {};
    auto reserveOf = [&](int x) {
        if (!known[x]) {
            reserve[x] = ComputeReserve(w, x);
            known[x] = true;
        }
        return reserve[x];
    };
    for (int i = 1; i < CellSlots; ++i) {
        TCell& I = w.Cells[i];
        if (I.Capital != i) continue;
        double Ti = 0;
        bool haveTi = false;
        TLostUtility lost;
        for (int j = 1; j <= I.FrontierCount; ++j) {
            I.WarUtilityOf[j] = -1;
            // A capital without GDP rates no war at all.
            if (I.Gdp == 0) continue;
            const int t = I.Frontier[j];
            if (t == 0 || w.Cells[t].Capital == I.Capital) continue;
            const double Ri = reserveOf(i);
            const double Rt = reserveOf(t);
            if (!haveTi) Ti = TransferBalance(w, i), haveTi = true;
            RateWar(w, i, t, Ri, Rt, Ti, lost);
            I.WarUtilityOf[j] = I.LastWarUtility;
        }
    }
}

}  // namespace quorvath
