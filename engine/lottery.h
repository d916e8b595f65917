// SPDX-License-Identifier: GPL-3.0-or-later
// The lottery as a turn evaluates it: by classes of outcomes, to its expected utility alone.
#pragma once

#include <cstdint>

#include "world/world.h"

namespace quorvath {

// The classes of a lottery's outcomes by the number of used slots: outcomes of one pattern of
// the used slots with the same number of the other slots struck, which share a probability
// wherever every outcome's probability is the one of its number of strikes (as
// BuildOutcomeTable makes them), or else each outcome alone. Each list is padded to a multiple of
// 4 with classes of weight 0.
struct TOutcomeClasses {
    int Count[SlotMax + 1];
    int Pattern[SlotMax + 1][OutcomeCount];
    double Probability[SlotMax + 1][OutcomeCount];
    double Weight[SlotMax + 1][OutcomeCount];  // outcomes in the class
    int Of[SlotMax + 1][OutcomeCount];         // the class of each outcome
};

// The classes of the world's outcome table (kept per thread until the table changes).
const TOutcomeClasses& OutcomeClassesOf(const TWorld& w);

// The expected utility of cell's lottery with partner (0 for none), the alliance members of its
// state given as a bit set: ClearLotterySlots, EvaluateLottery and ExpectedUtility in one, exact
// to the bit, but the outcome rows are not written (a turn reads only the expected utility;
// EvaluateLottery fills them).
double LotteryUtility(TWorld& w, int cell, int partner, std::uint64_t allianceMembers, const TOutcomeClasses& classes);

}  // namespace quorvath
