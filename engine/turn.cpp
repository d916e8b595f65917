// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// One turn from its start to its end, with the floating-point checks that make a failed turn
// leave no trace.
#include <algorithm>
#include <cfenv>
#include <cstring>
#include <memory>

#include "engine/engine.h"
#include "engine/turn_save.h"

namespace quorvath {

namespace {

constexpr int FloatErrors = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// The message of the first error raised, in the order the checks would meet them.
const char* FloatErrorText(int flags) {
    if (flags & FE_INVALID) return "Invalid floating point operation";
    if (flags & FE_DIVBYZERO) return "Floating point division by zero";
    return "Floating point overflow";
}

// Copies a cell's fields, with the per-frontier entries 0..reach.
inline void CopyCell(TCell& to, const TCell& from, int reach) {
    auto bytes = [&](std::size_t begin, std::size_t size) {
        std::memcpy(reinterpret_cast<char*>(&to) + begin, reinterpret_cast<const char*>(&from) + begin, size);
    };
    const std::size_t entries = static_cast<std::size_t>(reach) + 1;
    bytes(0, offsetof(TCell, WarUtilityOf) + entries * sizeof(double));
    bytes(offsetof(TCell, AllianceUtilityOf), entries * sizeof(double));
    bytes(offsetof(TCell, StayUtility),
          offsetof(TCell, Frontier) - offsetof(TCell, StayUtility) + entries * sizeof(int));
    bytes(offsetof(TCell, FrontierCount), sizeof(TCell) - offsetof(TCell, FrontierCount));
}

// Every cell's reach, as a turn starting now can write them.
constexpr int BaseReach = 6;

void CopyCells(TCell* to, const TCell* from, const int* reach) {
    for (int i = 0; i < CellSlots; ++i) {
        // The usual reach by itself, so that its copies are of fixed sizes.
        if (reach[i] == BaseReach)
            CopyCell(to[i], from[i], BaseReach);
        else
            CopyCell(to[i], from[i], reach[i]);
    }
}

}  // namespace

void SaveTurn(const TWorld& w, TTurnSave& save) {
    save.TurnCount = w.TurnCount;
    save.Rng = w.Rng;
    std::memcpy(save.Lottery, &w.Lottery, sizeof save.Lottery);
    int size[CellSlots] = {};
    for (int i = 1; i < CellSlots; ++i) ++size[w.Cells[i].Capital];
    for (int i = 0; i < CellSlots; ++i) {
        const int n = w.Cells[i].Capital == i ? size[i] : 1;
        save.Reach[i] = n <= 1 ? BaseReach : std::min(BaseReach * n, FrontierOptions - 1);
    }
    CopyCells(save.Cells, w.Cells, save.Reach);
}

void RestoreTurn(TWorld& w, const TTurnSave& save) {
    w.TurnCount = save.TurnCount;
    w.Rng = save.Rng;
    std::memcpy(&w.Lottery, save.Lottery, sizeof save.Lottery);
    CopyCells(w.Cells, save.Cells, save.Reach);
}

TStatsLine PlayTurn(TWorld& w) {
    // Traps are masked on this platform: what the turn can change is saved beforehand and the
    // sticky flags are checked at the end.
    thread_local std::unique_ptr<TTurnSave> saved(new TTurnSave);
    SaveTurn(w, *saved);
    std::feclearexcept(FE_ALL_EXCEPT);

    ++w.TurnCount;
    StartTurn(w);
    EvaluateWars(w);
    EvaluateAlliances(w);
    ChooseActions(w);
    RankOptions(w);
    const TStatsLine line = ComputeStatsLine(w);
    DispatchActions(w);

    if (const int flags = std::fetestexcept(FloatErrors)) {
        std::feclearexcept(FE_ALL_EXCEPT);
        RestoreTurn(w, *saved);
        throw EFloatingPointError(FloatErrorText(flags));
    }
    return line;
}

}  // namespace quorvath
