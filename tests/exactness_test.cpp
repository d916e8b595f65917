// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The engine's shortcuts must give the very results of the plain extended-precision rules.
// Each shortcut is compared here with the rule it replaces, on many values and on the edges
// where the shortcut switches to the plain rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/design_worlds.h"
#include "engine/alliance_index.h"
#include "engine/economy.h"
#include "engine/engine.h"
#include "engine/extended_log.h"
#include "engine/float_log.h"
#include "engine/lottery.h"
#include "engine/rounded_log.h"
#include "engine/war_rating.h"
#include "tests/fixtures.h"
#include "world/numeric.h"

using namespace quorvath;

namespace {

bool SameBits(ld a, ld b) { return std::memcmp(&a, &b, 10) == 0; }
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

double Uniform(std::mt19937_64& g) { return std::ldexp(static_cast<double>(g() >> 11), -53); }

// n positive doubles of random mantissas and exponents from 2^-1001 to 2^999.
std::vector<double> RandomDoubles(std::mt19937_64& g, int n) {
    std::vector<double> x;
    for (int i = 0; i < n; ++i) x.push_back((0.5 + Uniform(g)) * std::ldexp(1.0, static_cast<int>(g() % 2000) - 1000));
    return x;
}

// Chooses the start of a turn's double paths (or the extended rule alone) for a scope, and goes back
// to the default when it ends, however the test leaves it.
struct TFmaGrowth {
    explicit TFmaGrowth(bool use) { UseFmaGrowth(use); }
    ~TFmaGrowth() { UseFmaGrowth(true); }
};

}  // namespace

TEST(Exactness, ExtendedLogEqualsTheLibraryLogl) {
    std::mt19937_64 g(11);
    // Both sides of the switch between fyl2xp1 and fyl2x at |x - 1| = 0.29, and exact 1.
    for (ld x : {static_cast<ld>(1.0), static_cast<ld>(1.29), static_cast<ld>(0.71),
                 std::nextafter(static_cast<ld>(1.29), 2.0L), std::nextafter(static_cast<ld>(0.71), 0.0L),
                 std::nextafter(static_cast<ld>(1.0), 2.0L), static_cast<ld>(1e-300), static_cast<ld>(1e300)})
        EXPECT_TRUE(SameBits(ExtendedLog(x), std::log(x))) << static_cast<double>(x);
    for (int i = 0; i < 2000000; ++i) {
        const double x = i % 2 ? Uniform(g) * std::pow(10.0, static_cast<int>(g() % 12) - 4) : 0.7 + Uniform(g) * 0.6;
        if (x <= 0) continue;
        ASSERT_TRUE(SameBits(ExtendedLog(x), std::log(static_cast<ld>(x)))) << x;
    }
}

// The double-double logarithm, where it answers, is the extended logarithm rounded to double:
// random doubles of every exponent, doubles next to 1 on both sides (where the table is not
// used), next to powers of two (where the exponent changes), at every interval's ends, and
// wealths in hundredths as the war phase meets them. It answers for most and leaves some to the
// extended logarithm.
TEST(Exactness, RoundedLogEqualsTheExtendedLogRounded) {
    std::mt19937_64 g(18);
    std::vector<double> x = RandomDoubles(g, 1000000);
    for (int n = 1; n <= 200000; ++n) {
        x.push_back(std::nextafter(1.0, 2.0) + n * 0x1p-40 * Uniform(g));
        x.push_back(1 - n * 0x1p-40 * Uniform(g));
        x.push_back(std::ldexp(1 - n * 0x1p-50, static_cast<int>(g() % 200) - 100));
        x.push_back(static_cast<double>(g() % 100000000) / 100);
    }
    for (int i = 0; i < 512; ++i)
        for (int k = -3; k <= 3; ++k) x.push_back(std::nextafter(1 + i / 256.0, 4.0) + k * 0x1p-52);
    x.push_back(1);
    x.push_back(0x1p-1022);
    x.push_back(std::nextafter(HUGE_VAL, 0.0));
    int answered = 0, left = 0;
    for (double v : x) {
        if (!(v > 0)) continue;
        double log;
        if (!RoundedLog(v, log)) {
            ++left;
            continue;
        }
        ++answered;
        ASSERT_TRUE(SameBits(log, static_cast<double>(ExtendedLog(v)))) << std::hexfloat << v;
    }
    if (!__builtin_cpu_supports("fma")) GTEST_SKIP() << "no FMA: every logarithm is left to the extended one";
    EXPECT_GT(answered, 50 * left) << answered << " answered, " << left << " left";
    EXPECT_GT(left, 0);
}

// The war ratings' quick logarithm of doubles lies within the two units in the last place of the
// true one that their bounds allow (against the extended logarithm, good to 2^-62 of itself):
// random doubles of every exponent, next to 1 on both sides, at both ends of every interval of
// its table and next to powers of two; 0 and below take -1000, subnormals the library's
// logarithm; the lanes and the library agree on those.
TEST(Exactness, QuickLogsWithinTheirBound) {
    std::mt19937_64 g(19);
    std::vector<double> x = RandomDoubles(g, 1000000);
    for (int n = 1; n <= 100000; ++n) {
        x.push_back(1 + n * 0x1p-45 * Uniform(g));
        x.push_back(1 - n * 0x1p-45 * Uniform(g));
        x.push_back(std::ldexp(1 - n * 0x1p-52, static_cast<int>(g() % 200) - 100));
    }
    for (int i = 0; i <= 512; ++i)
        for (int k = -4; k <= 4; ++k) x.push_back(1 + i / 256.0 + k * 0x1p-52);
    for (double v : {1.0, 0x1p-1022, std::nextafter(HUGE_VAL, 0.0), 0.0, -0.0, -2.0, 0x1p-1070, 1e-310}) x.push_back(v);
    std::vector<double> quick(x.size()), library(x.size());
    QuickLogs(x.data(), static_cast<int>(x.size()), quick.data());
    QuickLogsLibrary(x.data(), static_cast<int>(x.size()), library.data());
    double worst = 0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        if (!(x[k] >= 0x1p-1022)) {
            ASSERT_TRUE(SameBits(quick[k], library[k])) << x[k];
            continue;
        }
        const ld truth = ExtendedLog(x[k]);
        if (truth == 0) {
            ASSERT_TRUE(SameBits(quick[k], 0.0)) << x[k];
            continue;
        }
        const ld ulp = std::ldexp(1.0L, std::ilogb(truth) - 52);
        worst = std::max(worst, static_cast<double>(std::fabs(quick[k] - truth) / ulp));
    }
    EXPECT_LT(worst, 2.0);
    // The lanes, where the processor has them, were the ones measured: they differ from the
    // library's correctly rounded results now and then.
    if (HaveQuickLogLanes()) {
        long apart = 0;
        for (std::size_t k = 0; k < x.size(); ++k) apart += !SameBits(quick[k], library[k]);
        EXPECT_GT(apart, 0);
    }
}

// The lottery's double logarithm of floats lies within 0.6 of a unit in the last place of the
// true one (the margins need one unit): against the extended logarithm, good to 2^-62 of itself,
// over every float of [0.5, 2) (every interval of its table, both sides of 1), random floats of
// every exponent and the ends of the range. Special values take the rule's -1000 and 0, and
// subnormals the library's logarithm; the SSE2 and AVX2 variants agree to the bit.
TEST(Exactness, FloatLogsWithinTheirBound) {
    std::vector<float> x;
    // Every float within 2^-6 of 1, every 16th of [0.5, 2), and both sides of each interval's ends.
    for (std::uint32_t bits = 0x3F7E0000; bits < 0x3F820000; ++bits) x.push_back(std::bit_cast<float>(bits));
    for (std::uint32_t bits = 0x3F000000; bits < 0x40000000; bits += 16) x.push_back(std::bit_cast<float>(bits));
    for (std::uint32_t bits = 0x3F330000; bits <= 0x3FB30000; bits += 1 << 15)
        for (std::uint32_t d = 0; d < 8; ++d)
            x.push_back(std::bit_cast<float>(bits + d)), x.push_back(std::bit_cast<float>(bits - 1 - d));
    std::mt19937_64 g(21);
    for (int i = 0; i < 1000000; ++i)
        x.push_back(std::bit_cast<float>(0x00800000u + static_cast<std::uint32_t>(g() % 0x7F000000u)));
    for (float v : {std::numeric_limits<float>::min(), std::numeric_limits<float>::max(), 1.0f, 2.0f, 0.5f,
                    std::nextafter(1.0f, 0.0f), std::nextafter(1.0f, 2.0f), 0.69921875f, 1.3984375f})
        x.push_back(v);
    const float special[] = {0.0f,          -0.0f,     -1.0f,      -std::numeric_limits<float>::max(),
                             std::nanf(""), HUGE_VALF, -HUGE_VALF, std::numeric_limits<float>::denorm_min(),
                             1e-40f};
    x.insert(x.end(), std::begin(special), std::end(special));
    while (x.size() % 4 != 0) x.push_back(1.0f);

    std::vector<double> quick(x.size()), sse2(x.size());
    FloatLogs(x.data(), static_cast<int>(x.size()), quick.data());
    FloatLogsSse2(x.data(), static_cast<int>(x.size()), sse2.data());
    ASSERT_EQ(std::memcmp(quick.data(), sse2.data(), quick.size() * sizeof(double)), 0);
    if (HaveAvx2()) {
        std::vector<double> avx2(x.size());
        FloatLogsAvx2(x.data(), static_cast<int>(x.size()), avx2.data());
        ASSERT_EQ(std::memcmp(quick.data(), avx2.data(), quick.size() * sizeof(double)), 0);
    }
    double worst = 0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        if (std::fpclassify(x[k]) != FP_NORMAL || x[k] < 0) {
            const double rule = !(x[k] > 0) ? -1000.0 : std::isinf(x[k]) ? 0.0 : std::log(static_cast<double>(x[k]));
            ASSERT_TRUE(SameBits(quick[k], rule)) << x[k];
            continue;
        }
        const ld truth = ExtendedLog(x[k]);
        if (truth == 0) {
            ASSERT_EQ(quick[k], 0) << x[k];
            continue;
        }
        const ld ulp = std::ldexp(1.0L, std::ilogb(truth) - 52);  // of the binade of the true value
        worst = std::max(worst, static_cast<double>(std::fabs(quick[k] - truth) / ulp));
    }
    EXPECT_LT(worst, 0.6);
    std::printf("largest distance from the true logarithm: %.4f units in the last place\n", worst);
}

namespace {

// Whether the cell's lottery rows, as EvaluateLottery left them, are those of the rules computed
// without any shortcut from its slots.
testing::AssertionResult RowsOfThePlainRules(const TWorld& w, int cell) {
    const TLottery& L = w.Lottery;
    double sum = 0;
    for (int k = 0; k < OutcomeCount; ++k) {
        // Slot s is struck in outcome k when bit 4 - s is set; the carry follows slot 0.
        ld income = 0;
        for (int s = 0; s < SlotMax; ++s) income += (k >> (SlotMax - 1 - s)) & 1 ? L.BadYield[s] : L.GoodYield[s];
        const float in = static_cast<float>(income);
        const float we = static_cast<float>(static_cast<ld>(in) / L.ShareCount[cell] +
                                            ((k >> (SlotMax - 1)) & 1 ? L.CarryBad : L.CarryGood));
        const double log = we > 0 ? static_cast<double>(std::log(static_cast<ld>(we))) : -1000;
        const float utility = static_cast<float>(static_cast<ld>(log) * w.OutcomeProbability[k]);
        if (std::memcmp(&in, &L.OutcomeIncome[cell][k], sizeof in) != 0)
            return testing::AssertionFailure()
                   << "income of outcome " << k << ": " << L.OutcomeIncome[cell][k] << " instead of " << in;
        if (std::memcmp(&we, &L.OutcomeWealth[cell][k], sizeof we) != 0)
            return testing::AssertionFailure()
                   << "wealth of outcome " << k << ": " << L.OutcomeWealth[cell][k] << " instead of " << we;
        if (std::memcmp(&utility, &L.OutcomeUtility[cell][k], sizeof utility) != 0)
            return testing::AssertionFailure() << "utility of outcome " << k;
        sum = static_cast<double>(static_cast<ld>(sum) + utility);
    }
    if (!SameBits(ExpectedUtility(w, cell), sum < 0 ? 0 : sum))
        return testing::AssertionFailure() << "expected utility";
    return testing::AssertionSuccess();
}

// x moved n units in the last place up (n > 0) or down.
double Nudged(double x, int n) {
    for (; n > 0; --n) x = std::nextafter(x, HUGE_VAL);
    for (; n < 0; ++n) x = std::nextafter(x, -HUGE_VAL);
    return x;
}

// The expected utility of the turn's lottery evaluation, which writes no rows.
double QuickLotteryUtility(TWorld& w, int cell, int partner) {
    TAllianceIndex index;
    BuildAllianceIndex(w, index);
    const TOutcomeClasses& classes = OutcomeClassesOf(w);
    const TLottery before = w.Lottery;
    const double e = LotteryUtility(w, cell, partner, index.Members[w.Cells[cell].Capital], classes);
    EXPECT_EQ(std::memcmp(before.OutcomeUtility, w.Lottery.OutcomeUtility, sizeof before.OutcomeUtility), 0);
    return e;
}

std::unique_ptr<TWorld> LotteryWorld() {
    auto w = std::make_unique<TWorld>();
    ClearWorld(*w);
    w->Params = DefaultParams();
    BuildWorld(*w, 5, TWorldSetup{});
    return w;
}

// Makes cell the capital of an alliance with the given members (none: a lone state).
void Ally(TWorld& w, int cell, std::initializer_list<int> members) {
    for (int i = 1; i < CellSlots; ++i) {
        TCell& M = w.Cells[i];
        M.Capital = i, M.InAlliance = false, M.AllyCount = 0;
    }
    for (int m : members) w.Cells[m].Capital = cell, w.Cells[m].InAlliance = true;
    TCell& C = w.Cells[cell];
    if (members.size() > 0) C.InAlliance = true, C.AllyCount = static_cast<int>(members.size());
}

}  // namespace

// The lottery's rows against the rules computed without any shortcut, over random slots.
TEST(Exactness, LotteryRowsEqualThePlainRules) {
    std::mt19937_64 g(12);
    auto w = LotteryWorld();
    // Resources of every sign and size, zero among them, and reserves from zero to far beyond
    // any float, so that both the quick path and the rule's own see every number of slots.
    const int resources[] = {0, -3, 1, 2, 5, 7, 10, 100000, 2000000000};
    const double reserves[] = {0, 1e-30, -1e-5, 1e35, -1e35, 1e300};
    // Small probabilities too, whose outcomes' utilities lie too far apart to add up exactly.
    const double catastrophes[] = {0.4, 0, 1, 0.05, 0.5, 0.93, 0.01, 0.001, 1e-5};
    // The batch of a table's trials, by both kinds of lanes. Where the rule raises no
    // invalid-operation flag for any lottery of the batch, neither may the lanes: a turn would be
    // voided by it.
    std::vector<TLotteryInput> batch;
    std::vector<double> expected;
    bool ruleInvalid = false;
    int quietBatches = 0;
    auto rateBatch = [&](int trial) {
        for (bool avx2 : {true, false}) {
            UseAvx2Lanes(avx2);
            std::vector<double> utility(batch.size());
            std::feclearexcept(FE_ALL_EXCEPT);
            LotteryUtilities(*w, batch.data(), static_cast<int>(batch.size()), OutcomeClassesOf(*w), utility.data());
            const bool invalid = std::fetestexcept(FE_INVALID) != 0;
            ASSERT_TRUE(ruleInvalid || !invalid) << "batch before trial " << trial << (avx2 ? ", AVX2" : ", SSE2");
            for (std::size_t k = 0; k < batch.size(); ++k)
                ASSERT_TRUE(SameBits(utility[k], expected[k])) << "batch before trial " << trial << ", lottery " << k;
        }
        UseAvx2Lanes(true);
        quietBatches += !batch.empty() && !ruleInvalid;
        ruleInvalid = false;
        batch.clear();
        expected.clear();
    };
    for (int trial = 0; trial < 40000; ++trial) {
        if (trial % 1000 == 0) {
            rateBatch(trial);
            w->Params.CatastropheProbability = catastrophes[trial / 1000 % std::size(catastrophes)];
            BuildOutcomeTable(*w);
            // Now and then a table whose outcomes with equal strikes differ in their probability.
            if (trial / 1000 % 4 == 3) w->OutcomeProbability[5] = std::nextafter(w->OutcomeProbability[5], 1.0);
        }
        const bool idle = g() % 8 == 0;  // every yield zero
        for (int i = 1; i < CellSlots; ++i) {
            TCell& M = w->Cells[i];
            M.Resources = idle ? 0 : g() % 4 ? 1 + static_cast<int>(g() % 10) : resources[g() % std::size(resources)];
            M.Influence = static_cast<int>(g() % 101) * 0.01;
        }
        const int cell = 1 + static_cast<int>(g() % 37);
        // An alliance of up to six members around the cell (it is the capital), or none.
        const int a = 1 + static_cast<int>(g() % 37), b = 1 + static_cast<int>(g() % 37);
        const int c = 1 + static_cast<int>(g() % 37), d = 1 + static_cast<int>(g() % 37);
        switch (g() % 4) {
            case 0:
                Ally(*w, cell, {});
                break;
            case 1:
                Ally(*w, cell, {a});
                break;
            case 2:
                Ally(*w, cell, {a, b, c});
                break;
            default:
                Ally(*w, cell, {a, b, c, d, 1 + static_cast<int>(g() % 37)});
                break;
        }
        TCell& C = w->Cells[cell];
        C.Reserve = g() % 8 == 0 ? reserves[g() % std::size(reserves)]
                                 : (Uniform(g) - 0.1) * std::pow(10.0, static_cast<int>(g() % 7) - 3);
        ClearLotterySlots(*w);
        const int partner = trial % 3 == 0 ? 0 : 1 + static_cast<int>(g() % 37);
        if (partner == cell || (partner != 0 && w->Cells[partner].Capital == cell)) continue;
        std::feclearexcept(FE_ALL_EXCEPT);
        EvaluateLottery(*w, cell, partner);
        const double rule = ExpectedUtility(*w, cell);
        ruleInvalid |= std::fetestexcept(FE_INVALID) != 0;
        ASSERT_TRUE(RowsOfThePlainRules(*w, cell)) << "trial " << trial << " slots " << w->Lottery.SlotCount;
        ASSERT_TRUE(SameBits(QuickLotteryUtility(*w, cell, partner), rule)) << "trial " << trial;
        // Kept for a batch: the trials of one outcome table rated together, many to a vector.
        TAllianceIndex index;
        BuildAllianceIndex(*w, index);
        TSlotYields yields;
        BuildSlotYields(*w, yields);
        batch.emplace_back();
        FillLotteryInput(*w, yields, cell, partner, index.Members[C.Capital], batch.back());
        expected.push_back(rule);
    }
    rateBatch(40000);
    EXPECT_GT(quietBatches, 10) << "too few batches where the rule raises no invalid-operation flag";
}

// Incomes and wealths near halfway points between two floats, where the sums and quotients in
// double land on the other side of the point than the extended ones: the altruism of the last
// member, or the reserve, is moved a unit in the last place at a time until they do.
TEST(Exactness, LotteryWealthsAcrossFloatHalfwaysEqualThePlainRule) {
    std::mt19937_64 g(14);
    auto w = LotteryWorld();
    const double c = static_cast<double>(1 - static_cast<ld>(w->Params.Depreciation));
    int incomesApart = 0, wealthsApart = 0;
    for (int trial = 0; trial < 400; ++trial) {
        // Two members besides the capital 1: three slots and shares, so that the share of
        // the income is rounded too.
        Ally(*w, 1, {2, 3});
        for (int i = 1; i <= 3; ++i) {
            TCell& M = w->Cells[i];
            M.Resources = 1 + static_cast<int>(g() % 10);
            M.Altruism = 0.1 + Uniform(g) * 9.9;
            M.Influence = 0;
        }
        auto yield = [&](int i) { return TEconomy::GoodAllianceYield(w->Cells[i]); };
        // The income of the outcome without strikes on a halfway point (even trials; its wealth
        // then goes to the rule whatever it is), or its wealth (odd trials).
        if (trial % 2 == 0) {
            const double firsts = static_cast<double>(static_cast<ld>(yield(1)) + yield(2));
            const float f = static_cast<float>(firsts + yield(3));
            const double halfway = (static_cast<double>(f) + std::nextafter(f, HUGE_VALF)) / 2;
            TCell& M = w->Cells[3];
            const double altruism = (halfway - firsts) / (0.1 * M.Resources) - 5;
            for (int step = 0; step < 64; ++step) {
                M.Altruism = Nudged(altruism, step - 32);
                const ld exact = static_cast<ld>(yield(1)) + yield(2) + yield(3);
                const double quick = (yield(1) + yield(2)) + yield(3);
                if (static_cast<float>(exact) != static_cast<float>(quick)) {
                    ++incomesApart;
                    break;
                }
            }
        } else {
            // The reserve that puts the wealth of that outcome on a halfway point.
            const float in = static_cast<float>(static_cast<ld>(yield(1)) + yield(2) + yield(3));
            const double share = static_cast<double>(static_cast<ld>(in) / 3);
            // Above the share, or far below it: a negative carry cancels most of the share, and its
            // rounding is then many units of the wealth's last place.
            const float target = static_cast<float>(share * std::ldexp(1 + Uniform(g), trial % 4 == 1 ? 0 : -12));
            const double wealthHalfway = (static_cast<double>(target) + std::nextafter(target, HUGE_VALF)) / 2;
            TCell& C = w->Cells[1];
            const double reserve = (wealthHalfway - share) / c;
            for (int step = 0; step < 64; ++step) {
                C.Reserve = Nudged(reserve, step - 32);
                const ld carry = static_cast<ld>(c) * C.Reserve;
                const ld exact = static_cast<ld>(in) / 3 + static_cast<double>(carry);
                const double quick = static_cast<double>(in) / 3 + static_cast<double>(carry);
                if (static_cast<float>(exact) != static_cast<float>(quick)) {
                    ++wealthsApart;
                    break;
                }
            }
        }
        ClearLotterySlots(*w);
        EvaluateLottery(*w, 1, 0);
        ASSERT_TRUE(RowsOfThePlainRules(*w, 1)) << "trial " << trial;
    }
    EXPECT_GT(incomesApart, 0) << "no income where the double sum gives another float";
    EXPECT_GT(wealthsApart, 0) << "no wealth where the double quotient gives another float";
}

// The lottery's quick utilities where they would be wrong: wealths whose double logarithm is
// not the extended one rounded to double, and outcome probabilities chosen so that the two
// products lie on either side of a halfway point between two floats. A lone cell without
// influence has the same wealth in every outcome.
TEST(Exactness, LotteryUtilitiesAcrossFloatHalfwaysEqualThePlainRule) {
    auto w = std::make_unique<TWorld>();
    ClearWorld(*w);
    w->Params = DefaultParams();
    BuildWorld(*w, 5, TWorldSetup{});
    TCell& C = w->Cells[1];
    C.Capital = 1, C.InAlliance = false, C.AllyCount = 0, C.Resources = 1, C.Influence = 0;
    const double c = static_cast<double>(1 - static_cast<ld>(w->Params.Depreciation));
    int wealths = 0, apart = 0;
    for (float wealth = 0.25f; wealths < 40; wealth = std::nextafter(wealth, 100.0f)) {
        const double quick = std::log(static_cast<double>(wealth));
        const double exact = static_cast<double>(std::log(static_cast<ld>(wealth)));
        if (quick == exact) continue;
        ++wealths;
        for (int k = 0; k < OutcomeCount; ++k) {
            // A halfway point near quick * (0.01 + 0.03 k) and the probabilities around h / exact.
            const float f = static_cast<float>(quick * (0.01 + 0.03 * k));
            const double halfway = (static_cast<double>(f) + std::nextafter(f, quick > 0 ? HUGE_VALF : -HUGE_VALF)) / 2;
            double probability = halfway / exact;
            for (int step = 0; step < 8; ++step) {
                const double candidate = std::nextafter(probability, step % 2 ? 2.0 : 0.0);
                if (static_cast<float>(quick * candidate) != static_cast<float>(static_cast<ld>(exact) * candidate)) {
                    probability = candidate;
                    break;
                }
            }
            w->OutcomeProbability[k] = probability;
            apart +=
                static_cast<float>(quick * probability) != static_cast<float>(static_cast<ld>(exact) * probability);
        }
        C.Reserve = (static_cast<double>(wealth) - 1) / c;
        ClearLotterySlots(*w);
        EvaluateLottery(*w, 1, 0);
        ASSERT_EQ(w->Lottery.OutcomeWealth[1][0], wealth);
        for (int k = 0; k < OutcomeCount; ++k) {
            const float plain = static_cast<float>(static_cast<ld>(exact) * w->OutcomeProbability[k]);
            ASSERT_EQ(std::memcmp(&plain, &w->Lottery.OutcomeUtility[1][k], sizeof plain), 0) << wealth << " k " << k;
        }
        ASSERT_TRUE(SameBits(QuickLotteryUtility(*w, 1, 0), ExpectedUtility(*w, 1))) << wealth;
    }
    EXPECT_GT(apart, 0) << "no case where the double logarithm gives another float";
}

namespace {

// A row of utilities whose partial sums land near halfway points between doubles: a first
// utility and then ones of about half a unit in the last place of the partial sum, give or take
// a few units of their own last place, or far smaller. Where the exact sum has more than 64
// significant bits and lies within 2^-64 of itself of such a point, the extended sum rounds onto
// the point and then to even, while the double sum rounds to the nearer double.
void HalfwayRow(std::mt19937_64& g, float* row) {
    row[0] = static_cast<float>(std::ldexp(1 + Uniform(g), static_cast<int>(g() % 20) - 10));
    double sum = row[0];
    for (int k = 1; k < OutcomeCount; ++k) {
        int e;
        std::frexp(sum, &e);
        // Half a unit of sum's last place is 2^(e - 54).
        const double half = std::ldexp(1.0, e - 54 - static_cast<int>(g() % 3));
        const int nudge = static_cast<int>(g() % 7) - 3;
        const float f = g() % 4 == 0 ? static_cast<float>(std::ldexp(Uniform(g), e - 80 - static_cast<int>(g() % 30)))
                                     : static_cast<float>(half * (1 + nudge * 0x1p-23));
        row[k] = g() % 2 ? f : -f;
        sum += row[k];
    }
}

}  // namespace

// Rows of utilities with mixed signs, magnitudes far apart and cancellations, rows whose
// exponents span a band around the 24 within which any order of the sum is exact, and rows whose
// partial sums lie next to halfway points between doubles, where the double sum may part from
// the extended one.
TEST(Exactness, ExpectedUtilityEqualsTheExtendedSum) {
    std::mt19937_64 g(13);
    auto w = std::make_unique<TWorld>();
    ClearWorld(*w);
    int apart = 0;
    for (int trial = 0; trial < 200000; ++trial) {
        float* row = w->Lottery.OutcomeUtility[1];
        const int band = 20 + trial % 12;
        for (int k = 0; k < OutcomeCount; ++k) {
            const int scale = static_cast<int>(g() % 60) - 40;
            row[k] = static_cast<float>((Uniform(g) - 0.5) * std::ldexp(1.0, trial % 2 ? scale : scale / 8));
            // Full mantissas, one at exponent 0 and the rest near the top of the band, all of
            // one sign in half of these rows, so that the partial sums need all their bits.
            if (trial % 3 == 0) {
                const int e = k == 1 ? 0 : band - static_cast<int>(g() % 3);
                const bool negative = trial % 2 ? false : g() % 2;
                row[k] = static_cast<float>(std::ldexp(1 + Uniform(g), e) * (negative ? -1 : 1));
            }
        }
        if (trial % 5 == 1) HalfwayRow(g, row);
        double sum = 0, quick = 0;
        for (int k = 0; k < OutcomeCount; ++k) {
            sum = static_cast<double>(static_cast<ld>(sum) + row[k]);
            quick += row[k];
        }
        apart += !SameBits(quick, sum);
        ASSERT_TRUE(SameBits(ExpectedUtility(*w, 1), sum < 0 ? 0 : sum)) << "trial " << trial;
    }
    EXPECT_GT(apart, 100) << "too few rows where the double sum parts from the extended one";
}

// The lottery lanes' sums in the rule's order, on the rows of HalfwayRow: a lone cell without
// influence has the same wealth in every outcome, and the outcome probabilities are chosen to
// give the row's utilities. Every outcome is a class of its own there.
TEST(Exactness, LotterySumsAcrossDoubleHalfwaysEqualThePlainRule) {
    std::mt19937_64 g(17);
    auto w = LotteryWorld();
    Ally(*w, 1, {});
    TCell& C = w->Cells[1];
    C.Resources = 1, C.Influence = 0;
    const double c = static_cast<double>(1 - static_cast<ld>(w->Params.Depreciation));
    int apart = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        const float wealth = static_cast<float>(2 + Uniform(g) * 100);
        C.Reserve = (static_cast<double>(wealth) - 1) / c;
        const double log = static_cast<double>(std::log(static_cast<ld>(wealth)));
        float row[OutcomeCount];
        HalfwayRow(g, row);
        for (int k = 0; k < OutcomeCount; ++k) w->OutcomeProbability[k] = row[k] / log;
        ClearLotterySlots(*w);
        EvaluateLottery(*w, 1, 0);
        ASSERT_TRUE(RowsOfThePlainRules(*w, 1)) << "trial " << trial;
        double quick = 0;
        for (float u : w->Lottery.OutcomeUtility[1]) quick += u;
        apart += !SameBits(quick, ExpectedUtility(*w, 1));
        for (bool avx2 : {true, false}) {
            UseAvx2Lanes(avx2);
            ASSERT_TRUE(SameBits(QuickLotteryUtility(*w, 1, 0), ExpectedUtility(*w, 1))) << "trial " << trial;
        }
        UseAvx2Lanes(true);
    }
    EXPECT_GT(apart, 100) << "too few lotteries where the double sum parts from the extended one";
}

namespace {

// The ranking by the plain selection with exchange over the cell's recorded ratings.
void PlainSelection(const TCell& C, TOption ranking[4]) {
    TOption table[2 * (FrontierOptions - 1) + 2];
    const int F = C.FrontierCount, n = 2 * F + 1;
    for (int j = 1; j <= F; ++j) {
        table[j] = {C.AllianceUtilityOf[j], static_cast<double>(j), OptionAlliance};
        table[F + j] = {C.WarUtilityOf[j], static_cast<double>(j), OptionWar};
    }
    table[n] = {C.StayUtility, 5, OptionStay};
    for (int p = 1; p <= std::min(2 * F - 1, 3); ++p) {
        int b = p;
        for (int q = p + 1; q <= n; ++q)
            if (table[q].Value > table[b].Value) b = q;
        std::swap(table[p], table[b]);
    }
    for (int r = 1; r <= 3; ++r) ranking[r] = table[r];
}

}  // namespace

// The ranking of cells whose frontier options are all rated -1, taken without the selection,
// against the selection itself: frontiers of every length, stay ratings around -1, and tables
// where a single entry differs from -1.
TEST(Exactness, DefaultRankingEqualsTheSelection) {
    std::mt19937_64 g(16);
    auto w = std::make_unique<TWorld>();
    ClearWorld(*w);
    const double stays[] = {0, 0.5, 3, -1, std::nextafter(-1.0, 0.0), -2, 1e-300};
    const double others[] = {-1, std::nextafter(-1.0, 0.0), std::nextafter(-1.0, -2.0), 0, 2, -5};
    for (int trial = 0; trial < 20000; ++trial) {
        TCell& C = w->Cells[1 + trial % CellCount];
        C.FrontierCount = 1 + static_cast<int>(g() % (FrontierOptions - 1));
        C.StayUtility = stays[g() % std::size(stays)];
        for (int j = 1; j < FrontierOptions; ++j) C.AllianceUtilityOf[j] = C.WarUtilityOf[j] = -1;
        if (trial % 2) {
            const int j = 1 + static_cast<int>(g() % C.FrontierCount);
            (g() % 2 ? C.AllianceUtilityOf[j] : C.WarUtilityOf[j]) = others[g() % std::size(others)];
        }
        TOption expected[4];
        PlainSelection(C, expected);
        RankOptions(*w);
        ASSERT_EQ(std::memcmp(&C.Ranking[1], &expected[1], 3 * sizeof(TOption)), 0) << "trial " << trial;
    }
}

// The ranking, with its shortcut for cells whose frontier options all rate -1, against the plain
// selection with exchange: ratings drawn from a few values so that ties are common, with zeros of
// both signs and values that are not a number, for every frontier length.
TEST(Exactness, RankingEqualsTheSelection) {
    std::mt19937_64 g(17);
    auto w = std::make_unique<TWorld>();
    ClearWorld(*w);
    const double values[] = {-1, 0, -0.0, 2.5, 2.5, 7, -3, std::nan(""), 1e300, -HUGE_VAL};
    auto draw = [&] { return values[g() % std::size(values)]; };
    for (int trial = 0; trial < 20000; ++trial) {
        TCell& C = w->Cells[1 + trial % CellCount];
        C.FrontierCount = static_cast<int>(g() % FrontierOptions);
        C.StayUtility = trial % 3 ? draw() : -1;
        for (int j = 1; j < FrontierOptions; ++j) {
            C.AllianceUtilityOf[j] = g() % 2 ? draw() : -1;
            C.WarUtilityOf[j] = g() % 2 ? draw() : -1;
        }
        RankOptions(*w);
        if (C.FrontierCount == 0) {
            // Only staying is ranked.
            ASSERT_EQ(std::memcmp(&C.Ranking[1].Value, &C.StayUtility, sizeof(double)), 0);
            ASSERT_EQ(C.Ranking[1].Kind, OptionStay);
            continue;
        }
        TOption expected[4];
        PlainSelection(C, expected);
        ASSERT_EQ(std::memcmp(&C.Ranking[1], &expected[1], 3 * sizeof(TOption)), 0)
            << "trial " << trial << " frontier " << C.FrontierCount;
    }
}

namespace {

// The Gdp rule with the extended powers.
double PlainGdp(double R, double P, double l1, double l2) {
    return static_cast<double>(std::floor(std::pow(static_cast<ld>(R), static_cast<ld>(l1)) *
                                              std::pow(static_cast<ld>(P), static_cast<ld>(l2)) * 100 +
                                          0.5) *
                               0.01);
}

}  // namespace

// Gdp with the square root in place of the power, against floor(pow * pow * 100 + 0.5) * 0.01,
// on reserves whose scaled root lies on or next to a half, where the two could part.
TEST(Exactness, GdpEqualsThePowerRule) {
    std::mt19937_64 g(14);
    for (int n = 0; n < 400000; ++n) {
        // Both paths: with FMA where the processor has it, and the extended rule alone.
        const TFmaGrowth fma(n % 2 == 0);
        const double P = n % 3 == 0 ? 100 : static_cast<double>(10 + g() % 5000);
        const double root = (static_cast<double>(n / 2 % 100000) + 0.5) / (100 * std::sqrt(P));
        double R = root * root;
        for (int step = 0; step < 3; ++step, R = std::nextafter(R, 1e300)) {
            if (R <= 0.001) continue;
            ASSERT_TRUE(SameBits(GdpOf(R, P, 0.5, 0.5), PlainGdp(R, P, 0.5, 0.5))) << R << " " << P;
        }
        const double any = 0.002 + Uniform(g) * 1000;
        ASSERT_TRUE(SameBits(GdpOf(any, P, 0.5, 0.5), PlainGdp(any, P, 0.5, 0.5)));
        ASSERT_TRUE(SameBits(GdpOf(any, P, 0.7, 0.3), PlainGdp(any, P, 0.7, 0.3)));
    }
}

// Gdp for exponents other than 0.5, the power of the reserve taken in doubles: random reserves,
// populations and exponents (a design's, the usual ones nudged, negative and large ones), and
// reserves that put the scaled value next to a half, where the floor turns and a plain double
// power would part from the rule.
TEST(Exactness, GdpOfAnyExponentsEqualsThePowerRule) {
    std::mt19937_64 g(15);
    const double exponents[] = {0.3, 0.7, 0.5, 0.5000001, 0.4999999, 0, 1, 2, -0.5, 3.7, 40, -60, 1e6};
    int apart = 0;
    for (int n = 0; n < 200000; ++n) {
        const TFmaGrowth fma(n % 2 == 0);
        const double l1 = n % 3 ? Uniform(g) : exponents[g() % std::size(exponents)];
        const double l2 = n % 5 ? 0.5 : n % 2 ? Uniform(g) : exponents[g() % std::size(exponents)];
        const double P = n % 7 == 0 ? 10 : static_cast<double>(10 + g() % 100000);
        const double any = 0.0011 + Uniform(g) * std::ldexp(1.0, static_cast<int>(g() % 40));
        ASSERT_TRUE(SameBits(GdpOf(any, P, l1, l2), PlainGdp(any, P, l1, l2)))
            << any << " " << P << " " << l1 << " " << l2;
        if (l1 == 0) continue;
        // A reserve whose power lands next to a half of the scaled value.
        const ld target =
            (static_cast<ld>(g() % 100000) + 0.5L) / (100 * std::pow(static_cast<ld>(P), static_cast<ld>(l2)));
        double R = static_cast<double>(std::pow(target, 1 / static_cast<ld>(l1)));
        if (!(R > 0.001 && R < 1e300)) continue;
        R = std::nextafter(R, -1.0), R = std::nextafter(R, -1.0);
        for (int step = 0; step < 5; ++step, R = std::nextafter(R, 1e300)) {
            const double rule = PlainGdp(R, P, l1, l2);
            ASSERT_TRUE(SameBits(GdpOf(R, P, l1, l2), rule)) << R << " " << P << " " << l1 << " " << l2;
            const ld scaled = std::pow(static_cast<ld>(R), static_cast<ld>(l1)) *
                              std::pow(static_cast<ld>(P), static_cast<ld>(l2)) * 100;
            apart += std::floor(std::pow(R, l1) * std::pow(P, l2) * 100 + 0.5) != std::floor(scaled + 0.5);
        }
    }
    std::printf("reserves where a double power floors otherwise: %d\n", apart);
    EXPECT_GT(apart, 0) << "no reserve where a double power floors otherwise";
}

// Population growth in doubles, against the extended rule: random reserves of either sign and
// any size, and growth factors that put the scaled population next to a half, where the floor
// turns.
TEST(Exactness, PopulationGrowthEqualsThePlainRule) {
    std::mt19937_64 g(16);
    auto plain = [](double R, double prev, double population) {
        if (prev == 0) return 10.0;
        const double ratio = static_cast<double>(static_cast<ld>(R) / prev);
        const ld factor = ratio < 2 ? static_cast<ld>(ratio) : 2;
        const double grown = static_cast<double>(std::floor(population * factor + 0.5));
        return grown < 10 ? 10.0 : grown;
    };
    auto world = std::make_unique<TWorld>();
    TCell& C = world->Cells[9];
    auto check = [&](double R, double prev, double population) {
        C.Reserve = R;
        C.PrevReserve = prev;
        C.Population = population;
        GrowPopulation(*world, 9);
        ASSERT_TRUE(SameBits(C.Population, plain(R, prev, population))) << R << " " << prev << " " << population;
    };
    for (int n = 0; n < 400000; ++n) {
        // Both paths: with FMA where the processor has it, and the extended rule alone.
        const TFmaGrowth fma(n % 3 != 0);
        const double population = n % 4 == 0 ? 10 : static_cast<double>(10 + g() % 100000);
        // Random reserves and ratios, at every scale from 2^-300 to 2^300.
        const double prev = std::ldexp(0.5 + Uniform(g), static_cast<int>(g() % 600) - 300);
        const double ratio = n % 8 == 0 ? std::ldexp(Uniform(g), static_cast<int>(g() % 600) - 300) : 2.5 * Uniform(g);
        ASSERT_NO_FATAL_FAILURE(check(ratio * prev * (n % 16 == 1 ? -1 : 1), prev, population));
        // A factor that puts population * factor + 0.5 on a whole number, give or take a few
        // units in the last place.
        const double whole = static_cast<double>(11 + g() % static_cast<std::uint64_t>(population));
        double factor = (whole - 0.5) / population;
        for (int step = static_cast<int>(g() % 5); step > 0; --step) factor = std::nextafter(factor, n % 2 ? 0.0 : 2.0);
        ASSERT_NO_FATAL_FAILURE(check(factor * prev, prev, population));
    }
    // No previous reserve, and a population below the floor of 10.
    ASSERT_NO_FATAL_FAILURE(check(5, 0, 1e6));
    ASSERT_NO_FATAL_FAILURE(check(1e-3, 1e3, 20));
}

// Whole worlds play the same turns with the start of a turn's double paths and without them.
TEST(Exactness, TurnsEqualWithAndWithoutTheFmaGrowth) {
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        auto with = test::MakeWorld(seed), without = test::MakeWorld(seed);
        for (int turn = 1; turn <= 300; ++turn) {
            TStatsLine a, b;
            {
                const TFmaGrowth fma(true);
                a = PlayTurn(*with);
            }
            {
                const TFmaGrowth fma(false);
                b = PlayTurn(*without);
            }
            for (int i = 1; i < CellSlots; ++i) {
                const TCell &A = with->Cells[i], &B = without->Cells[i];
                ASSERT_TRUE(SameBits(A.Population, B.Population) && SameBits(A.Gdp, B.Gdp) &&
                            SameBits(A.Reserve, B.Reserve) && SameBits(A.IdleUtility, B.IdleUtility))
                    << "seed " << seed << " turn " << turn << " cell " << i;
            }
            ASSERT_TRUE(SameBits(a.MeanGdp, b.MeanGdp) && SameBits(a.GdpPerHead, b.GdpPerHead) &&
                        SameBits(a.Population, b.Population) && SameBits(a.Dispersion, b.Dispersion) &&
                        a.States == b.States)
                << "seed " << seed << " turn " << turn;
        }
    }
}

// Whole worlds of the design of bench/design_worlds.h, over the ten parameters' meaningful
// ranges, play the same turns with the Gdp's double powers and the lotteries' stepwise sums and
// with the extended rules alone in their place: the same world record after every turn, and the
// same statistics or the same voided turn.
TEST(Exactness, DesignWorldsEqualWithAndWithoutTheGeneralPaths) {
    const std::vector<TParams> points = design::DesignParams(64);
    auto play = [](TWorld& w, bool general, TStatsLine& line) {
        UseDoublePowers(general);
        UseStepwiseSums(general);
        bool voided = false;
        try {
            line = PlayTurn(w);
        } catch (const EFloatingPointError&) {
            voided = true;
        }
        UseDoublePowers(true);
        UseStepwiseSums(true);
        return voided;
    };
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::uint32_t seed = static_cast<std::uint32_t>(i + 1);
        auto with = test::MakeWorld(seed, points[i]), without = test::MakeWorld(seed, points[i]);
        for (int turn = 1; turn <= 300; ++turn) {
            TStatsLine a{}, b{};
            const bool voidedWith = play(*with, true, a), voidedWithout = play(*without, false, b);
            ASSERT_EQ(voidedWith, voidedWithout) << "point " << i << " turn " << turn;
            ASSERT_EQ(std::memcmp(with.get(), without.get(), sizeof(TWorld)), 0) << "point " << i << " turn " << turn;
            ASSERT_TRUE(SameBits(a.MeanGdp, b.MeanGdp) && SameBits(a.GdpPerHead, b.GdpPerHead) &&
                        SameBits(a.Population, b.Population) && SameBits(a.Dispersion, b.Dispersion) &&
                        SameBits(a.MeanAltruism, b.MeanAltruism) && a.States == b.States)
                << "point " << i << " turn " << turn;
        }
    }
}

TEST(Exactness, FloorEqualsTheLibraryFloor) {
    std::mt19937_64 g(15);
    const ld edges[] = {0.0L,
                        -0.0L,
                        0.5L,
                        -0.5L,
                        1.0L,
                        -1.0L,
                        0x1p62L,
                        -0x1p62L,
                        0x1p62L - 1,
                        0x1p63L,
                        1e30L,
                        -1e30L,
                        std::nextafter(1.0L, 0.0L),
                        std::nextafter(-1.0L, 0.0L),
                        std::numeric_limits<ld>::infinity(),
                        -std::numeric_limits<ld>::infinity(),
                        std::numeric_limits<ld>::denorm_min()};
    for (ld x : edges) EXPECT_TRUE(SameBits(Floor(x), std::floor(x))) << static_cast<double>(x);
    EXPECT_TRUE(std::isnan(Floor(std::numeric_limits<ld>::quiet_NaN())));
    for (int i = 0; i < 1000000; ++i) {
        const ld x = (static_cast<ld>(Uniform(g)) - 0.5L) * std::pow(10.0L, static_cast<int>(g() % 24) - 4);
        ASSERT_TRUE(SameBits(Floor(x), std::floor(x))) << static_cast<double>(x);
        const ld half = static_cast<ld>(static_cast<long long>(g() % 2000000) - 1000000) + 0.5L;
        ASSERT_TRUE(SameBits(Floor(half), std::floor(half)));
    }
}

// ---------------------------------------------------------------------------------------------
// War ratings by bounds: the war phase takes the exact rating only where the bounds from double
// logarithms leave the order in doubt, for the war maximum and the three best options of the
// ranking. Each turn below is played from the same start twice, with the engine and with the
// plain rules (every rating taken exactly, the full selection for every cell).

namespace {

// The war phase by the plain rule: every frontier position rated exactly, in order.
void PlainEvaluateWars(TWorld& w) {
    for (int i = 1; i < CellSlots; ++i) {
        TCell& I = w.Cells[i];
        if (I.Capital != i) continue;
        for (int j = 1; j <= I.FrontierCount; ++j) {
            I.WarUtilityOf[j] = -1;
            const int t = I.Frontier[j];
            if (I.Gdp == 0 || t == 0 || w.Cells[t].Capital == I.Capital) continue;
            EvaluateWarTarget(w, i, t);
            I.WarUtilityOf[j] = I.LastWarUtility;
        }
    }
}

void PlainRankOptions(TWorld& w) {
    for (int i = 1; i < CellSlots; ++i) PlainSelection(w.Cells[i], w.Cells[i].Ranking);
}

constexpr int FloatErrors = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// v moved by a number of units in the last place.
double Moved(double v, int ulps) {
    for (; ulps > 0; --ulps) v = std::nextafter(v, HUGE_VAL);
    for (; ulps < 0; ++ulps) v = std::nextafter(v, -HUGE_VAL);
    return v;
}

// What the comparisons met: options that kept their upper bound, capitals whose war maximum had
// more than one candidate, and turns that raised an error flag.
struct TWarCheckCounts {
    long Kept = 0, InDoubt = 0, Flagged = 0;
};

// Whether the war rating `engine` recorded for position j of a capital is the plain one, or an
// upper bound of it below three other war or stay ratings.
std::string CheckWarRating(const TCell& plain, int j, double engine, TWarCheckCounts& counts) {
    const double exact = plain.WarUtilityOf[j];
    if (SameBits(engine, exact)) return "";
    if (!(engine > exact)) return "neither the rating nor an upper bound of it";
    int above = plain.StayUtility > engine;
    for (int q = 1; q <= plain.FrontierCount; ++q) above += q != j && plain.WarUtilityOf[q] > engine;
    if (above < 3) return "an upper bound that is not below three other options";
    ++counts.Kept;
    return "";
}

// Plays the phases of one turn from `start` with the engine (left in `engine`) and with the
// plain rules, and describes the first difference, or returns an empty text.
std::string CompareTurnWithPlain(const TWorld& start, TWorld& engine, TWarCheckCounts& counts) {
    auto plain = std::make_unique<TWorld>(start);
    engine = start;
    std::feclearexcept(FE_ALL_EXCEPT);
    ++plain->TurnCount;
    StartTurn(*plain);
    PlainEvaluateWars(*plain);
    EvaluateAlliances(*plain);
    ChooseActions(*plain);
    PlainRankOptions(*plain);
    const TStatsLine plainLine = ComputeStatsLine(*plain);
    DispatchActions(*plain);
    const int plainFlags = std::fetestexcept(FloatErrors);

    std::feclearexcept(FE_ALL_EXCEPT);
    ++engine.TurnCount;
    StartTurn(engine);
    EvaluateWars(engine);
    for (int i = 1; i < CellSlots; ++i) {
        const TCell& C = engine.Cells[i];
        if (C.Capital != i) continue;
        int exact = 0;
        for (int j = 1; j <= C.FrontierCount; ++j) {
            const std::string wrong = CheckWarRating(plain->Cells[i], j, C.WarUtilityOf[j], counts);
            if (!wrong.empty()) return "capital " + std::to_string(i) + " position " + std::to_string(j) + ": " + wrong;
            exact += C.WarUtilityOf[j] != -1 && SameBits(C.WarUtilityOf[j], plain->Cells[i].WarUtilityOf[j]);
        }
        counts.InDoubt += exact > 1;
    }
    EvaluateAlliances(engine);
    ChooseActions(engine);
    RankOptions(engine);
    const TStatsLine line = ComputeStatsLine(engine);
    DispatchActions(engine);
    const int flags = std::fetestexcept(FloatErrors);
    std::feclearexcept(FE_ALL_EXCEPT);
    counts.Flagged += flags != 0;
    if (flags != plainFlags) return "the error flags differ";

    // Member by member: the padding of the record is no part of it (clang leaves it unset).
    const bool sameLine = line.Turn == plainLine.Turn && SameBits(line.MeanGdp, plainLine.MeanGdp) &&
                          SameBits(line.GdpPerHead, plainLine.GdpPerHead) &&
                          SameBits(line.MeanAltruism, plainLine.MeanAltruism) &&
                          SameBits(line.Population, plainLine.Population) &&
                          SameBits(line.Dispersion, plainLine.Dispersion) && line.States == plainLine.States;
    if (!sameLine) return "the statistics differ";
    for (int i = 1; i < CellSlots; ++i) {
        // The whole record after the actions, but for the war ratings checked above; the war
        // phase leaves LastWarUtility alone.
        TCell a = engine.Cells[i], b = plain->Cells[i];
        std::memcpy(a.WarUtilityOf, b.WarUtilityOf, sizeof a.WarUtilityOf);
        a.LastWarUtility = b.LastWarUtility = 0;
        const std::string cell = "cell " + std::to_string(i) + ": ";
        if (!SameBits(a.WarUtility, b.WarUtility) || a.WarTarget != b.WarTarget) return cell + "war maximum";
        if (std::memcmp(&a.Ranking[1], &b.Ranking[1], 3 * sizeof(TOption)) != 0) return cell + "ranking";
        if (a.Action != b.Action || a.AllianceTarget != b.AllianceTarget) return cell + "action";
        if (std::memcmp(&a, &b, sizeof a) != 0) return cell + "record";
    }
    return "";
}

}  // namespace

// Worlds of many seeds and catastrophe probabilities, and worlds of equal endowments full of
// equal and nearly equal ratings, played turn by turn.
TEST(Exactness, WarRatingsByBoundsEqualThePlainRules) {
    struct TCase {
        double Probability;
        int Spread;  // of resources and altruism; 0 makes many ratings equal
        double G;
    };
    // The last one, G = 0, divides by zero: every turn raises its flag.
    const TCase cases[] = {{0.4, 2, 2}, {0.1, 2, 2}, {0.7, 3, 2},   {0.95, 4, 1.5}, {0, 2, 2},  {1, 2, 2},
                           {0.4, 0, 2}, {0.2, 0, 3}, {0.4, 0, 0.5}, {0.6, 1, 2},    {0.4, 2, 0}};
    TWarCheckCounts counts;
    auto engine = std::make_unique<TWorld>();
    for (int n = 0; n < 33; ++n) {
        const TCase& c = cases[n % std::size(cases)];
        TParams params = DefaultParams();
        params.CatastropheProbability = c.Probability;
        params.ResourceSpread = params.AltruismSpread = c.Spread;
        params.G = c.G;
        auto w = std::make_unique<TWorld>();
        ClearWorld(*w);
        w->Params = params;
        BuildOutcomeTable(*w);
        TWorldSetup setup;
        setup.ResourceSpread = setup.AltruismSpread = c.Spread;
        BuildWorld(*w, 1000 + n, setup);
        for (int t = 1; t <= 150; ++t) {
            const std::string difference = CompareTurnWithPlain(*w, *engine, counts);
            ASSERT_EQ(difference, "") << "world " << n << " turn " << t;
            *w = *engine;
        }
    }
    EXPECT_GT(counts.Kept, 10000);
    EXPECT_GT(counts.InDoubt, 1000);
}

// Crafted near ties on a quiet board without catastrophes, where every cell is a lone capital
// and the centre cell 19 rates its six neighbours alike: equal ratings, ratings a few units in
// the last place apart (a neighbour's reserve moved by some ulps), war options crowding the top
// of the ranking, and wealths or chances that are not finite, left to the plain rule.
TEST(Exactness, WarRatingsByBoundsOnCraftedNearTies) {
    struct TCase {
        const char* Name;
        void (*Set)(TWorld&, int step);
        int Steps;
    };
    auto quiet = [] {
        auto w = test::MakeNeutralWorld();
        w->Params.CatastropheProbability = 0;
        BuildOutcomeTable(*w);
        for (int i = 1; i < CellSlots; ++i) w->Cells[i].Reserve = 40;  // the next turn's PrevReserve
        return w;
    };
    const TCase cases[] = {
        {"six equal ratings", [](TWorld&, int) {}, 1},
        {"one neighbour's reserve some ulps away",
         [](TWorld& w, int step) { w.Cells[20].Reserve = Moved(40, step - 40); }, 81},
        {"two neighbours some ulps apart",
         [](TWorld& w, int step) {
             w.Cells[12].Reserve = Moved(40, step % 9 - 4);
             w.Cells[26].Reserve = Moved(40, step / 9 - 4);
         },
         81},
        {"war options above every alliance",
         [](TWorld& w, int step) {
             for (int i = 1; i < CellSlots; ++i) w.Cells[i].Altruism = 0.1;
             w.Cells[13].Reserve = Moved(40, step - 20);
         },
         41},
        {"a neighbour at another marker with a reserve to match",
         [](TWorld& w, int step) {
             w.Cells[25].Marker = 6;
             w.Cells[25].Reserve = 40 * (1 + 0.001 * (step - 50));
         },
         101},
        {"a capital without positive wealth", [](TWorld& w, int) { w.Cells[19].Reserve = -2000; }, 1},
        {"a capital of infinite GDP: its win chances are not a number",
         [](TWorld& w, int) { w.Cells[19].Population = HUGE_VAL; }, 1},
        {"a target of huge reserve", [](TWorld& w, int) { w.Cells[13].Reserve = 1e307; }, 1},
        {"a target of infinite reserve", [](TWorld& w, int) { w.Cells[13].Reserve = HUGE_VAL; }, 1},
        {"a capital whose marker lies far from every other: scales beyond the doubles",
         [](TWorld& w, int step) { w.Cells[19].Marker = 700 + 10 * step; }, 3},
    };
    TWarCheckCounts counts;
    auto engine = std::make_unique<TWorld>();
    int firstWins = 0, otherWins = 0;
    for (const TCase& c : cases) {
        for (int step = 0; step < c.Steps; ++step) {
            auto w = quiet();
            c.Set(*w, step);
            const std::string difference = CompareTurnWithPlain(*w, *engine, counts);
            ASSERT_EQ(difference, "") << c.Name << " step " << step;
            const TCell& centre = engine->Cells[19];
            if (centre.WarUtility > -1) (centre.WarTarget == centre.Frontier[1] ? firstWins : otherWins) += 1;
        }
    }
    // The six equal ratings go to the first position, and the sweeps find both outcomes.
    EXPECT_GT(firstWins, 0);
    EXPECT_GT(otherWins, 0);
    EXPECT_GT(counts.InDoubt, 100);
    EXPECT_GT(counts.Flagged, 0);
}

// The bounds of single ratings: every exact rating lies well inside them, on a table of edges
// (logarithms of 0 and near 0, wealths of 0 or less, cancelling terms, extreme chances, scales
// and wealths, wealths whose double logarithm is not the extended one rounded) and on many
// random ratings. The largest distance met stays below a sixteenth of the margin.
TEST(Exactness, WarRatingBoundsHoldTheExactRating) {
    const ld low = std::exp(-10.0L), high = std::exp(8.0L), one = 1;
    const double justAbove1 = std::nextafter(1.0, 2.0), justBelow1 = std::nextafter(1.0, 0.0);
    // Wealths from 1e-3 and 3e7 on whose double logarithm is not the rounded extended one.
    std::vector<double> apart;
    for (double x : {1e-3, 3e7}) {
        for (int found = 0, step = 0; found < 3 && step < 10000000; ++step) {
            x = std::nextafter(x, 1e300);
            if (std::log(x) != static_cast<double>(ExtendedLog(x))) apart.push_back(x), ++found;
        }
    }
    struct TCase {
        double P, Won, Lost;
        ld Scale;
    };
    std::vector<TCase> cases = {
        {0.5, 1, 1, one},  // a rating of exactly 0
        {0.5, justAbove1, justBelow1, one},
        {0.3, 1, justAbove1, high},
        {0.5, std::exp(1.0), std::exp(-1.0), one},  // terms that cancel
        {0.25, std::exp(3.0), std::exp(-1.0), low},
        {0.5, 0, 5, one},  // -1000 for a wealth of 0 or less
        {0.5, -3, -4, high},
        {0, 7, -1, one},
        {1, -1, 7, one},
        {5e-324, 6, 7, one},  // chances among the subnormals
        {1e-310, 0.5, 1, low},
        {std::nextafter(1.0, 0.0), 6, 1e-300, high},
        {0.5, 1e308, 1e-308, high},
        {0.5, 5e-324, 1.7976931348623157e308, low},
        {0.7, 1 + 0x1p-30, 1 - 0x1p-30, one},
    };
    for (double x : apart) cases.push_back({0.5, x, std::nextafter(x, 0.0), one});
    std::mt19937_64 g(17);
    for (int n = 0; n < 300000; ++n) {
        const double P = n % 5 == 0 ? 1.0 : Uniform(g);
        auto wealth = [&] { return (Uniform(g) - 0.05) * std::pow(10.0, static_cast<int>(g() % 12) - 3); };
        cases.push_back({P, wealth(), wealth(), std::exp(static_cast<ld>(Uniform(g) * 18 - 10))});
    }
    double worst = 0;
    for (const TCase& c : cases) {
        TWarOption o{c.Scale, c.Won, c.Lost, c.P, 0, 0};
        BoundRating(o, QuickLogUtility(c.Won), QuickLogUtility(c.Lost));
        const double exact = ExactRating(o);
        ASSERT_TRUE(o.Low < o.High) << c.P << " " << c.Won << " " << c.Lost;
        ASSERT_TRUE(o.Low <= exact && exact <= o.High) << c.P << " " << c.Won << " " << c.Lost;
        const double margin = (o.High - o.Low) / 2, quick = o.Low + margin;
        worst = std::max(worst, std::fabs(exact - quick) / margin);
    }
    EXPECT_EQ(apart.size(), 6u);
    EXPECT_LT(worst, 1.0 / 16);
}

// Pairs of ratings whose double logarithms order them otherwise than the exact rule: a wealth
// whose double logarithm is not the rounded extended one, against a scale that brings a second
// option within units in the last place of it. Bounds without their margin would settle such
// a pair the wrong way; these overlap, so that both options are taken exactly.
TEST(Exactness, WarRatingBoundsOverlapWhereTheQuickOrderIsWrong) {
    int reversed = 0;
    for (double x = 3e7; reversed < 8; x = std::nextafter(x, 1e300)) {
        const double exactLog = static_cast<double>(ExtendedLog(x));
        if (std::log(x) == exactLog) continue;
        TWarOption first{1, x, 1, 1, 0, 0};
        BoundRating(first, QuickLogUtility(x), 0);
        const double y = 7;  // whose double logarithm is the rounded extended one
        ASSERT_EQ(std::log(y), static_cast<double>(ExtendedLog(y)));
        ld scale = static_cast<ld>(exactLog) / static_cast<double>(ExtendedLog(y));
        for (int step = 0; step < 64; ++step, scale = std::nextafter(scale, 0.0L)) {
            TWarOption second{scale, y, 1, 1, 0, 0};
            BoundRating(second, QuickLogUtility(y), 0);
            const double a = ExactRating(first), b = ExactRating(second);
            const double qa = (first.Low + first.High) / 2, qb = (second.Low + second.High) / 2;
            if ((a < b) == (qa < qb) && (a > b) == (qa > qb)) continue;
            ++reversed;
            EXPECT_TRUE(first.High >= second.Low && second.High >= first.Low) << x << " step " << step;
        }
    }
}
