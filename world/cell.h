// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The cell record and the board's fixed sizes.
#pragma once

#include <cstdint>

namespace quorvath {

constexpr int CellSlots = 38;  // 37 cells and the unused slot 0
constexpr int RowCount = 7;
constexpr int CellCount = CellSlots - 1;
constexpr int FrontierCapacity = 100;  // entries 1..99
constexpr int FrontierOptions = 37;    // per-frontier utilities, entries 1..36

// Action codes chosen by ChooseActions.
enum : int { ActionNone = 0, ActionIdle = 1, ActionAlliance = 2, ActionWar = 3 };

// One ranked option: a frontier position and the kind of option, all held as doubles.
struct TOption {
    double Value;
    double Index;  // frontier position 1..FrontierCount, 5 for staying
    double Kind;   // 0 alliance, 1 war, 5 stay
};

enum : int { OptionAlliance = 0, OptionWar = 1, OptionStay = 5 };

struct TCell {
    // Identity and place
    int Id;
    int X, Y;
    int Capital;
    int Neighbours[7];  // entry 0 unused; 0 where the board ends

    // Endowment and society
    int Resources;
    double Reserve;
    double PrevReserve;
    double Altruism;
    int Cruelty;
    int Marker;
    double Influence;
    double Population;
    double Gdp;

    // Political status and decisions of the turn
    bool InAlliance;
    double WarUtility;
    int WarTarget;
    double AllianceUtility;
    int AllianceTarget;
    int VassalCount;
    bool Conquered;
    bool AtWar;
    double Discontent;
    bool IsVassal;
    bool HasVassals;
    double IdleUtility;
    int Action;
    int AllyCount;
    double Draw1;
    double Draw2;
    double Transfer;

    // Per-frontier data of a state, kept in the capital's record. A war option surely below
    // three other war or stay options of the state holds an upper bound of its rating (above it
    // by less than 2^-43 of the magnitude of its terms) instead of the rating (see EvaluateWars).
    double WarUtilityOf[FrontierOptions];
    double AllianceUtilityOf[FrontierOptions];
    double StayUtility;
    TOption Ranking[4];
    int Frontier[FrontierCapacity];
    int FrontierCount;

    // Results of the latest single evaluation (EvaluateAlliancePartner, EvaluateWarTarget; the
    // alliance phase writes the former too, the war phase leaves the latter alone)
    double LastAllianceUtility;
    double LastWarUtility;
};

}  // namespace quorvath
