// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// One run of a sweep played turn by turn, its rows and its summary written as the sweep writes
// them: the sweep plays its runs with it, and the merge plays runs again to check its files.
#pragma once

#include <string>

#include "batch/sweep_plan.h"
#include "stats/stats.h"
#include "world/world.h"

namespace quorvath {

class TRunPlayer {
   public:
    // Builds the run's world in `w`, ready for its first turn.
    TRunPlayer(TWorld& w, const TSweepRun& run);

    // Plays the next turn; false when it raised a floating-point error (kept in Error()).
    bool Step();

    // Appends the row of the last turn played.
    void AppendRow(std::string& out) const;

    // The summary row of the turns played so far.
    std::string SummaryRow() const;

    const std::string& Key() const { return Key_; }
    int Turns() const { return Turns_; }
    // The statistics of the last turn played and the number of states after it.
    const TStatsLine& Last() const { return Last_; }
    int StatesAfter() const { return StatesAfter_; }
    // "turn 12: Floating point overflow", empty while no turn failed.
    const std::string& Error() const { return Error_; }

   private:
    TWorld& W_;
    std::string Key_;
    const TRunStart* Start_;  // its --ok options are applied as their turns come
    std::uint32_t Seed_;
    TStatsLine Last_;
    int Turns_ = 0;
    int StatesAfter_ = 0;
    std::string Error_;
};

}  // namespace quorvath
