// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The progress bar of a sweep on standard error: runs done, runs per second, time left. It draws
// nothing unless it is enabled (the sweep enables it only when standard error is a terminal).
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace quorvath {

class TProgress {
   public:
    TProgress(std::FILE* out, bool enabled, unsigned long long total);

    // Redraws the bar for `done` runs, at most ten times a second and always at the end.
    void Update(unsigned long long done);

    // Prints a message line of its own, then the bar again at the next update.
    void Message(const std::string& line);

    // Leaves the finished bar on its line.
    void Finish();

    // The bar's text, without the line control characters.
    static std::string Text(unsigned long long done, unsigned long long total, double seconds);

   private:
    using TClock = std::chrono::steady_clock;
    std::FILE* Out_;
    bool Enabled_;
    unsigned long long Total_;
    unsigned long long Done_ = 0;
    TClock::time_point Start_;
    TClock::time_point LastDraw_;
    bool Drawn_ = false;

    void Draw();
};

// A duration for people: "40 s", "12 min", "3.5 h", "9 days", "31710 years".
std::string DurationText(double seconds);

}  // namespace quorvath
