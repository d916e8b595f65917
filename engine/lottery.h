// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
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

// The slot yields of every cell in one phase: its own resources (a lone cell's lottery) and its
// alliance yield (a member's or a partner's slot), each in a good and a bad year, and the share
// of its reserve carried on as a lottery's base, in both years. They read only altruism,
// resources, influence and the reserve, which no lottery changes.
struct TSlotYields {
    double OwnGood[CellSlots], OwnBad[CellSlots];
    double AllianceGood[CellSlots], AllianceBad[CellSlots];
    double CarryGood[CellSlots], CarryBad[CellSlots];
};
void BuildSlotYields(const TWorld& w, TSlotYields& yields);

// One lottery as a turn fills it: the used slots in order (the rest zero), the carries of the
// base cell's reserve, and the number of used slots and shares.
struct TLotteryInput {
    double Good[SlotMax];
    double Bad[SlotMax];
    double CarryGood;
    double CarryBad;
    int Used;
    int Shares;
    int Cell;
};

// The lottery of cell with partner (0 for none), the alliance members of its state given as a
// bit set.
void FillLotteryInput(const TWorld& w, const TSlotYields& yields, int cell, int partner,
                      std::uint64_t allianceMembers, TLotteryInput& in);

// The expected utilities of n lotteries, each exactly what ClearLotterySlots, EvaluateLottery and
// ExpectedUtility give; lotteries with as many used slots are rated together across vector lanes.
// No outcome rows are written (a turn reads only the expected utility; EvaluateLottery fills
// them). The world's lottery slots and share counts are left as the last of the n would leave
// them.
void LotteryUtilities(TWorld& w, const TLotteryInput* in, int n, const TOutcomeClasses& classes, double* out);

// Whether LotteryUtilities uses its AVX2 lanes (by default where the processor has AVX2) or its
// SSE2 ones; both give the same bits. For the tests.
void UseAvx2Lanes(bool use);

// Whether the expected utilities whose outcomes' utilities lie too far apart in size to add up
// exactly in any order are summed in doubles in the rule's order, step by step where each step
// surely gives the rule's double (the default), or left to the extended sum. For the tests.
void UseStepwiseSums(bool use);

// One lottery's expected utility, as LotteryUtilities rates it.
double LotteryUtility(TWorld& w, int cell, int partner, std::uint64_t allianceMembers, const TOutcomeClasses& classes);

}  // namespace quorvath
