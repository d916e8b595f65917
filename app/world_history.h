// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// What the charts know of the world on the board: the seed and parameters it was built from, the
// statistics line of every turn played since, and whether the seed still replays it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stats/stats.h"
#include "world/world.h"
#include "world/world_file.h"

namespace quorvath {

struct TWorldHistory {
    bool Built = false;       // a world has been built
    bool Replayable = false;  // its seed and its presses of "Ок" play it again
    std::uint32_t Seed = 0;
    TParams Params;                 // the parameters in force when it was built
    std::vector<TOkPress> Presses;  // every "Ок" since, in order
    int FirstTurn = 0;              // the turn before the first line: an opened world's turn
    std::vector<TStatsLine> Lines;
};

// A new world: the series start afresh.
void StartHistory(TWorldHistory& h, std::uint32_t seed, const TParams& params);

// A turn that was played to its end (a rolled-back turn never gets here).
void AddTurn(TWorldHistory& h, const TStatsLine& line);

// A world opened from a file at its turn: its origin, and the lines of its statistics up to that
// turn when they were found (ReadWorldStats), else none: its charts then start at that turn.
void StartOpenedHistory(TWorldHistory& h, const TWorldOrigin& origin, int turn,
                        const std::vector<TStatsLine>& lines = {});

// The statistics file kept beside a world file: "mir.qworld" -> "mir.stats.csv".
std::string StatsSiblingPath(const std::string& worldPath);

// The statistics file of the history's turns up to `lastTurn` (a world saved at an earlier turn
// keeps the lines up to it), as the window's TMPn.csv writes them; "" when there are none.
std::string WorldStatsText(const TWorldHistory& h, int lastTurn);

// Reads the statistics file of a world opened at turn `turn`: its lines when the file holds
// consecutive turns ending at that turn, else nothing and in `why` the reason.
std::optional<std::vector<TStatsLine>> ReadWorldStats(const std::string& path, int turn, std::string& why);

// "Ок" was pressed: the press joins the world's history.
void AddPress(TWorldHistory& h, const TOkPress& press);

// The parameters in force: those of the last "Ок", else those the world was built with.
TParams ParamsInForce(const TWorldHistory& h);

// The command line that plays the world headless to its current turn, its presses of "Ок"
// included, or "" when it cannot be played again from its seed:
// "quorvath-batch --seed N --turns T --tribute 10 ... --ok 12:seed=...,tribute=20,...".
std::string ReplayCommand(const TWorldHistory& h);

}  // namespace quorvath
