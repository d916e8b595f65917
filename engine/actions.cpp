// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The actions that change the political map: war, alliance and secession.
#include "engine/engine.h"
#include "world/numeric.h"

namespace quorvath {

namespace {

// Lowers a count by one, never below 0; clears the flag when the count was exactly 1.
void Decrease(int& count, bool& flag) {
    if (count == 1) flag = false;
    count = count - 1 < 0 ? 0 : count - 1;
}

}  // namespace

void WarAction(TWorld& w, int a) {
    // The draw is made on every call, before any test.
    const float x = static_cast<float>(static_cast<ld>(Random31(w.Rng) % 100) * 0.01);
    TCell& A = w.Cells[a];
    if (A.Capital != a) return;
    const int t = A.WarTarget;
    TCell& T = w.Cells[t];
    if (T.Capital == A.Capital) return;
    A.AtWar = true;
    T.AtWar = true;

    // The target cell's own strength counts here, not its capital's.
    const float Sa = static_cast<float>(static_cast<ld>(A.Cruelty) * A.Gdp);
    const float S = static_cast<float>(static_cast<ld>(A.Cruelty) * A.Gdp + static_cast<ld>(T.Cruelty) * T.Gdp);
    const float q = static_cast<float>(static_cast<ld>(Sa) / S);
    if (x >= q) return;

    TCell& K = w.Cells[T.Capital];
    if (T.IsVassal) Decrease(K.VassalCount, K.HasVassals);
    if (T.InAlliance) Decrease(K.AllyCount, K.InAlliance);
    T.InAlliance = false;
    T.IsVassal = true;
    T.HasVassals = false;
    T.VassalCount = 0;
    A.VassalCount += 1;
    A.HasVassals = true;
    T.Conquered = true;
    // The rest of a conquered capital's state falls apart into one-cell states.
    for (int c = 1; c < CellSlots; ++c) {
        TCell& Cc = w.Cells[c];
        if (c == t || Cc.Capital != t) continue;
        Cc.Capital = c;
        Cc.IsVassal = false;
        Cc.InAlliance = false;
        Cc.AllyCount = 0;
    }
    T.VassalCount = 0;
    T.AllyCount = 0;
    T.Capital = a;
}

void MergeStates(TWorld& w, int a, int b) {
    const int survivor = w.Cells[a].Resources > w.Cells[b].Resources ? a : b;
    const int joiner = survivor == a ? b : a;
    TCell& S = w.Cells[survivor];
    TCell& J = w.Cells[joiner];
    S.AllyCount = S.AllyCount + J.AllyCount + 1;
    if (J.AllyCount != 0) {
        J.AllyCount = 0;
        // Only alliance members move with the joiner; its vassals stay with it.
        const int joinerCapital = J.Capital;
        for (int c = 1; c < CellSlots; ++c) {
            TCell& Cc = w.Cells[c];
            if (c != joiner && Cc.Capital == joinerCapital && Cc.InAlliance) Cc.Capital = S.Capital;
        }
    }
    J.Capital = S.Capital;
}

void AllianceAction(TWorld& w, int r) {
    TCell& R = w.Cells[r];
    if (R.Capital != r) return;
    const int t = R.AllianceTarget;
    TCell& T = w.Cells[t];
    if (T.Capital == R.Capital || R.IsVassal) return;
    // The target accepts when an alliance with the proposer's own cell is among its three best.
    bool accepts = false;
    for (int n = 1; n <= 3; ++n) {
        const TOption& o = T.Ranking[n];
        if (o.Kind == static_cast<double>(OptionAlliance) && T.Frontier[static_cast<int>(o.Index)] == r) accepts = true;
    }
    if (!accepts) return;
    MergeStates(w, r, t);
    R.InAlliance = true;
    T.InAlliance = true;
}

void IdleAction(TWorld& w, int r) {
    TCell& R = w.Cells[r];
    if (R.HasVassals) R.Discontent = 0;
    if (!R.IsVassal && !R.InAlliance) R.Discontent = 0;
    if (R.Capital == r && R.InAlliance) R.Discontent = 0;
    if (R.Discontent <= R.Draw2) return;

    if (R.InAlliance) {
        TCell& K = w.Cells[R.Capital];
        Decrease(K.AllyCount, K.InAlliance);
        R.Capital = r;
        R.InAlliance = false;
    }
    if (R.IsVassal) {
        const double x = Percent(Random31(w.Rng) % 100);
        TCell& K = w.Cells[R.Capital];
        const double Sk = static_cast<double>(static_cast<ld>(K.Cruelty) * K.Gdp);
        const double S = static_cast<double>(static_cast<ld>(R.Cruelty) * R.Gdp + Sk);
        // Without any GDP on either side there is no strength to compare: no secession.
        if (S == 0) return;
        const double q = static_cast<double>(static_cast<ld>(Sk) / S);
        if (x > q) {
            Decrease(K.VassalCount, K.HasVassals);
            R.Capital = r;
            R.IsVassal = false;
        }
    }
}

void DispatchActions(TWorld& w) {
    for (int i = 1; i < CellSlots; ++i) {
        switch (w.Cells[i].Action) {
            case ActionIdle:
                IdleAction(w, i);
                break;
            case ActionAlliance:
                AllianceAction(w, i);
                break;
            case ActionWar:
                WarAction(w, i);
                break;
            default:
                break;
        }
    }
}

}  // namespace quorvath
