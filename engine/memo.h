// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// Memos of the costly pure functions of a turn (power, exponential), keyed by the exact bits of
// their arguments: a hit returns the very value the function returned before, so results do not
// change by a bit. One set per thread, so parallel worlds need no locks.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "world/numeric.h"

namespace quorvath {

class TMemo {
   public:
    // powl of two extended values. Only finite results are kept, so a power that overflows is
    // computed again every time and raises its flag every time.
    static ld Pow(ld x, ld y) {
        const TKey kx = KeyOf(x), ky = KeyOf(y);
        TPowEntry& e =
            Self().PowTable[Mix(kx.Mantissa * 0x9E3779B97F4A7C15ull ^ (ky.Mantissa + kx.Exponent * 31 + ky.Exponent)) &
                            (PowSize - 1)];
        if (e.Valid && e.X == kx && e.Y == ky) return e.Value;
        const ld v = std::pow(x, y);
        if (std::isfinite(v)) e = {kx, ky, v, true};
        return v;
    }

    // expl of an extended value; only finite results are kept.
    static ld Exp(ld x) {
        const TKey kx = KeyOf(x);
        TExpEntry& e = Self().ExpTable[Mix(kx.Mantissa ^ (std::uint64_t{kx.Exponent} << 48)) & (ExpSize - 1)];
        if (e.Valid && e.X == kx) return e.Value;
        const ld v = std::exp(x);
        if (std::isfinite(v)) e = {kx, v, true};
        return v;
    }

   private:
    static constexpr std::size_t ExpSize = 1 << 11;
    static constexpr std::size_t PowSize = 1 << 10;
    // The 64-bit mantissa and the sign and exponent of an extended value.
    struct TKey {
        std::uint64_t Mantissa = 0;
        std::uint16_t Exponent = 0;
        bool operator==(const TKey&) const = default;
    };
    static TKey KeyOf(ld v) {
        TKey k;
        std::memcpy(&k.Mantissa, &v, sizeof k.Mantissa);
        std::memcpy(&k.Exponent, reinterpret_cast<const char*>(&v) + sizeof k.Mantissa, sizeof k.Exponent);
        return k;
    }
    struct TPowEntry {
        TKey X, Y;
        ld Value = 0;
        bool Valid = false;
    };
    struct TExpEntry {
        TKey X;
        ld Value = 0;
        bool Valid = false;
    };
    TExpEntry ExpTable[ExpSize];
    TPowEntry PowTable[PowSize];

    static std::uint64_t Mix(std::uint64_t v) {
        v ^= v >> 33;
        v *= 0xFF51AFD7ED558CCDull;
        v ^= v >> 33;
        return v;
    }
    static TMemo& Self() {
        thread_local TMemo memo;
        return memo;
    }
};

// A memo of an extended function of a double and a small whole number, keyed by their exact
// bits: its look-up needs no extended arithmetic, and its table stays in the first-level cache.
// Only finite values are kept, as in TMemo.
class TPairMemo {
   public:
    template <typename Compute>
    ld Of(double x, int n, Compute compute) {
        std::uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        TEntry& e =
            Table_[Mix(bits + static_cast<std::uint64_t>(static_cast<std::uint32_t>(n)) * 0x9E3779B97F4A7C15ull) &
                   (Size - 1)];
        if (e.Valid && e.X == bits && e.N == n) return e.Value;
        const ld v = compute();
        if (std::isfinite(v)) e = {bits, n, true, v};
        return v;
    }

   private:
    static constexpr std::size_t Size = 1 << 8;
    struct TEntry {
        std::uint64_t X = 0;
        int N = 0;
        bool Valid = false;
        ld Value = 0;
    };
    TEntry Table_[Size];
    static std::uint64_t Mix(std::uint64_t v) {
        v ^= v >> 29;
        v *= 0xBF58476D1CE4E5B9ull;
        return v ^ (v >> 32);
    }
};

// The cultural factors of one capital: exp(|marker difference| - altruism) for a war, or
// exp(altruism - |marker difference|) for an alliance, by the difference, each taken from
// TMemo::Exp once (a capital meets few differences, and the memo's look-up costs more than this).
class TCultureFactors {
   public:
    TCultureFactors(double altruism, bool war) : Altruism_(altruism), War_(war) {}

    ld Of(int difference) {
        if (difference < 0 || difference >= Size) return Compute(difference);
        if (!((Known_ >> difference) & 1)) {
            Value_[difference] = Compute(difference);
            Known_ |= 1u << difference;
        }
        return Value_[difference];
    }

   private:
    static constexpr int Size = 16;
    // By the bits of the altruism and the difference, then by TMemo::Exp's extended keys.
    ld Compute(int difference) const {
        thread_local TPairMemo memo;
        return memo.Of(Altruism_, 2 * difference + War_, [&] {
            return War_ ? TMemo::Exp(difference - static_cast<ld>(Altruism_))
                        : TMemo::Exp(static_cast<ld>(Altruism_) - difference);
        });
    }
    double Altruism_;
    bool War_;
    std::uint32_t Known_ = 0;
    ld Value_[Size];
};

}  // namespace quorvath
