// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The model's whole state: cells, parameters, turn counter, generator and lottery tables.
// One plain record, so that several worlds can exist side by side.
#pragma once

#include <cstdint>

#include "world/cell.h"
#include "world/random.h"

namespace quorvath {

struct TParams {
    double TributePercent = 10.0;
    double Depreciation = 0.9;
    double CatastropheProbability = 0.4;
    double Lambda1 = 0.5;
    double Lambda2 = 0.5;
    double G = 2.0;
    int ResourceMean = 5;
    int ResourceSpread = 2;
    int AltruismMean = 5;
    int AltruismSpread = 2;
    int CellSize = 20;
};

constexpr int SlotMax = 5;       // member slots of the catastrophe lottery
constexpr int OutcomeCount = 32;  // 2^SlotMax patterns of strikes

// Scratch of one lottery evaluation and the per-cell outcome rows.
struct TLottery {
    double GoodYield[SlotMax];
    double BadYield[SlotMax];
    double CarryGood;
    double CarryBad;
    int SlotCount;
    int ShareCount[CellSlots];
    float OutcomeIncome[CellSlots][OutcomeCount];
    float OutcomeWealth[CellSlots][OutcomeCount];
    float OutcomeUtility[CellSlots][OutcomeCount];
};

struct TWorld {
    TCell Cells[CellSlots];  // slot 0 is never a cell and stays all zero
    TParams Params;
    int TurnCount = 0;
    TRandom Rng;
    double OutcomeProbability[OutcomeCount];
    TLottery Lottery;
};

// The integer parameters of a world's construction, already converted from their texts.
struct TWorldSetup {
    int CellSize = 50;
    int ResourceSpread = 2;
    int ResourceMean = 7;
    int AltruismSpread = 2;
    int AltruismMean = 7;
};

// Fills OutcomeProbability from CatastropheProbability.
void BuildOutcomeTable(TWorld& w);

// Builds a fresh world: seeds the generator with `seed`, resets the turn counter, lays the cells
// out and draws their endowments. Fields the construction does not set keep their values.
void BuildWorld(TWorld& w, std::uint32_t seed, const TWorldSetup& setup);

// The model half of "Ок": rebuilds the outcome table from the probability in force, reseeds with
// `seed` and gives five cells drawn among 1..35 the altruism 9.0. The caller then stores the
// converted parameter values.
void ApplyParametersReseed(TWorld& w, std::uint32_t seed);

// One press of "Ок": the turns played when it came, the generator seed it drew and the parameter
// values in force after it (all but the cell size, which it does not read).
struct TOkPress {
    int Turn = 0;
    std::uint32_t Seed = 0;
    TParams Params;
};

// The whole of "Ок" on the model: ApplyParametersReseed with its seed, then its values.
void ApplyOk(TWorld& w, const TOkPress& ok);

// A new world record with built-in parameters and every cell zero, as at program start.
void ClearWorld(TWorld& w);

// The window's start-up values of the parameters (the texts of its edit boxes).
TParams DefaultParams();

}  // namespace quorvath
