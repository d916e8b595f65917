// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "world/tables.h"

#include <cstdlib>

namespace quorvath {

// Walks RowStart to the last row starting at or before id: 16 gives 3, 15 gives 2; ids past 37
// stay in row 6.
int RowOf(int id) {
    int q = 0;
    while (q + 1 < RowCount && id >= RowStart[q + 1]) ++q;
    return q;
}

void ComputeNeighbours(int p, int q, int k, int r, int out[7]) {
    const int row = q + 1;  // 1-based row, as the rules are stated
    out[0] = 0;
    // Directions 1 and 5 are one row length back or ahead; 2 and 6 shift by one as the adjacent
    // row is longer or shorter, e.g. p = 17 (row 4, k = 1, r = 7) gives 10, 11, 16, 18, 24, 23.
    out[1] = p - r;
    out[2] = row <= 4 ? p - r + 1 : p - r - 1;
    out[3] = p - 1;
    out[4] = p + 1;
    out[5] = p + r;
    out[6] = row <= 3 ? p + r + 1 : p + r - 1;
    if (row == 1) out[1] = out[2] = 0;
    if (row == RowCount) out[5] = out[6] = 0;
    // A row's first cell loses its left neighbour and the diagonals where the adjacent row does
    // not reach past it; the last cell mirrors this.
    if (k == 0) {
        out[3] = 0;
        if (row <= 4) out[1] = 0;
        if (row >= 4) out[6] = 0;
    }
    if (k == r - 1) {
        out[4] = 0;
        if (row <= 4) out[2] = 0;
        if (row >= 4) out[5] = 0;
    }
}

namespace {

// Row (1..7) and doubled column of a cell, for the hexagonal distance.
void HexCoords(int id, int& row, int& col) {
    const int q = RowOf(id);
    row = q + 1;
    // Doubled columns indent shorter rows: cell 1 sits at column 3, cell 16 at 0, cell 22 at 12.
    col = 2 * (id - RowStart[q]) + (7 - RowLength[q]);
}

struct TDistanceOverride {
    int A, B, Entry;
};

// Entries of the table that differ from the hexagonal distance.
constexpr TDistanceOverride DistanceOverrides[] = {
    {3, 13, 6}, {3, 17, 6},  {3, 18, 4},  {4, 22, 6},  {4, 27, 6},  {5, 17, 6},  {7, 16, 3},
    {10, 15, 2}, {18, 22, 2}, {22, 23, 2}, {22, 33, 6}, {22, 37, 6}, {24, 28, 1},
};

struct TDistanceTable {
    double Entry[CellCount][CellCount] = {};
    // Fills the upper half at static initialisation, then writes the thirteen overrides over it;
    // the diagonal and lower half stay 0.
    TDistanceTable() {
        for (int a = 1; a <= CellCount; ++a)
            for (int b = a + 1; b <= CellCount; ++b) Entry[a - 1][b - 1] = HexDistance(a, b);
        for (const auto& o : DistanceOverrides) Entry[o.A - 1][o.B - 1] = o.Entry;
    }
};

const TDistanceTable TheDistanceTable;

// #RRGGBB as given, turned into 0x02BBGGRR.
constexpr std::uint32_t Rgb(std::uint32_t rgb) {
    // Swaps the red and blue bytes: 0xFF0000 becomes 0x020000FF.
    return 0x02000000u | ((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) | ((rgb >> 16) & 0xFFu);
}

}  // namespace

int HexDistance(int a, int b) {
    int qa, ca, qb, cb;
    HexCoords(a, qa, ca);
    HexCoords(b, qb, cb);
    const int dq = std::abs(qa - qb);
    const int dc = std::abs(ca - cb);
    // Each row step also shifts the column by 1, so only column distance beyond dq costs steps of
    // 2: 16 to 22 gives 0 + 12 / 2 = 6, 1 to 16 gives 3.
    const int extra = (dc - dq) / 2;
    return dq + (extra > 0 ? extra : 0);
}

const double (&DistanceTable)[CellCount][CellCount] = TheDistanceTable.Entry;

int Distance(int a, int b) {
    // Orders the indices so only the upper half is read; a == b reads the zero diagonal.
    const double v = a - 1 < b - 1 ? DistanceTable[a - 1][b - 1] : DistanceTable[b - 1][a - 1];
    return static_cast<int>(v);
}

const std::uint32_t StateColours[CellSlots] = {
    Rgb(0xFFAA00), Rgb(0x00AAFF), Rgb(0x00FFAA), Rgb(0xFFAA00), Rgb(0xAA00FF), Rgb(0xAAFF00),
    Rgb(0xFF00AA), Rgb(0xAAAAFF), Rgb(0xAAFFAA), Rgb(0xFFAAAA), Rgb(0x0055FF), Rgb(0x075033),
    Rgb(0xAA8888), Rgb(0x5500FF), Rgb(0x337755), Rgb(0xDD5500), Rgb(0x5555AA), Rgb(0x55AA55),
    Rgb(0xAA5555), Rgb(0xC0CCFF), Rgb(0x0CAFC0), Rgb(0xFFC0CC), Rgb(0xDDCC7F), Rgb(0x0CFACC),
    Rgb(0xFFCC0C), Rgb(0xDD00FF), Rgb(0xDDFF00), Rgb(0xDDDDDD), Rgb(0x999999), Rgb(0xF77FF7),
    Rgb(0xFF0000), Rgb(0x34BBFF), Rgb(0x34FF12), Rgb(0x702055), Rgb(0x903973), Rgb(0xAAFF55),
    Rgb(0x972608), Rgb(0x426175),
};

}  // namespace quorvath
