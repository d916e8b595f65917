// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// What the charts know of the world on the board: the seed and parameters it was built from, the
// statistics line of every turn played since, and whether the seed still replays it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stats/stats.h"
#include "world/world.h"

namespace quorvath {

struct TWorldHistory {
    bool Built = false;       // a world has been built
    bool Replayable = false;  // nothing but turns has changed it since it was built
    std::uint32_t Seed = 0;
    TParams Params;  // the parameters in force when it was built
    std::vector<TStatsLine> Lines;
};

// A new world: the series start afresh.
void StartHistory(TWorldHistory& h, std::uint32_t seed, const TParams& params);

// A turn that was played to its end (a rolled-back turn never gets here).
void AddTurn(TWorldHistory& h, const TStatsLine& line);

// Something other than a turn changed the world ("Ок" draws new altruism values).
void MarkEdited(TWorldHistory& h);

// The command line that plays the world headless to its current turn, or "" when the seed no
// longer replays it: "quorvath-batch --seed N --turns T --tribute 10 ...".
std::string ReplayCommand(const TWorldHistory& h);

}  // namespace quorvath
