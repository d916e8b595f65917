// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// Painting the whole board: background, cells, rings, crowns, labels, then the overlay.
#pragma once

#include "display/canvas.h"
#include "world/world.h"

namespace quorvath {

// What the window hands to a paint besides the world.
struct TBoardView {
    int Width = 0;  // size of the board image in pixels
    int Height = 0;
    TColor Background = 0;        // the window's background colour
    int CellSizeText = 50;        // the whole number of the hidden cell-size box
    bool ShowLabels = false;      // "Показать параметры в клетках"
    bool ShowHistograms = false;  // "Показывать гистограммы"
    bool operator==(const TBoardView&) const = default;
};

// The sums the overlay takes from the label pass.
struct TBoardSums {
    int ResourceTotal = 0;
    double AltruismTotal = 0;
    double WeightedGdp = 0;  // sum of Gdp * Population
    double Population = 0;
};

// Fill colour of the state a cell belongs to.
TColor StateColourOf(const TWorld& w, int cell);

// Paints the board of `w` on `canvas` and stores every cell's centre in its X and Y; CellSize
// takes the value of view.CellSizeText. Returns the sums the overlay used.
TBoardSums PaintBoard(TCanvas& canvas, TWorld& w, const TBoardView& view);

// Text of a real value for the board and the panels: rounding half up to 0.1 and 0.01.
long double To01(long double v);
long double To001(long double v);

}  // namespace quorvath
