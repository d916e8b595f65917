// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// What quorvath-batch does to a world besides playing it: "Ок" at given turns (--ok), a saved
// world to start from (--load-world), the seed that replaces its generator's state.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/parameters.h"
#include "world/world_file.h"

namespace quorvath {

// One --ok: the turn it comes at (after that many turns have been played), its seed when given,
// and the parameters it sets (the others keep the values in force).
struct TOkOption {
    int Turn = 0;
    std::optional<std::uint32_t> Seed;
    std::optional<double> Values[ParamOptionCount];
};

// "120:seed=1734450000,tribute=20,g=1.5" (the parameters named by their columns, as in the CSV
// headers). Returns an error text, or nothing.
std::optional<std::string> ParseOkOption(const std::string& text, TOkOption& out);

// The seed of an --ok that gives none: the run's seed plus the turn, modulo 2^32, so that every run
// of a sweep draws its own and the same run draws the same again.
std::uint32_t DerivedOkSeed(std::uint32_t runSeed, int turn);

// Applies, in order, the --ok options that come at the world's turn, and records each press.
void ApplyDueOks(TWorld& w, const std::vector<TOkOption>& oks, std::uint32_t runSeed,
                 std::vector<TOkPress>* record = nullptr);

// "--ok 120:seed=1734450000,tribute=20,...": a press as the option that replays it, every value given.
std::string OkOptionText(const TOkPress& ok);

// The --ok option that replays `ok` in a run of `runSeed`: its seed given, its values as given.
std::string OkOptionText(const TOkOption& ok, std::uint32_t runSeed);

// What every run of a batch starts from besides its seed and parameters: the --ok options and,
// with --load-world, the saved world (its generator then reseeded by the run's seed in a sweep).
struct TRunStart {
    std::vector<TOkOption> Oks;
    std::shared_ptr<const TWorld> World;  // null: runs build their worlds
    TWorldOrigin Origin;
    std::string WorldPath;  // the file it was read from
};

}  // namespace quorvath
