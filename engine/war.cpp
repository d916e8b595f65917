// War evaluation: every capital rates a war against each cell of its frontier.
#include <cmath>
#include <cstdlib>

#include "engine/engine.h"
#include "world/numeric.h"
#include "world/tables.h"

namespace quorvath {

void EvaluateWarTarget(TWorld& w, int i, int t) {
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

    const double Ri = ComputeReserve(w, i);
    const double Rt = ComputeReserve(w, t);
    const double Ti = TransferBalance(w, i);

    const ld delta = w.Params.Depreciation;
    const ld G = w.Params.G;
    const ld p = w.Params.CatastropheProbability;
    const ld tau = w.Params.TributePercent;
    const TCell& Tc = w.Cells[t];

    const double Wown = static_cast<double>((Ri * (1 - delta) / (G * d) + I.Resources) * (1 - I.Influence * p));
    const double Wlost = static_cast<double>(static_cast<ld>(Wown) + Ti);
    const double Wwon = static_cast<double>(Wown + Rt * (1 - delta) / (G * d) + (tau / 100) * Tc.Resources / d + Ti);

    double U = static_cast<double>(P * static_cast<ld>(LogUtility(Wwon)) + (1 - static_cast<ld>(P)) * LogUtility(Wlost));
    // A larger cultural distance makes the war more attractive, a higher altruism less.
    U = static_cast<double>(U * std::exp(std::abs(I.Marker - Tc.Marker) - static_cast<ld>(I.Altruism)));

    I.LastWarUtility = U;
    if (U > I.WarUtility) {
        I.WarUtility = U;
        I.WarTarget = t;
    }
}

void EvaluateWars(TWorld& w) {
    for (int i = 1; i < CellSlots; ++i) {
        TCell& I = w.Cells[i];
        if (I.Capital != i) continue;
        for (int j = 1; j <= I.FrontierCount; ++j) {
            I.WarUtilityOf[j] = -1;
            // A capital without GDP rates no war at all.
            if (I.Gdp == 0) continue;
            const int t = I.Frontier[j];
            if (t == 0 || w.Cells[t].Capital == I.Capital) continue;
            EvaluateWarTarget(w, i, t);
            I.WarUtilityOf[j] = I.LastWarUtility;
        }
    }
}

}  // namespace quorvath
