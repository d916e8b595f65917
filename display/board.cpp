// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "display/board.h"

#include <cmath>

#include "display/hexagon.h"
#include "display/overlay.h"
#include "text/number_text.h"
#include "world/numeric.h"
#include "world/tables.h"

namespace quorvath {

// Rounds half up to one decimal: 2.34 gives floor(23.4 + 0.5) = 23, so 2.3, and -0.25 gives
// floor(-2.5 + 0.5) = -2, so -0.2, which means a half always goes toward plus infinity.
long double To01(long double v) { return std::floor(v * 10 + 0.5) * static_cast<ld>(0.1); }
long double To001(long double v) { return std::floor(v * 100 + 0.5) * static_cast<ld>(0.01); }

TColor StateColourOf(const TWorld& w, int cell) {
    const int capital = w.Cells[cell].Capital;
    // A capital outside 0..CellSlots-1 (for example -1) paints the cell black; otherwise the mask
    // clears the top byte of the table entry and keeps only its BBGGRR part.
    return capital >= 0 && capital < CellSlots ? StateColours[capital] & 0xFFFFFF : clBlack;
}

namespace {

// y of a text placed k cell sizes above (k > 0) or below (k < 0) a centre: the difference is
// formed in extended precision and truncated.
int Above(int y, double k, int size) { return static_cast<int>(y - static_cast<ld>(k) * size); }

// The ring of a conquered cell is a full hexagon of size - 1 in green (alliance) or red, then an
// inner hexagon of size - 3 in the state colour drawn over it, which leaves a band about two
// pixels wide. The crown goes only on a cell that is its own capital.
void DrawCell(TCanvas& canvas, const TWorld& w, int c, int x, int y, int size, bool showLabels) {
    const TCell& cell = w.Cells[c];
    const TColor fill = StateColourOf(w, c);
    DrawHexagon(canvas, x, y, size, fill, clBlack, HexPointyTop);
    if (cell.Conquered) {
        const TColor ring = cell.InAlliance ? clGreen : clRed;
        DrawHexagon(canvas, x, y, size - 1, ring, ring, HexPointyTop);
        DrawHexagon(canvas, x, y, size - 3, fill, clWhite, HexPointyTop);
    }
    if (cell.Id == cell.Capital) DrawCapitalMarker(canvas, x, y, size, clWhite, clBlack);
    if (showLabels) canvas.TextOut(x - 5, Above(y, 0.22, size), IntToStr(cell.Id));
}

// The text boxes take the brush, so the brush is set to the state colour and then restored with
// the pen. The positions come from the X and Y that PaintBoard stored, so this must run after the
// layout loop. For example, Above(100, 0.46, 50) = int(100 - 23) = 77.
void DrawLabels(TCanvas& canvas, const TWorld& w, int c, int size) {
    const TCell& cell = w.Cells[c];
    const TColor brush = canvas.BrushColor;
    const TColor pen = canvas.PenColor;
    canvas.BrushColor = StateColourOf(w, c);
    const int X = cell.X;
    const int Y = cell.Y;
    canvas.TextOut(X - 36, Above(Y, 0.46, size), "F=" + IntToStr(cell.Resources));
    canvas.TextOut(X - 36, Above(Y, 0.22, size), "f=" + FloatToStr(To01(cell.Reserve)));
    canvas.TextOut(X + 12, Above(Y, 0.22, size), "Cr=" + IntToStr(cell.Cruelty));
    canvas.TextOut(X + 6, Above(Y, 0.46, size), "A=" + FloatToStr(To001(cell.Altruism)));
    canvas.TextOut(X + 12, Above(Y, -0.05, size), "K=" + IntToStr(cell.Marker));
    canvas.TextOut(X - 36, Above(Y, -0.05, size), "N=" + FloatToStr(cell.Population));
    canvas.TextOut(X - 16, Above(Y, 0.71, size), "E=" + FloatToStr(cell.Influence));
    canvas.TextOut(X - 36, Above(Y, -0.28, size), "V=" + FloatToStr(cell.Gdp));
    canvas.TextOut(X - 20, Above(Y, -0.5, size), "B=" + FloatToStr(To01(static_cast<ld>(cell.Gdp) / cell.Population)));
    canvas.BrushColor = brush;
    canvas.PenColor = pen;
}

}  // namespace

TBoardSums PaintBoard(TCanvas& canvas, TWorld& w, const TBoardView& view) {
    // The steps of the layout come from the size on entry; the size drawn from the hidden box.
    const int entrySize = w.Params.CellSize;
    // Horizontal step between neighbouring centres, truncated: 86 for size 50.
    const int e = static_cast<int>(std::sqrt(static_cast<ld>(3)) * entrySize);

    canvas.BrushColor = view.Background;
    canvas.FillRect(0, 0, view.Width, view.Height);
    canvas.BrushColor = clGreen;
    canvas.FrameRect(0, 0, view.Width, view.Height);
    canvas.BrushColor = view.Background;

    // From here the drawn size follows the box, but this call's spacing still uses entrySize. The
    // next call reads this value as its entry size.
    w.Params.CellSize = view.CellSizeText;
    const int size = w.Params.CellSize;

    int xs = 240;
    int ys = 10;
    int c = 1;
    // Each row moves down 1.5 entry sizes (75 for size 50). Rows 0..3 start half a step further
    // left and later rows half a step further right, so the rows widen and then narrow. Row 0 with
    // size 50: ys = 85, xs = 240 - 43 = 197. Cell ids run on from 1 across the rows.
    for (int r = 0; r < RowCount; ++r) {
        ys = static_cast<int>(ys + 1.5 * static_cast<ld>(entrySize));
        const int d = r <= 3 ? 1 : -1;
        xs = xs - d * e / 2;
        for (int j = 0; j < RowLength[r]; ++j, ++c) {
            const int x = xs + j * e;
            DrawCell(canvas, w, c, x, ys, size, view.ShowLabels);
            w.Cells[c].X = x;
            w.Cells[c].Y = ys;
        }
    }

    TBoardSums sums;
    // This second pass starts only once every centre is placed, so labels lie on top of all
    // hexagons. The sums are formed in long double and stored back as double.
    for (int i = 1; i < CellSlots; ++i) {
        const TCell& cell = w.Cells[i];
        if (view.ShowLabels) DrawLabels(canvas, w, i, size);
        sums.ResourceTotal += cell.Resources;
        sums.AltruismTotal = static_cast<double>(static_cast<ld>(sums.AltruismTotal) + cell.Altruism);
        sums.WeightedGdp = static_cast<double>(sums.WeightedGdp + static_cast<ld>(cell.Gdp) * cell.Population);
        sums.Population = static_cast<double>(static_cast<ld>(sums.Population) + cell.Population);
    }

    // The overlay is painted last, over the board.
    PaintOverlay(canvas, w, sums, view.ShowHistograms);
    return sums;
}

}  // namespace quorvath
