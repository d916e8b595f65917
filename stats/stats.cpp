// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "stats/stats.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <sys/stat.h>

#include "world/numeric.h"

namespace quorvath {

// Counts slots 1 to CellSlots − 1 whose Capital field holds their own index. Slot 0 is never
// looked at.
int CountStates(const TWorld& w) {
    int n = 0;
    for (int i = 1; i < CellSlots; ++i)
        if (w.Cells[i].Capital == i) ++n;
    return n;
}

TStatsLine ComputeStatsLine(const TWorld& w) {
    // Each addition is done in long double, but the running total is rounded back to double after
    // every cell. So the order of the cells fixes the last bits of every total.
    double gdp = 0, pop = 0, alt = 0;
    for (int i = 1; i < CellSlots; ++i) {
        const TCell& C = w.Cells[i];
        gdp = static_cast<double>(static_cast<ld>(gdp) + C.Gdp);
        pop = static_cast<double>(static_cast<ld>(pop) + C.Population);
        alt = static_cast<double>(static_cast<ld>(alt) + C.Altruism);
    }
    TStatsLine line;
    line.Turn = w.TurnCount;
    // The mean is computed as (1/CellCount) × sum in long double, not as sum / CellCount. The two
    // can differ in the last bit, and that bit reaches the written text.
    line.MeanGdp = static_cast<double>(static_cast<ld>(1) / CellCount * gdp);
    line.GdpPerHead = static_cast<double>(static_cast<ld>(gdp) / pop);
    line.MeanAltruism = static_cast<double>(static_cast<ld>(1) / CellCount * alt);
    line.Population = pop;
    double dispersion = 0;
    for (int i = 1; i < CellSlots; ++i) {
        const TCell& C = w.Cells[i];
        // A cell's GDP per head minus the world's GDP per head. For example, 30 GDP and 10 people
        // in a world at 2 per head gives a deviation of 1, which adds 1 to the sum.
        const ld dev = static_cast<ld>(C.Gdp) / C.Population - static_cast<ld>(gdp) / pop;
        dispersion = static_cast<double>(dispersion + dev * dev);
    }
    // Divides by CellCount, not by CellCount − 1.
    line.Dispersion = static_cast<double>(static_cast<ld>(dispersion) / CellCount);
    line.States = CountStates(w);
    return line;
}

std::string StatsHeader() {
    return "\xB9 hoda;Srednyaya VVP;VVP/Naselen;Sredniy Altruizm;Naselenie;Dispercia;kol-vo gosudarst;\r\n";
}

std::string FormatFixed5(double v) {
    // 400 bytes hold any double in fixed form. The largest has 309 integer digits; with sign,
    // point and 5 decimals that makes 316 characters.
    char buf[400];
    // to_chars ignores the locale, so the decimal separator is always a full stop. For example,
    // 2.5 gives "2.50000" and 1e-6 gives "0.00000".
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 5);
    std::string s(buf, res.ptr);
    if (s.size() < 5) s.insert(0, 5 - s.size(), ' ');
    return s;
}

std::string FormatStatsLine(const TStatsLine& line) {
    std::string s = std::to_string(line.Turn) + ';';
    for (double v : {line.MeanGdp, line.GdpPerHead, line.MeanAltruism, line.Population, line.Dispersion})
        s += FormatFixed5(v) + ';';
    s += std::to_string(line.States) + ";\r\n";
    return s;
}

TStatsFile::TStatsFile(std::string directory) : Directory_(std::move(directory)) {}

std::string TStatsFile::PathOf(const std::string& name) const { return Directory_ + "/" + name; }

// If no OnError handler is set, the failure goes nowhere, and Write returns nothing either.
void TStatsFile::Fail() {
    if (OnError) OnError(OpenErrorText);
}

namespace {

bool Exists(const std::string& path) {
    struct stat st;
    // Any failure of stat, not only a missing file, counts as absent. The exclusive open then
    // still refuses a file that does exist.
    return ::stat(path.c_str(), &st) == 0;
}

bool WriteAll(std::FILE* f, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), f) == text.size();
}

}  // namespace

void TStatsFile::Write(const TStatsLine& line) {
    std::FILE* f = nullptr;
    if (line.Turn == 1 || NewFileNext_) {
        NewFileNext_ = false;
        // A new name for every world; an existing file is never overwritten ("x": exclusive create).
        for (;;) {
            // Counter_ carries over from world to world. For example, if TMP1.csv and TMP2.$$$
            // exist, the first new file is TMP3.csv, and the next world starts after that number.
            ++Counter_;
            const std::string stem = "TMP" + std::to_string(Counter_);
            if (Exists(PathOf(stem + ".$$$")) || Exists(PathOf(stem + ".csv"))) continue;
            // FileName_ is set before the open, so later turns append to this name even when the
            // open fails.
            FileName_ = stem + ".csv";
            f = std::fopen(PathOf(FileName_).c_str(), "wbx");
            // If the file appeared between the check and the open, 'x' gives EEXIST and the next
            // number is tried. Any other error ends the search.
            if (!f && errno == EEXIST) continue;
            break;
        }
        if (!f) return Fail();
        if (!WriteAll(f, StatsHeader())) {
            std::fclose(f);
            return Fail();
        }
    } else {
        // Each later turn reopens the file and closes it after its line. If no new file was ever
        // started, the name is the default out10.csv.
        f = std::fopen(PathOf(FileName_).c_str(), "ab");
        if (!f) return Fail();
    }
    const bool ok = WriteAll(f, FormatStatsLine(line));
    // fclose flushes the buffer, so a failed flush is reported like a short write, and Fail runs
    // at most once per call.
    if (std::fclose(f) != 0 || !ok) Fail();
}

}  // namespace quorvath
