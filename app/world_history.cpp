// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "app/world_history.h"

#include <filesystem>

#include "batch/sweep_plan.h"
#include "charts/sweep_data.h"

namespace quorvath {

// Resets every field, so a history reused for a new world keeps no presses, lines or first turn of
// the one before; the world counts as replayable until a caller says otherwise.
void StartHistory(TWorldHistory& h, std::uint32_t seed, const TParams& params) {
    h.Built = true;
    h.Replayable = true;
    h.Seed = seed;
    h.Params = params;
    h.Presses.clear();
    h.FirstTurn = 0;
    h.Lines.clear();
}

void StartOpenedHistory(TWorldHistory& h, const TWorldOrigin& origin, int turn, const std::vector<TStatsLine>& lines) {
    StartHistory(h, origin.Seed, origin.Params);
    h.Replayable = origin.Replayable;
    h.Presses = origin.Presses;
    // With lines, FirstTurn is the turn before the first line, so lines starting at turn 5 give 4;
    // without lines it is the opened turn itself, and the charts start there.
    h.FirstTurn = lines.empty() ? turn : lines.front().Turn - 1;
    h.Lines = lines;
}

std::string StatsSiblingPath(const std::string& worldPath) {
    std::filesystem::path p(worldPath);
    // Only the ".qworld" extension is dropped: "mir.qworld" gives "mir.stats.csv", while "mir.dat"
    // gives "mir.dat.stats.csv".
    if (p.extension() == ".qworld") p.replace_extension();
    return p.string() + ".stats.csv";
}

std::string WorldStatsText(const TWorldHistory& h, int lastTurn) {
    std::string text;
    for (const TStatsLine& line : h.Lines)
        if (line.Turn <= lastTurn) text += FormatStatsLine(line);
    // The header is added only when some line passed the turn filter, so a history with no lines
    // up to lastTurn yields "".
    return text.empty() ? text : StatsHeader() + text;
}

std::optional<std::vector<TStatsLine>> ReadWorldStats(const std::string& path, int turn, std::string& why) {
    TPlotInput input;
    if (auto err = ReadPlotInput(path, input)) {
        why = *err;
        return std::nullopt;
    }
    if (input.IsSweep || input.World.empty()) {
        why = path + ": not the statistics of one world";
        return std::nullopt;
    }
    // Turns must rise by exactly one from line to line; a gap or a repeat, such as turn 3 followed
    // by turn 5, rejects the whole file.
    for (std::size_t i = 1; i < input.World.size(); ++i)
        if (input.World[i].Turn != input.World[i - 1].Turn + 1) {
            why = path + ": turn " + std::to_string(input.World[i].Turn) + " follows turn " +
                  std::to_string(input.World[i - 1].Turn);
            return std::nullopt;
        }
    if (input.World.back().Turn != turn) {
        why = path + ": ends at turn " + std::to_string(input.World.back().Turn) + ", the world is at turn " +
              std::to_string(turn);
        return std::nullopt;
    }
    return std::move(input.World);
}

void AddPress(TWorldHistory& h, const TOkPress& press) { h.Presses.push_back(press); }

TParams ParamsInForce(const TWorldHistory& h) {
    if (h.Presses.empty()) return h.Params;
    TParams p = h.Presses.back().Params;
    // The cell size always comes from the build parameters, not from the last press.
    p.CellSize = h.Params.CellSize;
    return p;
}

void AddTurn(TWorldHistory& h, const TStatsLine& line) { h.Lines.push_back(line); }

std::string ReplayCommand(const TWorldHistory& h) {
    if (!h.Built || !h.Replayable) return "";
    TSweepRun run;
    run.Seed = h.Seed;
    run.Params = h.Params;
    // The turn count is FirstTurn plus the lines played: a world opened at turn 10 without lines,
    // then played 3 turns, replays to turn 13.
    std::string command = "quorvath-batch " + ReplayOptions(run, h.FirstTurn + static_cast<long>(h.Lines.size()));
    for (const TOkPress& press : h.Presses) command += " " + OkOptionText(press);
    return command;
}

}  // namespace quorvath
