// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "app/world_timeline.h"

#include "engine/engine.h"

namespace quorvath {

void TWorldTimeline::Start(const TWorld& w) {
    Kept_.clear();
    Presses_.clear();
    First_ = Last_ = w.TurnCount;
    Step_ = 1;
    Kept_.push_back(std::make_unique<TWorld>(w));
}

void TWorldTimeline::TurnPlayed(const TWorld& w) {
    Last_ = w.TurnCount;
    if ((Last_ - First_) % Step_ != 0) return;
    if (Kept_.size() == MaxKept) {
        // Every other world goes: the kept ones are twice as far apart.
        std::size_t k = 0;
        for (std::size_t i = 0; i < Kept_.size(); i += 2) Kept_[k++] = std::move(Kept_[i]);
        Kept_.resize(k);
        Step_ *= 2;
        if ((Last_ - First_) % Step_ != 0) return;
    }
    Kept_.push_back(std::make_unique<TWorld>(w));
}

void TWorldTimeline::OkPressed(const TOkPress& press, const TWorld& w) {
    Presses_.push_back(press);
    // The kept world of this turn is the world before the next turn: with the press.
    const int last = First_ + static_cast<int>(Kept_.size() - 1) * Step_;
    if (last == w.TurnCount) *Kept_.back() = w;
}

void TWorldTimeline::WorldAt(int turn, TWorld& out) const {
    if (turn < First_) turn = First_;
    if (turn > Last_) turn = Last_;
    const std::size_t k = static_cast<std::size_t>((turn - First_) / Step_);
    out = *Kept_[std::min(k, Kept_.size() - 1)];
    while (out.TurnCount < turn) {
        PlayTurn(out);
        for (const TOkPress& press : Presses_)
            if (press.Turn == out.TurnCount) ApplyOk(out, press);
    }
}

}  // namespace quorvath
