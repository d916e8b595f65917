// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "batch/progress.h"

#include <algorithm>
#include <cmath>

namespace quorvath {

// LastDraw_ starts at Start_, but Drawn_ is false, so the first enabled Update always draws.
TProgress::TProgress(std::FILE* out, bool enabled, unsigned long long total)
    : Out_(out), Enabled_(enabled), Total_(total), Start_(TClock::now()), LastDraw_(Start_) {}

std::string TProgress::Text(unsigned long long done, unsigned long long total, double seconds) {
    constexpr int Width = 30;
    // A total of 0 counts as complete, which draws a full bar instead of dividing by zero.
    const double part = total ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
    // For example, 15 of 60 done gives part 0.25 and 7 filled cells (7.5 truncated); the clamp
    // keeps `filled` within 0..30.
    const int filled = std::clamp(static_cast<int>(part * Width), 0, Width);
    std::string bar(1, '[');
    bar.append(filled, '#');
    bar.append(Width - filled, '.');
    bar += "] " + std::to_string(done) + "/" + std::to_string(total) + " runs";
    // Rate and time left appear only after some time has passed and a run is done, so neither is a
    // division by zero. With 15 of 60 done after 3 s the rate is 5.0 runs/s, and 45 / 5 gives "9 s
    // left".
    if (seconds > 0 && done > 0) {
        const double rate = static_cast<double>(done) / seconds;
        const double left = static_cast<double>(total - done) / rate;
        char buf[96];
        std::snprintf(buf, sizeof buf, "  %.1f runs/s  %lld s left", rate, static_cast<long long>(std::ceil(left)));
        bar += buf;
    }
    return bar;
}

void TProgress::Draw() {
    // Time is measured from construction on the steady clock, so changes to the wall clock do not
    // disturb the rate.
    const double seconds = std::chrono::duration<double>(TClock::now() - Start_).count();
    // \r returns to the line's start and \033[K clears what a longer earlier text left.
    std::fprintf(Out_, "\r%s\033[K", Text(Done_, Total_, seconds).c_str());
    std::fflush(Out_);
    Drawn_ = true;
}

// Done_ is kept even when disabled. A redraw is skipped within 100 ms of the last one, unless
// every run is done or nothing has been drawn yet.
void TProgress::Update(unsigned long long done) {
    Done_ = done;
    if (!Enabled_) return;
    const TClock::time_point now = TClock::now();
    if (done < Total_ && Drawn_ && now - LastDraw_ < std::chrono::milliseconds(100)) return;
    LastDraw_ = now;
    Draw();
}

void TProgress::Message(const std::string& line) {
    // The bar line is cleared first so the message does not follow the bar's text. The message is
    // written even when the bar is disabled.
    if (Enabled_ && Drawn_) std::fputs("\r\033[K", Out_);
    std::fputs((line + "\n").c_str(), Out_);
    Drawn_ = false;
    if (Enabled_) Draw();
}

void TProgress::Finish() {
    if (!Enabled_) return;
    // Ensures a bar is on screen even if no Update drew one, so the newline leaves a finished bar
    // behind.
    if (!Drawn_) Draw();
    std::fputc('\n', Out_);
    std::fflush(Out_);
}

// Each unit takes over at 90 or 2 of the smaller one, so the number rarely rounds to 1. For
// example, 100 s gives "2 min", 5400 s gives "1.5 h" and 259200 s gives "3 days".
std::string DurationText(double seconds) {
    constexpr double Minute = 60, Hour = 60 * Minute, Day = 24 * Hour, Year = 365.25 * Day;
    char buf[64];
    if (seconds < 90)
        std::snprintf(buf, sizeof buf, "%.0f s", seconds);
    else if (seconds < 90 * Minute)
        std::snprintf(buf, sizeof buf, "%.0f min", seconds / Minute);
    else if (seconds < 2 * Day)
        std::snprintf(buf, sizeof buf, "%.1f h", seconds / Hour);
    else if (seconds < 2 * Year)
        std::snprintf(buf, sizeof buf, "%.0f days", seconds / Day);
    else
        std::snprintf(buf, sizeof buf, "%.0f years", seconds / Year);
    return buf;
}

}  // namespace quorvath
