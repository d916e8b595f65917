// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The board's fixed geometry: rows, neighbours, distances and state colours.
#pragma once

#include <cstdint>

#include "world/cell.h"

namespace quorvath {

// Cells per row, top to bottom, and the id of each row's first cell.
inline constexpr int RowLength[RowCount] = {4, 5, 6, 7, 6, 5, 4};
inline constexpr int RowStart[RowCount] = {1, 5, 10, 16, 23, 29, 34};

// Row (0-based) of a cell id 1..37.
int RowOf(int id);

// The six neighbours of cell p at 0-based position k of row q (0-based) of length r, written into
// out[1..6]; out[0] is set to 0. Entries where the board ends are 0.
void ComputeNeighbours(int p, int q, int k, int r, int out[7]);

// Hexagonal distance between two cells (number of steps on a shortest path).
int HexDistance(int a, int b);

// Entry (a-1, b-1) holds the distance for a < b; the diagonal and the lower half are 0.
extern const double (&DistanceTable)[CellCount][CellCount];

// Distance between two cells as the table gives it, symmetric, truncated to int.
int Distance(int a, int b);

// Fill colour of a state by its capital's id, as 0x02BBGGRR.
extern const std::uint32_t StateColours[CellSlots];

}  // namespace quorvath
