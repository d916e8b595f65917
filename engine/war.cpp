// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// War evaluation: every capital rates a war against each cell of its frontier.
#include <cmath>
#include <cstdlib>

#include "engine/alliance_index.h"
#include "engine/engine.h"
#include "engine/memo.h"
#include "engine/rounded_log.h"
#include "engine/war_rating.h"
#include "world/numeric.h"
#include "world/tables.h"

namespace quorvath {

static_assert(FrontierOptions <= 64, "a frontier position is a bit of a 64-bit mask");

namespace {

// What a war of capital i shares with every other war against the same state (capital k): the
// win chance, the distance, its own wealth and its wealth after losing.
struct TWarOnState {
    double P;
    double d;
    double Wown;
    double Wlost;
};

// The chance of capital i to win against the state of capital k.
double WinChance(const TWorld& w, int i, int k) {
    const TCell& I = w.Cells[i];
    const TCell& K = w.Cells[k];
    const double Si = static_cast<double>(static_cast<ld>(I.Cruelty) * I.Gdp);
    const double Sk = static_cast<double>(static_cast<ld>(K.Cruelty) * K.Gdp);
    const ld sum = static_cast<ld>(Si) + Sk;
    return sum == 0 ? 0.0 : static_cast<double>(Si / sum);
}

// Capital i's own wealth in a war at distance d: its reserve carried on, less the distance's
// toll, and its resources, in the expected share that survives a catastrophe.
double OwnWealth(const TWorld& w, int i, double d, double Ri) {
    const TCell& I = w.Cells[i];
    const ld delta = w.Params.Depreciation;
    const ld G = w.Params.G;
    const ld p = w.Params.CatastropheProbability;
    return static_cast<double>((Ri * (1 - delta) / (G * d) + I.Resources) * (1 - I.Influence * p));
}

// The terms of a war of capital i against the state of capital k at distance d, given i's own
// wealth at that distance.
TWarOnState WarOnStateWith(const TWorld& w, int i, int k, double d, double Wown, double Ti) {
    return {WinChance(w, i, k), d, Wown, static_cast<double>(static_cast<ld>(Wown) + Ti)};
}

TWarOnState WarOnState(const TWorld& w, int i, int k, double Ri, double Ti) {
    const double d = Distance(i, k);
    return WarOnStateWith(w, i, k, d, OwnWealth(w, i, d, Ri), Ti);
}

// The parameters' terms of every war option, each taken once per phase.
struct TWarTerms {
    ld Kept;  // 1 - delta
    ld G;
    ld TributeShare;  // tau / 100
    explicit TWarTerms(const TWorld& w)
        : Kept(1 - static_cast<ld>(w.Params.Depreciation)),
          G(w.Params.G),
          TributeShare(static_cast<ld>(w.Params.TributePercent) / 100) {}
};

// What a won war takes from cell t at distance d (from the capital of its state), given its
// reserve: the reserve carried on, less the distance's toll, and the tribute of its resources.
struct TSpoils {
    ld Reserve, Tribute;
};

TSpoils SpoilsOf(const TWorld& w, const TWarTerms& terms, int t, double d, double Rt) {
    return {Rt * terms.Kept / (terms.G * d), terms.TributeShare * w.Cells[t].Resources / d};
}

// The terms of a war of capital i against cell t, given the spoils of t, i's transfer balance
// and i's cultural factors; a larger cultural distance makes the war more attractive, a higher
// altruism less.
TWarOption WarOption(const TWorld& w, int i, int t, const TSpoils& spoils, double Ti, const TWarOnState& s,
                     TCultureFactors& culture) {
    const ld scale = culture.Of(std::abs(w.Cells[i].Marker - w.Cells[t].Marker));
    const double won = static_cast<double>(s.Wown + spoils.Reserve + spoils.Tribute + Ti);
    return {scale, won, s.Wlost, s.P, 0, 0};
}

// The rating of a war of capital i against cell t, given the target cell's reserve and i's
// transfer balance.
void RateWar(TWorld& w, int i, int t, double Rt, double Ti, const TWarOnState& s) {
    TCell& I = w.Cells[i];
    TCultureFactors culture(I.Altruism, true);
    const double U = ExactRating(WarOption(w, i, t, SpoilsOf(w, TWarTerms(w), t, s.d, Rt), Ti, s, culture));
    I.LastWarUtility = U;
    if (U > I.WarUtility) {
        I.WarUtility = U;
        I.WarTarget = t;
    }
}

// The three largest of the values offered, values that are not a number left out; minus
// infinity where fewer were offered.
struct TThreeLargest {
    double V[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    void Offer(double v) {
        if (std::isnan(v) || v <= V[2]) return;
        if (v > V[0])
            V[2] = V[1], V[1] = V[0], V[0] = v;
        else if (v > V[1])
            V[2] = V[1], V[1] = v;
        else
            V[2] = v;
    }
};

// The utilities of a capital's wealths after losing, each taken once: the wealth depends on the
// distance alone, so that a capital has few of them.
struct TLostUtilities {
    double Wealth[FrontierOptions], Quick[FrontierOptions], Exact[FrontierOptions];
    bool Known[FrontierOptions];
    int Count = 0;
    // The entry of a wealth, added with its double logarithm where the wealth is finite.
    int Find(double wealth) {
        for (int n = 0; n < Count; ++n)
            if (Wealth[n] == wealth) return n;
        Wealth[Count] = wealth;
        Quick[Count] = std::isfinite(wealth) ? QuickLogUtility(wealth) : 0;
        Known[Count] = false;
        return Count++;
    }
    double ExactOf(int n) {
        if (!Known[n]) Exact[n] = LogUtility(Wealth[n]), Known[n] = true;
        return Exact[n];
    }
};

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
    TAllianceIndex index;
    BuildAllianceIndex(w, index);
    const TWarTerms terms(w);
    double reserve[CellSlots];
    bool known[CellSlots] = {};
    auto reserveOf = [&](int x) {
        if (!known[x]) {
            reserve[x] = ComputeReserveWith(w, x, pools);
            known[x] = true;
        }
        return reserve[x];
    };
    // A cell's spoils depend on the distance alone, not on the capital that takes them; the
    // board's distances are 1..6.
    constexpr int Distances = 8;
    TSpoils spoils[CellSlots][Distances];
    std::uint8_t spoilsKnown[CellSlots] = {};
    auto spoilsOf = [&](int t, double d) {
        const int n = static_cast<int>(d);
        if (n < 0 || n >= Distances) return SpoilsOf(w, terms, t, d, reserveOf(t));
        if (!((spoilsKnown[t] >> n) & 1)) {
            spoils[t][n] = SpoilsOf(w, terms, t, d, reserveOf(t));
            spoilsKnown[t] |= static_cast<std::uint8_t>(1u << n);
        }
        return spoils[t][n];
    };
    for (int i = 1; i < CellSlots; ++i) {
        TCell& I = w.Cells[i];
        if (I.Capital != i) continue;
        double Ti = 0;
        bool haveTi = false;
        TWarOnState onState[CellSlots];
        int lostOfState[CellSlots];
        bool stateKnown[CellSlots] = {};
        TLostUtilities lost;
        // The capital's own wealth depends on the distance alone.
        double ownOf[Distances];
        std::uint8_t ownKnown = 0;
        // Each option is rated first by bounds from double logarithms, or by the exact rule
        // where the wealths or the chance are not finite or the scale is out of range.
        TWarOption option[FrontierOptions];
        int lostOf[FrontierOptions];
        int bounded[FrontierOptions], boundedCount = 0;
        double wonOf[FrontierOptions], quickOf[FrontierOptions];
        std::uint64_t rated = 0, exact = 0;
        auto exactRating = [&](int j) {
            const TWarOption& o = option[j];
            return Rating(o.Chance, LogUtility(o.Won), lost.ExactOf(lostOf[j]), o.Scale);
        };
        TThreeLargest lows;
        lows.Offer(I.StayUtility);
        TCultureFactors culture(I.Altruism, true);
        for (int j = 1; j <= I.FrontierCount; ++j) {
            I.WarUtilityOf[j] = -1;
            // A capital without GDP rates no war at all.
            if (I.Gdp == 0) continue;
            const int t = I.Frontier[j];
            if (t == 0 || w.Cells[t].Capital == I.Capital) continue;
            const double Ri = reserveOf(i);
            if (!haveTi) Ti = TransferBalanceWith(w, i, index, pools), haveTi = true;
            const int k = w.Cells[t].Capital;
            if (!stateKnown[k]) {
                const double d = Distance(i, k);
                const int n = static_cast<int>(d);
                double own;
                if (n < 0 || n >= Distances) {
                    own = OwnWealth(w, i, d, Ri);
                } else {
                    if (!((ownKnown >> n) & 1)) ownOf[n] = OwnWealth(w, i, d, Ri), ownKnown |= 1u << n;
                    own = ownOf[n];
                }
                onState[k] = WarOnStateWith(w, i, k, d, own, Ti);
                stateKnown[k] = true;
                lostOfState[k] = lost.Find(onState[k].Wlost);
            }
            const TWarOnState& s = onState[k];
            TWarOption& o = option[j];
            o = WarOption(w, i, t, spoilsOf(t, s.d), Ti, s, culture);
            lostOf[j] = lostOfState[k];
            rated |= std::uint64_t{1} << j;
            // A scale beyond the doubles (markers far apart) would overflow in the bounds where
            // the rule need not: the rule takes it.
            if (std::isfinite(o.Won) && std::isfinite(o.Lost) && std::isfinite(o.Chance) && o.Scale < 0x1p1000L) {
                bounded[boundedCount] = j;
                wonOf[boundedCount++] = o.Won;
            } else {
                I.WarUtilityOf[j] = o.Low = o.High = exactRating(j);
                exact |= std::uint64_t{1} << j;
                lows.Offer(o.Low);
            }
        }
        if (rated == 0) continue;
        // The bounds, from the logarithms of the wealths won taken together.
        QuickLogs(wonOf, boundedCount, quickOf);
        for (int b = 0; b < boundedCount; ++b) {
            TWarOption& o = option[bounded[b]];
            BoundRating(o, quickOf[b], lost.Quick[lostOf[bounded[b]]]);
            lows.Offer(o.Low);
        }

        // An option whose upper bound stays below the third largest lower bound T of the war
        // options and staying is surely below three of them. It keeps that upper bound in place
        // of its rating, and every other option takes its exact rating; the outcomes are those
        // of the exact ratings. Such an option is not the war maximum, which T never exceeds.
        // Nor does it change the ranking (RankOptions): each step of the selection scans its
        // positions left to right, moving to every option rated above the best so far, so
        // (unless the first holds a rating that is not a number, always an exact one) it ends
        // on the first position of the largest rating left. Of the three or more options rated
        // T or more at most two are placed before the third step, so that largest is T or more,
        // an option rated below T is never where a step ends, every step makes the exchange it
        // makes with the exact ratings, and such an option never reaches positions 1..3.
        for (std::uint64_t m = rated & ~exact; m != 0; m &= m - 1) {
            const int j = __builtin_ctzll(m);
            if (option[j].High >= lows.V[2]) {
                I.WarUtilityOf[j] = exactRating(j);
                exact |= std::uint64_t{1} << j;
            } else {
                I.WarUtilityOf[j] = option[j].High;
            }
        }
        // The strict scan in frontier order ends on the first position of the largest rating
        // (where it is above the start value), which an option left out never is.
        for (std::uint64_t m = exact; m != 0; m &= m - 1) {
            const int j = __builtin_ctzll(m);
            if (I.WarUtilityOf[j] > I.WarUtility) {
                I.WarUtility = I.WarUtilityOf[j];
                I.WarTarget = I.Frontier[j];
            }
        }
    }
}

}  // namespace quorvath
