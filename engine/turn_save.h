// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// What a turn can change, kept before it so that a failed turn can be undone.
#pragma once

#include <cstddef>

#include "world/world.h"

namespace quorvath {

// The counter, the generator, the lottery's scratch (not its outcome rows, which a turn does not
// write) and every cell but the per-frontier entries beyond the highest one the turn can reach:
// 6, or for the capital of a state of n cells 6n (its frontier collects at most 6 neighbours of
// each cell), at most the 36 entries there are.
struct TTurnSave {
    int TurnCount;
    TRandom Rng;
    unsigned char Lottery[offsetof(TLottery, OutcomeIncome)];
    TCell Cells[CellSlots];
    int Reach[CellSlots];
};

void SaveTurn(const TWorld& w, TTurnSave& save);
void RestoreTurn(TWorld& w, const TTurnSave& save);

}  // namespace quorvath
