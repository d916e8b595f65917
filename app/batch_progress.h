// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The pace of a batch of turns played by the window: when the window shows the turn just played
// and answers its events, when it shows the batch's progress, and the progress text.
#pragma once

#include <QElapsedTimer>
#include <QString>

namespace quorvath {

class TBatchClock {
   public:
    // The window shows the world and answers clicks and keys this often, or less often when showing
    // costs more than a thirtieth of the time between (a paint of the board is the costly part).
    static constexpr qint64 EventsEveryMs = 100;
    static constexpr qint64 ShowShareInverse = 30;
    static constexpr qint64 ProgressAfterMs = 500;  // a shorter batch shows no progress

    // A batch that starts after turn `startTurn`.
    explicit TBatchClock(int startTurn);

    // True once per EventsEveryMs, or per ShowShareInverse times the last showing's cost when that
    // is longer; cheap enough to ask after every turn.
    bool EventsDue();
    // What the last showing of the world cost.
    void Shown(qint64 costNs) { ShowCostNs_ = costNs; }
    bool ProgressDue() const { return Clock_.elapsed() >= ProgressAfterMs; }

    int StartTurn() const { return StartTurn_; }
    qint64 ElapsedMs() const { return Clock_.elapsed(); }

   private:
    QElapsedTimer Clock_;
    qint64 NextEvents_ = EventsEveryMs;
    qint64 ShowCostNs_ = 0;
    int StartTurn_;
};

// "Ход 1234 из 100000" and "2480 ход/с, осталось 0:38" on two lines: the turn reached and the
// batch count, the turns per second since the start and the time the rest will take at that pace.
QString BatchProgressText(int startTurn, int turn, int target, qint64 elapsedMs);

}  // namespace quorvath
