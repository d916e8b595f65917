// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The turns of the world on the board, kept so that any earlier turn can be shown again: the world
// of every Step-th turn is kept whole (Step doubles whenever the kept worlds would pass the memory
// bound), and a turn between two is played again from the one before it, its presses of "Ок"
// included, to the same bits.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "world/world.h"

namespace quorvath {

class TWorldTimeline {
   public:
    // The kept worlds take at most this much memory: 64 MiB, about 1000 worlds, so that a world of
    // a million turns keeps one every 1024 turns and any turn is at most 1023 turns away.
    static constexpr std::size_t MemoryBound = std::size_t{64} << 20;
    static constexpr std::size_t MaxKept = MemoryBound / sizeof(TWorld);

    // A new or opened world, as it stands before its next turn.
    void Start(const TWorld& w);
    // A turn played to its end: `w` as it stands after it.
    void TurnPlayed(const TWorld& w);
    // "Ок" pressed: `w` as it stands after the press.
    void OkPressed(const TOkPress& press, const TWorld& w);

    int FirstTurn() const { return First_; }
    int LastTurn() const { return Last_; }
    int Step() const { return Step_; }
    std::size_t Kept() const { return Kept_.size(); }

    // The world at `turn` (FirstTurn..LastTurn) as it stood before the next turn, the presses of
    // "Ок" at that turn included.
    void WorldAt(int turn, TWorld& out) const;

   private:
    std::vector<std::unique_ptr<TWorld>> Kept_;  // the worlds of turns First_, First_ + Step_, ...
    std::vector<TOkPress> Presses_;              // every press since First_
    int First_ = 0;
    int Last_ = 0;
    int Step_ = 1;
};

}  // namespace quorvath
