// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// One turn of the simulation and its phases. Every operation works on the world record it is
// handed and takes cell ids 1..37.
#pragma once

#include <stdexcept>
#include <string>

#include "stats/stats.h"
#include "world/world.h"

namespace quorvath {

// Reserve and transfers
double ComputeReserve(TWorld& w, int cell);
double TransferBalance(const TWorld& w, int cell);

// Catastrophe lottery and expected utility
void ClearLotterySlots(TWorld& w);
void EvaluateLottery(TWorld& w, int cell, int partner);
double LogUtility(double wealth);
double ExpectedUtility(const TWorld& w, int cell);

// Start of turn
void StartTurn(TWorld& w);
void GrowPopulation(TWorld& w, int cell);
void DriftAltruism(TWorld& w, int cell);
void RebuildFrontier(TWorld& w, int cell);
// Gdp of a reserve above 0.001 and a population: R^l1 * P^l2 rounded to 2 decimals.
double GdpOf(double R, double P, double l1, double l2);
// Whether population growth and the GDP take their double paths with FMA (by default where the
// processor has FMA) or the extended rule alone; both give the same bits. For the tests.
void UseFmaGrowth(bool use);
// Whether Gdp for exponents other than 0.5 first takes the powers in doubles (the default) or
// the extended rule alone; both give the same bits. For the tests.
void UseDoublePowers(bool use);

// Evaluations
void EvaluateWars(TWorld& w);
void EvaluateWarTarget(TWorld& w, int i, int t);
void EvaluateAlliances(TWorld& w);
void EvaluateAlliancePartner(TWorld& w, int i, int t);

// Choice and ranking
void ChooseActions(TWorld& w);
void RankOptions(TWorld& w);

// Actions
void WarAction(TWorld& w, int a);
void AllianceAction(TWorld& w, int r);
void MergeStates(TWorld& w, int a, int b);
void IdleAction(TWorld& w, int r);
void DispatchActions(TWorld& w);

// An invalid operation, a division by zero or an overflow during a turn.
class EFloatingPointError : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
};

// Plays one turn: TurnCount + 1, the phases, the statistics of the turn and the actions.
// Returns the turn's statistics line. On a floating-point error the world is restored to what
// it was before the turn (TurnCount included) and EFloatingPointError is thrown.
TStatsLine PlayTurn(TWorld& w);

}  // namespace quorvath
