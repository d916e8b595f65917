// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The two drawing primitives of the board: a hexagon and the crown of a capital.
#pragma once

#include <cstdint>

#include "display/canvas.h"

namespace quorvath {

enum : std::uint8_t { HexFlatTop = 0, HexPointyTop = 1 };

// A filled, outlined hexagon of side `size` centred at (x, y). Another orientation draws nothing.
// The canvas keeps the brush and pen colours it had.
void DrawHexagon(TCanvas& canvas, int x, int y, int size, TColor fill, TColor outline, std::uint8_t orientation);

// The crown with its band inside the top corner of a pointy-topped cell centred at (x, y).
void DrawCapitalMarker(TCanvas& canvas, int x, int y, int size, TColor fill, TColor outline);

}  // namespace quorvath
