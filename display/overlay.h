// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The statistics overlay of the board: the two means, the histograms and the welfare headline.
#pragma once

#include "display/board.h"

namespace quorvath {

// Draws the overlay from the sums of the board's label pass; the histograms only when asked.
// The canvas keeps its brush and pen colours.
void PaintOverlay(TCanvas& canvas, const TWorld& w, const TBoardSums& sums, bool showHistograms);

// Cells per histogram bin 1..10: resources (bin 10 takes 10 and more) and altruism (n <= A < n + 1).
void ResourceBins(const TWorld& w, int bins[11]);
void AltruismBins(const TWorld& w, int bins[11]);

}  // namespace quorvath
