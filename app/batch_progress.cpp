// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "app/batch_progress.h"

#include <algorithm>
#include <cmath>

namespace quorvath {

// The clock starts here, so ElapsedMs and ProgressDue count from the start of the batch.
TBatchClock::TBatchClock(int startTurn) : StartTurn_(startTurn) { Clock_.start(); }

bool TBatchClock::EventsDue() {
    const qint64 now = Clock_.elapsed();
    // NextEvents_ starts at EventsEveryMs, so the first answer comes no sooner than 100 ms into
    // the batch.
    if (now < NextEvents_) return false;
    // The later of 100 ms and thirty times the last showing's cost. A 5 ms paint (5000000 ns)
    // gives 30 * 5000000 / 1000000 = 150 ms. Before any Shown call the cost is 0 and the 100 ms
    // floor holds.
    NextEvents_ = now + std::max(EventsEveryMs, ShowShareInverse * ShowCostNs_ / 1000000);
    return true;
}

namespace {

// h:mm:ss, or m:ss under an hour.
QString Duration(qint64 seconds) {
    // For 3725 s: h = 1, m = 2, s = 5, giving "1:02:05". For 125 s: h = 0, so the minutes are
    // written unpadded, giving "2:05".
    const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    const QString mmss =
        QStringLiteral("%1:%2").arg(h > 0 ? m : seconds / 60, h > 0 ? 2 : 1, 10, QChar('0')).arg(s, 2, 10, QChar('0'));
    return h > 0 ? QString::number(h) + ':' + mmss : mmss;
}

}  // namespace

QString BatchProgressText(int startTurn, int turn, int target, qint64 elapsedMs) {
    const QString done = QStringLiteral("Ход %1 из %2").arg(turn).arg(target);
    const double played = turn - startTurn;
    // With no turn played or no time passed there is no pace to divide by, so only the first line
    // is returned.
    if (played <= 0 || elapsedMs <= 0) return done;
    const double perSecond = played * 1000.0 / elapsedMs;
    // With startTurn 0, turn 1240, 500 ms elapsed and target 100000: 2480 turns per second, and
    // 98760 / 2480 = 39.8, which rounds to 40 s, shown as "0:40".
    const qint64 left = std::llround((static_cast<double>(target) - turn) / perSecond);
    return done + QStringLiteral("\n%1 ход/с, осталось %2").arg(std::llround(perSecond)).arg(Duration(left));
}

}  // namespace quorvath
