// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "display/overlay.h"

#include "text/number_text.h"
#include "world/numeric.h"

namespace quorvath {

// Bin 0 stays 0, so resources below 1 are counted nowhere: 0 falls in no bin, 7 goes to bin 7 and
// 12 goes to bin 10.
void ResourceBins(const TWorld& w, int bins[11]) {
    for (int n = 0; n <= 10; ++n) bins[n] = 0;
    for (int i = 1; i < CellSlots; ++i) {
        const int r = w.Cells[i].Resources;
        if (r >= 10)
            ++bins[10];
        else if (r >= 1)
            ++bins[r];
    }
}

// Each cell lands in at most one bin: 3.7 goes to bin 3 and 10.5 to bin 10, while values below 1
// or from 11 up are counted nowhere.
void AltruismBins(const TWorld& w, int bins[11]) {
    for (int n = 0; n <= 10; ++n) bins[n] = 0;
    for (int i = 1; i < CellSlots; ++i) {
        const double a = w.Cells[i].Altruism;
        for (int n = 1; n <= 10; ++n)
            if (n <= a && a < n + 1) ++bins[n];
    }
}

namespace {

// One chart: bars standing on `base`, the bin number and the count under each bar.
void DrawChart(TCanvas& canvas, const int bins[11], int base) {
    // Bars start at x = 550 and are 20 pixels apart. Each is 19 wide because the right edge is
    // exclusive, and each cell adds 10 pixels of height. The bin number sits 6 pixels below the
    // base and the count 18 below.
    for (int n = 1; n <= 10; ++n) {
        const int left = 550 + 20 * (n - 1);
        canvas.Rectangle(left, base - 10 * bins[n], 550 + 20 * n - 1, base);
        canvas.TextOut(left, base + 6, IntToStr(n));
        canvas.TextOut(left, base + 18, IntToStr(bins[n]));
    }
}

}  // namespace

void PaintOverlay(TCanvas& canvas, const TWorld& w, const TBoardSums& sums, bool showHistograms) {
    canvas.TextOut(700, 500, "res stredn=" + FloatToStr(sums.ResourceTotal / CellCount));
    canvas.TextOut(700, 315, "altr stredn=" + FloatToStr(To001(static_cast<ld>(1) / CellCount * sums.AltruismTotal)));

    // DrawChart leaves gray and fuchsia set, so the caller's colours are saved here and put back
    // after the charts.
    const TColor brush = canvas.BrushColor;
    const TColor pen = canvas.PenColor;
    if (showHistograms) {
        canvas.BrushColor = clGray;
        canvas.PenColor = clFuchsia;
        int bins[11];
        ResourceBins(w, bins);
        DrawChart(canvas, bins, 600);
        AltruismBins(w, bins);
        DrawChart(canvas, bins, 450);
    }
    canvas.BrushColor = brush;
    canvas.PenColor = pen;

    // This is the population-weighted mean of Gdp. For cells with (Gdp 100, population 10) and
    // (Gdp 300, population 30): (1000 + 9000) / 40 = 250.
    const ld welfare = static_cast<ld>(sums.WeightedGdp) / sums.Population;
    canvas.TextOut(10, 18, QStringLiteral(" Общее благосостояние = ") + FloatToStr(To001(welfare)));
}

}  // namespace quorvath
