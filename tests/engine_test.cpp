// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The turn engine: reserve and transfers, the lottery, the evaluations, the choice, the actions and
// the turn itself, with the worked examples of the rules and the cases that change the map.
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/turn_save.h"
#include "tests/fixtures.h"
#include "world/tables.h"

using namespace quorvath;
using namespace quorvath::test;

namespace {

bool SameCells(const TWorld& a, const TWorld& b) { return std::memcmp(a.Cells, b.Cells, sizeof a.Cells) == 0; }

std::unique_ptr<TWorld> Copy(const TWorld& w) { return std::make_unique<TWorld>(w); }

// Makes `vassal` a vassal of the state of `overlord`, which holds it.
void MakeVassal(TWorld& w, int vassal, int overlord) {
    w.Cells[vassal].Capital = w.Cells[overlord].Capital;
    w.Cells[vassal].IsVassal = true;
    w.Cells[overlord].HasVassals = true;
    ++w.Cells[overlord].VassalCount;
}

// Makes `member` an alliance member of the state headed by `capital`.
void MakeMember(TWorld& w, int member, int capital) {
    w.Cells[member].Capital = capital;
    w.Cells[member].InAlliance = true;
    w.Cells[capital].InAlliance = true;
    if (member != capital) ++w.Cells[capital].AllyCount;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reserve and transfers

TEST(Reserve, FirstTurnOfALoneCellIsItsYield) {
    auto w = MakeNeutralWorld();
    TCell& c = w->Cells[7];
    c.Resources = 8;
    c.Influence = 0.25;
    c.Draw1 = 0.5;
    EXPECT_EQ(ComputeReserve(*w, 7), 8.0);
    EXPECT_EQ(c.Transfer, 0.0);
    c.Draw1 = Percent(39);
    EXPECT_EQ(ComputeReserve(*w, 7), 6.0);
    // A draw equal to the probability (0.4, the draw 40) is a good year.
    c.Draw1 = Percent(40);
    ASSERT_EQ(c.Draw1, w->Params.CatastropheProbability);
    EXPECT_EQ(ComputeReserve(*w, 7), 8.0);

    // s(x) = 1 - Influence is a term of its own, stored as a double: with the influence 0.05 it
    // is 0.94999999999999996, and 6 of it are 5.6999999999999993, not the 5.7 of 6 x 0.95.
    c.Resources = 6;
    c.Influence = Percent(5);
    c.Draw1 = 0.1;
    EXPECT_EQ(ComputeReserve(*w, 7), 5.6999999999999993);
}

TEST(Reserve, VassalPaysTributeButNeverMoreThanItsIncome) {
    auto w = MakeNeutralWorld();
    MakeVassal(*w, 3, 1);
    TCell& v = w->Cells[3];
    v.Resources = 5;  // owes 0.5 at 10 %
    v.Draw1 = 0.1;    // a bad year: peace income 5 x (1 - Influence)

    v.Influence = 0.4;  // peace income 3
    EXPECT_EQ(ComputeReserve(*w, 3), 2.5);
    EXPECT_EQ(v.Transfer, -0.5);

    // Peace income 5 x 0.06000000000000005 (about 0.3): all of it goes, and nothing is left.
    v.Influence = 0.94;
    const double income = static_cast<double>(5 * static_cast<ld>(static_cast<double>(1 - static_cast<ld>(0.94))));
    const double reserve = ComputeReserve(*w, 3);
    EXPECT_EQ(v.Transfer, -income);
    EXPECT_NEAR(v.Transfer, -0.3, 1e-15);
    EXPECT_EQ(reserve, 0.0);
}

// The lottery writes 1 - Influence out inline, so it stays extended there.
TEST(Lottery, BadYieldKeepsTheSurvivingShareExtended) {
    auto w = MakeNeutralWorld();
    w->Cells[7].Resources = 6;
    w->Cells[7].Influence = Percent(5);
    ClearLotterySlots(*w);
    EvaluateLottery(*w, 7, 0);
    EXPECT_EQ(w->Lottery.BadYield[0], 5.7);
}

TEST(Reserve, HolderReceivesTributeDividedByDistance) {
    auto w = MakeNeutralWorld();
    MakeVassal(*w, 3, 1);  // Distance(1, 3) = 2
    ASSERT_EQ(Distance(1, 3), 2);
    EXPECT_EQ(ComputeReserve(*w, 1), 5.25);
    EXPECT_EQ(w->Cells[1].Transfer, 0.25);

    // Every vassal of the state pays in, also one conquered by another cell of it.
    w->Cells[8].Capital = 1;
    w->Cells[8].IsVassal = true;  // Distance(1, 8) = 3: 0.5 / 3
    EXPECT_DOUBLE_EQ(ComputeReserve(*w, 1), 5.25 + 0.5 / 3);
}

// The holder's own war flag decides which income of its vassals is taxed.
TEST(Reserve, HolderAtWarTaxesTheWarIncomeOfItsVassals) {
    auto w = MakeNeutralWorld();
    MakeVassal(*w, 3, 1);  // distance 2
    TCell& v = w->Cells[3];
    v.Draw1 = 0.1;
    v.Influence = 0.95;  // s about 0.05
    v.PrevReserve = 60;  // peace income about 0.55, war income about 0.15 + 0.25
    ComputeReserve(*w, 1);
    EXPECT_NEAR(w->Cells[1].Transfer, 0.5 / 2, 1e-15);
    w->Cells[1].AtWar = true;
    w->Cells[1].WarTarget = 0;
    ComputeReserve(*w, 1);
    EXPECT_NEAR(w->Cells[1].Transfer, 0.4 / 2, 1e-15);
    // The vassal's own flag does not count.
    w->Cells[1].AtWar = false;
    v.AtWar = true;
    ComputeReserve(*w, 1);
    EXPECT_NEAR(w->Cells[1].Transfer, 0.5 / 2, 1e-15);
}

TEST(Reserve, AlliancePoolGivesEveryMemberTheRoundedMean) {
    auto w = MakeNeutralWorld();
    MakeMember(*w, 1, 1);
    MakeMember(*w, 2, 1);
    TCell& a = w->Cells[1];
    TCell& b = w->Cells[2];
    a.Altruism = 5, a.Resources = 4;   // yield 4
    b.Altruism = 1, b.Resources = 10;  // yield 6
    EXPECT_EQ(ComputeReserve(*w, 1), 5.0);
    EXPECT_EQ(a.Transfer, 1.0);
    EXPECT_EQ(ComputeReserve(*w, 2), 5.0);
    EXPECT_EQ(b.Transfer, -5.0);

    a.PrevReserve = b.PrevReserve = 10;
    const double carried = static_cast<double>(static_cast<double>(1 - static_cast<ld>(0.9)) * static_cast<ld>(10));
    EXPECT_DOUBLE_EQ(ComputeReserve(*w, 1), carried + 5);
    EXPECT_DOUBLE_EQ(ComputeReserve(*w, 2), carried + 5);

    // Yields 1 and 3.25: the mean 2.125 enters as 2.13, halves going upward.
    a.PrevReserve = b.PrevReserve = 0;
    a.Altruism = 5, a.Resources = 1;
    b.Altruism = 1.5, b.Resources = 5;
    EXPECT_EQ(ComputeReserve(*w, 1), 2.13);
    EXPECT_EQ(a.Transfer, 2.13 - 1.0);
    EXPECT_EQ(Round2(2.125), 2.13);
    EXPECT_EQ(Round2(0.125), 0.13);
}

TEST(Reserve, WarParticipantsTakePlunderAndConqueredCellsCarryNothing) {
    auto w = MakeNeutralWorld();
    TCell& c = w->Cells[1];
    TCell& t = w->Cells[2];  // distance 1
    c.PrevReserve = 20;
    t.PrevReserve = 40;
    c.AtWar = true;
    c.WarTarget = 2;
    // Good year: c x 40 / 2 plunder, c x 20 / 2 carried, 5 yield (c just below 0.1).
    EXPECT_NEAR(ComputeReserve(*w, 1), 2 + 1 + 5, 1e-14);
    EXPECT_NEAR(c.Transfer, 2, 1e-14);

    // The cell's own draw decides the year; the target's influence cuts the plunder.
    c.Draw1 = 0.1;
    t.Draw1 = 0.9;
    c.Influence = 0.2;
    t.Influence = 0.5;
    EXPECT_NEAR(ComputeReserve(*w, 1), 1 + 0.8 + 4, 1e-14);

    // Against a target at distance 3 everything carried over a distance is divided by 3.
    c.Draw1 = 0.9;
    c.WarTarget = 8;
    w->Cells[8].PrevReserve = 60;
    EXPECT_NEAR(ComputeReserve(*w, 1), 1 + 1.0 / 3 + 5, 1e-14);

    // Attacked without ever having chosen a target: distance 1 and nothing to plunder.
    c.WarTarget = 0;
    EXPECT_NEAR(ComputeReserve(*w, 1), 1 + 5, 1e-14);
    EXPECT_EQ(c.Transfer, 0.0);

    // Conquered without the war flag (not reached by the actions): the peace income.
    c.AtWar = false;
    c.Conquered = true;
    EXPECT_NEAR(ComputeReserve(*w, 1), 2 + 5, 1e-14);

    // Conquered in the last turn: only this turn's yield.
    c.AtWar = true;
    EXPECT_EQ(ComputeReserve(*w, 1), 5.0);
    c.Draw1 = 0.1;
    EXPECT_EQ(ComputeReserve(*w, 1), 4.0);
}

// A vassal that fought a war pays from its war income.
TEST(Reserve, VassalAtWarPaysFromItsWarIncome) {
    auto w = MakeNeutralWorld();
    MakeVassal(*w, 3, 1);
    TCell& v = w->Cells[3];
    v.Draw1 = 0.1;
    v.Influence = 0.95;  // s about 0.05
    v.PrevReserve = 60;  // peace income about 0.55, war income about 0.15 + 0.25
    ComputeReserve(*w, 3);
    EXPECT_EQ(v.Transfer, -0.5);
    v.AtWar = true;
    v.WarTarget = 0;
    EXPECT_NEAR(ComputeReserve(*w, 3), 0, 1e-15);
    EXPECT_NEAR(v.Transfer, -0.4, 1e-15);
}

TEST(Reserve, ConqueredVassalInABadYearCanEndNegative) {
    auto w = MakeNeutralWorld();
    MakeVassal(*w, 3, 1);
    TCell& v = w->Cells[3];
    v.AtWar = v.Conquered = true;
    v.WarTarget = 0;
    v.Draw1 = 0.1;
    v.Influence = 0.95;   // yield 0.25
    v.PrevReserve = 100;  // war income about 0.25 + 0.25: pays the full 0.5
    EXPECT_NEAR(ComputeReserve(*w, 3), -0.25, 1e-14);
}

// A cell that is a vassal and holds vassals (reachable through a conquered capital that joins an
// alliance, leaves it and conquers) pays its tribute and never receives tribute from itself.
TEST(Reserve, VassalHoldingVassalsDoesNotDivideByItsOwnDistance) {
    auto w = MakeNeutralWorld();
    TCell& x = w->Cells[1];
    x.IsVassal = x.HasVassals = true;
    x.VassalCount = 1;
    w->Cells[3].Capital = 1;
    w->Cells[3].IsVassal = true;
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(ComputeReserve(*w, 1), 4.75);
    EXPECT_EQ(x.Transfer, -0.5 + 0.25);
    EXPECT_EQ(TransferBalance(*w, 1), 0.25);
    EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID), 0);

    // A whole turn on such a world goes through.
    auto turn = MakeWorld(17);
    TCell& y = turn->Cells[20];
    y.IsVassal = y.HasVassals = true;
    y.VassalCount = 1;
    MakeVassal(*turn, 13, 20);
    EXPECT_NO_THROW(PlayTurn(*turn));
    EXPECT_EQ(turn->TurnCount, 1);
}

TEST(Reserve, TransferBalanceUsesExpectedLossesAndWeightedTribute) {
    auto w = MakeNeutralWorld();
    MakeMember(*w, 1, 1);
    MakeMember(*w, 2, 1);
    w->Cells[1].Altruism = 5, w->Cells[1].Resources = 4;
    w->Cells[2].Altruism = 1, w->Cells[2].Resources = 10;
    // Influence 0: the expected yields are 4 and 6, their mean 5.
    EXPECT_EQ(TransferBalance(*w, 1), 1.0);
    EXPECT_EQ(TransferBalance(*w, 2), -5.0);
    // With influence 0.5 on cell 1 (p = 0.4): yields 3.2 and 6, mean 4.6, own 3.2.
    w->Cells[1].Influence = 0.5;
    EXPECT_NEAR(TransferBalance(*w, 1), 4.6 - 3.2, 1e-14);

    // Tribute weighted by 1 - Discontent and divided by the distance; none of it paid, no plunder.
    auto v = MakeNeutralWorld();
    MakeVassal(*v, 3, 1);
    v->Cells[3].Discontent = 0.5;
    EXPECT_EQ(TransferBalance(*v, 1), 0.125);
    v->Cells[3].AtWar = true;
    v->Cells[3].WarTarget = 4;
    v->Cells[4].PrevReserve = 100;
    EXPECT_EQ(TransferBalance(*v, 3), 0.0);
}

// ---------------------------------------------------------------------------------------------
// Catastrophe lottery

TEST(Lottery, LoneCellWorkedExample) {
    auto w = MakeNeutralWorld();
    TCell& c = w->Cells[4];
    c.Resources = 5;
    c.Influence = 0.5;
    c.Reserve = 10;
    ClearLotterySlots(*w);
    EvaluateLottery(*w, 4, 0);
    const TLottery& L = w->Lottery;
    EXPECT_NEAR(L.CarryGood, 1, 1e-15);
    EXPECT_NEAR(L.CarryBad, 0.5, 1e-15);
    EXPECT_EQ(L.SlotCount, 1);
    EXPECT_EQ(L.ShareCount[4], 1);
    for (int k = 0; k < OutcomeCount; ++k) {
        EXPECT_EQ(L.OutcomeIncome[4][k], k < 16 ? 5.0f : 2.5f) << k;
        EXPECT_EQ(L.OutcomeWealth[4][k], k < 16 ? 6.0f : 3.0f) << k;
    }
    const double expected = 0.6 * std::log(6.0) + 0.4 * std::log(3.0);
    EXPECT_NEAR(ExpectedUtility(*w, 4), expected, 1e-6);
    EXPECT_NEAR(ExpectedUtility(*w, 4), 1.51, 0.01);

    // The same cell with a partner: slot 0 yields (Altruism + 5) x 0.1 x 5 instead of 5, the
    // partner fills slot 1, and the income is split into two shares.
    c.Altruism = 7;
    w->Cells[5].Resources = 3;
    w->Cells[5].Altruism = 5;
    ClearLotterySlots(*w);
    EvaluateLottery(*w, 4, 5);
    EXPECT_EQ(L.SlotCount, 2);
    EXPECT_EQ(L.ShareCount[4], 2);
    EXPECT_EQ(L.GoodYield[0], 6.0);
    EXPECT_EQ(L.BadYield[0], 3.0);
    EXPECT_EQ(L.GoodYield[1], 3.0);
    EXPECT_EQ(L.OutcomeWealth[4][0], 5.5f);   // 9 / 2 + 1
    EXPECT_EQ(L.OutcomeWealth[4][8], 5.5f);   // slot 1 struck, influence 0: the same
    EXPECT_EQ(L.OutcomeWealth[4][16], 3.5f);  // 6 / 2 + 0.5
}

TEST(Lottery, CertainAndImpossibleCatastrophes) {
    auto w = MakeNeutralWorld();
    TCell& c = w->Cells[4];
    c.Resources = 5;
    c.Influence = 0.5;
    c.Reserve = 10;
    w->Params.CatastropheProbability = 0;
    BuildOutcomeTable(*w);
    ClearLotterySlots(*w);
    EvaluateLottery(*w, 4, 0);
    EXPECT_NEAR(ExpectedUtility(*w, 4), std::log(6.0), 1e-6);
    w->Params.CatastropheProbability = 1;
    BuildOutcomeTable(*w);
    ClearLotterySlots(*w);
    EvaluateLottery(*w, 4, 0);
    EXPECT_NEAR(ExpectedUtility(*w, 4), std::log(3.0), 1e-6);

    // Every wealth below 1: every term is negative and the expectation is floored at 0.
    w->Params.CatastropheProbability = 0.4;
    BuildOutcomeTable(*w);
    c.Resources = 1;
    c.Reserve = -3;
    ClearLotterySlots(*w);
    EvaluateLottery(*w, 4, 0);
    EXPECT_LT(w->Lottery.OutcomeUtility[4][0], 0.0f);
    EXPECT_EQ(ExpectedUtility(*w, 4), 0.0);
}

TEST(Lottery, LogUtilityOfNoWealthIsFiniteAndLowest) {
    EXPECT_EQ(LogUtility(0), -1000);
    EXPECT_EQ(LogUtility(-3), -1000);
    EXPECT_EQ(LogUtility(1), 0);
    EXPECT_NEAR(LogUtility(std::exp(1.0)), 1, 1e-15);
    EXPECT_GT(LogUtility(4.9406564584124654e-324), -1000);
}

TEST(Lottery, MemberSlotsOfALargeAlliance) {
    auto w = MakeNeutralWorld();
    // Seven members of the state of 12, resources 1..7 in id order (yields equal resources).
    const int members[] = {3, 5, 8, 12, 20, 25, 30};
    for (int n = 0; n < 7; ++n) {
        MakeMember(*w, members[n], 12);
        w->Cells[members[n]].Resources = n + 1;
    }
    ASSERT_EQ(w->Cells[12].AllyCount, 6);
    TLottery& L = w->Lottery;
    ClearLotterySlots(*w);
    EvaluateLottery(*w, 12, 0);
    EXPECT_EQ(L.SlotCount, 5);
    EXPECT_EQ(L.ShareCount[12], 5);
    for (int s = 0; s < 5; ++s) EXPECT_EQ(L.GoodYield[s], s + 1.0) << "slot " << s;

    // With a partner only four members take slots and the partner is the fifth.
    w->Cells[13].Resources = 9;
    ClearLotterySlots(*w);
    EvaluateLottery(*w, 12, 13);
    EXPECT_EQ(L.SlotCount, 5);
    EXPECT_EQ(L.ShareCount[12], 5);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(L.GoodYield[s], s + 1.0) << "slot " << s;
    EXPECT_EQ(L.GoodYield[4], 9.0);
    EXPECT_EQ(L.OutcomeIncome[12][0], 19.0f);
}

TEST(Lottery, AllyCountPromisingMoreMembersThanFoundLeavesEmptySlots) {
    auto w = MakeNeutralWorld();
    MakeMember(*w, 3, 12);
    MakeMember(*w, 12, 12);
    w->Cells[12].AllyCount = 3;
    w->Cells[3].Resources = 2;
    w->Cells[12].Resources = 4;
    w->Cells[12].Reserve = 10;
    w->Cells[12].Influence = 0.5;  // carried reserve 1, or 0.5 when slot 0 is struck
    w->Cells[13].Resources = 7;
    TLottery& L = w->Lottery;
    ClearLotterySlots(*w);
    EvaluateLottery(*w, 12, 13);
    EXPECT_EQ(L.GoodYield[0], 2.0);
    EXPECT_EQ(L.GoodYield[1], 4.0);
    EXPECT_EQ(L.GoodYield[2], 0.0);
    EXPECT_EQ(L.GoodYield[3], 0.0);
    EXPECT_EQ(L.GoodYield[4], 7.0);
    EXPECT_EQ(L.ShareCount[12], 5);
    EXPECT_EQ(L.OutcomeWealth[12][0], 13.0f / 5 + 1);
    // Slot 0 is cell 3, whose influence is 0, yet the outcomes that strike it carry CarryBad,
    // which comes from the evaluated cell.
    EXPECT_EQ(L.OutcomeWealth[12][16], 13.0f / 5 + 0.5f);
}

// ---------------------------------------------------------------------------------------------
// Start of turn

TEST(StartTurn, DrawsTwoValuesPerCellInIdOrder) {
    auto w = MakeWorld(21);
    w->TurnCount = 1;
    const TRandom before = w->Rng;
    StartTurn(*w);
    TRandom g = before;
    for (int i = 1; i < CellSlots; ++i) {
        EXPECT_EQ(w->Cells[i].Draw1, Percent(Random31(g) % 100)) << i;
        EXPECT_EQ(w->Cells[i].Draw2, Percent(Random31(g) % 100)) << i;
    }
    EXPECT_EQ(w->Rng.State, g.State);
    // A draw m is the double nearest to the extended m x 0.01.
    EXPECT_EQ(Percent(35), 0.35000000000000003);
    EXPECT_NE(Percent(35), 0.35);
    EXPECT_EQ(Percent(40), 0.4);
}

TEST(StartTurn, FirstTurnKeepsPopulationAndTakesGdpFromTheReserve) {
    auto w = MakeWorld(22);
    w->TurnCount = 1;
    StartTurn(*w);
    for (int i = 1; i < CellSlots; ++i) {
        const TCell& c = w->Cells[i];
        SCOPED_TRACE(testing::Message() << "cell " << i);
        EXPECT_EQ(c.PrevReserve, 0);
        EXPECT_EQ(c.Population, 100);
        const bool bad = c.Draw1 < 0.4;
        EXPECT_NEAR(c.Reserve, bad ? c.Resources * (1 - c.Influence) : c.Resources, 1e-14);
        EXPECT_NEAR(c.Gdp, std::floor(10 * std::sqrt(c.Reserve) * 100 + 0.5) / 100, 1e-9);
        EXPECT_EQ(c.IdleUtility, c.StayUtility);
        EXPECT_GE(c.IdleUtility, 0);
    }
}

TEST(StartTurn, GdpNeedsAReserveAboveOneThousandth) {
    auto w = MakeNeutralWorld();
    w->Params.Depreciation = 0;  // the whole reserve is carried on
    w->TurnCount = 2;
    for (int i : {3, 4}) w->Cells[i].Resources = 0;
    w->Cells[3].Reserve = 0.001;
    w->Cells[4].Reserve = 0.0011;
    StartTurn(*w);
    ASSERT_EQ(w->Cells[3].Reserve, 0.001);
    EXPECT_EQ(w->Cells[3].Gdp, 0);
    EXPECT_EQ(w->Cells[4].Population, 100);
    EXPECT_NEAR(w->Cells[4].Gdp, 0.33, 1e-15);  // sqrt(0.0011) x 10 = 0.3317
}

TEST(StartTurn, ResetsTheChoicesButKeepsTheWarTarget) {
    auto w = MakeNeutralWorld();
    TCell& c = w->Cells[12];
    c.WarTarget = 13;
    c.AllianceTarget = 7;
    c.Action = ActionWar;
    c.WarUtility = c.AllianceUtility = c.LastWarUtility = c.LastAllianceUtility = 4;
    StartTurn(*w);
    EXPECT_EQ(c.WarTarget, 13);
    EXPECT_EQ(c.AllianceTarget, 0);
    EXPECT_EQ(c.Action, ActionNone);
    EXPECT_EQ(c.WarUtility, -1);
    EXPECT_EQ(c.AllianceUtility, -1);
    EXPECT_EQ(c.LastWarUtility, -1);
    EXPECT_EQ(c.LastAllianceUtility, -1);
}

TEST(StartTurn, PreviousReserveIsCopiedFromTheSecondTurnOn) {
    auto w = MakeNeutralWorld();
    w->Cells[6].Reserve = 7;
    w->TurnCount = 1;
    StartTurn(*w);
    EXPECT_EQ(w->Cells[6].PrevReserve, 0);
    w->Cells[6].Reserve = 7;
    w->TurnCount = 2;
    StartTurn(*w);
    EXPECT_EQ(w->Cells[6].PrevReserve, 7);
}

TEST(StartTurn, PopulationFollowsTheReserveRatio) {
    struct TCase {
        double Population, PrevReserve, Reserve, Expected;
    };
    const TCase cases[] = {
        {100, 5, 10, 200},  // doubles
        {100, 5, 40, 200},  // growth capped at doubling
        {100, 5, 2.5, 50},  // halves
        {15, 4, 2, 10},     // 7.5 rounds to 8, then the minimum of 10
        {101, 4, 2, 51},    // 50.5 rounds upward
        {100, 0, 5, 10},    // no previous reserve
        {100, -2, 5, 10},   // a negative ratio
        {100, 5, -1, 10},
    };
    auto w = MakeNeutralWorld();
    for (const TCase& c : cases) {
        TCell& x = w->Cells[9];
        x.Population = c.Population;
        x.PrevReserve = c.PrevReserve;
        x.Reserve = c.Reserve;
        GrowPopulation(*w, 9);
        EXPECT_EQ(x.Population, c.Expected) << c.Population << " " << c.PrevReserve << " -> " << c.Reserve;
    }
}

TEST(StartTurn, AltruismDrift) {
    struct TCase {
        double Altruism;
        bool HasVassals, AtWar, InAlliance;
        double Expected;
    };
    const TCase cases[] = {
        {0.3, true, true, false, 0.1},  // 0.3 - 0.1 - 0.5 raised to 0.1
        {10, false, false, true, 10},   // capped at 10
        {5, true, true, true, 4.5},     // the changes add up
        {6, false, true, false, 5.5},
        // floor(7.1 x 10 + 0.5) x 0.1 is 7.1000000000000005, not the 7.1 of a division.
        {7, false, false, true, 7.1000000000000005},
        {7.1, false, false, false, 7.1000000000000005},
    };
    auto w = MakeNeutralWorld();
    for (const TCase& c : cases) {
        TCell& x = w->Cells[9];
        x.Altruism = c.Altruism;
        x.HasVassals = c.HasVassals;
        x.AtWar = c.AtWar;
        x.InAlliance = c.InAlliance;
        DriftAltruism(*w, 9);
        EXPECT_EQ(x.Altruism, c.Expected) << c.Altruism << " " << c.HasVassals << c.AtWar << c.InAlliance;
    }
}

TEST(StartTurn, DiscontentUsesTheAltruismBeforeTheDrift) {
    auto w = MakeNeutralWorld();
    MakeMember(*w, 2, 1);
    MakeMember(*w, 1, 1);
    w->Cells[1].Marker = 7;
    w->Cells[2].Marker = 3;
    w->Cells[2].Altruism = 2;  // the drift in the alliance makes it 2.1 in the same pass
    w->Cells[1].Altruism = 4;
    StartTurn(*w);
    EXPECT_NEAR(w->Cells[2].Discontent, 0.16, 1e-15);
    EXPECT_EQ(w->Cells[2].Altruism, Round1(2.1));
    EXPECT_EQ(w->Cells[1].Discontent, 0);
    EXPECT_EQ(w->Cells[5].Discontent, 0);
}

TEST(StartTurn, WarFlagsReachTheEconomyAndTheDriftAndAreClearedAfterwards) {
    auto w = MakeNeutralWorld();
    TCell& c = w->Cells[1];
    c.AtWar = c.Conquered = true;
    c.PrevReserve = 0;
    c.Reserve = 50;  // becomes PrevReserve; a conquered cell carries none of it
    c.Altruism = 6;
    w->TurnCount = 2;
    StartTurn(*w);
    EXPECT_EQ(c.PrevReserve, 50);
    EXPECT_EQ(c.Reserve, 5.0);  // influence 0: the yield in either kind of year
    EXPECT_EQ(c.Altruism, 5.5);
    EXPECT_FALSE(c.AtWar);
    EXPECT_FALSE(c.Conquered);
    // Later in the turn the same cell's reserve is the one of a turn without war.
    EXPECT_NEAR(ComputeReserve(*w, 1), 5 + 5, 1e-14);
}

TEST(StartTurn, FrontierOfAStateInOrderOfFirstAppearance) {
    auto w = MakeNeutralWorld();
    EXPECT_EQ(w->Cells[1].FrontierCount, 4);
    EXPECT_EQ(std::vector<int>(w->Cells[1].Frontier + 1, w->Cells[1].Frontier + 5), (std::vector<int>{0, 2, 5, 6}));

    w->Cells[2].Capital = 1;
    RebuildFrontiers(*w);
    const TCell& c = w->Cells[1];
    EXPECT_EQ(c.FrontierCount, 5);
    EXPECT_EQ(std::vector<int>(c.Frontier + 1, c.Frontier + 6), (std::vector<int>{0, 5, 6, 3, 7}));
    // A cell that is not a capital keeps its six neighbours, zeros included.
    EXPECT_EQ(w->Cells[2].FrontierCount, 6);
    EXPECT_EQ(std::vector<int>(w->Cells[2].Frontier + 1, w->Cells[2].Frontier + 7),
              (std::vector<int>{0, 0, 1, 3, 6, 7}));
}

// States large enough to bring more than 99 neighbour values before duplicates are dropped.
TEST(StartTurn, FrontierOfLargeStatesStaysWithinCapacity) {
    struct TCase {
        int Capital, FirstOther, LastOther;  // the state is every cell outside FirstOther..LastOther
    };
    const TCase cases[] = {{19, 38, 38}, {1, 37, 37}, {37, 1, 1}, {19, 1, 17}, {30, 2, 12}};
    for (const TCase& tc : cases) {
        auto w = MakeNeutralWorld();
        for (int i = 1; i < CellSlots; ++i)
            if (i < tc.FirstOther || i > tc.LastOther) w->Cells[i].Capital = tc.Capital;
        RebuildFrontiers(*w);
        const TCell& c = w->Cells[tc.Capital];
        // Expected: every neighbour of the state outside it, in order of first appearance.
        std::vector<int> expected;
        for (int m = 1; m < CellSlots; ++m) {
            if (w->Cells[m].Capital != tc.Capital) continue;
            for (int n = 1; n <= 6; ++n) {
                const int e = LiteralNeighbours[m][n];
                if (std::find(expected.begin(), expected.end(), e) != expected.end()) continue;
                if (e != 0 && w->Cells[e].Capital == tc.Capital) continue;
                expected.push_back(e);
            }
        }
        EXPECT_EQ(std::vector<int>(c.Frontier + 1, c.Frontier + 1 + c.FrontierCount), expected)
            << "capital " << tc.Capital;
        EXPECT_LE(c.FrontierCount, 36);
    }
}

// ---------------------------------------------------------------------------------------------
// War evaluation

namespace {

// The worked example: capital 1 against cell 2, a lone capital at distance 1.
std::unique_ptr<TWorld> WarExample(int targetMarker) {
    auto w = MakeNeutralWorld();
    TCell& i = w->Cells[1];
    TCell& t = w->Cells[2];
    i.Cruelty = 5, i.Gdp = 10, i.Resources = 5, i.Influence = 0, i.Marker = 3, i.Altruism = 2;
    i.PrevReserve = 50;  // reserve (just below) 10 in a good year
    t.Cruelty = 5, t.Gdp = 10, t.Resources = 5, t.Marker = targetMarker;
    t.PrevReserve = 50;
    return w;
}

}  // namespace

TEST(War, WorkedExample) {
    auto w = WarExample(5);
    ASSERT_NEAR(ComputeReserve(*w, 1), 10, 1e-14);
    ASSERT_EQ(TransferBalance(*w, 1), 0);
    EvaluateWarTarget(*w, 1, 2);
    const double u = 0.5 * std::log(6.5) + 0.5 * std::log(5.5);
    EXPECT_NEAR(w->Cells[1].LastWarUtility, u, 1e-12);
    EXPECT_NEAR(w->Cells[1].LastWarUtility, 1.79, 0.005);
    EXPECT_EQ(w->Cells[1].WarUtility, w->Cells[1].LastWarUtility);
    EXPECT_EQ(w->Cells[1].WarTarget, 2);

    auto far = WarExample(7);
    EvaluateWarTarget(*far, 1, 2);
    EXPECT_NEAR(far->Cells[1].LastWarUtility, u * std::exp(2.0), 1e-11);
    EXPECT_NEAR(far->Cells[1].LastWarUtility, 13.21, 0.005);
}

TEST(War, TargetCapitalWithoutGdpIsCertainlyBeaten) {
    auto w = MakeNeutralWorld();
    w->Cells[2].Gdp = 0;
    EvaluateWarTarget(*w, 1, 2);
    // Reserve 5, distance 1: W_won = 5.25 + 0.25 + 0.5, weighted 1; factor exp(0 - 5).
    EXPECT_NEAR(w->Cells[1].LastWarUtility, std::log(6.0) * std::exp(-5.0), 1e-15);
}

TEST(War, SkipsEmptyAndOwnEntriesAndKeepsTheFirstOfEqualTargets) {
    auto w = MakeNeutralWorld();
    w->Cells[1].Marker = 1;
    w->Cells[2].Marker = 1;
    w->Cells[5].Marker = w->Cells[6].Marker = 9;
    w->Cells[5].Capital = w->Cells[6].Capital = 11;  // two cells of one foreign state
    w->Cells[7].Capital = 2;
    RebuildFrontiers(*w);
    ASSERT_EQ(std::vector<int>(w->Cells[1].Frontier + 1, w->Cells[1].Frontier + 5), (std::vector<int>{0, 2, 5, 6}));
    ASSERT_EQ(w->Cells[2].Frontier[2], 1);
    w->Cells[2].Frontier[2] = 7;  // an entry of the state's own (a frontier older than the state)
    for (int j = 1; j <= 6; ++j) w->Cells[5].WarUtilityOf[j] = 77;
    EvaluateWars(*w);
    const TCell& c = w->Cells[1];
    EXPECT_EQ(c.WarUtilityOf[1], -1);
    EXPECT_GT(c.WarUtilityOf[3], c.WarUtilityOf[2]);
    EXPECT_EQ(c.WarUtilityOf[3], c.WarUtilityOf[4]);
    EXPECT_EQ(c.WarUtility, c.WarUtilityOf[3]);
    EXPECT_EQ(c.WarTarget, 5);
    // A cell of the state itself is never rated; non-capitals are not touched.
    EXPECT_EQ(w->Cells[2].WarUtilityOf[2], -1);
    EXPECT_GT(w->Cells[2].WarUtilityOf[3], -1);
    EXPECT_NE(w->Cells[2].WarTarget, 7);
    for (int j = 1; j <= 6; ++j) EXPECT_EQ(w->Cells[5].WarUtilityOf[j], 77);
}

// Two cells of one state: the win chance and the distance come from its capital, the reserve,
// the resources and the marker from the cell itself.
TEST(War, CellsOfOneStateShareTheCapitalsChanceButNotTheirMarkers) {
    auto w = MakeNeutralWorld();
    w->Cells[1].Marker = 1;
    w->Cells[5].Capital = w->Cells[6].Capital = 11;
    w->Cells[11].Gdp = 0;  // the capital's strength: the war is won for sure
    w->Cells[5].Marker = 9;
    w->Cells[6].Marker = 5;
    RebuildFrontiers(*w);
    EvaluateWars(*w);
    const TCell& c = w->Cells[1];  // frontier 0, 2, 5, 6; Distance(1, 11) = 2
    // W_own = 0.5 / 4 + 5 = 5.125; W_won = 5.125 + 0.5 / 4 + 0.5 / 2 = 5.5.
    EXPECT_NEAR(c.WarUtilityOf[3], std::log(5.5) * std::exp(8.0 - 5), 1e-12);
    EXPECT_NEAR(c.WarUtilityOf[4], std::log(5.5) * std::exp(4.0 - 5), 1e-14);
}

// Without any positive wealth both outcomes are worth -1000 (times the factor): below -1, so the
// target is rated but never chosen.
TEST(War, TargetRatedAtMinusOneOrLessIsNeverChosen) {
    auto w = MakeNeutralWorld();
    TCell& c = w->Cells[1];
    c.PrevReserve = -2000;  // the reserve of the turn is about -195
    c.WarTarget = 9;
    c.Altruism = 5;
    w->Cells[2].Marker = 6;
    EvaluateWars(*w);
    // Surely below the other two wars and staying, the option keeps an upper bound of its rating.
    EXPECT_NEAR(c.WarUtilityOf[2], -1000 * std::exp(1.0 - 5), 1e-11);
    EXPECT_EQ(c.WarUtility, -1);
    EXPECT_EQ(c.WarTarget, 9);
    EvaluateWarTarget(*w, 1, 2);
    EXPECT_NEAR(c.LastWarUtility, -1000 * std::exp(1.0 - 5), 1e-12);
}

TEST(War, CapitalWithoutGdpRatesNoWarAndKeepsItsOldTarget) {
    auto w = MakeNeutralWorld();
    TCell& c = w->Cells[19];
    c.Gdp = 0;
    c.WarTarget = 4;
    c.WarUtility = -1;
    for (int j = 1; j <= 6; ++j) c.WarUtilityOf[j] = 123;
    EvaluateWars(*w);
    for (int j = 1; j <= c.FrontierCount; ++j) EXPECT_EQ(c.WarUtilityOf[j], -1);
    EXPECT_EQ(c.WarUtility, -1);
    EXPECT_EQ(c.WarTarget, 4);
}

// ---------------------------------------------------------------------------------------------
// Alliance evaluation

TEST(Alliance, WorkedExample) {
    for (int marker : {5, 7}) {
        auto w = MakeNeutralWorld();
        TCell& i = w->Cells[1];
        TCell& t = w->Cells[2];
        i.Reserve = 10, i.Resources = 4, i.Altruism = 5, i.Influence = 0.5;
        t.Resources = 6, t.Altruism = 5, t.Influence = 0;
        t.Marker = marker;
        EvaluateAlliancePartner(*w, 1, 2);
        const double e = 0.6 * std::log(6.0) + 0.4 * std::log(4.5);
        EXPECT_EQ(w->Lottery.ShareCount[1], 2);
        EXPECT_NEAR(ExpectedUtility(*w, 1), e, 1e-6);
        EXPECT_NEAR(ExpectedUtility(*w, 1), 1.68, 0.005);
        const double u = e * std::exp(5.0 - (marker - 5));
        EXPECT_NEAR(i.LastAllianceUtility, u, 1e-5 * u);
        EXPECT_NEAR(i.LastAllianceUtility, marker == 5 ? 249 : 33.68, marker == 5 ? 0.5 : 0.005);
        EXPECT_EQ(i.AllianceUtility, i.LastAllianceUtility);
        EXPECT_EQ(i.AllianceTarget, 2);

        // A capital without GDP rates alliances all the same.
        i.Gdp = 0;
        RebuildFrontiers(*w);
        EvaluateAlliances(*w);
        EXPECT_NEAR(i.AllianceUtilityOf[2], u, 1e-5 * u);
    }
}

TEST(Alliance, WhichEntriesAreRatedAndWhichStateIsTheTarget) {
    auto w = MakeNeutralWorld();
    // Capital 1 (not in an alliance); its frontier 0, 2, 5, 6.
    MakeMember(*w, 2, 3);  // 2 is a member of the alliance of 3
    MakeMember(*w, 3, 3);
    MakeVassal(*w, 5, 10);    // 5 is a vassal of 10
    w->Cells[6].Capital = 1;  // 6 belongs to the state of 1
    w->Cells[2].Marker = 9;   // the factor compares the marker of the member's capital 3, 5
    w->Cells[7].Marker = w->Cells[11].Marker = w->Cells[12].Marker = 9;  // far: the state of 3 is best
    RebuildFrontiers(*w);
    ASSERT_EQ(std::vector<int>(w->Cells[1].Frontier + 1, w->Cells[1].Frontier + 1 + w->Cells[1].FrontierCount),
              (std::vector<int>{0, 2, 5, 7, 11, 12}));
    w->Lottery.ShareCount[2] = 0;
    for (int j = 1; j <= 6; ++j) w->Cells[6].AllianceUtilityOf[j] = 77;
    EvaluateAlliances(*w);
    const TCell& c = w->Cells[1];
    EXPECT_EQ(c.AllianceUtilityOf[1], -1);  // empty entry
    // An alliance member is the base of the lottery; it holds no AllyCount, so the lottery has
    // the member and the capital 1 as partner: two shares.
    EXPECT_GE(c.AllianceUtilityOf[2], 0);
    EXPECT_EQ(w->Lottery.ShareCount[2], 2);
    ClearLotterySlots(*w);
    EvaluateLottery(*w, 2, 1);
    EXPECT_NEAR(c.AllianceUtilityOf[2], ExpectedUtility(*w, 2) * std::exp(5.0), 1e-12 * c.AllianceUtilityOf[2]);
    EXPECT_EQ(c.AllianceUtilityOf[3], -1);  // a vassal
    EXPECT_GE(c.AllianceUtilityOf[4], 0);
    // The target is the capital of the member's state, not the frontier cell.
    EXPECT_EQ(c.AllianceUtility, c.AllianceUtilityOf[2]);
    EXPECT_EQ(c.AllianceTarget, 3);
    for (int j = 1; j <= 6; ++j) EXPECT_EQ(w->Cells[6].AllianceUtilityOf[j], 77) << "a non-capital is not touched";

    // A capital in an alliance does not rate members of another alliance.
    MakeMember(*w, 1, 1);
    MakeMember(*w, 6, 1);
    EvaluateAlliances(*w);
    EXPECT_EQ(w->Cells[1].AllianceUtilityOf[2], -1);
    EXPECT_GE(w->Cells[1].AllianceUtilityOf[4], 0);
}

TEST(Alliance, SeveralCellsOfOneStateNameItsCapital) {
    auto w = MakeNeutralWorld();
    w->Cells[5].Capital = w->Cells[6].Capital = 11;
    w->Cells[2].Marker = 9;
    RebuildFrontiers(*w);
    EvaluateAlliances(*w);
    const TCell& c = w->Cells[1];  // frontier 0, 2, 5, 6
    EXPECT_EQ(c.AllianceUtilityOf[3], c.AllianceUtilityOf[4]);
    EXPECT_GT(c.AllianceUtilityOf[3], c.AllianceUtilityOf[2]);
    EXPECT_EQ(c.AllianceUtility, c.AllianceUtilityOf[3]);
    EXPECT_EQ(c.AllianceTarget, 11);

    // Equal lone neighbours: the first of them keeps the target.
    auto e = MakeNeutralWorld();
    EvaluateAlliances(*e);
    const TCell& d = e->Cells[1];  // frontier 0, 2, 5, 6
    EXPECT_EQ(d.AllianceUtilityOf[2], d.AllianceUtilityOf[4]);
    EXPECT_EQ(d.AllianceTarget, 2);
}

// ---------------------------------------------------------------------------------------------
// Choice and ranking

TEST(Choice, StrictlyLargestUtilityDecides) {
    struct TCase {
        double W, A, I;
        int Action;
    };
    const TCase cases[] = {
        {-1, 0, 0, ActionNone},  {2, 2, 1, ActionNone}, {2, 1, 1, ActionWar},    {1, 3, 2, ActionAlliance},
        {-1, -1, 0, ActionIdle}, {1, 1, 1, ActionNone}, {0, 0, 0.5, ActionIdle}, {5, 1, 5, ActionNone},
    };
    auto w = MakeNeutralWorld();
    for (const TCase& c : cases) {
        TCell& x = w->Cells[4];
        x.WarUtility = c.W, x.AllianceUtility = c.A, x.IdleUtility = c.I;
        x.Action = ActionNone;
        ChooseActions(*w);
        EXPECT_EQ(x.Action, c.Action) << c.W << " " << c.A << " " << c.I;
    }
}

namespace {

struct TRanked {
    double Index, Kind;
    bool operator==(const TRanked&) const = default;
};

std::vector<TRanked> RankingOf(const TCell& c) {
    return {{c.Ranking[1].Index, c.Ranking[1].Kind},
            {c.Ranking[2].Index, c.Ranking[2].Kind},
            {c.Ranking[3].Index, c.Ranking[3].Kind}};
}

}  // namespace

TEST(Choice, RankingBySelectionWithExchange) {
    auto w = MakeNeutralWorld();
    TCell& c = w->Cells[19];
    c.FrontierCount = 6;
    for (int j = 1; j <= 6; ++j) c.WarUtilityOf[j] = c.AllianceUtilityOf[j] = -1;
    c.StayUtility = 0.5;
    RankOptions(*w);
    // The stay option moves to position 1 and the alliance option of position 1 to the end.
    EXPECT_EQ(RankingOf(c), (std::vector<TRanked>{{5, 5}, {2, 0}, {3, 0}}));
    EXPECT_EQ(c.Ranking[1].Value, 0.5);

    // Equal values: the earliest wins each step.
    c.AllianceUtilityOf[4] = 2;
    c.WarUtilityOf[1] = 2;
    c.WarUtilityOf[6] = 3;
    RankOptions(*w);
    EXPECT_EQ(RankingOf(c), (std::vector<TRanked>{{6, 1}, {4, 0}, {1, 1}}));

    // One frontier entry: three options and a single selection step.
    c.FrontierCount = 1;
    c.AllianceUtilityOf[1] = 0.2;
    c.WarUtilityOf[1] = 0.7;
    c.StayUtility = 0.1;
    RankOptions(*w);
    EXPECT_EQ(RankingOf(c), (std::vector<TRanked>{{1, 1}, {1, 0}, {5, 5}}));
    c.StayUtility = 0.9;
    RankOptions(*w);
    // The exchange puts the alliance option last: the order is stay, war, alliance.
    EXPECT_EQ(RankingOf(c), (std::vector<TRanked>{{5, 5}, {1, 1}, {1, 0}}));
    // The best is already first: the last two stay as they are, unordered (war 0.2 before stay 0.7).
    c.AllianceUtilityOf[1] = 0.9;
    c.WarUtilityOf[1] = 0.2;
    c.StayUtility = 0.7;
    RankOptions(*w);
    EXPECT_EQ(RankingOf(c), (std::vector<TRanked>{{1, 0}, {1, 1}, {5, 5}}));
}

// ---------------------------------------------------------------------------------------------
// Actions

TEST(Actions, WarWonOnDrawsBelowTheStrengthShare) {
    // Cruelty x Gdp 50 on both sides: q = 0.5.
    struct TCase {
        unsigned Draw;
        bool Won;
    };
    const TCase cases[] = {{0, true}, {49, true}, {50, false}, {99, false}};
    for (const TCase& tc : cases) {
        auto w = MakeNeutralWorld();
        w->Cells[1].WarTarget = 2;
        SetNextDraw(*w, tc.Draw);
        auto before = Copy(*w);
        WarAction(*w, 1);
        const TCell& a = w->Cells[1];
        const TCell& t = w->Cells[2];
        EXPECT_TRUE(a.AtWar && t.AtWar) << tc.Draw;
        if (tc.Won) {
            EXPECT_EQ(t.Capital, 1);
            EXPECT_TRUE(t.IsVassal && t.Conquered && a.HasVassals);
            EXPECT_EQ(a.VassalCount, 1);
            EXPECT_EQ(a.Capital, 1);
            EXPECT_FALSE(a.IsVassal || a.Conquered || t.InAlliance || a.InAlliance);
        } else {
            // A lost war leaves only the two war flags.
            before->Cells[1].AtWar = before->Cells[2].AtWar = true;
            EXPECT_TRUE(SameCells(*w, *before)) << tc.Draw;
        }
    }
}

TEST(Actions, WarAgainstAVassalOrMemberLowersItsStatesCounts) {
    struct TCase {
        bool Vassal;
        int Count;
        int CountAfter;
        bool FlagAfter;
    };
    const TCase cases[] = {{true, 1, 0, false},  {true, 2, 1, true},  {true, 0, 0, true},
                           {false, 1, 0, false}, {false, 3, 2, true}, {false, 0, 0, true}};
    for (const TCase& tc : cases) {
        auto w = MakeNeutralWorld();
        TCell& k = w->Cells[11];
        TCell& t = w->Cells[6];
        t.Capital = 11;
        if (tc.Vassal) {
            t.IsVassal = k.HasVassals = true;
            k.VassalCount = tc.Count;
        } else {
            t.InAlliance = k.InAlliance = true;
            k.AllyCount = tc.Count;
        }
        w->Cells[1].WarTarget = 6;
        SetNextDraw(*w, 0);
        WarAction(*w, 1);
        SCOPED_TRACE(testing::Message() << (tc.Vassal ? "vassal" : "member") << " count " << tc.Count);
        EXPECT_EQ(tc.Vassal ? k.VassalCount : k.AllyCount, tc.CountAfter);
        EXPECT_EQ(tc.Vassal ? k.HasVassals : k.InAlliance, tc.FlagAfter);
        EXPECT_EQ(t.Capital, 1);
        EXPECT_TRUE(t.IsVassal && t.Conquered);
        EXPECT_FALSE(t.InAlliance || t.HasVassals);
        EXPECT_EQ(k.Capital, 11);
    }
}

TEST(Actions, ConqueringACapitalFreesItsState) {
    auto w = MakeNeutralWorld();
    MakeMember(*w, 2, 2);
    MakeMember(*w, 3, 2);
    MakeVassal(*w, 7, 2);
    w->Cells[1].WarTarget = 2;
    // The attacker's strength must win against the target cell's own: q = 0.5, draw 10.
    SetNextDraw(*w, 10);
    WarAction(*w, 1);
    const TCell& t = w->Cells[2];
    EXPECT_EQ(t.Capital, 1);
    EXPECT_TRUE(t.IsVassal && t.Conquered);
    EXPECT_FALSE(t.InAlliance || t.HasVassals);
    EXPECT_EQ(t.AllyCount, 0);
    EXPECT_EQ(t.VassalCount, 0);
    for (int id : {3, 7}) {
        const TCell& c = w->Cells[id];
        EXPECT_EQ(c.Capital, id);
        EXPECT_FALSE(c.IsVassal || c.InAlliance);
        EXPECT_EQ(c.AllyCount, 0);
    }
    EXPECT_FALSE(w->Cells[1].InAlliance);
}

TEST(Actions, WarStrengthUsesTheTargetCellsOwnValuesInSinglePrecision) {
    // Attacker 3 x 10 = 30 against the target cell's 7 x 10 = 70 (its capital's values would give
    // q = 0.5): q = 0.3f, and x is formed in single precision too.
    struct TCase {
        unsigned Draw;
        bool Won;
    };
    const TCase cases[] = {{29, true}, {30, false}};
    for (const TCase& tc : cases) {
        auto w = MakeNeutralWorld();
        w->Cells[1].Cruelty = 3;
        w->Cells[6].Capital = 11;
        w->Cells[6].Cruelty = 7;
        w->Cells[1].WarTarget = 6;
        SetNextDraw(*w, tc.Draw);
        WarAction(*w, 1);
        EXPECT_EQ(w->Cells[6].Capital == 1, tc.Won) << tc.Draw;
    }
}

// The win test is made in single precision: x, S_a, S and q are floats. Here q is
// 0.29000000001 in double, above the draw 0.29, but both are the same float, and x >= q loses.
TEST(Actions, WarWinTestInSinglePrecision) {
    struct TCase {
        unsigned Draw;
        bool Won;
    };
    const TCase cases[] = {{28, true}, {29, false}};
    for (const TCase& tc : cases) {
        auto w = MakeNeutralWorld();
        w->Cells[1].Cruelty = w->Cells[2].Cruelty = 1;
        w->Cells[1].Gdp = 29.000000001;
        w->Cells[2].Gdp = 70.999999999;
        w->Cells[1].WarTarget = 2;
        SetNextDraw(*w, tc.Draw);
        WarAction(*w, 1);
        EXPECT_EQ(w->Cells[2].Capital == 1, tc.Won) << "draw " << tc.Draw;
    }
}

// The secession test is made in double precision: q = 0.50999999999 lies below the draw 0.51,
// although both are the same float.
TEST(Actions, SecessionTestInDoublePrecision) {
    auto w = MakeNeutralWorld();
    MakeVassal(*w, 2, 1);
    w->Cells[1].Cruelty = w->Cells[2].Cruelty = 1;
    w->Cells[1].Gdp = 50.999999999;
    w->Cells[2].Gdp = 49.000000001;
    w->Cells[2].Discontent = 0.9;
    w->Cells[2].Draw2 = 0.1;
    SetNextDraw(*w, 51);
    IdleAction(*w, 2);
    EXPECT_EQ(w->Cells[2].Capital, 2);
    EXPECT_FALSE(w->Cells[2].IsVassal);
}

TEST(Actions, ConqueredCapitalDoesNotAttackButStillDraws) {
    auto w = MakeNeutralWorld();
    w->Cells[1].Action = ActionWar;
    w->Cells[1].WarTarget = 2;
    w->Cells[2].Action = ActionWar;
    w->Cells[2].WarTarget = 3;
    SetNextDraw(*w, 0);
    TRandom expected = w->Rng;
    Random31(expected);
    Random31(expected);
    DispatchActions(*w);
    EXPECT_EQ(w->Cells[2].Capital, 1);
    EXPECT_FALSE(w->Cells[3].AtWar);
    EXPECT_EQ(w->Cells[3].Capital, 3);
    EXPECT_EQ(w->Rng.State, expected.State);
}

TEST(Actions, MutualOffersMergeOnceAndEqualResourcesJoinTheTarget) {
    auto w = MakeNeutralWorld();
    // Frontiers: 1 has 0, 2, 5, 6; 2 has 0, 1, 3, 6, 7. Each ranks an alliance with the other.
    w->Cells[1].Action = w->Cells[2].Action = ActionAlliance;
    w->Cells[1].AllianceTarget = 2;
    w->Cells[2].AllianceTarget = 1;
    w->Cells[1].Ranking[1] = {9, 2, OptionAlliance};
    w->Cells[2].Ranking[3] = {9, 2, OptionAlliance};
    DispatchActions(*w);
    EXPECT_EQ(w->Cells[1].Capital, 2);  // equal resources: the proposer joins
    EXPECT_EQ(w->Cells[2].Capital, 2);
    EXPECT_EQ(w->Cells[2].AllyCount, 1);
    EXPECT_EQ(w->Cells[1].AllyCount, 0);
    EXPECT_TRUE(w->Cells[1].InAlliance && w->Cells[2].InAlliance);
}

TEST(Actions, MergeKeepsTheRicherCapitalAndMovesOnlyMembers) {
    struct TCase {
        int ResourcesA, ResourcesB, Survivor;
    };
    const TCase cases[] = {{6, 5, 1}, {5, 5, 6}, {4, 5, 6}};
    for (const TCase& tc : cases) {
        auto w = MakeNeutralWorld();
        MakeMember(*w, 1, 1);
        MakeMember(*w, 5, 1);
        MakeVassal(*w, 10, 1);
        w->Cells[1].Resources = tc.ResourcesA;
        w->Cells[6].Resources = tc.ResourcesB;
        MergeStates(*w, 1, 6);
        SCOPED_TRACE(testing::Message() << tc.ResourcesA << " vs " << tc.ResourcesB);
        const int joiner = tc.Survivor == 1 ? 6 : 1;
        EXPECT_EQ(w->Cells[tc.Survivor].Capital, tc.Survivor);
        EXPECT_EQ(w->Cells[joiner].Capital, tc.Survivor);
        EXPECT_EQ(w->Cells[tc.Survivor].AllyCount, 2);
        EXPECT_EQ(w->Cells[joiner].AllyCount, 0);
        EXPECT_EQ(w->Cells[5].Capital, tc.Survivor);
        // The vassal stays with the cell that holds it.
        EXPECT_EQ(w->Cells[10].Capital, 1);
        EXPECT_TRUE(w->Cells[1].HasVassals);
        EXPECT_EQ(w->Cells[1].VassalCount, 1);
    }
}

TEST(Actions, OfferNeedsTheProposersOwnCellAmongTheTargetsThreeBest) {
    for (double index : {3.0, 1.0}) {
        auto w = MakeNeutralWorld();
        MakeMember(*w, 1, 1);
        MakeMember(*w, 5, 1);
        RebuildFrontiers(*w);
        ASSERT_EQ(w->Cells[6].Frontier[1], 1);
        ASSERT_EQ(w->Cells[6].Frontier[3], 5);
        w->Cells[1].AllianceTarget = 6;
        w->Cells[6].Ranking[1] = {3, 2, OptionWar};
        w->Cells[6].Ranking[2] = {2, index, OptionAlliance};
        w->Cells[6].Ranking[3] = {1, 5, OptionStay};
        auto before = Copy(*w);
        AllianceAction(*w, 1);
        if (index == 3.0) {
            EXPECT_TRUE(SameCells(*w, *before)) << "an alliance with the member 5 is no answer to 1";
        } else {
            EXPECT_EQ(w->Cells[1].Capital, 6);
            EXPECT_EQ(w->Cells[5].Capital, 6);
            EXPECT_TRUE(w->Cells[6].InAlliance);
        }
    }
    // A vassal capital makes no offer; a war option with the right index is no acceptance.
    auto w = MakeNeutralWorld();
    w->Cells[1].AllianceTarget = 2;
    w->Cells[2].Ranking[1] = {3, 2, OptionWar};
    w->Cells[2].Ranking[2] = {2, 5, OptionStay};
    w->Cells[2].Ranking[3] = {1, 1, OptionAlliance};
    w->Cells[1].IsVassal = true;
    AllianceAction(*w, 1);
    EXPECT_EQ(w->Cells[1].Capital, 1);
    w->Cells[1].IsVassal = false;
    w->Cells[2].Ranking[3] = {1, 2, OptionWar};
    AllianceAction(*w, 1);
    EXPECT_EQ(w->Cells[1].Capital, 1);
}

TEST(Actions, IdleCapitalsNeverChangeAnything) {
    struct TCase {
        bool HasVassals, InAlliance;
    };
    const TCase cases[] = {{false, false}, {true, false}, {false, true}};
    for (const TCase& tc : cases) {
        auto w = MakeNeutralWorld();
        if (tc.HasVassals) MakeVassal(*w, 3, 1);
        if (tc.InAlliance) MakeMember(*w, 2, 1);
        w->Cells[1].Discontent = 0.9;
        w->Cells[1].Draw2 = 0;
        auto before = Copy(*w);
        before->Cells[1].Discontent = 0;
        IdleAction(*w, 1);
        EXPECT_TRUE(SameCells(*w, *before)) << tc.HasVassals << tc.InAlliance;
        EXPECT_EQ(w->Rng.State, before->Rng.State);
    }
}

TEST(Actions, DiscontentedMemberLeavesOnlyAboveItsDraw) {
    struct TCase {
        unsigned Draw2;
        int AllyCount;
        bool Leaves;
    };
    const TCase cases[] = {{49, 1, true}, {50, 1, false}, {49, 2, true}};
    for (const TCase& tc : cases) {
        auto w = MakeNeutralWorld();
        MakeMember(*w, 1, 1);
        MakeMember(*w, 2, 1);
        w->Cells[1].AllyCount = tc.AllyCount;
        w->Cells[2].Discontent = 0.5;
        w->Cells[2].Draw2 = Percent(tc.Draw2);
        w->Cells[2].Action = ActionIdle;
        const TRandom rng = w->Rng;
        DispatchActions(*w);
        SCOPED_TRACE(testing::Message() << "draw " << tc.Draw2 << " allies " << tc.AllyCount);
        EXPECT_EQ(w->Cells[2].Capital, tc.Leaves ? 2 : 1);
        EXPECT_EQ(w->Cells[2].InAlliance, !tc.Leaves);
        EXPECT_EQ(w->Cells[1].AllyCount, tc.Leaves ? tc.AllyCount - 1 : tc.AllyCount);
        EXPECT_EQ(w->Cells[1].InAlliance, !(tc.Leaves && tc.AllyCount == 1));
        EXPECT_EQ(w->Rng.State, rng.State) << "leaving an alliance draws nothing";
    }
}

TEST(Actions, DiscontentedVassalBreaksFreeOnDrawsAboveItsOverlordsShare) {
    struct TCase {
        unsigned Draw;
        bool Free;
    };
    const TCase cases[] = {{0, false}, {50, false}, {51, true}, {99, true}};
    for (const TCase& tc : cases) {
        auto w = MakeNeutralWorld();
        MakeVassal(*w, 2, 1);
        w->Cells[2].Discontent = 0.9;
        w->Cells[2].Draw2 = 0.1;
        SetNextDraw(*w, tc.Draw);
        IdleAction(*w, 2);
        EXPECT_EQ(w->Cells[2].Capital, tc.Free ? 2 : 1) << tc.Draw;
        EXPECT_EQ(w->Cells[2].IsVassal, !tc.Free);
        EXPECT_EQ(w->Cells[1].HasVassals, !tc.Free);
        EXPECT_EQ(w->Cells[1].VassalCount, tc.Free ? 0 : 1);
    }
}

TEST(Actions, VassalsThatDoNotTryToBreakFree) {
    // A vassal that holds vassals: its discontent is cleared and nothing is drawn.
    auto w = MakeNeutralWorld();
    MakeVassal(*w, 2, 1);
    MakeVassal(*w, 3, 2);
    w->Cells[2].Discontent = 0.9;
    w->Cells[2].Draw2 = 0;
    auto before = Copy(*w);
    IdleAction(*w, 2);
    EXPECT_EQ(w->Cells[2].Discontent, 0);
    EXPECT_EQ(w->Cells[2].Capital, 1);
    EXPECT_EQ(w->Rng.State, before->Rng.State);

    // Neither side has any GDP: no secession, but the draw is made.
    auto z = MakeNeutralWorld();
    MakeVassal(*z, 2, 1);
    z->Cells[1].Gdp = z->Cells[2].Gdp = 0;
    z->Cells[2].Discontent = 0.9;
    z->Cells[2].Draw2 = 0;
    SetNextDraw(*z, 99);
    TRandom expected = z->Rng;
    Random31(expected);
    std::feclearexcept(FE_ALL_EXCEPT);
    IdleAction(*z, 2);
    EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO), 0);
    EXPECT_EQ(z->Cells[2].Capital, 1);
    EXPECT_TRUE(z->Cells[2].IsVassal);
    EXPECT_EQ(z->Rng.State, expected.State);
}

// ---------------------------------------------------------------------------------------------
// The turn

TEST(Turn, PlaysThePhasesInOrder) {
    auto w = MakeWorld(31);
    for (int t = 0; t < 5; ++t) PlayTurn(*w);
    auto manual = Copy(*w);
    const TStatsLine line = PlayTurn(*w);
    ++manual->TurnCount;
    StartTurn(*manual);
    EvaluateWars(*manual);
    EvaluateAlliances(*manual);
    ChooseActions(*manual);
    RankOptions(*manual);
    const TStatsLine manualLine = ComputeStatsLine(*manual);
    DispatchActions(*manual);
    EXPECT_EQ(FormatStatsLine(line), FormatStatsLine(manualLine));
    EXPECT_EQ(line.Turn, 6);
    EXPECT_TRUE(SameCells(*w, *manual));
    EXPECT_EQ(w->Rng.State, manual->Rng.State);
}

TEST(Turn, CellsOutsideCapitalsChooseIdle) {
    auto w = MakeWorld(32);
    int members = 0;
    for (int t = 0; t < 60; ++t) {
        auto probe = Copy(*w);
        ++probe->TurnCount;
        StartTurn(*probe);
        EvaluateWars(*probe);
        EvaluateAlliances(*probe);
        ChooseActions(*probe);
        for (int i = 1; i < CellSlots; ++i) {
            const TCell& c = probe->Cells[i];
            if (c.Capital == i) continue;
            ++members;
            EXPECT_EQ(c.Action, ActionIdle) << "turn " << probe->TurnCount << " cell " << i;
            EXPECT_EQ(c.WarUtility, -1);
            EXPECT_EQ(c.AllianceUtility, -1);
            EXPECT_EQ(c.AllianceTarget, 0);
        }
        PlayTurn(*w);
    }
    EXPECT_GT(members, 0) << "the world never formed a state of two cells";
}

TEST(Turn, SameSeedSameHistory) {
    auto a = MakeWorld(2024);
    auto b = MakeWorld(2024);
    for (int t = 0; t < 100; ++t) {
        ASSERT_EQ(FormatStatsLine(PlayTurn(*a)), FormatStatsLine(PlayTurn(*b))) << "turn " << t + 1;
    }
    EXPECT_TRUE(SameCells(*a, *b));
}

// A floating-point error (here a division by G = 0) rolls the whole turn back.
TEST(Turn, FloatingPointErrorLeavesNoTrace) {
    auto w = MakeWorld(33);
    for (int t = 0; t < 3; ++t) PlayTurn(*w);
    auto twin = Copy(*w);
    w->Params.G = 0;
    auto before = Copy(*w);
    EXPECT_THROW(PlayTurn(*w), EFloatingPointError);
    EXPECT_EQ(w->TurnCount, 3);
    EXPECT_TRUE(SameCells(*w, *before));
    EXPECT_EQ(w->Rng.State, before->Rng.State);
    EXPECT_EQ(std::memcmp(&w->Lottery, &before->Lottery, sizeof w->Lottery), 0);

    // Afterwards the world plays on exactly as if the failed turn had never been tried.
    w->Params.G = 2;
    for (int t = 0; t < 5; ++t) EXPECT_EQ(FormatStatsLine(PlayTurn(*w)), FormatStatsLine(PlayTurn(*twin)));
    EXPECT_TRUE(SameCells(*w, *twin));
}

// What PlayTurn keeps before a turn is all the turn changes: played turn after turn in worlds
// where states grow large, the kept part put back gives the world as it was, byte for byte.
TEST(Turn, SaveHoldsAllATurnChanges) {
    auto save = std::make_unique<TTurnSave>();
    int largest = 0;
    for (std::uint32_t seed : {35u, 36u, 37u}) {
        TParams params = DefaultParams();
        params.CatastropheProbability = seed == 37 ? 0.1 : 0.4;
        auto w = MakeWorld(seed, params);
        for (int t = 0; t < 300; ++t) {
            const auto before = Copy(*w);
            SaveTurn(*w, *save);
            for (int i = 1; i < CellSlots; ++i) largest = std::max(largest, save->Reach[i]);
            PlayTurn(*w);
            const auto after = Copy(*w);
            RestoreTurn(*w, *save);
            ASSERT_EQ(std::memcmp(w.get(), before.get(), sizeof(TWorld)), 0) << "seed " << seed << " turn " << t + 1;
            *w = *after;
        }
    }
    EXPECT_GT(largest, 6) << "no state of several cells";
}

TEST(Turn, FlagsRaisedBeforeTheTurnDoNotFailIt) {
    auto w = MakeWorld(34);
    std::feraiseexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
    EXPECT_NO_THROW(PlayTurn(*w));
    EXPECT_EQ(w->TurnCount, 1);
}
