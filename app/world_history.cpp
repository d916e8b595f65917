// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "app/world_history.h"

#include "batch/sweep_plan.h"

namespace quorvath {

void StartHistory(TWorldHistory& h, std::uint32_t seed, const TParams& params) {
    h.Built = true;
    h.Replayable = true;
    h.Seed = seed;
    h.Params = params;
    h.Presses.clear();
    h.FirstTurn = 0;
    h.Lines.clear();
}

void StartOpenedHistory(TWorldHistory& h, const TWorldOrigin& origin, int turn) {
    StartHistory(h, origin.Seed, origin.Params);
    h.Replayable = origin.Replayable;
    h.Presses = origin.Presses;
    h.FirstTurn = turn;
}

void AddPress(TWorldHistory& h, const TOkPress& press) { h.Presses.push_back(press); }

TParams ParamsInForce(const TWorldHistory& h) {
    if (h.Presses.empty()) return h.Params;
    TParams p = h.Presses.back().Params;
    p.CellSize = h.Params.CellSize;
    return p;
}

void AddTurn(TWorldHistory& h, const TStatsLine& line) { h.Lines.push_back(line); }

std::string ReplayCommand(const TWorldHistory& h) {
    if (!h.Built || !h.Replayable) return "";
    TSweepRun run;
    run.Seed = h.Seed;
    run.Params = h.Params;
    std::string command = "quorvath-batch " + ReplayOptions(run, h.FirstTurn + static_cast<long>(h.Lines.size()));
    for (const TOkPress& press : h.Presses) command += " " + OkOptionText(press);
    return command;
}

}  // namespace quorvath
