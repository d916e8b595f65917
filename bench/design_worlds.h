// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// A fixed design over the meaningful ranges of all ten parameters: the first points of a Sobol
// sequence, scrambled by a fixed random linear scramble and digital shift, as a researcher's
// sensitivity study would play them. Shared by the engine benchmark and the exactness tests,
// which build its worlds with test::MakeWorld.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "world/world.h"

namespace quorvath::design {

constexpr int Dimensions = 10;
constexpr int Bits = 32;

// The lower and upper ends of each parameter's range, in TParams order (whole-number
// parameters take the whole numbers of their range, ends included).
struct TRange {
    double Low, High;
};
constexpr TRange Ranges[Dimensions] = {
    {0, 100},  // TributePercent
    {0, 1},    // Depreciation
    {0, 1},    // CatastropheProbability
    {0, 1},    // Lambda1
    {0, 1},    // Lambda2
    {0.5, 5},  // G
    {1, 10},   // ResourceMean
    {0, 5},    // ResourceSpread
    {1, 10},   // AltruismMean
    {0, 5},    // AltruismSpread
};

// Direction numbers of the first ten dimensions (Joe and Kuo): degree, coefficients and the
// initial m values of each primitive polynomial; the first dimension is the van der Corput one.
struct TPolynomial {
    int Degree, Coefficients;
    std::uint32_t M[5];
};
constexpr TPolynomial Polynomials[Dimensions - 1] = {
    {1, 0, {1}},
    {2, 1, {1, 3}},
    {3, 1, {1, 3, 1}},
    {3, 2, {1, 1, 1}},
    {4, 1, {1, 1, 3, 3}},
    {4, 4, {1, 3, 5, 13}},
    {5, 2, {1, 1, 5, 5, 17}},
    {5, 4, {1, 1, 5, 5, 5}},
    {5, 7, {1, 1, 7, 11, 19}},
};

// The direction numbers V[d][b] of dimension d, bit b (as 32-bit fractions).
inline void DirectionNumbers(std::uint32_t v[Dimensions][Bits]) {
    for (int b = 0; b < Bits; ++b) v[0][b] = std::uint32_t{1} << (31 - b);
    for (int d = 1; d < Dimensions; ++d) {
        const TPolynomial& p = Polynomials[d - 1];
        const int s = p.Degree;
        for (int b = 0; b < s; ++b) v[d][b] = p.M[b] << (31 - b);
        for (int b = s; b < Bits; ++b) {
            v[d][b] = v[d][b - s] ^ (v[d][b - s] >> s);
            for (int k = 1; k < s; ++k)
                if ((p.Coefficients >> (s - 1 - k)) & 1) v[d][b] ^= v[d][b - k];
        }
    }
}

// n points in [0, 1)^10: the Sobol points 0..n-1, each coordinate scrambled by a random lower
// triangular binary matrix (unit diagonal) and a random digital shift drawn from `seed`.
inline std::vector<std::vector<double>> ScrambledSobol(int n, std::uint64_t seed) {
    std::uint32_t v[Dimensions][Bits];
    DirectionNumbers(v);
    std::mt19937_64 g(seed);
    // Scrambled direction numbers: row r of the matrix mixes bit r with the bits above it.
    std::uint32_t scrambled[Dimensions][Bits];
    std::uint32_t shift[Dimensions];
    for (int d = 0; d < Dimensions; ++d) {
        std::uint32_t rows[Bits];
        for (int r = 0; r < Bits; ++r) {
            const std::uint32_t diagonal = std::uint32_t{1} << (31 - r);
            const std::uint32_t above = r == 0 ? 0 : ~((diagonal << 1) - 1);
            rows[r] = diagonal | (static_cast<std::uint32_t>(g()) & above);
        }
        for (int b = 0; b < Bits; ++b) {
            std::uint32_t out = 0;
            for (int r = 0; r < Bits; ++r)
                if (__builtin_parity(rows[r] & v[d][b])) out |= std::uint32_t{1} << (31 - r);
            scrambled[d][b] = out;
        }
        shift[d] = static_cast<std::uint32_t>(g());
    }
    std::vector<std::vector<double>> points(n, std::vector<double>(Dimensions));
    for (int i = 0; i < n; ++i)
        for (int d = 0; d < Dimensions; ++d) {
            std::uint32_t x = shift[d];
            for (int b = 0; b < Bits; ++b)
                if ((static_cast<std::uint32_t>(i) >> b) & 1) x ^= scrambled[d][b];
            points[i][d] = x * 0x1p-32;
        }
    return points;
}

// The parameters of a point of [0, 1)^10.
inline TParams ParamsOf(const std::vector<double>& u) {
    TParams p = DefaultParams();
    auto real = [&](int d) { return Ranges[d].Low + u[d] * (Ranges[d].High - Ranges[d].Low); };
    auto whole = [&](int d) {
        const int low = static_cast<int>(Ranges[d].Low), high = static_cast<int>(Ranges[d].High);
        const int k = low + static_cast<int>(u[d] * (high - low + 1));
        return k > high ? high : k;
    };
    p.TributePercent = real(0);
    p.Depreciation = real(1);
    p.CatastropheProbability = real(2);
    p.Lambda1 = real(3);
    p.Lambda2 = real(4);
    p.G = real(5);
    p.ResourceMean = whole(6);
    p.ResourceSpread = whole(7);
    p.AltruismMean = whole(8);
    p.AltruismSpread = whole(9);
    return p;
}

// The design's points as parameters: n of them (64 in the benchmark), always the same.
inline std::vector<TParams> DesignParams(int n) {
    std::vector<TParams> params;
    for (const auto& u : ScrambledSobol(n, 20261217)) params.push_back(ParamsOf(u));
    return params;
}

}  // namespace quorvath::design
