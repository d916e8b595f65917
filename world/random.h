// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The shared generator: one 64-bit state serving two kinds of draw.
#pragma once

#include <cstdint>

namespace quorvath {

struct TRandom {
    std::uint64_t State = 0;
};

// Advances the whole state (LCG mod 2^64) and returns the high 32 bits with the top bit cleared.
inline std::uint32_t Random31(TRandom& g) {
    g.State = g.State * ((std::uint64_t{346} << 32) + 20021u) + 1u;
    return static_cast<std::uint32_t>(g.State >> 32) & 0x7FFFFFFFu;
}

// Advances only the low 32 bits and returns bits 16..30 of the new low half, 0..32767.
inline int Rand(TRandom& g) {
    const std::uint32_t low = static_cast<std::uint32_t>(g.State) * 22695477u + 1u;
    g.State = (g.State & 0xFFFFFFFF00000000ull) | low;
    return static_cast<int>((low >> 16) & 0x7FFFu);
}

// Seeding with v: low half v, high half 0, then one rand step.
inline void Seed(TRandom& g, std::uint32_t v) {
    g.State = v;
    Rand(g);
}

}  // namespace quorvath
