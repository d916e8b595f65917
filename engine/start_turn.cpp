// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The first phase of a turn: per-turn resets and draws, the economy of the turn, altruism drift
// and the frontiers of the states.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/alliance_index.h"
#include "engine/engine.h"
#include "engine/firm_double.h"
#include "engine/lottery.h"
#include "engine/memo.h"
#include "engine/rounded_log.h"
#include "world/numeric.h"

namespace quorvath {

namespace {

// The rule's Gdp from a scaled value x = R^l1 * P^l2 * 100 + 0.5 computed in doubles, within
// 2^-48 x of the true one, to out; false where that leaves the floor in doubt. The rule's own
// scaled value lies within 2^-60 of the true one; more than 2^-40 x away from a whole number,
// both floor to the same one. Positive and below 2^52, x floors by truncation. With FMA the last
// product is taken in doubles where that surely gives the rule's double.
template <bool Fma>
[[gnu::always_inline]] inline bool GdpOfScaled(double x, double& out) {
    if (!(x < 0x1p52)) return false;
    const double whole = static_cast<double>(static_cast<std::int64_t>(x));
    const double margin = x * 0x1p-40;
    if (!(x - whole > margin && whole + 1 - x > margin)) return false;
    if constexpr (Fma)
        if (FirmProduct(whole, 0.01, out)) return true;
    out = static_cast<double>(static_cast<ld>(whole) * 0.01);
    return true;
}

// R^l in doubles, within a few units in the last place of the true value (glibc's pow is
// within one unit, its square root exact), to out; false where the power might leave
// [2^-400, 2^400], so that nothing here overflows, underflows or raises a flag the rule would
// not. R is positive and normal (a reserve above 0.001, a population of 10 or more).
[[gnu::always_inline]] inline bool DoublePower(double R, double l, double& out) {
    if (l == 0.5) {
        out = std::sqrt(R);
        return true;
    }
    // |log2 R| is below |e| + 1 for R of unbiased exponent e.
    const int e = static_cast<int>((firm::Magnitude(R) >> 52) - 1023);
    if (!(std::fabs(l) < 0x1p20) || std::fabs(l) * ((e < 0 ? -e : e) + 1) >= 400) return false;
    out = std::pow(R, l);
    return true;
}

// floor(R^l1 * P^l2 * 100 + 0.5) * 0.01. The powers are first taken in doubles: square roots for
// the exponent 0.5, pow otherwise (GdpOfScaled's margin is far wider than their errors, and
// powl costs far more, even with a memo of the populations' powers). Where that leaves the floor
// in doubt and l1 = 0.5, sqrtl takes the place of the first power (correctly rounded, while powl
// lies within a unit or two in the last place of it) whenever the scaled value is far from a
// whole number: both then floor to the same integer. Otherwise the powers themselves decide.
template <bool Fma, bool Halves>
[[gnu::always_inline]] inline double GdpWith(double R, double P, double l1, double l2, bool powers) {
    double r, gdp;
    if constexpr (Halves) {
        if (GdpOfScaled<Fma>(std::sqrt(R) * std::sqrt(P) * 100 + 0.5, gdp)) return gdp;
    } else if (double b; powers && DoublePower(R, l1, r) && DoublePower(P, l2, b)) {
        // A power other than a square root lies within [2^-400, 2^400], so the product of one
        // with a square root (below 2^512), or of two, stays below 2^919.
        if (GdpOfScaled<Fma>(r * b * 100 + 0.5, gdp)) return gdp;
    }
    if (l1 == 0.5) {
        const ld b = l2 == 0.5 ? std::sqrt(static_cast<ld>(P)) : TMemo::Pow(P, l2);
        const ld x = std::sqrt(static_cast<ld>(R)) * b * 100 + 0.5;
        const ld whole = Floor(x);
        const ld margin = x * 0x1p-40L;
        if (x - whole > margin && whole + 1 - x > margin) return static_cast<double>(whole * 0.01);
    }
    const ld b = TMemo::Pow(P, l2);
    return static_cast<double>(Floor(std::pow(static_cast<ld>(R), static_cast<ld>(l1)) * b * 100 + 0.5) * 0.01);
}

// The population after the reserve's growth, capped at doubling per turn; with FMA in doubles
// where they surely give the rule's values.
template <bool Fma>
[[gnu::always_inline]] inline void GrowPopulationWith(TCell& C) {
    if (C.PrevReserve == 0) {
        C.Population = 10;
    } else {
        double ratio;
        bool firm = false;
        if constexpr (Fma) firm = FirmQuotient(C.Reserve, C.PrevReserve, ratio);
        if (!firm) ratio = static_cast<double>(static_cast<ld>(C.Reserve) / C.PrevReserve);
        const double factor = ratio < 2 ? ratio : 2;
        double population;
        if (FirmRoundedProduct(C.Population, factor, population))
            C.Population = population;
        else
            C.Population = static_cast<double>(Floor(C.Population * static_cast<ld>(factor) + 0.5));
    }
    if (C.Population < 10) C.Population = 10;
}

// Whether the powers of exponents other than 0.5 are first taken in doubles.
std::atomic<bool> DoublePowers{true};

// Halves: both exponents are 0.5, as they are by default.
template <bool Fma, bool Halves>
[[gnu::always_inline]] inline void GrowCellsOf(TWorld& w, const TAlliancePools& pools) {
    const double lambda1 = w.Params.Lambda1;
    const double lambda2 = w.Params.Lambda2;
    const bool powers = DoublePowers.load(std::memory_order_relaxed);
    for (int i = 1; i < CellSlots; ++i) {
        TCell& C = w.Cells[i];
        C.Reserve = ComputeReserveWith(w, i, pools);
        if (w.TurnCount > 1) GrowPopulationWith<Fma>(C);
        C.Gdp = C.Reserve > 0.001 && C.Population != 0
                    ? GdpWith<Fma, Halves>(C.Reserve, C.Population, lambda1, lambda2, powers)
                    : 0;
    }
}

template <bool Fma>
[[gnu::always_inline]] inline void GrowCells(TWorld& w, const TAlliancePools& pools) {
    if (w.Params.Lambda1 == 0.5 && w.Params.Lambda2 == 0.5)
        GrowCellsOf<Fma, true>(w, pools);
    else
        GrowCellsOf<Fma, false>(w, pools);
}

template <bool Fma>
[[gnu::always_inline]] inline double GdpOfCell(double R, double P, double l1, double l2) {
    const bool powers = DoublePowers.load(std::memory_order_relaxed);
    return l1 == 0.5 && l2 == 0.5 ? GdpWith<Fma, true>(R, P, l1, l2, powers)
                                  : GdpWith<Fma, false>(R, P, l1, l2, powers);
}
[[gnu::target("fma")]] double GdpFma(double R, double P, double l1, double l2) { return GdpOfCell<true>(R, P, l1, l2); }
double GdpPlain(double R, double P, double l1, double l2) { return GdpOfCell<false>(R, P, l1, l2); }
[[gnu::target("fma")]] void GrowPopulationFma(TCell& C) { GrowPopulationWith<true>(C); }
void GrowPopulationPlain(TCell& C) { GrowPopulationWith<false>(C); }
[[gnu::target("fma")]] void GrowCellsFma(TWorld& w, const TAlliancePools& pools) { GrowCells<true>(w, pools); }
void GrowCellsPlain(TWorld& w, const TAlliancePools& pools) { GrowCells<false>(w, pools); }

// Whether the doubles with FMA are used (by default where the processor has FMA).
std::atomic<bool> FmaGrowth{HaveFma()};

bool UsesFma() { return FmaGrowth.load(std::memory_order_relaxed); }

}  // namespace

void UseFmaGrowth(bool use) { FmaGrowth.store(use && HaveFma(), std::memory_order_relaxed); }

void UseDoublePowers(bool use) { DoublePowers.store(use, std::memory_order_relaxed); }

double GdpOf(double R, double P, double l1, double l2) {
    return UsesFma() ? GdpFma(R, P, l1, l2) : GdpPlain(R, P, l1, l2);
}

void GrowPopulation(TWorld& w, int cell) {
    if (UsesFma())
        GrowPopulationFma(w.Cells[cell]);
    else
        GrowPopulationPlain(w.Cells[cell]);
}

void DriftAltruism(TWorld& w, int cell) {
    TCell& C = w.Cells[cell];
    if (C.HasVassals) C.Altruism = static_cast<double>(static_cast<ld>(C.Altruism) - 0.1);
    if (C.AtWar) C.Altruism = static_cast<double>(static_cast<ld>(C.Altruism) - 0.5);
    if (C.InAlliance) C.Altruism = static_cast<double>(static_cast<ld>(C.Altruism) + 0.1);
    if (C.Altruism < 0.1) C.Altruism = 0.1;
    if (C.Altruism > 10) C.Altruism = 10;
    C.Altruism = Round1(C.Altruism);
}

namespace {

// The frontier of the state of capital `cell` whose cells are the bit set `state`: the
// neighbours of its cells in order of first appearance, duplicates dropped while collecting
// (0 included), then the state's own cells removed.
void RebuildFrontierOf(TWorld& w, int cell, std::uint64_t state) {
    TCell& C = w.Cells[cell];
    std::uint64_t seen = 0;
    int count = 0;
    for (; state != 0; state &= state - 1) {
        const TCell& M = w.Cells[__builtin_ctzll(state)];
        for (int n = 1; n <= 6; ++n) {
            const int e = M.Neighbours[n];
            if (seen & (std::uint64_t{1} << e)) continue;
            seen |= std::uint64_t{1} << e;
            if (w.Cells[e].Capital == cell) continue;
            C.Frontier[++count] = e;
        }
    }
    C.FrontierCount = count;
}

}  // namespace

void RebuildFrontier(TWorld& w, int cell) {
    if (w.Cells[cell].Capital != cell) return;
    std::uint64_t state = 0;
    for (int m = 1; m < CellSlots; ++m)
        if (w.Cells[m].Capital == cell) state |= std::uint64_t{1} << m;
    RebuildFrontierOf(w, cell, state);
}

void StartTurn(TWorld& w) {
    // Discontent by the bits of the altruism and the marker difference.
    thread_local TPairMemo discontent;
    for (int i = 1; i < CellSlots; ++i) {
        TCell& C = w.Cells[i];
        C.FrontierCount = 6;
        for (int n = 1; n <= 6; ++n) C.Frontier[n] = C.Neighbours[n];
        C.WarUtility = -1;
        C.AllianceUtility = -1;
        C.Action = ActionNone;
        C.AllianceTarget = 0;
        C.Draw1 = Percent(Random31(w.Rng) % 100);
        C.Draw2 = Percent(Random31(w.Rng) % 100);
        if (w.TurnCount > 1) C.PrevReserve = C.Reserve;
        const int capitalMarker = w.Cells[C.Capital].Marker;
        if (C.Marker == capitalMarker)
            C.Discontent = 0;
        else {
            const int difference = std::abs(C.Marker - capitalMarker);
            C.Discontent = static_cast<double>(discontent.Of(
                C.Altruism, difference, [&] { return TMemo::Pow(difference * static_cast<ld>(0.1), C.Altruism); }));
        }
        C.LastAllianceUtility = -1;
        C.LastWarUtility = -1;
        for (int j = 1; j <= 6; ++j) C.WarUtilityOf[j] = C.AllianceUtilityOf[j] = -1;
    }

    TAllianceIndex index;
    BuildAllianceIndex(w, index);
    TAlliancePools pools;
    BuildAlliancePools(w, pools);
    if (UsesFma())
        GrowCellsFma(w, pools);
    else
        GrowCellsPlain(w, pools);
    // Each cell's stay lottery reads its own reserve and the others' yields alone, so the 37 are
    // filled once the reserves are known and rated together.
    TSlotYields yields;
    BuildSlotYields(w, yields);
    TLotteryInput stay[CellSlots];
    for (int i = 1; i < CellSlots; ++i) FillLotteryInput(w, yields, i, 0, index.Members[w.Cells[i].Capital], stay[i]);
    double utility[CellSlots];
    LotteryUtilities(w, stay + 1, CellCount, OutcomeClassesOf(w), utility + 1);
    for (int i = 1; i < CellSlots; ++i) w.Cells[i].IdleUtility = w.Cells[i].StayUtility = utility[i];

    // The cells of every state, by capital, in one pass.
    std::uint64_t states[CellSlots] = {};
    for (int i = 1; i < CellSlots; ++i) states[w.Cells[i].Capital] |= std::uint64_t{1} << i;
    for (int i = 1; i < CellSlots; ++i) {
        DriftAltruism(w, i);
        w.Cells[i].Conquered = false;
        w.Cells[i].AtWar = false;
        if (w.Cells[i].Capital == i) RebuildFrontierOf(w, i, states[i]);
    }
}

}  // namespace quorvath
