// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "batch/run_player.h"

#include "engine/engine.h"

namespace quorvath {

TRunPlayer::TRunPlayer(TWorld& w, const TSweepRun& run)
    : W_(w), Key_(RunKey(run)), Start_(run.Start), Seed_(run.Seed) {
    BuildRunWorld(w, run);
}

bool TRunPlayer::Step() {
    // When the run has a start, its --ok options whose turn has come are applied before the turn
    // is played.
    if (Start_) ApplyDueOks(W_, Start_->Oks, Seed_);
    try {
        Last_ = PlayTurn(W_);
    } catch (const EFloatingPointError& e) {
        // Turns_, Last_ and StatesAfter_ are left as they were after the last completed turn, so
        // the summary describes only the turns that finished.
        Error_ = "turn " + std::to_string(W_.TurnCount + 1) + ": " + e.what();
        return false;
    }
    ++Turns_;
    StatesAfter_ = CountStates(W_);
    return true;
}

void TRunPlayer::AppendRow(std::string& out) const { AppendTurnRow(out, Key_, Last_, StatesAfter_); }

std::string TRunPlayer::SummaryRow() const {
    // With no turn played, Last_ holds no turn's statistics, so null is passed instead.
    return quorvath::SummaryRow(Key_, Turns_, Turns_ ? &Last_ : nullptr, StatesAfter_, Error_);
}

}  // namespace quorvath
