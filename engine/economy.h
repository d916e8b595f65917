// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The named terms of a turn's economy. Each term is rounded to a double, as it is stored;
// the values are returned as long double so that the expressions built on them stay extended.
#pragma once

#include "world/numeric.h"
#include "world/world.h"

namespace quorvath {

struct TEconomy {
    ld P;  // catastrophe probability
    ld C;  // share of a reserve carried on, 1 - Depreciation
    ld G;
    ld Tribute;  // tribute as a fraction, 0.01 * TributePercent

    explicit TEconomy(const TWorld& w)
        : P(w.Params.CatastropheProbability),
          C(static_cast<double>(1 - static_cast<ld>(w.Params.Depreciation))),
          G(w.Params.G),
          Tribute(w.Params.TributePercent) {}

    // A draw equal to the probability is a good year.
    bool BadYear(const TCell& x) const { return x.Draw1 < P; }

    // s(x): the share that survives a catastrophe.
    static ld Survival(const TCell& x) { return static_cast<double>(1 - static_cast<ld>(x.Influence)); }

    double PeaceIncome(const TCell& x) const {
        const ld v = C * x.PrevReserve + x.Resources;
        return static_cast<double>(BadYear(x) ? v * Survival(x) : v);
    }

    double WarIncome(const TCell& x) const {
        if (BadYear(x)) {
            const ld s = Survival(x);
            return static_cast<double>(C * x.PrevReserve * s / G + s * x.Resources);
        }
        return static_cast<double>(C * x.PrevReserve / G + x.Resources);
    }

    // Alliance yield in a good year, by the cell's altruism and resources.
    static double GoodAllianceYield(const TCell& x) {
        return static_cast<double>((x.Altruism + static_cast<ld>(5)) * 0.1 * x.Resources);
    }

    double AllianceYield(const TCell& x) const {
        const double good = GoodAllianceYield(x);
        return BadYear(x) ? static_cast<double>(good * Survival(x)) : good;
    }

    double TributeDue(const TCell& x) const { return static_cast<double>(0.01 * Tribute * x.Resources); }
};

}  // namespace quorvath
