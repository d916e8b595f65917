// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The per-turn statistics line and the statistics file.
#pragma once

#include <functional>
#include <string>

#include "world/world.h"

namespace quorvath {

// The statistics of one turn, taken after ranking and before the actions.
struct TStatsLine {
    int Turn = 0;
    double MeanGdp = 0;
    double GdpPerHead = 0;
    double MeanAltruism = 0;
    double Population = 0;
    double Dispersion = 0;
    int States = 0;
};

TStatsLine ComputeStatsLine(const TWorld& w);

// Number of cells that are their own capital.
int CountStates(const TWorld& w);

// The header line, in Windows-1251, with its CRLF.
std::string StatsHeader();

// One data line with its CRLF: integers as "%i", reals as "%5.5f" with a full stop whatever the
// process locale.
std::string FormatStatsLine(const TStatsLine& line);

// "%5.5f" without the locale.
std::string FormatFixed5(double v);

// The statistics file of the window: every world's first turn starts a new file TMPn.csv in the
// working directory (never overwriting an existing TMPn.csv, nor one whose TMPn.$$$ exists);
// later turns append to it. Failures to open go to OnError.
class TStatsFile {
public:
    static constexpr const char* OpenErrorText = "Не могу открыть файл out.txt";

    explicit TStatsFile(std::string directory = ".");

    std::function<void(const std::string&)> OnError;

    // Writes the line of a turn; the turn number decides whether a new file starts.
    void Write(const TStatsLine& line);

    const std::string& FileName() const { return FileName_; }

    // The next line starts a new file, whatever its turn (a world opened at a later turn).
    void StartNewFile() { NewFileNext_ = true; }

private:
    bool NewFileNext_ = false;
    std::string Directory_;
    std::string FileName_ = "out10.csv";
    int Counter_ = 0;

    std::string PathOf(const std::string& name) const;
    void Fail();
};

}  // namespace quorvath
