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
    h.Lines.clear();
}

void AddTurn(TWorldHistory& h, const TStatsLine& line) { h.Lines.push_back(line); }

void MarkEdited(TWorldHistory& h) { h.Replayable = false; }

std::string ReplayCommand(const TWorldHistory& h) {
    if (!h.Built || !h.Replayable) return "";
    TSweepRun run;
    run.Seed = h.Seed;
    run.Params = h.Params;
    return "quorvath-batch " + ReplayOptions(run, static_cast<long>(h.Lines.size()));
}

}  // namespace quorvath
